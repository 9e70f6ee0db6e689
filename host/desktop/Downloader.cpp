// The download worker: one thread drives every transfer through a libcurl multi handle, so a
// cancel from the engine thread wakes it at once and ends the transfer within a poll. Bytes go
// to "NAME.part" (resumed with a range request when the server allows one), which is fsynced
// and renamed to NAME only when whole: a reader, or a run after a kill, sees no pack or a whole
// one.
#include "host/desktop/Downloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "engine/base/Log.h"
#include "host/desktop/Md5.h"

namespace desktop_host {

namespace {

constexpr const char* kTag = "MoxGameContentProxy";
using Clock = std::chrono::steady_clock;

// Longest kept piece of a url's last path segment.
constexpr size_t kMaxNamePiece = 64;

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isNetworkFailure(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return true;
        default:
            return false;
    }
}

int64_t fileSize(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

void syncFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::string partialPath(const std::string& path) {
    return path + ".part";
}

std::string localNameForUrl(const std::string& url) {
    std::string rest = url;
    const size_t scheme = rest.find("://");
    if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const size_t slash = rest.find_last_of('/');
    const std::string last = slash == std::string::npos ? rest : rest.substr(slash + 1);
    std::string piece;
    for (char c : last) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (keep) piece += c;
        if (piece.size() == kMaxNamePiece) break;
    }
    while (!piece.empty() && piece[0] == '.')
        piece.erase(0, 1);
    return textMd5(url).substr(0, 16) + "-" + (piece.empty() ? std::string("file") : piece);
}

struct Downloader::Transfer {
    Downloader* owner = nullptr;
    DownloadJob job;
    CURL* easy = nullptr;
    int fd = -1;
    // Bytes already in the partial file when the transfer began (the range asked for).
    int64_t offset = 0;
    int64_t received = 0;
    int64_t total = 0;
    bool started = false;
    // Set by the write callback when it refuses the bytes (state 6).
    std::string writeFailure;
    Clock::time_point lastData;
    Clock::time_point lastProgress;
    bool progressSent = false;
    // The file's whole size from a "Content-Range: bytes */N" (a 416), -1 without one.
    int64_t rangeTotal = -1;
    char error[CURL_ERROR_SIZE] = {};
};

namespace {

// What the first bytes of a response decide: a range answered in full starts the file over.
void onResponseStart(Downloader::Transfer& t) {
    t.started = true;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status == 200 && t.offset > 0) {
        ENGINE_LOGI(kTag, "%s: the server sends the whole file, starting over", t.job.url.c_str());
        if (::ftruncate(t.fd, 0) != 0 || ::lseek(t.fd, 0, SEEK_SET) != 0) {
            t.writeFailure =
                std::string("the partial file cannot be emptied: ") + std::strerror(errno);
        }
        t.offset = 0;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t.total = length >= 0 ? t.offset + static_cast<int64_t>(length) : 0;
}

size_t readHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Downloader::Transfer*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    for (auto& ch : line)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const size_t star = line.find("*/");
    if (line.compare(0, 14, "content-range:") == 0 && star != std::string::npos)
        t.rangeTotal = std::strtoll(line.c_str() + star + 2, nullptr, 10);
    return n;
}

}  // namespace

size_t downloaderWrite(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Downloader::Transfer*>(user);
    const size_t n = size * count;
    if (!t.started) onResponseStart(t);
    if (!t.writeFailure.empty()) return 0;
    if (t.job.room >= 0 && t.received + static_cast<int64_t>(n) > t.job.room) {
        t.writeFailure = "disk full: the download folder's quota is used up";
        return 0;
    }
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(t.fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            t.writeFailure = errno == ENOSPC || errno == EDQUOT
                                 ? std::string("disk full")
                                 : std::string("write failed: ") + std::strerror(errno);
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    t.received += static_cast<int64_t>(n);
    const auto now = Clock::now();
    t.lastData = now;
    if (!t.progressSent ||
        now - t.lastProgress >= std::chrono::milliseconds(t.owner->options_.progressIntervalMs)) {
        t.progressSent = true;
        t.lastProgress = now;
        std::lock_guard<std::mutex> lock(t.owner->mutex_);
        t.owner->reports_.push_back({t.job.key, t.offset + t.received, t.total, kDownloadProgress});
    }
    return n;
}

Downloader::Downloader(DownloaderOptions options) : options_(options) {
    globalInit();
    multi_ = curl_multi_init();
    worker_ = std::thread([this] { run(); });
}

Downloader::~Downloader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake();
    worker_.join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void Downloader::wake() {
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

bool Downloader::start(DownloadJob job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        auto it = active_.find(job.key);
        if (it != active_.end()) {
            if (!it->second) return false;
            restarts_[job.key] = std::move(job);
            return true;
        }
        // A cancel of this key that ended since the host last took the reports is overtaken by
        // the new request: its 4 would be taken for the new request's end.
        const std::string& key = job.key;
        reports_.erase(std::remove_if(reports_.begin(), reports_.end(),
                                      [&key](const DownloadReport& r) {
                                          return r.key == key && r.state == kDownloadCancelled;
                                      }),
                       reports_.end());
        active_[job.key] = false;
        pending_.push_back(std::move(job));
    }
    wake();
    return true;
}

bool Downloader::cancel(const std::string& key) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = active_.find(key);
        if (it == active_.end()) return false;
        it->second = true;
        restarts_.erase(key);
    }
    wake();
    return true;
}

