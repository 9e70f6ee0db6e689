// The more-apps manager: the environment, the fetch chain of the three documents, the download
// cache checked by recorded size, the choice of data document and of the notice icon, and
// running or installing the linked apps.
#include "Classes/moreapps/MoreAppsMgr.h"

#include <algorithm>
#include <climits>

#include "Classes/bridge/MoxGameAppLaunch.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/bridge/MoxGameUtils.h"
#include "Classes/bridge/MoxGameWebLog.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "engine/base/Log.h"
#include "engine/platform/Device.h"
#include "engine/platform/FileUtils.h"

namespace MoreApps {

namespace {

// Runs a three-step fetch in which each finished document names the next, and keeps the last
// readable data in memory meanwhile. init loads stored or carried data first and then asks for the
// version document; the proxy's reports end in notifyDownloadComplete, which tells whoever
// registered for that url, the manager itself included. Pictures use the same path as documents,
// so requested, answering and callbacks, all keyed by url, serve both. Register before requesting,
// because a cached file is answered before requestDownload returns.
const char* const kTag = "moreapps";
const char* const kDefaultStore = "appstore";

MoreAppsMgr* g_instance = nullptr;

}  // namespace

// ---- Environment -------------------------------------------------------------------------------

void EnvVar::init(const std::string& appIdValue, const std::string& storeNameValue) {
    appId = appIdValue;
    storeName = storeNameValue;
    // The store name goes into an address and a resource name.
    if (!isSafeId(storeName)) {
        ENGINE_LOGW(kTag, "store name \"%s\" is not a plain name: \"%s\" used instead",
                    storeName.c_str(), kDefaultStore);
        storeName = kDefaultStore;
    }
    // Built after the check above, because versionAddressFor pastes the store name in unchecked.
    dataUrl = MoreAppsMgr::versionAddressFor(storeName);
    countryCode = MoxGameUtils::sharedInstance()->getCountryCode();
    const std::vector<std::string> preferred = engine::Device::getPreferredLanguages();
    // The first preferred language is the one that counts; with an empty list, language stays
    // empty.
    language = preferred.empty() ? std::string() : reduceLanguage(preferred.front());
    osVersion = parseOsVersion(MoxGameUtils::sharedInstance()->getOSVersion());
}

// ---- Links -------------------------------------------------------------------------------------

MoxGameAppLaunch::AppLaunchInfo LinkInfoData::launchInfo() const {
    MoxGameAppLaunch::AppLaunchInfo info;
    info.storeName = MoreAppsMgr::sharedInstance()->getEnvVarCopy().storeName;
    info.url = urlscheme;
    info.storeId = storeId;
    return info;
}

// Asks the launcher afresh on each call, so the answer follows an app being installed or removed
// while the game runs.
bool LinkInfoData::isRunnableNow() const {
    return MoxGameAppLaunch::sharedInstance()->isInstalled(launchInfo());
}

void LinkInfoData::runOrInstall(const std::string& by, const std::string& lock) const {
    MoxGameAppLaunch* launcher = MoxGameAppLaunch::sharedInstance();
    MoxGameAppLaunch::AppLaunchInfo info = launchInfo();
    // Asked once and kept, so the logged event and the action taken below cannot disagree.
    const bool installed = launcher->isInstalled(info);
    if (installed) info.packageName = launcher->getProperPkgName(info);
    const std::string myId = MoreAppsMgr::sharedInstance()->getEnvVarCopy().appId;
    MoxGameWebLog::sharedInstance()->logEvent(installed ? "ccma_run_app" : "ccma_go_install_app",
                                              {{"my_id", myId},
                                               {"to_id", id},
                                               {"url", urlscheme},
                                               {"storeid", storeId},
                                               {"properpkg", info.packageName},
                                               {"by", by},
                                               {"lock", lock}});
    if (installed) {
        launcher->runApp(info);
        return;
    }
    // The origin is filled in for installs alone. A click on an app panel after a passed gate
    // gives the detail "apppanel.from_lock".
    info.source = "moreapps";
    info.sourceDetail = by + "." + lock;
    launcher->installApp(info);
}

// ---- Callbacks ---------------------------------------------------------------------------------

RequestDownloadCompleteCallback::~RequestDownloadCompleteCallback() {
    // Tests the pointer directly: sharedInstance() would create a manager just to forget a
    // callback.
    if (g_instance) g_instance->forgetCallback(this);
}

// ---- The manager -------------------------------------------------------------------------------

std::string MoreAppsMgr::versionAddressFor(const std::string& storeName) {
    return std::string(kContentOrigin) + "moreapps/" + storeName + "/version.json";
}

MoreAppsMgr* MoreAppsMgr::sharedInstance() {
    if (!g_instance) g_instance = new MoreAppsMgr();
    return g_instance;
}

// Empties the one instance instead of deleting it, so pointers to the manager stay valid. Stored
// properties are not touched: the last data url and the recorded sizes survive, and the next init
// finds them.
void MoreAppsMgr::resetState() {
    MoreAppsMgr* mgr = sharedInstance();
    MoxGameContentProxy::sharedInstance()->removeHandler(mgr, kDownloadTag);
    mgr->env = EnvVar();
    mgr->initialised = false;
    mgr->data = DataDocument();
    mgr->requested.clear();
    mgr->answering.clear();
    mgr->callbacks.clear();
}

void MoreAppsMgr::init(const EnvVar& envValue) {
    if (initialised) {
        ENGINE_LOGD(kTag, "init: already running, ignored");
        return;
    }
    initialised = true;
    // Must be set before reserveParseData, which reads the document against env and builds the
    // carried file's name from its store name.
    env = envValue;
    MoxGameContentProxy::sharedInstance()->addHandler(this, kDownloadTag);
    // The empty address means the last good document, or failing that the carried copy, so there
    // is data to show before the network has answered.
    reserveParseData("");
    if (env.dataUrl.empty()) {
        ENGINE_LOGW(kTag, "no version document address: the carried data stays");
        return;
    }
    registerDownloadCompleteCallback(env.dataUrl, this, kTypeVersion);
    // Forced, because this address stays the same for a store and a cached copy would hide a newer
    // list. The later stages are not forced: there a new address is what brings a new document.
    requestDownload(env.dataUrl, true);
}

bool MoreAppsMgr::checkCondition(const ConditionData& cond) const {
    return MoreApps::checkCondition(env, cond);
}

// Null for an unknown id. The shared pointer keeps the entry alive for its holder even after
// parseData has replaced the document.
std::shared_ptr<const ImagesData> MoreAppsMgr::getImagesData(const std::string& id) const {
    auto it = data.imagesMap.find(id);
    return it == data.imagesMap.end() ? nullptr : it->second;
}

std::shared_ptr<const URLImageData> MoreAppsMgr::getImageData_Banner(const std::string& id) const {
    auto images = getImagesData(id);
    return images ? images->banner : nullptr;
}

std::shared_ptr<const URLImageData> MoreAppsMgr::getImageData_Icon(const std::string& id) const {
    auto images = getImagesData(id);
    return images ? images->icon : nullptr;
}

std::shared_ptr<const URLImageData> MoreAppsMgr::getImageData_Text(const std::string& id) const {
    auto images = getImagesData(id);
    return images ? images->text : nullptr;
}

std::shared_ptr<const URLImageData> MoreAppsMgr::getImageData_TopBanner(
    const std::string& id) const {
    auto images = getImagesData(id);
    return images ? images->topBanner : nullptr;
}

std::shared_ptr<const LinkInfoData> MoreAppsMgr::getLinkInfoData(const std::string& id) const {
    auto it = data.linkMap.find(id);
    return it == data.linkMap.end() ? nullptr : it->second;
}

// Copies the links themselves, so the caller's map is unaffected when a newer document arrives.
std::map<std::string, LinkInfoData> MoreAppsMgr::getLinkInfoDataMapCopy() const {
    std::map<std::string, LinkInfoData> copy;
    for (const auto& entry : data.linkMap)
        copy.emplace(entry.first, *entry.second);
    return copy;
}

std::string MoreAppsMgr::getConfigData(const std::string& key, const std::string& fallback) const {
    auto it = data.config.find(key);
    return it == data.config.end() ? fallback : it->second.value;
}

// ---- Downloads ---------------------------------------------------------------------------------

void MoreAppsMgr::registerDownloadCompleteCallback(const std::string& url,
                                                   RequestDownloadCompleteCallback* callback,
                                                   int32_t type) {
    if (!callback) return;
    auto& list = callbacks[url];
    for (auto& entry : list) {
        // The callback keeps its place in the order and is still told once per answer, even if it
        // registered twice.
        if (entry.first == callback) {
            entry.second = type;
            return;
        }
    }
    list.emplace_back(callback, type);
}

void MoreAppsMgr::unregisterDownloadCompleteCallback(const std::string& url,
                                                     RequestDownloadCompleteCallback* callback) {
    auto it = callbacks.find(url);
    if (it == callbacks.end()) return;
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [callback](const auto& entry) { return entry.first == callback; }),
               list.end());
    // Comes last, since list refers into the erased entry.
    if (list.empty()) callbacks.erase(it);
}

