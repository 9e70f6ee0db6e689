// The content proxy's host calls and its tag routing of download state reports.
// Reports are walked by position so handlers may register or leave while being told.
#include "Classes/bridge/MoxGameContentProxy.h"

#include "Classes/bridge/HostChannel.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <cstdint>

using bridge::HostValue;

namespace {
// Starts and queries downloads through static host calls and hands the host's state reports to
// handlers by tag. download records the url's tag before it calls the host; a report looks the tag
// up, forgets it on certain end states and calls the matching handlers in registration order. The
// handler list, the tag map and the stack of walk positions have no lock, so calls and reports
// belong on one thread.
constexpr const char* kClass = "MoxGameContentProxy";
}

// Removal goes through eraseAt, so a handler destroyed inside a callback also corrects the walks
// in progress.
MoxGameContentProxyHandler::~MoxGameContentProxyHandler() {
    MoxGameContentProxy::sharedInstance()->removeHandler(this);
}

MoxGameContentProxy* MoxGameContentProxy::sharedInstance() {
    static auto* instance = new MoxGameContentProxy();
    return instance;
}

bool MoxGameContentProxy::_download(const std::string& url, const std::string& checksum,
                                    bool flag) {
    // Records no tag: a url started only through here is reported under tag 0.
    return bridge::callHostBool(
        kClass, "download", "(Ljava/lang/String;Ljava/lang/String;Z)Z",
        {HostValue::ofText(url), HostValue::ofText(checksum), HostValue::ofBool(flag)}, false);
}

bool MoxGameContentProxy::cancelDownload(const std::string& url) {
    return bridge::callHostBool(kClass, "cancelDownload", "(Ljava/lang/String;)Z",
                                {HostValue::ofText(url)}, false);
}

bool MoxGameContentProxy::deleteFile(const std::string& url) {
    return bridge::callHostBool(kClass, "deleteFile", "(Ljava/lang/String;)Z",
                                {HostValue::ofText(url)}, false);
}

int32_t MoxGameContentProxy::getDownloadedSize(const std::string& url) {
    // The host spells this method "getDonwloadedSize".
    return bridge::callHostInt(kClass, "getDonwloadedSize", "(Ljava/lang/String;)I",
                               {HostValue::ofText(url)}, 0);
}

uint64_t MoxGameContentProxy::getFreeSpace() {
    const int64_t bytes = bridge::callHostLong(kClass, "getFreeSpace", "()J", {}, 0);
    // Java's long is signed. Cast directly, an answer of -1 would become 18446744073709551615 free
    // bytes.
    if (bytes < 0) {
        ENGINE_LOGD(kClass, "getFreeSpace answered %lld, taken as 0",
                    static_cast<long long>(bytes));
        return 0;
    }
    return static_cast<uint64_t>(bytes);
}

std::string MoxGameContentProxy::getFilePathFromUrl(const std::string& url) {
    return bridge::callHostText(kClass, "getFilePathFromUrl",
                                "(Ljava/lang/String;)Ljava/lang/String;", {HostValue::ofText(url)});
}

int32_t MoxGameContentProxy::getContentSize(const std::string& url) {
    return bridge::callHostInt(kClass, "getContentSize", "(Ljava/lang/String;)I",
                               {HostValue::ofText(url)}, 0);
}

void MoxGameContentProxy::setHandlerCallbackFrequency(int32_t n) {
    bridge::callHostVoid(kClass, "setHandlerCallbackFrequency", "(I)V", {HostValue::ofInt(n)});
}

bool MoxGameContentProxy::checkFreeSpace(int64_t bytes) {
    // J with ofLong carries the full 64 bits; a size above 2147483647 would not fit an I.
    return bridge::callHostBool(kClass, "checkFreeSpace", "(J)Z", {HostValue::ofLong(bytes)},
                                false);
}

bool MoxGameContentProxy::cancelAllDownloads() {
    return bridge::callHostBool(kClass, "cancelAllDownloads", "()Z", {}, false);
}

bool MoxGameContentProxy::download(const std::string& url, const std::string& checksum, bool flag,
                                   int32_t tag) {
    // Stored before the host call, because a report that arrives during it already needs the tag.
    // Downloading the same url again replaces its tag.
    m_urlTags[url] = tag;
    return _download(url, checksum, flag);
}