bool Downloader::active(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = active_.find(key);
    return it != active_.end() && !it->second;
}

std::vector<std::string> Downloader::activeKeys() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> keys;
    for (const auto& [key, cancelled] : active_) {
        if (!cancelled) keys.push_back(key);
    }
    return keys;
}

void Downloader::cancelAndRemove(const std::string& key, const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = active_.find(key);
        if (it != active_.end()) it->second = true;
        restarts_.erase(key);
        ::unlink(path.c_str());
        ::unlink(partialPath(path).c_str());
    }
    wake();
}

std::vector<DownloadReport> Downloader::takeReports() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<DownloadReport> out;
    out.swap(reports_);
    return out;
}

void Downloader::begin(Transfer& t) {
    const std::string part = partialPath(t.job.path);
    t.fd = ::open(part.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (t.fd < 0) {
        finish(t, kDownloadError,
               "the partial file " + part + " cannot be opened: " + std::strerror(errno));
        return;
    }
    t.offset = fileSize(t.fd);
    t.lastData = Clock::now();
    t.easy = curl_easy_init();
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.job.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options_.stallSeconds * 1000.0));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, downloaderWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    // A range the server may ignore: a whole answer then starts the file over (curl's own resume
    // would fail the transfer instead).
    const std::string range = std::to_string(t.offset) + "-";
    if (t.offset > 0) {
        ENGINE_LOGI(kTag, "%s: resuming after %lld bytes", t.job.url.c_str(),
                    static_cast<long long>(t.offset));
        curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
    }
    curl_multi_add_handle(static_cast<CURLM*>(multi_), e);
}

void Downloader::finish(Transfer& t, int32_t state, const std::string& cause) {
    if (t.easy) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), t.easy);
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
    }
    if (t.fd >= 0) {
        // An empty partial file only hides that nothing was fetched.
        if (fileSize(t.fd) == 0) ::unlink(partialPath(t.job.path).c_str());
        ::close(t.fd);
        t.fd = -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The url was asked for again while its cancel was on the way: the new transfer carries on
    // from the partial file and gives the one end report. A 4 here would reach the app as the
    // end of its new request, and a restarted queue would move past a pack still downloading.
    const bool superseded = state == kDownloadCancelled && restarts_.count(t.job.key) > 0;
    if (superseded) {
        ENGINE_LOGI(kTag, "%s: cancelled and asked for again, carries on", t.job.url.c_str());
    } else if (state == kDownloadCancelled) {
        ENGINE_LOGI(kTag, "%s: cancelled", t.job.url.c_str());
    } else {
        ENGINE_LOGE(kTag, "%s: %s (state %d)", t.job.url.c_str(), cause.c_str(), state);
    }
    if (!superseded) reports_.push_back({t.job.key, t.offset + t.received, t.total, state});
    ended(t.job.key);
}

void Downloader::ended(const std::string& key) {
    active_.erase(key);
    auto it = restarts_.find(key);
    if (it == restarts_.end()) return;
    active_[key] = false;
    pending_.push_back(std::move(it->second));
    restarts_.erase(it);
}

