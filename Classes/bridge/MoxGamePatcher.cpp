// The patcher's host calls and the routing of its callbacks to the one handler.
// The download status arrives as counts and is handed on as a percentage.
#include "Classes/bridge/MoxGamePatcher.h"

#include "Classes/bridge/HostChannel.h"

using bridge::HostValue;

namespace {
// Sends patcher requests to the host as static calls and passes the host's callbacks on to a
// single handler slot. Requests do not depend on the slot, but a callback that arrives while it is
// empty is dropped. The slot is a plain pointer without ownership, cleared by the handler's base
// destructor.
constexpr const char* kClass = "MoxGamePatcher";
// Shared by the calls that take one text and return one text.
constexpr const char* kTextToText = "(Ljava/lang/String;)Ljava/lang/String;";
}  // namespace

MoxGamePatcherHandler::~MoxGamePatcherHandler() {
    MoxGamePatcher::sharedInstance()->removeHandler(this);
}

MoxGamePatcher* MoxGamePatcher::sharedInstance() {
    static auto* instance = new MoxGamePatcher();
    return instance;
}

void MoxGamePatcher::initPatcher(const std::string& cmsId, const std::string& marketId) {
    bridge::callHostVoid(kClass, "initPatcher", "(Ljava/lang/String;Ljava/lang/String;)V",
                         {HostValue::ofText(cmsId), HostValue::ofText(marketId)});
}

std::string MoxGamePatcher::getPatchFilePath(const std::string& url) {
    return bridge::callHostText(kClass, "getPatchFilePath", kTextToText, {HostValue::ofText(url)});
}

std::string MoxGamePatcher::getListConfig() {
    return bridge::callHostText(kClass, "getListConfig", "()Ljava/lang/String;", {});
}

void MoxGamePatcher::showEvents() {
    bridge::callHostVoid(kClass, "showEvents", "()V", {});
}

std::string MoxGamePatcher::calcMD5(const std::string& path) {
    return bridge::callHostText(kClass, "calcMD5", kTextToText, {HostValue::ofText(path)});
}

bool MoxGamePatcher::isPatchFileExist(const std::string& name) {
    // The trailing false is the bridge's fallback, so a failed call looks the same as a missing
    // file.
    return bridge::callHostBool(kClass, "isPatchFileExist", "(Ljava/lang/String;)Z",
                                {HostValue::ofText(name)}, false);
}

std::string MoxGamePatcher::getTextDataFromUrl(const std::string& address) {
    return bridge::callHostText(kClass, "getTextDataFromUrl", kTextToText,
                                {HostValue::ofText(address)});
}

void MoxGamePatcher::setStartWithoutVersionInfo(bool flag) {
    bridge::callHostVoid(kClass, "setStartWithoutVersionInfo", "(Z)V", {HostValue::ofBool(flag)});
}

void MoxGamePatcher::removeHandler(MoxGamePatcherHandler* handler) {
    // The comparison protects a successor: if a new handler was set before the old one is
    // destroyed, the old one's destructor leaves the new one in place.
    if (m_handler == handler) m_handler = nullptr;
}

std::string MoxGamePatcher::deliverCheckToBeUpdatedFile(const std::string& path) {
    // The one callback with a return value, so an empty slot still has to produce a text.
    return m_handler ? m_handler->onMoxPatcherCheckToBeUpdatedFile(path) : std::string();
}

void MoxGamePatcher::deliverEventPopupClosed(bool flag) {
    if (m_handler) m_handler->onMoxPatcherEventPopupClosed(flag);
}

void MoxGamePatcher::deliverPatchComplete() {
    if (m_handler) m_handler->onMoxPatcherPatchComplete();
}

float MoxGamePatcher::downloadPercent(int32_t done, int32_t total) {
    // Tested first because 0 / 0 in floats would give NaN.
    if (total == 0) return 100.0f;
    // Both counts are converted before dividing; 3 of 8 gives 37.5, where integer division would
    // give 0. The result is not clamped, so a done count above total gives more than 100.
    return static_cast<float>(done) / static_cast<float>(total) * 100.0f;
}

void MoxGamePatcher::deliverDownloadStatus(int32_t done, int32_t total) {
    if (m_handler) m_handler->onMoxPatcherDownloadStatus(downloadPercent(done, total));
}

void MoxGamePatcher::deliverFirstTimeAppInstall() {
    if (m_handler) m_handler->onMoxPatcherFirstTimeAppInstall();
}
