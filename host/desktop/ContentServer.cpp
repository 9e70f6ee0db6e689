// The content server: libmicrohttpd with a thread per connection, so the body callback may
// pace itself with short sleeps (the bandwidth limit, a slow start) that a stop cuts short.
// Paths are taken segment by segment; "..", "." and anything odd answer 404, so no request
// reads outside the folder.
#include "host/desktop/ContentServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/base/Log.h"

namespace desktop_host {

namespace {

// Serves one folder's files over loopback HTTP and can misbehave on request: wrong statuses, cut
// bodies, late starts, altered bytes. Each request goes to answer, which looks up the path's
// fault, opens the file, works out the range and hands a Body to libmicrohttpd; readBody then
// fills it block by block and freeBody ends it. Connection threads share one Impl with the owner's
// setters, so the fault map and request list sit behind a mutex, while the stop flag, bandwidth
// and range switch are atomics. The destructor raises the stop flag before it stops the daemon.
constexpr const char* kTag = "ContentServer";
using Clock = std::chrono::steady_clock;

// Each body callback sends at most this much, so the pace and the faults keep a fine grain.
constexpr size_t kBlock = 16 * 1024;

// The file below folder that a request path names, or empty when the path is not plain.
std::string resolve(const std::string& folder, const std::string& path) {
    // With folder "/data", "/a//b.bin" gives "/data/a/b.bin" and "/a/../b.bin" gives an empty
    // string.
    if (path.empty() || path[0] != '/') return std::string();
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    size_t from = 1;
    bool any = false;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        // The last segment ends at the end of the path; from then becomes size + 1 and the loop
        // stops. A trailing slash yields one empty segment, which is skipped.
        if (slash == std::string::npos) slash = path.size();
        const std::string seg = path.substr(from, slash - from);
        from = slash + 1;
        if (seg.empty()) continue;
        if (seg == "." || seg == ".." || seg.find('\0') != std::string::npos ||
            seg.find('\\') != std::string::npos) {
            return std::string();
        }
        if (any) out += '/';
        out += seg;
        any = true;
    }
    // A bare "/" names no file and counts as not found.
    return any ? out : std::string();
}

// "bytes=N-" or "bytes=N-M": the first and last byte asked for; false for anything else.
bool parseRange(const std::string& text, int64_t size, int64_t* first, int64_t* last) {
    if (text.compare(0, 6, "bytes=") != 0) return false;
    const std::string bounds = text.substr(6);
    const size_t dash = bounds.find('-');
    // A suffix range such as "bytes=-500" has its dash first and is turned down; the caller then
    // sends the whole file.
    if (dash == std::string::npos || dash == 0) return false;
    char* end = nullptr;
    const long long a = std::strtoll(bounds.c_str(), &end, 10);
    // The number has to run right up to the dash, so "12x-" fails.
    if (end != bounds.c_str() + dash || a < 0) return false;
    // With a size of 1000, "bytes=900-" and "bytes=900-5000" both give 900 to 999. A first byte at
    // or past the size is not refused here; answer turns it into a 416.
    long long b = size - 1;
    if (dash + 1 < bounds.size()) {
        const char* from = bounds.c_str() + dash + 1;
        b = std::strtoll(from, &end, 10);
        if (*end != '\0' || b < a) return false;
        if (b > size - 1) b = size - 1;
    }
    *first = a;
    *last = b;
    return true;
}

void logFromServer(void*, const char* format, va_list args) {
    char line[512];
    // Longer messages are cut to fit the buffer and stay terminated.
    std::vsnprintf(line, sizeof line, format, args);
    ENGINE_LOGD(kTag, "%s", line);
}

}  // namespace

