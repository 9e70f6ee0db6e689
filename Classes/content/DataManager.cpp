// DataManager: the catalogue tables and their bookkeeping on the device, the download queue
// driven by the host's state reports, its analytics, and the reminder schedule.
#include "Classes/content/DataManager.h"

#include <sys/time.h>

#include <algorithm>
#include <cctype>

#include "Classes/app/LocalUtil.h"
#include "Classes/app/MoxGameMsgBoxCustom.h"
#include "Classes/app/R.h"
#include "Classes/bridge/HostClientProxy.h"
#include "Classes/bridge/MoxGameLocalPush.h"
#include "Classes/bridge/MoxGamePatcher.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/bridge/MoxGameUtils.h"
#include "Classes/bridge/MoxGameWebLog.h"
#include "Classes/content/ContentUrl.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "engine/base/Log.h"

namespace {

constexpr const char* kLogTag = "DataManager";

DataManager* s_instance = nullptr;

// The pattern must take the id as %d and then the locale as %s, in this order.
std::string propertyKey(const char* pattern, int32_t albumItemId, const std::string& locale) {
    return strutil::format(pattern, albumItemId, locale.c_str());
}

// A pack is recorded per album and pack locale: album 12 under "en" has its size at
// original_npk_content_size_12_en. The first three properties hold what the catalogue said when
// the pack was last recorded, the fourth the digest measured on the device. With a changed pattern
// the next refresh would find nothing recorded for packs already there.
constexpr const char* kOriginalSizeKey = "original_npk_content_size_%d_%s";
constexpr const char* kOriginalChecksumKey = "original_npk_checksum_%d_%s";
constexpr const char* kOriginalUrlKey = "original_npk_url_%d_%s";
constexpr const char* kCalcedChecksumKey = "calced_npk_checksum_%d_%s";

// The reminders: seconds after the first run, and their texts.
struct Reminder {
    double offset;
    const char* textKey;
};
// The offsets are whole days in seconds: 86400 is 1 day, 604800 is 7 and 1209600 is 14. The
// position in this table also numbers the key under which a reminder is scheduled.
constexpr Reminder kReminders[] = {{86400.0, "localpush_1day_msg"},
                                   {172800.0, "localpush_2day_msg"},
                                   {259200.0, "localpush_3day_msg"},
                                   {604800.0, "localpush_7day_msg"},
                                   {1209600.0, "localpush_14day_msg"}};

// Fourteen digits of fixed width, most significant part first, so comparing two such texts as
// strings compares the times. registerLocalPush relies on this.
bool isTimeText(const std::string& text) {
    return text.size() == 14 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Texts go into the host's JSON as values: quotes, backslashes and control characters are
// escaped so that a url can never end its member early.
std::string jsonEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20) {
            out += strutil::format("\\u%04x", u);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

OnAlbumDownloadStateListener::~OnAlbumDownloadStateListener() {
    // A listener that dies while registered must not be called again. This goes through the static
    // function, so that no DataManager is created just to forget a listener.
    DataManager::forgetListener(this);
}

namespace content {

std::string xiaomiStartObject(const std::string& type, const std::string& deviceId) {
    return strutil::format("{ \"type\" : \"%s\", \"deviceid\" : \"%s\" }",
                           jsonEscaped(type).c_str(), jsonEscaped(deviceId).c_str());
}

std::string xiaomiEndObject(const std::string& type, const std::string& deviceId,
                            const std::string& url, float sizeKiB, float speed) {
    // The figures are sent as JSON strings with six decimals, so 1.5 becomes "1.500000". The web
    // log gets the same figures with two decimals.
    return strutil::format(
        "{ \"type\" : \"%s\", \"deviceid\" : \"%s\", \"url\" : \"%s\", \"download_size\" : "
        "\"%f\", \"download_speed\" : \"%f\" }",
        jsonEscaped(type).c_str(), jsonEscaped(deviceId).c_str(), jsonEscaped(url).c_str(),
        static_cast<double>(sizeKiB), static_cast<double>(speed));
}

int64_t elapsedMilliseconds(const DataManager::TimeStamp& from, const DataManager::TimeStamp& to) {
    // The microsecond part may be negative and is made up for by the seconds: from 10 s 900000 us
    // to 12 s 100000 us gives 2000 - 800 + 0.5, cut to 1200. The 0.5 turns the cut into rounding.
    // The result is negative when the clock was set back.
    const double ms = static_cast<double>(to.seconds - from.seconds) * 1000.0 +
                      static_cast<double>(to.microseconds - from.microseconds) / 1000.0 + 0.5;
    return static_cast<int64_t>(ms);
}

float downloadSpeed(float sizeKiB, int64_t milliseconds) {
    // size / (T / 60), multiplied out so that whole figures stay whole.
    if (milliseconds == 0) return sizeKiB * 60.0f;
    return sizeKiB * 60.0f / static_cast<float>(milliseconds);
}

}  // namespace content

// ---- Instance ------------------------------------------------------------------------------

DataManager* DataManager::shareInstance() {
    if (!s_instance) s_instance = new DataManager();
    return s_instance;
}

DataManager::DataManager() {
    // The tag ties this handler to its downloads: download and cancelAllDownloads are called with
    // the same one.
    MoxGameContentProxy::sharedInstance()->addHandler(this, kDownloadTag);
}

DataManager::~DataManager() {
    clearDatas();
    // Cleared so that a listener destroyed later finds no instance in forgetListener instead of a
    // dangling one.
    if (s_instance == this) s_instance = nullptr;
}

void DataManager::forgetListener(OnAlbumDownloadStateListener* listener) {
    // Only the registered listener is removed; the end of another one changes nothing.
    if (s_instance && s_instance->m_listener == listener) s_instance->m_listener = nullptr;
}

void DataManager::resetState() {
    clearDatas();
    m_patchList = "[]";
    m_queue.clear();
    // With an empty current url, reports that still arrive for an earlier download are ignored by
    // onMoxGameContentProxyDownloadState.
    m_current = CurrentDownloadInfo();
    m_queueState = QUEUE_IDLE;
    m_listener = nullptr;
    m_lastProgressTime = m_startTime = TimeStamp();
    m_lastProgressBytes = m_startBytes = 0;
    m_clock = nullptr;
    m_localPushRegistered = false;
    MoxGameContentProxy::sharedInstance()->addHandler(this, kDownloadTag);
}

void DataManager::setClock(std::function<TimeStamp()> clock) {
    // An empty function brings back the system time, since now() tests whether a clock is set.
    m_clock = std::move(clock);
}

DataManager::TimeStamp DataManager::now() const {
    if (m_clock) return m_clock();
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return {static_cast<int64_t>(tv.tv_sec), static_cast<int64_t>(tv.tv_usec)};
}

// ---- Locales -------------------------------------------------------------------------------

std::string DataManager::getContentLocale() {
    // A custom locale is used exactly as stored, here and in getPackLocale.
    const std::string custom = MoxGameProperty::sharedInstance()->getString("custom_locale", "");
    return custom.empty() ? PlioUtil::getCurrentLanguageCode() : custom;
}

std::string DataManager::getPackLocale() {
    const std::string custom = MoxGameProperty::sharedInstance()->getString("custom_locale", "");
    if (!custom.empty()) return custom;
    const std::string code = strutil::toLower(PlioUtil::getCurrentLanguageCode());
    // The pack locale is narrower than the content locale. Without a custom locale, language "fr"
    // reads the album list of "fr" but takes packs recorded under "en"; "ko" keeps "ko", except in
    // the Chinese store, where only "zh" is kept and the rest becomes "en".
    if (LocalUtil::isChineseStore()) return code == "zh" ? code : "en";
    return code == "ko" || code == "zh" || code == "ja" ? code : "en";
}

// ---- Catalogue -----------------------------------------------------------------------------

void DataManager::parseData(const std::string& text) {
    if (text.empty()) return;
    Json::Value root;
    if (!content::parseCatalogue(text, root)) {
        ENGINE_LOGE(kLogTag, "catalogue not used: the previous one stays");
        return;
    }
    // Both tables are read completely before the old ones are cleared. The old AlbumData and
    // ConfigData objects die in clearDatas, so pointers from getAlbumData and getConfigData must
    // not be kept across this call.
    content::AlbumTable albums = content::readAlbums(root, getContentLocale());
    content::ConfigTable configs = content::readConfig(root);
    clearDatas();
    m_albums = std::move(albums);
    m_configs = std::move(configs);
    // Needed after new albums are put in place: readAlbums leaves them neither available nor
    // downloaded.
    refreshDatas();
}

void DataManager::refreshContentLocale(const std::string& text) {
    if (text.empty()) return;
    Json::Value root;
    if (!content::parseCatalogue(text, root)) {
        ENGINE_LOGE(kLogTag, "catalogue not used for the new locale: the albums stay");
        return;
    }
    // Only the albums are replaced; the configuration stays. The new albums carry the starting
    // values of readAlbums until refreshDatas runs, and pointers to the old ones are no longer
    // valid.
    m_albums = content::readAlbums(root, getContentLocale());
}

void DataManager::clearDatas() {
    m_albums.albums.clear();
    m_albums.order.clear();
    m_configs.clear();
}

void DataManager::refreshDatas() {
    MoxGameProperty* properties = MoxGameProperty::sharedInstance();
    MoxGameContentProxy* proxy = MoxGameContentProxy::sharedInstance();
    const std::string locale = getPackLocale();
    // For an album with a pack the order matters: compare the stored record with the catalogue,
    // drop a stale or wrong file, then ask for the size on the device, and only then settle
    // downloaded and progress. Asking for the size earlier would count a file that is deleted a
    // moment later.
    for (auto& entry : m_albums.albums) {
        AlbumData& album = *entry.second;
        album.available = true;
        album.downloaded = false;
        if (!album.webData) continue;
        const WebData& web = *album.webData;
        const int32_t id = album.albumItemId;
        if (web.size <= 0 || web.checksum.empty()) {
            // Without a size or checksum nothing can be fetched or checked. Such an album counts
            // as downloaded unless its url names an .npk pack; an empty url therefore counts as
            // downloaded too.
            album.downloaded = !strutil::endsWith(web.url, ".npk");
            continue;
        }
        const std::string sizeKey = propertyKey(kOriginalSizeKey, id, locale);
        const std::string checksumKey = propertyKey(kOriginalChecksumKey, id, locale);
        const std::string urlKey = propertyKey(kOriginalUrlKey, id, locale);
        const std::string calcedKey = propertyKey(kCalcedChecksumKey, id, locale);
        const int32_t storedSize = properties->getInt(sizeKey, 0);
        const std::string storedChecksum = properties->getString(checksumKey, "");
        const std::string storedUrl = properties->getString(urlKey, "");
        std::string calced = properties->getString(calcedKey, "");

        // A stored url is ours, but the property store is outside the app: check it again.
        const bool storedUrlSafe = !storedUrl.empty() && content::isSafeContentUrl(storedUrl);
        if (!storedUrl.empty() && !storedUrlSafe) {
            ENGINE_LOGE(kLogTag, "stored url of album %d is not a content url: not deleted", id);
        }
        const std::string oldPath = storedUrlSafe ? proxy->getFilePathFromUrl(storedUrl) : "";
        const std::string newPath = proxy->getFilePathFromUrl(web.url);
        // On the first run the stored size is 0, so the record is written then. Later a new size,
        // checksum or file path means another pack. Even at an unchanged path the old file goes,
        // so that its bytes are not taken for a part of the new pack.
        if (web.size != storedSize || storedChecksum != web.checksum ||
            !strutil::equalsIgnoreCase(oldPath, newPath)) {
            if (!oldPath.empty()) proxy->deleteFile(storedUrl);
            properties->setInt(sizeKey, web.size);
            properties->setString(checksumKey, web.checksum);
            properties->setString(urlKey, web.url);
            // The digest belongs to the old file. Kept, it would be compared with the new checksum
            // and condemn the new pack.
            properties->setString(calcedKey, "");
            calced.clear();
        }
        if (!calced.empty() && !strutil::equalsIgnoreCase(calced, web.checksum)) {
            // The pack on the device is not the catalogue's: a complete but wrong file would
            // otherwise be "already complete" for the host and never fetched again.
            ENGINE_LOGE(kLogTag, "pack of album %d has digest %s, not %s: deleted to fetch again",
                        id, calced.c_str(), web.checksum.c_str());
            proxy->deleteFile(web.url);
            properties->setString(calcedKey, "");
            calced.clear();
        }
        int32_t have = proxy->getDownloadedSize(web.url);
        if (have == web.size && calced.empty()) {
            // Whole but never checked: the last run ended between the host's last write and its
            // report, so the bytes may be wrong or still a partial file the host has not put in
            // place (its size counts as downloaded too). Only a readable, right pack counts.
            const std::string digest =
                MoxGamePatcher::sharedInstance()->calcMD5(proxy->getFilePathFromUrl(web.url));
            if (digest.empty()) {
                ENGINE_LOGW(kLogTag, "pack of album %d cannot be read yet: not counted", id);
                // -1 can equal no pack size, so the album is not downloaded, and the clamp below
                // turns its progress into 0. The file itself is left alone for a later check.
                have = -1;
            } else if (strutil::equalsIgnoreCase(digest, web.checksum)) {
                // Storing the digest saves later refreshes from reading the whole pack again.
                properties->setString(calcedKey, digest);
                calced = digest;
            } else {
                ENGINE_LOGE(kLogTag, "pack of album %d has digest %s, not %s: deleted", id,
                            digest.c_str(), web.checksum.c_str());
                proxy->deleteFile(web.url);
                have = 0;
            }
        }
        // A full size that gets this far has a matching digest behind it: the steps above have
        // deleted or discounted the other cases.
        album.downloaded =
            have == web.size && (calced.empty() || strutil::equalsIgnoreCase(calced, web.checksum));
        // 500 of 2000 bytes give 0.25. The clamp also covers a file larger than the catalogue's
        // size, which would give more than 1.
        const float fraction =
            web.size > 1 ? static_cast<float>(have) / web.size : static_cast<float>(have);
        album.progress = std::min(1.0f, std::max(0.0f, fraction));
    }
}

AlbumData* DataManager::getAlbumData(int32_t albumItemId) const {
    // The table keeps ownership; the pointer is valid until the albums are replaced or cleared.
    auto found = m_albums.albums.find(albumItemId);
    return found == m_albums.albums.end() ? nullptr : found->second.get();
}

bool DataManager::isAvailableAlbumItem(int32_t albumItemId) const {
    const AlbumData* album = getAlbumData(albumItemId);
    return album && album->available;
}

ConfigData* DataManager::getConfigData(const std::string& key) const {
    const std::string language = strutil::toLower(PlioUtil::getCurrentLanguageCode());
    const std::string plain = content::configKey(key);
    // The language's own entry goes before the plain one: key "Map" under "ko" tries "map-ko",
    // then "map". The variant wins by being there, even if its value is empty. The language is the
    // current one; custom_locale plays no part here.
    auto variant = m_configs.find(plain + "-" + language);
    if (variant != m_configs.end()) return variant->second.get();
    auto found = m_configs.find(plain);
    return found == m_configs.end() ? nullptr : found->second.get();
}

std::string DataManager::getConfigDataAsString(const std::string& key,
                                               const std::string& defaultValue) const {
    const ConfigData* data = getConfigData(key);
    return data ? data->value : defaultValue;
}

int DataManager::getConfigDataAsInt(const std::string& key, int defaultValue) const {
    const ConfigData* data = getConfigData(key);
    // The default stands in for a missing key only. An entry that exists is parsed whatever its
    // text is. The float reader follows the same rule.
    return data ? strutil::parseString<int>(data->value) : defaultValue;
}

float DataManager::getConfigDataAsFloat(const std::string& key, float defaultValue) const {
    const ConfigData* data = getConfigData(key);
    return data ? strutil::parseString<float>(data->value) : defaultValue;
}

std::vector<std::string> DataManager::getConfigDataAsStringArray(const std::string& key) const {
    std::vector<std::string> parts;
    const ConfigData* data = getConfigData(key);
    if (!data) return parts;
    // Trimmed so that "a, b" gives "a" and "b". The integer reader builds on this list, so spaces
    // after the commas do no harm there either.
    for (const std::string& part : strutil::split(data->value, ","))
        parts.push_back(strutil::trim(part));
    return parts;
}

std::vector<int> DataManager::getConfigDataAsIntArray(const std::string& key) const {
    std::vector<int> numbers;
    for (const std::string& part : getConfigDataAsStringArray(key))
        numbers.push_back(strutil::parseString<int>(part));
    return numbers;
}

std::string DataManager::getConfigDataAsFilePath(const std::string& key) const {
    const ConfigData* data = getConfigData(key);
    // The type is compared as text. A plain value has no file, so it gives the empty path, as does
    // each failed check below.
    if (!data || data->valueType != ConfigData::kTypeFile) return std::string();
    Json::Value object;
    // Extra text after the object is accepted, as in buildPatchList, so both read the same url
    // from an entry.
    if (!content::parseJson(data->value, object) || !object.isObject()) return std::string();
    const Json::Value* url = content::member(object, "url");
    if (!url || !url->isString() || url->asString().empty()) return std::string();
    if (!content::isSafeContentUrl(url->asString())) {
        ENGINE_LOGE(kLogTag, "file url of %s is not a content url", key.c_str());
        return std::string();
    }
    return MoxGamePatcher::sharedInstance()->getPatchFilePath(url->asString());
}

const std::string& DataManager::parseDataToBeUpdatedFile(const std::string& text) {
    // Kept in a member because a reference is returned. The next call or resetState changes the
    // text behind it, so a caller that needs it longer must copy it.
    m_patchList = content::buildPatchList(text, PlioUtil::getCurrentLanguageCode());
    return m_patchList;
}

// ---- Download queue ------------------------------------------------------------------------

bool DataManager::isDownloadable(const AlbumData& album) const {
    // This one rule decides both whether there is something to fetch and what startDownloadQueue
    // puts in the queue, so the two cannot disagree.
    return album.available && album.webData && album.webData->size > 0 &&
           !album.webData->checksum.empty() && !album.downloaded;
}

bool DataManager::hasDownloadableItems() const {
    for (int32_t id : m_albums.order) {
        const AlbumData* album = getAlbumData(id);
        if (album && isDownloadable(*album)) return true;
    }
    return false;
}

void DataManager::startDownloadQueue(int32_t preferredAlbumItemId) {
    // A running queue is cancelled without a toast and built anew from the current state of the
    // albums.
    stopDownloadQueue(false);
    for (int32_t id : m_albums.order) {
        const AlbumData* album = getAlbumData(id);
        if (!album || !isDownloadable(*album)) continue;
        CurrentDownloadInfo info{album->webData->url, id, 0};
        // The preferred album goes to the front, the others keep catalogue order: 3, 5, 9 with 5
        // preferred gives 5, 3, 9. An id that is unknown or not downloadable changes nothing.
        if (id == preferredAlbumItemId) {
            m_queue.push_front(info);
        } else {
            m_queue.push_back(info);
        }
    }
    // Nothing to fetch ends here, before a toast or a start event could announce a download.
    if (m_queue.empty() || m_queueState != QUEUE_IDLE) return;
    if (LocalUtil::getStoreType() == 4) {
        HostClientProxy::sharedInstance()->sendMessageToHost(
            HostClientProxy::MSG_SEND_LOG_TO_XIAOMI,
            content::xiaomiStartObject("download_start",
                                       MoxGameUtils::sharedInstance()->getUniqueDeviceId()));
        MoxGameWebLog::sharedInstance()->log("download_start_for_china", nullptr);
    }
    LocalUtil::showToast(R::text("download_data"), kToastSeconds);
    nextDownloadQueue();
}

void DataManager::nextDownloadQueue() {
    MoxGameContentProxy* proxy = MoxGameContentProxy::sharedInstance();
    // A loop rather than recursion: items whose album left the catalogue, or that the host
    // refuses, are passed over here.
    while (true) {
        if (m_queue.empty()) {
            m_queueState = QUEUE_IDLE;
            m_current = CurrentDownloadInfo();
            return;
        }
        m_queueState = QUEUE_RUNNING;
        m_current = m_queue.front();
        m_queue.pop_front();
        // Every start counts, so the first attempt runs with tryCount 1. A retry is queued with
        // one more and gains another here: it runs with 3.
        m_current.tryCount += 1;
        AlbumData* album = getAlbumData(m_current.albumItemId);
        if (!album || !album->webData) {
            m_current = CurrentDownloadInfo();
            continue;
        }
        const int64_t size = album->webData->size;
        const int64_t stored = proxy->getDownloadedSize(m_current.url);
        // With 5000 bytes in the catalogue and 1200 stored, 3800 are still to come, but never less
        // than the minimum reserve is asked for.
        const int64_t needed = std::max(size - stored, kMinimumFreeSpace);
        if (proxy->getFreeSpace() < static_cast<uint64_t>(needed)) {
            ENGINE_LOGW(kLogTag, "%lld bytes needed for album %d, too little free space",
                        static_cast<long long>(needed), m_current.albumItemId);
            // Lack of space ends the whole queue, not just this item. The state is still running
            // here, which stopDownloadQueue needs in order to do anything.
            stopDownloadQueue(true);
            showMessage("external_storage_exceed_for_download");
            return;
        }
        // Set before the download call, because reports are measured against these marks. Counting
        // starts at the bytes already stored, so a resumed pack logs only what this attempt
        // fetched.
        m_startTime = m_lastProgressTime = now();
        m_startBytes = m_lastProgressBytes = std::max<int64_t>(stored, 0);
        if (proxy->download(m_current.url, album->webData->checksum, true, kDownloadTag)) return;

        // No report will come for a download the host did not accept: without this the queue
        // would wait for ever.
        ENGINE_LOGE(kLogTag, "the host did not accept the download of %s", m_current.url.c_str());
        // A copy, because the listener called below may restart the queue and so change m_current.
        const CurrentDownloadInfo refused = m_current;
        // The limit matches retryOrMoveOn: a refusal at tryCount 1 is tried once more as 3, and a
        // second refusal is final.
        if (refused.tryCount <= 2)
            m_queue.push_front({refused.url, refused.albumItemId, refused.tryCount + 1});
        if (m_listener)
            m_listener->onAlbumDownloadState(refused.albumItemId, 0, 0, DOWNLOAD_STATE_ERROR);
        // The listener may have stopped or restarted the queue meanwhile: that run goes on.
        if (m_queueState != QUEUE_RUNNING || m_current.url != refused.url) return;
    }
}

void DataManager::stopDownloadQueue(bool showToast) {
    // When no queue is running this does nothing, so no second toast appears.
    if (m_queueState != QUEUE_RUNNING) return;
    // The state leaves running and the queue is emptied before the cancel call. A report that
    // arrives during the cancel then neither requeues its item nor finds another one to start.
    m_queueState = QUEUE_STOPPING;
    m_queue.clear();
    MoxGameContentProxy::sharedInstance()->cancelAllDownloads(kDownloadTag);
    if (showToast) LocalUtil::showToast(R::text("download_data_hold"), kToastSeconds);
    m_queueState = QUEUE_IDLE;
}

void DataManager::showMessage(const char* messageKey) {
    MoxGameMsgBoxCustom::sharedInstance()->show(this, 0, R::text("title_confirm"),
                                                R::text(messageKey), R::btn_ok());
}

// The boxes only inform, so the answer needs no action.
void DataManager::onMoxGameMsgBoxResult(int32_t /*userId*/, int32_t /*buttonIndex*/) {}

void DataManager::retryOrMoveOn(const CurrentDownloadInfo& failed) {
    // Two attempts in all: the first failure has tryCount 1 and is queued again, the second has 3
    // and moves on. An item that fails after the queue was stopped is not queued again.
    if (failed.tryCount > 2 || m_queueState != QUEUE_RUNNING || failed.albumItemId == 0) {
        nextDownloadQueue();
        return;
    }
    // The argument may be m_current itself, which nextDownloadQueue overwrites. It is therefore
    // copied into the queue first and not read afterwards. The front position makes the retry the
    // next download.
    m_queue.push_front({failed.url, failed.albumItemId, failed.tryCount + 1});
    nextDownloadQueue();
}

void DataManager::onMoxGameContentProxyDownloadState(const std::string& url, uint64_t bytesSoFar,
                                                     uint64_t totalBytes, DownloadState state) {
    // Only the current download is listened to, so a late report for another url cannot move the
    // queue on.
    if (m_current.url.empty() || url != m_current.url) return;
    AlbumData* album = getAlbumData(m_current.albumItemId);
    if (!album) return;
    // Taken now, because the handlers below may start the next item and change m_current.
    const int32_t albumItemId = m_current.albumItemId;
    switch (state) {
        case DOWNLOAD_STATE_PROGRESS:
            // A report without a total says nothing about the fraction.
            if (totalBytes > 0) {
                const double fraction =
                    static_cast<double>(bytesSoFar) / static_cast<double>(totalBytes);
                album->progress = static_cast<float>(std::min(1.0, std::max(0.0, fraction)));
            }
            if (LocalUtil::getStoreType() == 4) progressAnalytics(url, bytesSoFar);
            break;
        case DOWNLOAD_STATE_COMPLETE:
        // A pack the host already had goes through the same digest check as a fresh one.
        case DOWNLOAD_STATE_ALREADY_DONE:
            onDownloadDone(url, *album, bytesSoFar, state);
            break;
        case DOWNLOAD_STATE_ERROR:
            retryOrMoveOn(m_current);
            break;
        case DOWNLOAD_STATE_NETWORK_ERROR:
            onNetworkError(bytesSoFar);
            break;
        default:
            // Any other state ends this item without a retry.
            nextDownloadQueue();
            break;
    }
    // The listener hears the id this report was about, also when the queue has moved on.
    if (albumItemId != 0 && m_listener) {
        m_listener->onAlbumDownloadState(albumItemId, bytesSoFar, totalBytes, state);
    }
}

void DataManager::onDownloadDone(const std::string& url, AlbumData& album, uint64_t bytesSoFar,
                                 DownloadState state) {
    MoxGameProperty* properties = MoxGameProperty::sharedInstance();
    MoxGameContentProxy* proxy = MoxGameContentProxy::sharedInstance();
    const std::string calcedKey =
        propertyKey(kCalcedChecksumKey, album.albumItemId, getPackLocale());
    std::string digest = properties->getString(calcedKey, "");
    // A stored digest is reused; otherwise the file is read and its digest stored. An unreadable
    // file stores nothing, which leaves the check open for refreshDatas.
    if (digest.empty()) {
        digest = MoxGamePatcher::sharedInstance()->calcMD5(proxy->getFilePathFromUrl(url));
        if (!digest.empty()) properties->setString(calcedKey, digest);
    }
    // The conditional makes a temporary string, and the const reference keeps it alive to the end
    // of the function. It is a copy, not a view into webData.
    const std::string& checksum = album.webData ? album.webData->checksum : std::string();
    if (!digest.empty() && !checksum.empty() && !strutil::equalsIgnoreCase(digest, checksum)) {
        // A wrong pack is never shown as downloaded: it is deleted, its digest forgotten, and
        // it is fetched again under the retry rule of a host error.
        ENGINE_LOGE(kLogTag, "pack %s has digest %s, not %s: fetched again", url.c_str(),
                    digest.c_str(), checksum.c_str());
        proxy->deleteFile(url);
        // A digest left here would be reused for the next copy of the pack and condemn it unread.
        properties->setString(calcedKey, "");
        album.downloaded = false;
        album.progress = 0.0f;
        retryOrMoveOn(m_current);
        return;
    }
    if (digest.empty()) {
        ENGINE_LOGW(kLogTag, "no digest for %s yet: the next refresh checks it", url.c_str());
    }
    album.downloaded = true;
    if (album.webData) {
        MoxGameWebLog::sharedInstance()->log("download_complete", "item_name",
                                             album.webData->url.c_str(), nullptr);
    }
    // A pack that was already there transferred nothing in this attempt, so it gets no size and
    // speed figures.
    if (state == DOWNLOAD_STATE_COMPLETE) {
        // Must come before nextDownloadQueue, which sets the start marks for the next item. The
        // same order holds in onNetworkError.
        endAnalytics("download_completed", "download_completed_for_china", url, bytesSoFar);
    }
    nextDownloadQueue();
}

void DataManager::onNetworkError(uint64_t bytesSoFar) {
    const CurrentDownloadInfo failed = m_current;
    // Network errors get one attempt more than host errors: tryCount runs 1, 3, 5, and the failure
    // at 5 gives up. Giving up stops the whole queue, since the next pack would need the same
    // network.
    if (failed.tryCount <= 3 && m_queueState == QUEUE_RUNNING && failed.albumItemId != 0) {
        m_queue.push_front({failed.url, failed.albumItemId, failed.tryCount + 1});
        endAnalytics("download_fail_next", "download_fail_next_for_china", failed.url, bytesSoFar);
        nextDownloadQueue();
        return;
    }
    endAnalytics("download_fail_close", "download_fail_close_for_china", failed.url, bytesSoFar);
    showMessage("network_not_good");
    stopDownloadQueue(true);
}

void DataManager::progressAnalytics(const std::string& url, uint64_t bytesSoFar) {
    const TimeStamp time = now();
    const int64_t bytes = static_cast<int64_t>(bytesSoFar);
    // Only the growth since the last report is logged: 1024 bytes and then 4096 make 3 KiB. A
    // report without growth logs nothing.
    const float sizeKiB = static_cast<float>(bytes - m_lastProgressBytes) / 1024.0f;
    if (sizeKiB > 0.0f) {
        const int64_t ms = content::elapsedMilliseconds(m_lastProgressTime, time);
        const float speed = std::max(0.0f, content::downloadSpeed(sizeKiB, ms));
        HostClientProxy::sharedInstance()->sendMessageToHost(
            HostClientProxy::MSG_SEND_LOG_TO_XIAOMI,
            content::xiaomiEndObject("download_data",
                                     MoxGameUtils::sharedInstance()->getUniqueDeviceId(), url,
                                     sizeKiB, speed));
        MoxGameWebLog::sharedInstance()->log(
            "download_data_for_china", "url", url.c_str(), "download_size",
            strutil::format("%.2f", static_cast<double>(sizeKiB)).c_str(), "download_speed",
            strutil::format("%.2f", static_cast<double>(speed)).c_str(), nullptr);
    }
    // The marks move with each report, logged or not, so the next difference covers just the time
    // and bytes after this one.
    m_lastProgressTime = time;
    m_lastProgressBytes = bytes;
}

void DataManager::endAnalytics(const char* type, const char* event, const std::string& url,
                               uint64_t bytesSoFar) {
    const int64_t ms = content::elapsedMilliseconds(m_startTime, now());
    // Measured from the start of this attempt: 10240 bytes after resuming at 2048 make 8 KiB. A
    // report below the starting point counts as 0.
    const float sizeKiB = std::max(
        0.0f, static_cast<float>(static_cast<int64_t>(bytesSoFar) - m_startBytes) / 1024.0f);
    const float speed = std::max(0.0f, content::downloadSpeed(sizeKiB, ms));
    HostClientProxy::sharedInstance()->sendMessageToHost(
        HostClientProxy::MSG_SEND_LOG_TO_XIAOMI,
        content::xiaomiEndObject(type, MoxGameUtils::sharedInstance()->getUniqueDeviceId(), url,
                                 sizeKiB, speed));
    MoxGameWebLog::sharedInstance()->log(
        event, "url", url.c_str(), "download_size",
        strutil::format("%.2f", static_cast<double>(sizeKiB)).c_str(), "download_speed",
        strutil::format("%.2f", static_cast<double>(speed)).c_str(), nullptr);
}

// ---- Reminders -----------------------------------------------------------------------------

void DataManager::registerLocalPush() {
    if (m_localPushRegistered) return;
    MoxGameProperty* properties = MoxGameProperty::sharedInstance();
    MoxGameUtils* utils = MoxGameUtils::sharedInstance();

    // The first run's time is stored once and reused, so the reminders stay tied to that day
    // however often the app starts. The default of -1 marks a time not stored yet.
    double installed = properties->getDouble("installed_time", -1.0);
    if (installed < 0.0) {
        installed = utils->timeFrom1970();
        // 0 is the host's failure answer: stored, it would date the first run to 1970.
        if (installed <= 0.0) {
            ENGINE_LOGE(kLogTag, "no clock from the host: reminders not scheduled");
            return;
        }
        properties->setDouble("installed_time", installed);
    }
    // A stored minute from 0 to 59 is used as it is. None stored means 0, which is then written; a
    // larger value is replaced for this run only and stays in the store.
    int minute = properties->getInt("random_delta_min", -1);
    if (minute < 0) {
        minute = 0;
        properties->setInt("random_delta_min", 0);
    } else if (minute > 59) {
        ENGINE_LOGE(kLogTag, "random_delta_min %d is no minute: 0 used", minute);
        minute = 0;
    }
    // Asked for and checked before the old reminders are removed: if the host cannot tell the
    // time, those already scheduled survive.
    const std::string nowText = utils->getLocalTimeWithDelta(0);
    if (!isTimeText(nowText)) {
        ENGINE_LOGE(kLogTag, "local time \"%s\" from the host is not a time: reminders kept",
                    nowText.c_str());
        return;
    }
    // Once the host could tell the time; a run without a clock tries again on the next call.
    m_localPushRegistered = true;
    MoxGameLocalPush* push = MoxGameLocalPush::sharedInstance();
    // The full set is built anew, so reminders from earlier runs do not pile up beside the new
    // ones.
    push->removeAllLocalPushes();
    for (size_t k = 0; k < sizeof kReminders / sizeof kReminders[0]; ++k) {
        const std::string day = utils->convertTimeFrom1970Time(installed + kReminders[k].offset);
        if (!isTimeText(day)) {
            ENGINE_LOGE(kLogTag, "time \"%s\" from the host is not a time: reminder %zu skipped",
                        day.c_str(), k);
            continue;
        }
        // The day is kept and the time of day replaced: its first eight digits, then 19, the
        // minute and 00. Minute 7 ends in 190700. After a first run at 20:00 the one-day reminder
        // thus comes a little under 24 hours later.
        const std::string fireTime = day.substr(0, 8) + strutil::format("19%02d00", minute);
        // Both texts have fourteen digits, so the string comparison is one of time. A moment that
        // is past or exactly now is left out.
        if (!(nowText < fireTime)) continue;
        MoxGameLocalPushItem item;
        item.key = strutil::format("local_push_key_%zu", k);
        item.fireTime = fireTime;
        item.message = R::text(kReminders[k].textKey);
        item.number = 1;
        push->addLocalPush(item);
    }
}
