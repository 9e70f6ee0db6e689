// The host's content patcher: fetching the catalogue and events, digests, patch file paths,
// and its one handler that hears about the patch run.
#pragma once

#include <cstdint>
#include <string>

class MoxGamePatcherHandler {
public:
    // Clears the patcher's handler slot if it still points here, so a late callback never
    // reaches a destroyed handler.
    virtual ~MoxGamePatcherHandler();

    // Texts are valid only during the call.
    virtual std::string onMoxPatcherCheckToBeUpdatedFile(const std::string& path) = 0;
    virtual void onMoxPatcherEventPopupClosed(bool flag) = 0;
    virtual void onMoxPatcherPatchComplete() = 0;
    virtual void onMoxPatcherDownloadStatus(float percent) = 0;
    virtual void onMoxPatcherFirstTimeAppInstall() = 0;
};

class MoxGamePatcher {
public:
    static MoxGamePatcher* sharedInstance();

    void initPatcher(const std::string& cmsId, const std::string& marketId);
    // The local path of the file the patcher fetched from url.
    std::string getPatchFilePath(const std::string& url);
    std::string getListConfig();
    void showEvents();
    // The MD5 digest of a file, as text.
    std::string calcMD5(const std::string& path);
    bool isPatchFileExist(const std::string& name);
    std::string getTextDataFromUrl(const std::string& address);
    void setStartWithoutVersionInfo(bool flag);

    // The one handler (null clears it).
    void setHandlerImpl(MoxGamePatcherHandler* handler) { m_handler = handler; }
    MoxGamePatcherHandler* getHandlerImpl() const { return m_handler; }
    // Clears the slot if it holds the handler.
    void removeHandler(MoxGamePatcherHandler* handler);

    // The host's callbacks; without a handler they do nothing (the text one answers empty).
    std::string deliverCheckToBeUpdatedFile(const std::string& path);
    void deliverEventPopupClosed(bool flag);
    void deliverPatchComplete();
    // percent = done / total x 100 in floats; 100 when total is 0.
    void deliverDownloadStatus(int32_t done, int32_t total);
    void deliverFirstTimeAppInstall();

    static float downloadPercent(int32_t done, int32_t total);

private:
    MoxGamePatcher() = default;

    MoxGamePatcherHandler* m_handler = nullptr;
};