// The factories set the kind and the one field that kind uses; the rest keep their defaults.
ContentFault ContentFault::httpStatus(int code) {
    ContentFault f;
    f.kind = Kind::Status;
    f.status = code;
    return f;
}
ContentFault ContentFault::resetAfter(int64_t bytes) {
    ContentFault f;
    f.kind = Kind::ResetAfter;
    f.bytes = bytes;
    return f;
}
ContentFault ContentFault::shortBody(int64_t bytes) {
    ContentFault f;
    f.kind = Kind::ShortBody;
    f.bytes = bytes;
    return f;
}
ContentFault ContentFault::slowStart(int delayMs) {
    ContentFault f;
    f.kind = Kind::SlowStart;
    f.delayMs = delayMs;
    return f;
}
ContentFault ContentFault::wrongBytes() {
    ContentFault f;
    f.kind = Kind::WrongBytes;
    return f;
}

// What the daemon's threads and the owner share. It has to outlive the daemon, whose callbacks
// hold a plain pointer to it.
struct ContentServer::Impl {
    ContentServerOptions options;
    MHD_Daemon* daemon = nullptr;
    std::atomic<bool> stopping{false};
    std::atomic<int64_t> bytesPerSecond{0};
    std::atomic<bool> ranges{true};
    mutable std::mutex mutex;
    // Keyed by the exact request path, leading slash included.
    std::map<std::string, ContentFault> faults;
    std::vector<ServedRequest> requests;

    // Returns a copy, so the lock is not held while a body is sent and a later setFault does not
    // change a body under way.
    ContentFault faultFor(const std::string& path) const {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = faults.find(path);
        return it == faults.end() ? ContentFault() : it->second;
    }
    void served(const std::string& path, const std::string& range, int status) {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back({path, range, status});
    }
    // Sleeps up to ms in short steps; false when the server stops meanwhile.
    bool pause(int ms) const {
        // A fixed deadline, so sleeps that overrun do not add up.
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            if (stopping) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !stopping;
    }
};