bool MoxGameContentProxy::cancelAllDownloads(int32_t tag) {
    // Collected first: a synchronous report from the host may change the map.
    std::vector<std::string> urls;
    for (const auto& entry : m_urlTags) {
        if (entry.second == tag) urls.push_back(entry.first);
    }
    for (const auto& url : urls)
        cancelDownload(url);
    // True says only that the requests were made; it is also the answer when no url has the tag.
    return true;
}

void MoxGameContentProxy::addHandler(MoxGameContentProxyHandler* handler, int32_t tag) {
    if (!handler) {
        ENGINE_LOGD(kClass, "addHandler: null handler for tag %d ignored", tag);
        return;
    }
    const auto pair = std::make_pair(tag, handler);
    // A second copy of the pair would make the handler hear each report twice.
    if (std::find(m_handlers.begin(), m_handlers.end(), pair) == m_handlers.end()) {
        m_handlers.push_back(pair);
    }
}

// Erases one pair and corrects each walk in progress, nested ones included. With a walk at
// position 2 and pair 1 erased, old pair 3 moves to 2; the position drops to 1 and the loop's step
// returns it to 2, so that pair is not skipped.
void MoxGameContentProxy::eraseAt(size_t index) {
    m_handlers.erase(m_handlers.begin() + static_cast<std::ptrdiff_t>(index));
    for (size_t* position : m_walks) {
        // The walk steps forward after each call; step it back onto the pair that moved down
        // (from 0 it wraps, and the step brings it back to 0).
        if (index <= *position) *position = *position > 0 ? *position - 1 : SIZE_MAX;
    }
}

void MoxGameContentProxy::removeHandler(MoxGameContentProxyHandler* handler, int32_t tag) {
    // Runs from the back, so an erase shifts only pairs already examined. The test compares before
    // it decrements, which lets the unsigned index stop cleanly at 0.
    for (size_t i = m_handlers.size(); i-- > 0;) {
        if (m_handlers[i].first == tag && m_handlers[i].second == handler) eraseAt(i);
    }
}

void MoxGameContentProxy::removeHandler(MoxGameContentProxyHandler* handler) {
    for (size_t i = m_handlers.size(); i-- > 0;) {
        if (m_handlers[i].second == handler) eraseAt(i);
    }
}

int32_t MoxGameContentProxy::getTagFromUrl(const std::string& url) const {
    auto it = m_urlTags.find(url);
    // An unknown url gets 0, the default tag of download, so handlers under tag 0 also hear
    // reports for urls with no entry.
    return it == m_urlTags.end() ? 0 : it->second;
}

void MoxGameContentProxy::removeTagFromUrl(const std::string& url) {
    m_urlTags.erase(url);
}

void MoxGameContentProxy::deliverDownloadState(const std::string& url, uint64_t bytesSoFar,
                                               uint64_t totalBytes, int32_t state) {
    // Read before the entry is erased, so the final report still finds its handlers. Erasing
    // before the walk also means that a handler which restarts the same url keeps its new entry.
    const int32_t tag = getTagFromUrl(url);
    if (state == MoxGameContentProxyHandler::DOWNLOAD_STATE_COMPLETE ||
        state == MoxGameContentProxyHandler::DOWNLOAD_STATE_CANCELED ||
        state == MoxGameContentProxyHandler::DOWNLOAD_STATE_NETWORK_ERROR) {
        removeTagFromUrl(url);
    }
    size_t position = 0;
    // Publishes the address of the local position so that eraseAt can move it. Nested reports push
    // and pop in stack order.
    m_walks.push_back(&position);
    // The size is read at each step, so a pair added during the walk under the same tag also hears
    // this report.
    for (; position < m_handlers.size(); ++position) {
        // A copy, so that nothing here refers into the vector while the handler changes it.
        const auto pair = m_handlers[position];
        if (pair.first != tag || !pair.second) continue;
        pair.second->onMoxGameContentProxyDownloadState(
            url, bytesSoFar, totalBytes,
            static_cast<MoxGameContentProxyHandler::DownloadState>(state));
    }
    // Has to happen before position goes out of scope, or a later eraseAt would write through a
    // dangling pointer.
    m_walks.pop_back();
}
