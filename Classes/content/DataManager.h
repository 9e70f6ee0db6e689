// The app's one store of content: the catalogue's albums and configuration values, the patch
// list for the host's patcher, the queue that downloads album packs one at a time, and the
// reminder notifications of the days after installation.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Classes/bridge/MoxGameContentProxy.h"
#include "Classes/bridge/MoxGameMsgBox.h"
#include "Classes/content/ContentCatalogue.h"

// Hears every state report of the download queue's current pack (the main scene).
class OnAlbumDownloadStateListener {
public:
    // Leaves DataManager's listener slot if it is still there, so a late report never reaches
    // a destroyed listener.
    virtual ~OnAlbumDownloadStateListener();
    virtual void onAlbumDownloadState(int32_t albumItemId, uint64_t bytesSoFar, uint64_t totalBytes,
                                      MoxGameContentProxyHandler::DownloadState state) = 0;
};

class DataManager : public MoxGameContentProxyHandler, public MoxGameMsgBoxHandler {
public:
    struct CurrentDownloadInfo {
        std::string url;
        int32_t albumItemId = 0;
        int32_t tryCount = 0;
    };
    enum QueueState : int32_t { QUEUE_IDLE = 0, QUEUE_RUNNING = 1, QUEUE_STOPPING = 2 };
    // Seconds and microseconds, as gettimeofday gives them.
    struct TimeStamp {
        int64_t seconds = 0;
        int64_t microseconds = 0;
    };

    // Never less free space than this before a pack starts.
    static constexpr int64_t kMinimumFreeSpace = 1048576;
    // The content proxy tag of the app's downloads.
    static constexpr int32_t kDownloadTag = 0;
    static constexpr float kToastSeconds = 2.0f;

    static DataManager* shareInstance();

    // ---- Catalogue -------------------------------------------------------------------------
    // Rebuilds both tables from a catalogue document, then refreshDatas. An empty text changes
    // nothing; so does a text that is not a JSON object (logged): the last good catalogue
    // stays rather than every album vanishing.
    void parseData(const std::string& text);
    // Rebuilds the album table only, for the content locale now in force; the caller runs
    // refreshDatas. Empty or broken text keeps the table.
    void refreshContentLocale(const std::string& text);
    // Recomputes available, downloaded and progress of every album, with the pack
    // bookkeeping: a changed catalogue entry deletes the old pack, a pack whose computed digest
    // differs from the catalogue is deleted and fetched again.
    void refreshDatas();
    void clearDatas();

    // Valid until the next parseData, refreshContentLocale or clearDatas.
    AlbumData* getAlbumData(int32_t albumItemId) const;
    bool isAvailableAlbumItem(int32_t albumItemId) const;
    // Album item ids in catalogue order.
    const std::vector<int32_t>& getAlbumOrder() const { return m_albums.order; }

    // The entry of key + "-" + language first, then of key; none when neither exists.
    ConfigData* getConfigData(const std::string& key) const;
    std::string getConfigDataAsString(const std::string& key,
                                      const std::string& defaultValue) const;
    int getConfigDataAsInt(const std::string& key, int defaultValue) const;
    float getConfigDataAsFloat(const std::string& key, float defaultValue) const;
    std::vector<std::string> getConfigDataAsStringArray(const std::string& key) const;
    std::vector<int> getConfigDataAsIntArray(const std::string& key) const;
    // The local path of a file entry's file once the patcher fetched it; empty otherwise.
    std::string getConfigDataAsFilePath(const std::string& key) const;

    // The patch list for the patcher; valid until the next call.
    const std::string& parseDataToBeUpdatedFile(const std::string& text);

    // "custom_locale" when set, else the language code reduced to the codes with their own
    // packs for this store. Keys every bookkeeping property, the computed digest included.
    static std::string getPackLocale();
    // "custom_locale" when set, else the current language code: picks the album array.
    static std::string getContentLocale();

    // ---- Download queue --------------------------------------------------------------------
    void startDownloadQueue(int32_t preferredAlbumItemId);
    void nextDownloadQueue();
    void stopDownloadQueue(bool showToast);
    bool isDownloadingNow() const { return m_queueState == QUEUE_RUNNING; }
    bool hasDownloadableItems() const;
    void setOnAlbumDownloadStateListener(OnAlbumDownloadStateListener* listener) {
        m_listener = listener;
    }
    OnAlbumDownloadStateListener* getOnAlbumDownloadStateListener() const { return m_listener; }

    void onMoxGameContentProxyDownloadState(const std::string& url, uint64_t bytesSoFar,
                                            uint64_t totalBytes, DownloadState state) override;
    // The queue's boxes only inform; their answers are ignored.
    void onMoxGameMsgBoxResult(int32_t userId, int32_t buttonIndex) override;

    // Schedules the reminders still ahead; once per process (a run that found no clock on the
    // host does not count).
    void registerLocalPush();

    int32_t getQueueState() const { return m_queueState; }
    const CurrentDownloadInfo& getCurrentDownload() const { return m_current; }
    const std::deque<CurrentDownloadInfo>& getDownloadQueue() const { return m_queue; }

    // The clock of the download analytics (gettimeofday unless replaced; null restores it).
    void setClock(std::function<TimeStamp()> clock);
    // Tests: empty tables and queue, no listener, reminders not yet scheduled, system clock.
    void resetState();
    // Clears the listener slot if it holds this listener; does not create the instance.
    static void forgetListener(OnAlbumDownloadStateListener* listener);

private:
    DataManager();
    ~DataManager() override;

    bool isDownloadable(const AlbumData& album) const;
    // The download could not even start, or its pack was wrong: retried once like a host error.
    void retryOrMoveOn(const CurrentDownloadInfo& failed);
    void onDownloadDone(const std::string& url, AlbumData& album, uint64_t bytesSoFar,
                        DownloadState state);
    void onNetworkError(uint64_t bytesSoFar);
    void progressAnalytics(const std::string& url, uint64_t bytesSoFar);
    void endAnalytics(const char* type, const char* event, const std::string& url,
                      uint64_t bytesSoFar);
    void showMessage(const char* messageKey);
    TimeStamp now() const;

    content::AlbumTable m_albums;
    content::ConfigTable m_configs;
    std::string m_patchList = "[]";

    std::deque<CurrentDownloadInfo> m_queue;
    CurrentDownloadInfo m_current;
    int32_t m_queueState = QUEUE_IDLE;
    OnAlbumDownloadStateListener* m_listener = nullptr;
    // The analytics pairs: both taken when a pack's download starts.
    TimeStamp m_lastProgressTime;
    int64_t m_lastProgressBytes = 0;
    TimeStamp m_startTime;
    int64_t m_startBytes = 0;
    std::function<TimeStamp()> m_clock;
    bool m_localPushRegistered = false;
};

namespace content {

// The Xiaomi host-message objects, one-line JSON in the host's fixed member layout.
std::string xiaomiStartObject(const std::string& type, const std::string& deviceId);
std::string xiaomiEndObject(const std::string& type, const std::string& deviceId,
                            const std::string& url, float sizeKiB, float speed);
// Milliseconds from `from` to `to`, rounded.
int64_t elapsedMilliseconds(const DataManager::TimeStamp& from, const DataManager::TimeStamp& to);
// KiB per (ms / 60); a zero time counts as 1/60.
float downloadSpeed(float sizeKiB, int64_t milliseconds);

}  // namespace content