void MoreAppsMgr::forgetCallback(RequestDownloadCompleteCallback* callback) {
    for (auto it = callbacks.begin(); it != callbacks.end();) {
        auto& list = it->second;
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [callback](const auto& entry) { return entry.first == callback; }),
            list.end());
        // erase returns the following entry; stepping on from the erased one would be invalid.
        it = list.empty() ? callbacks.erase(it) : std::next(it);
    }
}

// Ends in one of three ways: an answer at once, a download whose report comes later, or silence
// when the url is already on its way or being answered.
void MoreAppsMgr::requestDownload(const std::string& url, bool force) {
    if (answering.count(url)) {
        // Asked again from inside its own answer: a failure answered at once would loop.
        ENGINE_LOGW(kTag, "%s asked for again while being answered: ignored", url.c_str());
        return;
    }
    const bool web = isWebAddress(url);
    if (!web && !isSafeResourcePath(url)) {
        ENGINE_LOGW(kTag, "refused to fetch \"%s\": not a web address or a resource path",
                    url.c_str());
        notifyDownloadComplete(url, false);
        return;
    }
    // The second asker needs no request of its own: callbacks are kept by url, so the running
    // fetch answers it too. A force flag given now has no effect.
    if (requested.count(url)) return;
    requested.insert(url);
    if (!web) {
        // A picture the app carries: nothing to fetch.
        notifyDownloadComplete(url, isDownloaded(url));
        return;
    }
    if (!force && isDownloaded(url)) {
        notifyDownloadComplete(url, true);
        return;
    }
    MoxGameContentProxy* proxy = MoxGameContentProxy::sharedInstance();
    // Also needed without force: isDownloaded may have failed because a file is there with the
    // wrong length.
    proxy->deleteFile(url);
    if (!proxy->download(url, "", false, kDownloadTag)) {
        // No report follows a refused download; without this the url could never be asked again.
        ENGINE_LOGW(kTag, "the host did not take the download of %s", url.c_str());
        proxy->removeTagFromUrl(url);
        notifyDownloadComplete(url, false);
    }
}

