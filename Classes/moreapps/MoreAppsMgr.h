// The more-apps manager: fetches the version, list and data documents through the host's
// content proxy, keeps the data for the cross-promotion screen, and caches its pictures.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Classes/bridge/MoxGameContentProxy.h"
#include "Classes/moreapps/MoreAppsData.h"

namespace MoreApps {

// Told when a url requested through the manager has been fetched (or has failed). A callback
// that goes away is unregistered from every url, so no answer reaches it afterwards.
class RequestDownloadCompleteCallback {
public:
    virtual ~RequestDownloadCompleteCallback();
    virtual void onRequestDownloadComplete(const std::string& url, bool success, int32_t type) = 0;
};

class MoreAppsMgr : public RequestDownloadCompleteCallback, public MoxGameContentProxyHandler {
public:
    using EnvVar = MoreApps::EnvVar;

    // The content proxy's tag of every more-apps download.
    static constexpr int32_t kDownloadTag = 123123;
    // The stages of the fetch chain, as callback types.
    static constexpr int32_t kTypeVersion = 1;
    static constexpr int32_t kTypeList = 2;
    static constexpr int32_t kTypeData = 3;
    // The origin of our content service; the desktop host serves it from its local server.
    static constexpr const char* kContentOrigin = "http://content.numbaroo.test/";
    // The version document of a store: kContentOrigin + "moreapps/<store>/version.json".
    static std::string versionAddressFor(const std::string& storeName);

    static constexpr const char* kLastDataUrlKey = "zorbimoreapps_last_moreappdata_url";
    static constexpr const char* kDownloadSizeKeyPrefix = "downloadcomplete_";
    static constexpr const char* kPresavedDataPattern =
        "reszorbimoreapps/presaved_moreapps_data_%s.json";
    static constexpr const char* kDefaultNoticeIcon = "reszorbimoreapps/icon_lullabee.png";

    static MoreAppsMgr* sharedInstance();

    // Stores env, reads the last good data (or the carried copy) and starts the fetch chain.
    // Runs once per process; later calls are logged and ignored.
    void init(const EnvVar& env);
    EnvVar getEnvVarCopy() const { return env; }

    std::shared_ptr<const ImagesData> getImagesData(const std::string& id) const;
    std::shared_ptr<const URLImageData> getImageData_Banner(const std::string& id) const;
    std::shared_ptr<const URLImageData> getImageData_Icon(const std::string& id) const;
    std::shared_ptr<const URLImageData> getImageData_Text(const std::string& id) const;
    std::shared_ptr<const URLImageData> getImageData_TopBanner(const std::string& id) const;
    std::shared_ptr<const LinkInfoData> getLinkInfoData(const std::string& id) const;
    std::map<std::string, LinkInfoData> getLinkInfoDataMapCopy() const;
    // The value of the entry with exactly this key, or fallback.
    std::string getConfigData(const std::string& key, const std::string& fallback) const;
    const std::vector<std::string>& getTopBannerIds() const { return data.topBannerIds; }
    const std::vector<std::string>& getThumbIconIds() const { return data.thumbIconIds; }
    const std::vector<std::string>& getAppIds() const { return data.appIds; }
    const std::vector<NoticeIconData>& getNoticeIcons() const { return data.noticeIcons; }

    bool checkCondition(const ConditionData& cond) const;

    // A second registration of the same pair changes its type.
    void registerDownloadCompleteCallback(const std::string& url,
                                          RequestDownloadCompleteCallback* callback, int32_t type);
    void unregisterDownloadCompleteCallback(const std::string& url,
                                            RequestDownloadCompleteCallback* callback);
    // Fetches url unless it is cached; one request per url at a time. Callbacks may be called
    // before this returns; a callback that asks for its url again from inside its answer is
    // ignored.
    void requestDownload(const std::string& url, bool force);
    bool isDownloaded(const std::string& url);
    // The file of a web address in the host's cache, a safe resource path unchanged, and the
    // empty text for anything else.
    std::string getLocalPathFromUrl(const std::string& url);
    // The picture for the main scene's notice icon, picked by weight among the downloaded ones.
    std::string getDisplableNoticeIconPath();

    // Parses the data document of url (the last good one when empty) and falls back to the
    // last good document, then to the copy the app carries.
    void reserveParseData(const std::string& url);
    // False, keeping the present data, when the file is not a readable data document.
    bool parseData(const std::string& path);
    // The null value when the file cannot be read or is not JSON.
    Json::Value loadJsonFromFile(const std::string& path);
    void clearData();

    void onRequestDownloadComplete(const std::string& url, bool success, int32_t type) override;
    void onMoxGameContentProxyDownloadState(const std::string& url, uint64_t bytesSoFar,
                                            uint64_t totalBytes, DownloadState state) override;

    // Tests: back to the state before init.
    static void resetState();

private:
    friend class RequestDownloadCompleteCallback;
    MoreAppsMgr() = default;

    void notifyDownloadComplete(const std::string& url, bool success);
    void forgetCallback(RequestDownloadCompleteCallback* callback);

    EnvVar env;
    bool initialised = false;
    DataDocument data;
    std::set<std::string> requested;
    // Urls whose callbacks are being told; asking for one of them again is refused.
    std::set<std::string> answering;
    // Per url, the callbacks in order of registration.
    std::map<std::string, std::vector<std::pair<RequestDownloadCompleteCallback*, int32_t>>>
        callbacks;
};

}  // namespace MoreApps
