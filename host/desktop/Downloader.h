// The desktop host's downloads: one worker thread running libcurl transfers into partial files
// that are renamed into place only when whole. Reports are queued for the engine thread, which
// collects them each frame; the worker never calls into the app.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace desktop_host {

// The content proxy's states as the host reports them.
enum DownloadStateCode : int32_t {
    kDownloadProgress = 1,
    kDownloadComplete = 2,
    kDownloadAlreadyDone = 3,
    kDownloadCancelled = 4,
    kDownloadNetworkError = 5,
    kDownloadError = 6,
};

struct DownloadJob {
    // Names the download in its reports and in cancel().
    std::string key;
    // What is fetched (http or https only).
    std::string url;
    // Where the whole file goes; it grows in partialPath(path) until then.
    std::string path;
    // Bytes the job may add to the folder; -1 without a limit (the disk's own end still counts).
    int64_t room = -1;
};

struct DownloadReport {
    std::string key;
    int64_t bytes = 0;
    // 0 while the server has not said.
    int64_t total = 0;
    int32_t state = 0;
};

struct DownloaderOptions {
    // A transfer that gets no data (or no connection) for this long is a network error.
    double stallSeconds = 30.0;
    // At most one progress report per interval and transfer.
    int progressIntervalMs = 100;
};

// The file a download grows in before it is renamed to path.
std::string partialPath(const std::string& path);

// The local name of a url: a hash of the whole url, a "-" and the url's last path piece cut to
// letters, digits, "." "_" and "-". It never contains "/", never begins with "." and stays short,
// so no url can name a file outside the folder it is put in.
std::string localNameForUrl(const std::string& url);

class Downloader {
public:
    explicit Downloader(DownloaderOptions options);
    // Ends every transfer (partial files stay, for a later resume) and joins the worker.
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Starts the job; false when a download of the same key is already running. A job whose key
    // is being cancelled starts once the cancelled transfer has ended, and takes its place: the
    // cancel reports nothing (an end for another reason is still reported).
    bool start(DownloadJob job);
    // Ends the key's transfer, which then reports kDownloadCancelled; false when none runs.
    bool cancel(const std::string& key);
    // Whether the key's transfer runs and is not being cancelled.
    bool active(const std::string& key) const;
    std::vector<std::string> activeKeys() const;
    // Cancels the key's transfer if it runs and removes path and its partial file, in one step
    // the worker cannot come between (it renames under the same lock).
    void cancelAndRemove(const std::string& key, const std::string& path);
    // The reports made since the last call, oldest first.
    std::vector<DownloadReport> takeReports();

    struct Transfer;

private:
    void run();
    void wake();
    void begin(Transfer& t);
    void finish(Transfer& t, int32_t state, const std::string& cause);
    void complete(Transfer& t);
    // Under mutex_: the key's transfer has ended; a waiting job of the key starts.
    void ended(const std::string& key);

    DownloaderOptions options_;
    mutable std::mutex mutex_;
    // Running keys and whether a cancel was asked for.
    std::map<std::string, bool> active_;
    std::vector<DownloadJob> pending_;
    // Jobs waiting for the cancelled transfer of their key to end.
    std::map<std::string, DownloadJob> restarts_;
    std::vector<DownloadReport> reports_;
    bool stopping_ = false;
    void* multi_ = nullptr;
    std::vector<std::unique_ptr<Transfer>> transfers_;
    std::thread worker_;

    friend size_t downloaderWrite(char*, size_t, size_t, void*);
};

}  // namespace desktop_host