namespace {

// One response body being sent.
struct Body {
    // The Body owns fd from the moment answer stores it, and freeBody closes it. start and length
    // describe the part of the file to send; since and sent drive the pacing.
    ContentServer::Impl* server = nullptr;
    MHD_Connection* connection = nullptr;
    int fd = -1;
    int64_t start = 0;
    int64_t length = 0;
    ContentFault fault;
    bool begun = false;
    Clock::time_point since;
    int64_t sent = 0;
};

ssize_t readBody(void* cls, uint64_t pos, char* buf, size_t max) {
    auto& b = *static_cast<Body*>(cls);
    // Called repeatedly for one body; the first call alone serves the late start.
    if (!b.begun) {
        b.begun = true;
        if (b.fault.kind == ContentFault::Kind::SlowStart && !b.server->pause(b.fault.delayMs))
            return MHD_CONTENT_READER_END_WITH_ERROR;
        // The clock starts after the delay. Otherwise the waiting time would count as unused
        // bandwidth and the body would open with a burst.
        b.since = Clock::now();
    }
    // pos counts from the start of the body, at from the start of the file, so the fault's byte
    // limit is a place in the file: a cut at 1000 on a range from 600 lets 400 bytes through.
    const int64_t at = b.start + static_cast<int64_t>(pos);
    size_t n = std::min(max, kBlock);
    const bool cut = b.fault.kind == ContentFault::Kind::ResetAfter ||
                     b.fault.kind == ContentFault::Kind::ShortBody;
    if (cut) {
        if (at >= b.fault.bytes) {
            if (b.fault.kind == ContentFault::Kind::ResetAfter) {
                // Linger 0: the close sends a reset instead of an orderly end.
                const MHD_ConnectionInfo* info =
                    MHD_get_connection_info(b.connection, MHD_CONNECTION_INFO_CONNECTION_FD);
                if (info) {
                    linger l{1, 0};
                    setsockopt(info->connect_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                }
            }
            // Ends the connection before the announced length is reached, which is how the client
            // can tell the body is short.
            return MHD_CONTENT_READER_END_WITH_ERROR;
        }
        // Trims the block to stop exactly at the cut. at is below the limit here, so the
        // difference is positive. With full blocks, a cut at 20000 gives 16384 bytes, then 3616,
        // and the next call ends the body.
        n = std::min<size_t>(n, static_cast<size_t>(b.fault.bytes - at));
    }
    // Read afresh for each block, so a new bandwidth reaches bodies already being sent.
    const int64_t rate = b.server->bytesPerSecond;
    if (rate > 0) {
        // About twenty blocks a second: a rate of 100000 gives at most 5000 bytes each. The floor
        // of 1 matters below a rate of 20, where n would be 0 and the empty read would end the
        // body as an error.
        n = std::min<size_t>(n, static_cast<size_t>(std::max<int64_t>(1, rate / 20)));
        for (;;) {
            // A block goes out once the total including it fits the time passed: at 100000 a
            // second, the first 5000 bytes leave after 0.05 s and the next 5000 after 0.1 s. The
            // average runs over the whole body, so after a cut in the rate the body pauses until
            // the average has come down.
            const double elapsed = std::chrono::duration<double>(Clock::now() - b.since).count();
            if (static_cast<double>(b.sent + static_cast<int64_t>(n)) <=
                elapsed * static_cast<double>(rate)) {
                break;
            }
            if (!b.server->pause(5)) return MHD_CONTENT_READER_END_WITH_ERROR;
        }
    }
    const ssize_t r = ::pread(b.fd, buf, n, at);
    // An end of file here is an error too: the length has been announced, so a file that shrank
    // meanwhile cannot be finished in order.
    if (r <= 0) return MHD_CONTENT_READER_END_WITH_ERROR;
    // Each byte changes while the length and status stay right, so only a check of the content
    // notices.
    if (b.fault.kind == ContentFault::Kind::WrongBytes) {
        for (ssize_t i = 0; i < r; ++i)
            buf[i] = static_cast<char>(buf[i] ^ 0x5a);
    }
    b.sent += r;
    return r;
}

void freeBody(void* cls) {
    // Run by libmicrohttpd when the response is destroyed, and by answer when no response took the
    // body over.
    auto* b = static_cast<Body*>(cls);
    if (b->fd >= 0) ::close(b->fd);
    delete b;
}

MHD_Result queueEmpty(MHD_Connection* connection, unsigned int status,
                      const std::string& contentRange = std::string()) {
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (!contentRange.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE, contentRange.c_str());
    const MHD_Result r = MHD_queue_response(connection, status, response);
    // Drops this function's reference; a queued response is kept alive by the connection.
    MHD_destroy_response(response);
    return r;
}

MHD_Result answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char*, size_t*, void** perRequest) {
    auto& s = *static_cast<ContentServer::Impl*>(cls);
    // The first call only announces the request; the answer comes on the second.
    if (*perRequest == nullptr) {
        *perRequest = &s;
        // Any non-null value marks the request as seen. It owns nothing, so there is nothing to
        // clean up.
        return MHD_YES;
    }
    const std::string path = url ? url : "";
    const char* rangeHeader =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_RANGE);
    const std::string range = rangeHeader ? rangeHeader : "";
    // HEAD takes the same path as GET; libmicrohttpd sends its headers and leaves out the body.
    const bool head = std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
    if (!head && std::strcmp(method, MHD_HTTP_METHOD_GET) != 0) {
        s.served(path, range, MHD_HTTP_METHOD_NOT_ALLOWED);
        return queueEmpty(connection, MHD_HTTP_METHOD_NOT_ALLOWED);
    }
    const ContentFault fault = s.faultFor(path);
    // Answered before the file is looked for, so a status fault works on paths that do not exist.
    if (fault.kind == ContentFault::Kind::Status) {
        s.served(path, range, fault.status);
        return queueEmpty(connection, static_cast<unsigned int>(fault.status));
    }
    const std::string file = resolve(s.options.folder, path);
    const int fd = file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The check is made on the open descriptor, so it concerns the very file that will be read. A
    // folder can be opened too and is sorted out by S_ISREG.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        ENGINE_LOGD(kTag, "%s: not found", path.c_str());
        s.served(path, range, MHD_HTTP_NOT_FOUND);
        return queueEmpty(connection, MHD_HTTP_NOT_FOUND);
    }
    const int64_t size = st.st_size;
    auto* body = new Body();
    body->server = &s;
    body->connection = connection;
    body->fd = fd;
    body->length = size;
    body->fault = fault;
    unsigned int status = MHD_HTTP_OK;
    std::string contentRange;
    int64_t first = 0, last = 0;
    // A range that cannot be read, or any range while ranges are off, is ignored and the whole
    // file goes out with 200.
    if (!range.empty() && s.ranges && parseRange(range, size, &first, &last)) {
        if (first >= size) {
            freeBody(body);
            s.served(path, range, MHD_HTTP_RANGE_NOT_SATISFIABLE);
            return queueEmpty(connection, MHD_HTTP_RANGE_NOT_SATISFIABLE,
                              "bytes */" + std::to_string(size));
        }
        status = MHD_HTTP_PARTIAL_CONTENT;
        body->start = first;
        // Both bounds are inclusive: 900 to 999 of 1000 is 100 bytes, sent as "bytes
        // 900-999/1000".
        body->length = last - first + 1;
        contentRange = "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                       std::to_string(size);
    }
    // Recorded before the body is sent, so a body cut later still shows as 200 or 206.
    s.served(path, range, static_cast<int>(status));
    // From here the response owns body and frees it through freeBody. Only when it could not be
    // created does body have to be freed by hand.
    MHD_Response* response = MHD_create_response_from_callback(static_cast<uint64_t>(body->length),
                                                               kBlock, readBody, body, freeBody);
    if (!response) {
        freeBody(body);
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, s.ranges ? "bytes" : "none");
    if (!contentRange.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE, contentRange.c_str());
    const MHD_Result r = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return r;
}

}  // namespace

