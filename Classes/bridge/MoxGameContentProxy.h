// Downloads through the host's content proxy, with the handler list and the url-to-tag map that
// route each download's state reports to the handlers registered with its tag.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class MoxGameContentProxyHandler {
public:
    enum DownloadState : int32_t {
        DOWNLOAD_STATE_NONE = 0,
        DOWNLOAD_STATE_PROGRESS = 1,
        DOWNLOAD_STATE_COMPLETE = 2,
        DOWNLOAD_STATE_ALREADY_DONE = 3,
        DOWNLOAD_STATE_CANCELED = 4,
        DOWNLOAD_STATE_NETWORK_ERROR = 5,
        DOWNLOAD_STATE_ERROR = 6,
    };

    // Removes every registration of this handler, so no report reaches it once it is gone.
    virtual ~MoxGameContentProxyHandler();

    // The url's text is valid only during the call.
    virtual void onMoxGameContentProxyDownloadState(const std::string& url, uint64_t bytesSoFar,
                                                    uint64_t totalBytes, DownloadState state) = 0;
};

class MoxGameContentProxy {
public:
    using HandlerList = std::vector<std::pair<int32_t, MoxGameContentProxyHandler*>>;

    static MoxGameContentProxy* sharedInstance();

    // Host calls.
    bool _download(const std::string& url, const std::string& checksum, bool flag);
    bool cancelDownload(const std::string& url);
    bool deleteFile(const std::string& url);
    int32_t getDownloadedSize(const std::string& url);
    uint64_t getFreeSpace();
    std::string getFilePathFromUrl(const std::string& url);
    int32_t getContentSize(const std::string& url);
    void setHandlerCallbackFrequency(int32_t n);
    bool checkFreeSpace(int64_t bytes);
    bool cancelAllDownloads();

    // Remembers the url's tag, then starts the download.
    bool download(const std::string& url, const std::string& checksum, bool flag, int32_t tag = 0);
    // Cancels every download started with the tag; their tags stay until the host reports an
    // end state.
    bool cancelAllDownloads(int32_t tag);

    // A pair occurs at most once; a null handler is not registered.
    void addHandler(MoxGameContentProxyHandler* handler, int32_t tag);
    void removeHandler(MoxGameContentProxyHandler* handler, int32_t tag);
    // Removes the handler under every tag.
    void removeHandler(MoxGameContentProxyHandler* handler);
    const HandlerList& getHandlerList() const { return m_handlers; }

    int32_t getTagFromUrl(const std::string& url) const;
    void removeTagFromUrl(const std::string& url);

    // The host's state report: forgets the tag on an end state (2, 4, 5) and tells every
    // handler registered with the url's tag. Handlers may add or remove pairs meanwhile: a pair
    // removed before its turn is not called, and no remaining pair is skipped.
    void deliverDownloadState(const std::string& url, uint64_t bytesSoFar, uint64_t totalBytes,
                              int32_t state);

private:
    MoxGameContentProxy() = default;

    void eraseAt(size_t index);

    HandlerList m_handlers;
    std::map<std::string, int32_t> m_urlTags;
    // Positions of the walks in progress (a handler may start another report); removals before
    // a position move it back so the walk does not skip the next pair.
    std::vector<size_t*> m_walks;
};
