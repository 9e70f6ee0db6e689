// The fake host: checks against the host's method table, call recording and scripted answers, and
// the native entry points called as the host calls them.
#include "FakeHost.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/bridge/HostEntryPoints.h"
#include "Classes/bridge/HostMethods.h"

namespace bridge {
// Stands in for the host on both sides of the bridge. Outgoing calls arrive in callStatic, which
// records them, checks them against the method table and the signature, and then picks a scripted
// failure, a queued answer, a standing answer or a zero value, in that order. Incoming traffic is
// produced by the forwarding methods, which call the native entry functions directly. Scripts are
// keyed by "Class.method" and have to be set before the call they are meant for.
void PrintTo(const HostValue& value, std::ostream* os) {
    *os << value.describe();
}
}  // namespace bridge

namespace fakehost {

using bridge::HostValue;

namespace {

// A plain answer of the result type: what an unscripted host says.
HostValue zeroOf(HostValue::Type type) {
    // There is no default case; the return after the switch covers a value outside the listed
    // types.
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

// setHostChannel hands back the channel it replaces, which is kept so that the destructor can put
// it back.
FakeHost::FakeHost() : previous_(bridge::setHostChannel(this)) {}

FakeHost::~FakeHost() {
    // Fakes that overlap must be destroyed in reverse order of creation, or an outer one would be
    // reinstalled after its end. If the saved channel is this very object, null is installed, so
    // that no pointer to the dying fake stays behind.
    bridge::setHostChannel(previous_ == this ? nullptr : previous_);
}

// All three parts have to match, so a method that exists with another signature counts as missing.
bool FakeHost::hasMethod(const std::string& hostClass, const std::string& method,
                         const std::string& signature) {
    return bridge::findHostMethod(hostClass.c_str(), method.c_str(), signature.c_str()) != nullptr;
}

std::vector<HostCall> FakeHost::methodTable() {
    size_t count = 0;
    const bridge::HostMethod* rows = bridge::hostMethods(&count);
    std::vector<HostCall> table;
    // The table holds no arguments, so args stays empty in each row.
    for (size_t i = 0; i < count; ++i)
        table.push_back({rows[i].hostClass, rows[i].method, rows[i].signature, {}});
    return table;
}

std::optional<HostValue> FakeHost::callStatic(const char* hostClass, const char* method,
                                              const char* signature, const bridge::HostArgs& args) {
    // The three C strings are copied into std::string and must not be null. The name leaves out
    // the signature, so overloads of one method share their script.
    HostCall call{hostClass, method, signature, args};
    const std::string name = call.name();
    // Recorded before any check, so calls that are refused or scripted to fail still show up in
    // calls().
    calls_.push_back(call);
    // ADD_FAILURE marks the test as failed but does not stop it; the bridge gets an empty
    // optional, just as for a call that could not be made.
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
    // The counts are compared first. If they differ, fits is already false and the loop never
    // runs, so params is not read past its end.
    bool fits = params.size() == args.size();
    for (size_t i = 0; fits && i < args.size(); ++i)
        fits = params[i] == args[i].type();
    if (!fits) {
        ADD_FAILURE() << "arguments of " << name << " do not fit " << signature;
        return std::nullopt;
    }
    // Placed after the signature checks, so a call that is meant to fail must still be well
    // formed, and before the queue, so a failed call uses up no queued answer.
    if (failAll_ || std::find(failing_.begin(), failing_.end(), name) != failing_.end()) {
        return std::nullopt;
    }
    HostValue answer = zeroOf(result);
    auto queued = queued_.find(name);
    // A drained queue stays in the map as an empty vector, hence the second test. With answers 1
    // and 2 queued and 9 as the standing answer, four calls give 1, 2, 9, 9.
    if (queued != queued_.end() && !queued->second.empty()) {
        answer = queued->second.front();
        queued->second.erase(queued->second.begin());
    } else if (always_.count(name)) {
        answer = always_[name];
    }
    // Catches a mistake in the script, such as an Int answer for a method returning Bool. The
    // answer is still returned as scripted.
    if (answer.type() != result) {
        ADD_FAILURE() << "scripted answer " << answer.describe() << " of " << name << " is not a "
                      << bridge::typeName(result);
    }
    return answer;
}

// Returns copies, so the result stays usable after clearCalls or further calls.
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

// Names are only ever added, so a method set to fail does so for the rest of this fake's life,
// whatever answers are queued for it.
void FakeHost::fail(const std::string& name) {
    failing_.push_back(name);
}

namespace entry = bridge::entry;

// This and the methods after it pass their arguments on unchanged. They neither record a call nor
// consult the script, so failAll and fail do not hold them back.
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

// Unlike the other forwarders, this one hands the native side's answer back to the caller.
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

// Takes the same argument types as nativeNotifyOnPlayingInfo, so the compiler would not notice if
// the two entry functions were swapped.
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
    // The entry function gets a raw pointer into the caller's vector along with its size; for an
    // empty image the pointer may be null and the size is 0.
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

// Both arguments are strings, so only their order, name first and data second, tells them apart.
void FakeHost::nativeSendMessageToClient(const std::string& name, const std::string& data) {
    entry::HostClientProxy_nativeSendMessageToClient(name, data);
}

}  // namespace fakehost