// Trusts a cached web file only if its length equals the one recorded on completion. With 2048
// recorded and 1500 bytes on disk the answer is false, and the next request fetches it again.
bool MoreAppsMgr::isDownloaded(const std::string& url) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!isWebAddress(url)) return isSafeResourcePath(url) && files->isFileExist(url);
    const int32_t size = MoxGameProperty::sharedInstance()->getInt(kDownloadSizeKeyPrefix + url, 0);
    // Zero stands for no record, so an empty download never counts as cached.
    if (size < 1) return false;
    const std::string path = MoxGameContentProxy::sharedInstance()->getFilePathFromUrl(url);
    if (path.empty() || !files->isFileExist(path)) return false;
    return files->getFileSize(path) == size;
}

// For a web address this says where the file belongs, not that it is there; isDownloaded answers
// that.
std::string MoreAppsMgr::getLocalPathFromUrl(const std::string& url) {
    if (isWebAddress(url)) return MoxGameContentProxy::sharedInstance()->getFilePathFromUrl(url);
    if (isSafeResourcePath(url)) return url;
    ENGINE_LOGD(kTag, "no local file for \"%s\": not a web address or a resource path",
                url.c_str());
    return std::string();
}

void MoreAppsMgr::onMoxGameContentProxyDownloadState(const std::string& url, uint64_t bytesSoFar,
                                                     uint64_t /*totalBytes*/, DownloadState state) {
    switch (state) {
        case DOWNLOAD_STATE_COMPLETE:
            // The property store takes a 32-bit signed number, so 2147483647 bytes is the largest
            // size that can be recorded.
            if (bytesSoFar <= static_cast<uint64_t>(INT32_MAX)) {
                MoxGameProperty::sharedInstance()->setInt(kDownloadSizeKeyPrefix + url,
                                                          static_cast<int32_t>(bytesSoFar));
            } else {
                // Not recorded: the file then counts as not cached and is fetched again.
                ENGINE_LOGW(kTag, "%s: size %llu too large to record", url.c_str(),
                            static_cast<unsigned long long>(bytesSoFar));
            }
            notifyDownloadComplete(url, true);
            break;
        // Counts as success but writes no size; isDownloaded goes on using whatever record exists.
        case DOWNLOAD_STATE_ALREADY_DONE:
            notifyDownloadComplete(url, true);
            break;
        case DOWNLOAD_STATE_CANCELED:
        case DOWNLOAD_STATE_NETWORK_ERROR:
        case DOWNLOAD_STATE_ERROR:
            notifyDownloadComplete(url, false);
            break;
        // Any other state is not an end: the url stays in requested and later requests for it keep
        // waiting.
        default:
            break;
    }
}

