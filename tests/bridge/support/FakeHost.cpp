// The fake host: the host's method tables, call recording and scripted answers, and the
// native entry points called as the host calls them.
#include "FakeHost.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/bridge/HostEntryPoints.h"

namespace bridge {
void PrintTo(const HostValue& value, std::ostream* os) {
    *os << value.describe();
}
}  // namespace bridge

namespace fakehost {

using bridge::HostValue;

namespace {

#define STR "Ljava/lang/String;"

struct Row {
    const char* hostClass;
    const char* method;
    const char* signature;
};

// Every static method the host offers, as the host declares them.
const Row kMethods[] = {
    {"MoxGameContentProxy", "download", "(" STR STR "Z)Z"},
    {"MoxGameContentProxy", "cancelDownload", "(" STR ")Z"},
    {"MoxGameContentProxy", "deleteFile", "(" STR ")Z"},
    {"MoxGameContentProxy", "getDonwloadedSize", "(" STR ")I"},
    {"MoxGameContentProxy", "getFreeSpace", "()J"},
    {"MoxGameContentProxy", "getFilePathFromUrl", "(" STR ")" STR},
    {"MoxGameContentProxy", "getContentSize", "(" STR ")I"},
    {"MoxGameContentProxy", "setHandlerCallbackFrequency", "(I)V"},
    {"MoxGameContentProxy", "checkFreeSpace", "(J)Z"},
    {"MoxGameContentProxy", "cancelAllDownloads", "()Z"},

    {"MoxGameProperty", "setBool", "(" STR "Z)V"},
    {"MoxGameProperty", "setString", "(" STR STR ")V"},
    {"MoxGameProperty", "setInt", "(" STR "I)V"},
    {"MoxGameProperty", "setDouble", "(" STR "D)V"},
    {"MoxGameProperty", "getBool", "(" STR "Z)Z"},
    {"MoxGameProperty", "getString", "(" STR STR ")" STR},
    {"MoxGameProperty", "getInt", "(" STR "I)I"},
    {"MoxGameProperty", "getDouble", "(" STR "D)D"},

    {"MoxGameUtils", "timeFrom1970", "()D"},
    {"MoxGameUtils", "getNetworkState", "()I"},
    {"MoxGameUtils", "getUniqueDeviceId", "()" STR},
    {"MoxGameUtils", "getAppVersion", "()" STR},
    {"MoxGameUtils", "getOSVersion", "()" STR},
    {"MoxGameUtils", "getCountryCode", "()" STR},
    {"MoxGameUtils", "getLocalTimeWithDelta", "(I)" STR},
    {"MoxGameUtils", "convertTimeFrom1970Time", "(D)" STR},
    {"MoxGameUtils", "getTimeZoneOffsetInSec", "()I"},
    {"MoxGameUtils", "getElapsedTimeInSec", "(" STR STR ")I"},
    {"MoxGameUtils", "getTimeWithDelta", "(" STR "I)" STR},
    {"MoxGameUtils", "terminateApp", "()V"},
    {"MoxGameUtils", "sendCSEmail", "(" STR STR STR "Z)Z"},
    {"MoxGameUtils", "openWebPage", "(" STR ")V"},
    {"MoxGameUtils", "getIsTVMode", "()Z"},
    {"MoxGameUtils", "getDevice", "()" STR},

    {"MoxGameWebLog", "addLogArgs", "(" STR STR ")V"},
    {"MoxGameWebLog", "sendLog", "(" STR ")V"},

    {"MoxGameMsgBox", "reset", "()V"},
    {"MoxGameMsgBox", "addBtn", "(" STR ")V"},
    {"MoxGameMsgBox", "showMsgBox", "(" STR STR "II)V"},
    {"MoxGameMsgBox", "showMsgInputBox", "(" STR STR "II)V"},

    {"MoxGameAppLaunch", "isInstalled", "(" STR STR ")Z"},
    {"MoxGameAppLaunch", "runApp", "(" STR STR ")Z"},
    {"MoxGameAppLaunch", "getProperPkgName", "(" STR STR ")" STR},
    {"MoxGameAppLaunch", "installApp", "(" STR STR STR STR ")Z"},

    {"MoxGameLocalPush", "addLocalPush", "(" STR STR STR "I" STR ")V"},
    {"MoxGameLocalPush", "removeAllLocalPushes", "()V"},
    {"MoxGameLocalPush", "removeLocalPush", "(" STR ")V"},

    {"MoxGamePatcher", "initPatcher", "(" STR STR ")V"},
    {"MoxGamePatcher", "getPatchFilePath", "(" STR ")" STR},
    {"MoxGamePatcher", "getListConfig", "()" STR},
    {"MoxGamePatcher", "showEvents", "()V"},
    {"MoxGamePatcher", "calcMD5", "(" STR ")" STR},
    {"MoxGamePatcher", "isPatchFileExist", "(" STR ")Z"},
    {"MoxGamePatcher", "getTextDataFromUrl", "(" STR ")" STR},
    {"MoxGamePatcher", "setStartWithoutVersionInfo", "(Z)V"},

    {"MoviePlayerProxy", "startMoviePlayer", "()V"},
    {"MoviePlayerProxy", "endMoviePlayer", "()V"},
    {"MoviePlayerProxy", "play", "()V"},
    {"MoviePlayerProxy", "pause", "()V"},
    {"MoviePlayerProxy", "seek", "(I)V"},
    {"MoviePlayerProxy", "loadMovie", "(" STR ")V"},
    {"MoviePlayerProxy", "loadMovieNPK", "(" STR STR STR ")V"},
    {"MoviePlayerProxy", "setViewMode", "(I)V"},

    {"CameraProxy", "initCamera", "(FFFFZ)V"},
    {"CameraProxy", "startCamera", "()V"},
    {"CameraProxy", "endCamera", "()V"},
    {"CameraProxy", "switchFace", "()V"},
    {"CameraProxy", "capture", "(" STR ")V"},
    {"CameraProxy", "registerToPhotoAlbum", "(" STR STR ")V"},

    {"ShareHelper", "checkShareTarget", "(I)Z"},
    {"ShareHelper", "shareImage", "(I" STR STR ")V"},

    {"HostClientProxy", "onMessageFromClient", "(" STR STR ")V"},
};

#undef STR

// A plain answer of the result type: what an unscripted host says.
HostValue zeroOf(HostValue::Type type) {
    switch (type) {
        case HostValue::Type::Void:
            return HostValue::none();
        case HostValue::Type::Bool:
            return HostValue::ofBool(false);
        case HostValue::Type::Int:
            return HostValue::ofInt(0);
        case HostValue::Type::Long:
            return HostValue::ofLong(0);
        case HostValue::Type::Float:
            return HostValue::ofFloat(0.0f);
        case HostValue::Type::Double:
            return HostValue::ofDouble(0.0);
        case HostValue::Type::Text:
            return HostValue::ofText("");
    }
    return HostValue::none();
}

}  // namespace

FakeHost::FakeHost() : previous_(bridge::setHostChannel(this)) {}

FakeHost::~FakeHost() {
    bridge::setHostChannel(previous_ == this ? nullptr : previous_);
}

bool FakeHost::hasMethod(const std::string& hostClass, const std::string& method,
                         const std::string& signature) {
    return std::any_of(std::begin(kMethods), std::end(kMethods), [&](const Row& row) {
        return hostClass == row.hostClass && method == row.method && signature == row.signature;
    });
}

std::vector<HostCall> FakeHost::methodTable() {
    std::vector<HostCall> table;
    for (const Row& row : kMethods)
        table.push_back({row.hostClass, row.method, row.signature, {}});
    return table;
}

std::optional<HostValue> FakeHost::callStatic(const char* hostClass, const char* method,
                                              const char* signature, const bridge::HostArgs& args) {
    HostCall call{hostClass, method, signature, args};
    const std::string name = call.name();
    calls_.push_back(call);
    if (!hasMethod(hostClass, method, signature)) {
        ADD_FAILURE() << "the host has no static method " << name << signature;
        return std::nullopt;
    }
    std::vector<HostValue::Type> params;
    HostValue::Type result;
    if (!bridge::parseSignature(signature, &params, &result)) {
        ADD_FAILURE() << "unparsable signature " << signature;
        return std::nullopt;
    }
    bool fits = params.size() == args.size();
    for (size_t i = 0; fits && i < args.size(); ++i)
        fits = params[i] == args[i].type();
    if (!fits) {
        ADD_FAILURE() << "arguments of " << name << " do not fit " << signature;
        return std::nullopt;
    }
    if (failAll_ || std::find(failing_.begin(), failing_.end(), name) != failing_.end()) {
        return std::nullopt;
    }
    HostValue answer = zeroOf(result);
    auto queued = queued_.find(name);
    if (queued != queued_.end() && !queued->second.empty()) {
        answer = queued->second.front();
        queued->second.erase(queued->second.begin());
    } else if (always_.count(name)) {
        answer = always_[name];
    }
    if (answer.type() != result) {
        ADD_FAILURE() << "scripted answer " << answer.describe() << " of " << name << " is not a "
                      << bridge::typeName(result);
    }
    return answer;
}

std::vector<HostCall> FakeHost::callsTo(const std::string& name) const {
    std::vector<HostCall> found;
    for (const auto& call : calls_) {
        if (call.name() == name) found.push_back(call);
    }
    return found;
}

std::vector<std::string> FakeHost::callNames() const {
    std::vector<std::string> names;
    for (const auto& call : calls_)
        names.push_back(call.name());
    return names;
}

void FakeHost::answer(const std::string& name, HostValue value) {
    queued_[name].push_back(std::move(value));
}

void FakeHost::answerAlways(const std::string& name, HostValue value) {
    always_[name] = std::move(value);
}

void FakeHost::fail(const std::string& name) {
    failing_.push_back(name);
}

namespace entry = bridge::entry;

void FakeHost::onMoxGameContentProxyDownloadState(const std::string& url, int64_t bytesSoFar,
                                                  int64_t totalBytes, int32_t state) {
    entry::MoxGameContentProxy_onMoxGameContentProxyDownloadState(url, bytesSoFar, totalBytes,
                                                                  state);
}

void FakeHost::onMoxGameMsgBoxResult(int32_t sequenceId, int32_t buttonIndex) {
    entry::MoxGameMsgBox_onMoxGameMsgBoxResult(sequenceId, buttonIndex);
}

void FakeHost::onMoxGameMsgInputBoxResult(int32_t sequenceId, int32_t buttonIndex,
                                          const std::string& text) {
    entry::MoxGameMsgBox_onMoxGameMsgInputBoxResult(sequenceId, buttonIndex, text);
}

std::string FakeHost::onCheckToBeUpdatedFile(const std::string& path) {
    return entry::MoxGamePatcher_onCheckToBeUpdatedFile(path);
}

void FakeHost::onEventPopupClosed(bool flag) {
    entry::MoxGamePatcher_onEventPopupClosed(flag);
}

void FakeHost::onPatchComplete() {
    entry::MoxGamePatcher_onPatchComplete();
}

void FakeHost::onNotiDownloadStatus(int32_t done, int32_t total) {
    entry::MoxGamePatcher_onNotiDownloadStatus(done, total);
}

void FakeHost::onFirstTimeAppInstall() {
    entry::MoxGamePatcher_onFirstTimeAppInstall();
}

void FakeHost::nativeNotifyOnPrepareComplete(bool flag, int32_t position, int32_t duration) {
    entry::MoviePlayerProxy_nativeNotifyOnPrepareComplete(flag, position, duration);
}

void FakeHost::nativeNotifyOnPlayingInfo(bool flag, int32_t position, int32_t duration) {
    entry::MoviePlayerProxy_nativeNotifyOnPlayingInfo(flag, position, duration);
}

void FakeHost::nativeNotifyOnMoviePlayerComplete() {
    entry::MoviePlayerProxy_nativeNotifyOnMoviePlayerComplete();
}

void FakeHost::nativeNotifyOnMoviePlayerError() {
    entry::MoviePlayerProxy_nativeNotifyOnMoviePlayerError();
}

void FakeHost::nativeNotifyOnScreenShotReceived(const std::vector<uint8_t>& image) {
    entry::MoviePlayerProxy_nativeNotifyOnScreenShotReceived(image.data(), image.size());
}

void FakeHost::nativeNotifyOnCameraProxyState(int32_t state) {
    entry::CameraProxy_nativeNotifyOnCameraProxyState(state);
}

void FakeHost::nativeNotifyOnCameraProxyCaptureComplete(const std::string& path, bool success,
                                                        const std::string& text) {
    entry::CameraProxy_nativeNotifyOnCameraProxyCaptureComplete(path, success, text);
}

void FakeHost::nativeNotifyOnCameraProxyRegisterPhotoAlbumComplete(const std::string& path,
                                                                   int32_t result) {
    entry::CameraProxy_nativeNotifyOnCameraProxyRegisterPhotoAlbumComplete(path, result);
}

void FakeHost::nativeOnShareImageResult(int32_t result) {
    entry::ShareHelper_nativeOnShareImageResult(result);
}

void FakeHost::nativeSendMessageToClient(const std::string& name, const std::string& data) {
    entry::HostClientProxy_nativeSendMessageToClient(name, data);
}

}  // namespace fakehost