std::unique_ptr<ContentServer> ContentServer::start(const ContentServerOptions& options,
                                                    std::string* error) {
    std::unique_ptr<ContentServer> server(new ContentServer());
    server->impl_ = std::make_unique<Impl>();
    Impl& s = *server->impl_;
    // All settings are in place before the daemon starts, because a request may arrive at once on
    // another thread.
    s.options = options;
    s.bytesPerSecond = options.bytesPerSecond;
    s.ranges = options.ranges;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free one; it is read back below for baseUrl.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    s.daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION |
                                    MHD_USE_ITC | MHD_USE_ERROR_LOG,
                                0, nullptr, nullptr, answer, &s, MHD_OPTION_SOCK_ADDR, &address,
                                MHD_OPTION_CONNECTION_TIMEOUT, 10u, MHD_OPTION_EXTERNAL_LOGGER,
                                logFromServer, nullptr, MHD_OPTION_END);
    // The half-made server is destroyed on return; its destructor skips the stop because daemon is
    // null.
    if (!s.daemon) {
        if (error) *error = "the content server cannot listen on 127.0.0.1";
        return nullptr;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(s.daemon, MHD_DAEMON_INFO_BIND_PORT);
    server->port_ = info ? info->port : 0;
    ENGINE_LOGI(kTag, "serving %s at %s", options.folder.c_str(), server->baseUrl().c_str());
    return server;
}

ContentServer::~ContentServer() {
    if (impl_ && impl_->daemon) {
        // The flag has to come first: stopping the daemon waits for the connection threads, and
        // one asleep in pause leaves early only when it sees the flag.
        impl_->stopping = true;
        MHD_stop_daemon(impl_->daemon);
    }
}

std::string ContentServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void ContentServer::setFault(const std::string& path, const ContentFault& fault) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Setting a fault of kind None removes the path's entry; another kind replaces the one before.
    // Requests that arrive later see the change.
    if (fault.kind == ContentFault::Kind::None) {
        impl_->faults.erase(path);
    } else {
        impl_->faults[path] = fault;
    }
}

void ContentServer::clearFaults() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->faults.clear();
}

void ContentServer::setBandwidth(int64_t bytesPerSecond) {
    // 0 or less means no limit.
    impl_->bytesPerSecond = bytesPerSecond;
}

void ContentServer::setRanges(bool ranges) {
    impl_->ranges = ranges;
}

std::vector<ServedRequest> ContentServer::requests() const {
    // Copied under the lock, since connection threads may be adding entries.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}

}  // namespace desktop_host