void Downloader::complete(Transfer& t) {
    if (!t.started) onResponseStart(t);
    if (!t.writeFailure.empty()) {
        finish(t, kDownloadError, t.writeFailure);
        return;
    }
    const int64_t bytes = t.offset + t.received;
    if (t.total > 0 && bytes != t.total) {
        finish(t, kDownloadNetworkError, "the body is shorter than announced");
        return;
    }
    if (::fsync(t.fd) != 0) {
        finish(t, kDownloadError,
               std::string("the partial file cannot be synced: ") + std::strerror(errno));
        return;
    }
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
    ::close(t.fd);
    t.fd = -1;
    std::unique_lock<std::mutex> lock(mutex_);
    // A cancel or a removal that came first wins: nothing is renamed into place.
    if (active_[t.job.key]) {
        lock.unlock();
        finish(t, kDownloadCancelled, "");
        return;
    }
    if (::rename(partialPath(t.job.path).c_str(), t.job.path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        lock.unlock();
        finish(t, kDownloadError, "the finished file cannot be put in place: " + why);
        return;
    }
    syncFolderOf(t.job.path);
    reports_.push_back({t.job.key, bytes, bytes, kDownloadProgress});
    reports_.push_back({t.job.key, bytes, bytes, kDownloadComplete});
    ended(t.job.key);
    lock.unlock();
    ENGINE_LOGI(kTag, "%s: complete, %lld bytes", t.job.url.c_str(), static_cast<long long>(bytes));
}

void Downloader::run() {
    CURLM* multi = static_cast<CURLM*>(multi_);
    for (;;) {
        std::vector<DownloadJob> fresh;
        std::vector<Transfer*> cancelled;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            fresh.swap(pending_);
            for (auto& t : transfers_) {
                auto it = active_.find(t->job.key);
                if (it != active_.end() && it->second) cancelled.push_back(t.get());
            }
        }
        for (Transfer* t : cancelled)
            finish(*t, kDownloadCancelled, "");
        for (auto& job : fresh) {
            auto t = std::make_unique<Transfer>();
            t->owner = this;
            t->job = std::move(job);
            transfers_.push_back(std::move(t));
            begin(*transfers_.back());
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            if (!t || !t->easy) continue;
            const CURLcode code = msg->data.result;
            if (code == CURLE_OK) {
                complete(*t);
            } else if (code == CURLE_HTTP_RETURNED_ERROR) {
                long status = 0;
                curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
                if (status == 416 && t->rangeTotal == t->offset && t->offset > 0) {
                    // The partial file is already whole (a run ended between its last write
                    // and the rename): it only needs putting in place.
                    complete(*t);
                    continue;
                }
                if (status == 416) {
                    // The partial file is longer than what the server has now: it cannot be
                    // resumed, and the next attempt starts from nothing.
                    ::unlink(partialPath(t->job.path).c_str());
                }
                finish(*t, kDownloadError, "HTTP error " + std::to_string(status));
            } else if (code == CURLE_WRITE_ERROR && !t->writeFailure.empty()) {
                finish(*t, kDownloadError, t->writeFailure);
            } else {
                const std::string cause = std::string(curl_easy_strerror(code)) +
                                          (t->error[0] ? std::string(": ") + t->error : "");
                finish(*t, isNetworkFailure(code) ? kDownloadNetworkError : kDownloadError, cause);
            }
        }
        const auto now = Clock::now();
        const auto stall = std::chrono::duration<double>(options_.stallSeconds);
        for (auto& t : transfers_) {
            if (t->easy && now - t->lastData > stall) {
                finish(*t, kDownloadNetworkError,
                       "timed out: no data for " + std::to_string(options_.stallSeconds) + " s");
            }
        }
        for (size_t i = 0; i < transfers_.size();) {
            if (!transfers_[i]->easy && transfers_[i]->fd < 0) {
                transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        // A job that a transfer's end let in (a restart after its cancel) starts at once,
        // rather than after the idle wait.
        bool waiting = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            waiting = !pending_.empty();
        }
        curl_multi_poll(multi, nullptr, 0, waiting ? 0 : transfers_.empty() ? 1000 : 20, nullptr);
    }
    // Stopping: the transfers end without reports; their partial files stay for a resume.
    for (auto& t : transfers_) {
        if (t->easy) {
            curl_multi_remove_handle(multi, t->easy);
            curl_easy_cleanup(t->easy);
        }
        if (t->fd >= 0) ::close(t->fd);
    }
    transfers_.clear();
}

}  // namespace desktop_host