void MoreAppsMgr::notifyDownloadComplete(const std::string& url, bool success) {
    // Cleared before the callbacks run, so once the round is over the url can be requested again.
    // During the round, answering takes over the blocking.
    requested.erase(url);
    auto it = callbacks.find(url);
    if (it == callbacks.end()) return;
    // A callback may register or unregister while being told, which would invalidate a loop over
    // the live list. One added during the round is not told this time.
    const auto copy = it->second;
    answering.insert(url);
    for (const auto& entry : copy) {
        // A callback may unregister (or destroy) another one while being told.
        auto now = callbacks.find(url);
        if (now == callbacks.end()) break;
        const bool stillThere =
            std::any_of(now->second.begin(), now->second.end(),
                        [&entry](const auto& e) { return e.first == entry.first; });
        // The type comes from the copy, so a type changed during this round takes effect with the
        // next answer.
        if (stillThere) entry.first->onRequestDownloadComplete(url, success, entry.second);
    }
    answering.erase(url);
}

// ---- The fetch chain ---------------------------------------------------------------------------

void MoreAppsMgr::onRequestDownloadComplete(const std::string& url, bool success, int32_t type) {
    // A failure leaves the data loaded by init in place, since nothing has been replaced yet.
    if (!success) {
        ENGINE_LOGD(kTag, "fetch of %s failed: the chain stops there", url.c_str());
        return;
    }
    if (type != kTypeVersion && type != kTypeList && type != kTypeData) return;
    const Json::Value doc = loadJsonFromFile(getLocalPathFromUrl(url));
    if (doc.isNull()) {
        ENGINE_LOGW(kTag, "document %s could not be read: the chain stops there", url.c_str());
        return;
    }
    if (type == kTypeData) {
        reserveParseData(url);
        return;
    }
    // The version document names the list, and the list names the data document for this app's id.
    const std::string next =
        type == kTypeVersion ? readListAddress(doc) : readDataAddress(doc, env.appId);
    if (next.empty()) {
        ENGINE_LOGW(kTag, "document %s names no next address", url.c_str());
        return;
    }
    const int32_t nextType = type == kTypeVersion ? kTypeList : kTypeData;
    registerDownloadCompleteCallback(next, this, nextType);
    // A cached document is answered inside this call, so with list and data both cached the whole
    // rest of the chain runs nested before the version answer returns.
    requestDownload(next, false);
}

// ---- Data --------------------------------------------------------------------------------------

