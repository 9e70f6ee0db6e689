// The content server of the desktop run and the tests: a folder served over HTTP on 127.0.0.1
// and a free port (libmicrohttpd, one thread per connection), with byte ranges, a bandwidth
// limit so a person sees the gauges move, and faults per path for the tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace desktop_host {

// What the server does wrong for one path.
struct ContentFault {
    enum class Kind {
        None,
        // Answers `status` (404, 500 ...) instead of the file.
        Status,
        // Sends the file up to its byte `bytes`, then resets the connection. The place is in the
        // file, not the response: a resume from there fails at once, as at a broken spot.
        ResetAfter,
        // Announces the whole length, sends the file up to its byte `bytes` and closes the
        // connection cleanly.
        ShortBody,
        // Waits `delayMs` before the first byte of the body.
        SlowStart,
        // Sends bytes of the right length that are not the file's (a wrong digest).
        WrongBytes,
    };
    Kind kind = Kind::None;
    int status = 404;
    int64_t bytes = 0;
    int delayMs = 0;

    static ContentFault httpStatus(int code);
    static ContentFault resetAfter(int64_t bytes);
    static ContentFault shortBody(int64_t bytes);
    static ContentFault slowStart(int delayMs);
    static ContentFault wrongBytes();
};

struct ContentServerOptions {
    // The folder served: GET /a/b.npk answers FOLDER/a/b.npk.
    std::string folder;
    // Bytes per second of each response's body; 0 without a limit.
    int64_t bytesPerSecond = 0;
    // Whether Range requests get a 206 (otherwise the whole file, as servers without ranges).
    bool ranges = true;
};

// One request the server answered, for the tests.
struct ServedRequest {
    std::string path;
    // The Range header as sent, empty without one.
    std::string range;
    int status = 0;
};

class ContentServer {
public:
    // Listens on 127.0.0.1 and a free port; null (error says why) when it cannot.
    static std::unique_ptr<ContentServer> start(const ContentServerOptions& options,
                                                std::string* error);
    // Stops listening and waits for the connections' threads.
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT/".
    std::string baseUrl() const;

    // A fault for a path as requested ("/packs/a.npk"); Kind::None removes it.
    void setFault(const std::string& path, const ContentFault& fault);
    void clearFaults();
    void setBandwidth(int64_t bytesPerSecond);
    void setRanges(bool ranges);
    std::vector<ServedRequest> requests() const;

    struct Impl;

private:
    ContentServer() = default;
    std::unique_ptr<Impl> impl_;
    uint16_t port_ = 0;
};

}  // namespace desktop_host