Json::Value MoreAppsMgr::loadJsonFromFile(const std::string& path) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (path.empty() || !files->isFileExist(path)) return Json::Value();
    // Checked before reading, so an oversized file never gets into memory. A file of exactly the
    // limit is still read.
    if (files->getFileSize(path) > static_cast<long>(kMaxDocumentBytes)) {
        ENGINE_LOGW(kTag, "%s is larger than %zu bytes: not read", path.c_str(), kMaxDocumentBytes);
        return Json::Value();
    }
    return parseDocument(files->getStringFromFile(path));
}

void MoreAppsMgr::clearData() {
    data = DataDocument();
}

bool MoreAppsMgr::parseData(const std::string& path) {
    const Json::Value doc = loadJsonFromFile(path);
    if (doc.isNull()) return false;
    // Read into a fresh document first, so a broken one never replaces good data.
    DataDocument next;
    if (!DataDocument::read(doc, env, &next)) {
        ENGINE_LOGW(kTag, "%s is not a data document: the present data stays", path.c_str());
        return false;
    }
    // The lists behind getTopBannerIds and its siblings change here: references to them then show
    // the new document, while iterators into the old lists are invalid.
    clearData();
    data = std::move(next);
    // Copied: a cached picture answers at once, and its callbacks may read the data.
    const std::vector<NoticeIconData> icons = data.noticeIcons;
    for (const NoticeIconData& icon : icons) {
        auto picture = getImageData_Icon(icon.id);
        // Fetched ahead of need, because getDisplableNoticeIconPath considers downloaded icons
        // alone. The manager registers no callback for them.
        if (picture && !picture->url.empty()) requestDownload(picture->url, false);
    }
    return true;
}

void MoreAppsMgr::reserveParseData(const std::string& urlValue) {
    MoxGameProperty* properties = MoxGameProperty::sharedInstance();
    const std::string last = properties->getString(kLastDataUrlKey, "");
    if (!urlValue.empty() && urlValue == last) return;
    const std::string url = urlValue.empty() ? last : urlValue;
    if (!url.empty() && parseData(getLocalPathFromUrl(url))) {
        // Recorded only after a successful parse, so the key names a document that was readable at
        // least once.
        properties->setString(kLastDataUrlKey, url);
        return;
    }
    // The middle test avoids parsing the same failed file twice. If a new document B fails while A
    // is the last good one, A is read again and stays recorded.
    if (!last.empty() && last != url && parseData(getLocalPathFromUrl(last))) return;
    // The carried copy is not recorded as the last good document, so the next start tries the
    // recorded one first again.
    const std::string carried = strutil::format(kPresavedDataPattern, env.storeName.c_str());
    if (!parseData(carried))
        ENGINE_LOGW(kTag, "no usable more-apps data, not even %s", carried.c_str());
}

// ---- Notice icon -------------------------------------------------------------------------------

std::string MoreAppsMgr::getDisplableNoticeIconPath() {
    struct Candidate {
        std::string url;
        double weight;
    };
    std::vector<Candidate> candidates;
    double sum = 0.0;
    for (const NoticeIconData& icon : data.noticeIcons) {
        // The game does not advertise itself.
        if (icon.id == env.appId) continue;
        auto picture = getImageData_Icon(icon.id);
        if (!picture || !isDownloaded(picture->url)) continue;
        if (icon.skipIf) {
            auto link = getLinkInfoData(icon.id);
            // With skipIf set, an app that can already be run is passed over, and so is an icon
            // without a link, as nothing could be checked for it.
            if (!link || link->isRunnableNow()) continue;
        }
        candidates.push_back({picture->url, icon.weight});
        sum += icon.weight;
    }
    if (candidates.empty()) return kDefaultNoticeIcon;
    std::string path;
    // Draws anew at each step against the weight still left, which comes to one draw by weight if
    // random is even over its range. With weights 1, 1 and 2 the first wins 1 in 4, the second 3/4
    // times 1/3, again 1 in 4, and the third the remaining half.
    for (const Candidate& candidate : candidates) {
        // Set before the draw, so if no draw succeeds the last candidate stands and the result is
        // never empty for want of a winner.
        path = getLocalPathFromUrl(candidate.url);
        const double r = PlioUtil::random(static_cast<float>(sum));
        if (r <= candidate.weight) break;
        sum -= candidate.weight;
    }
    return path;
}

}  // namespace MoreApps
