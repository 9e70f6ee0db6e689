// A scripted stand-in for the host application: it checks every bridge call against the host's
// method tables, records it, answers from a script, and calls the native entry points.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Classes/bridge/HostChannel.h"

namespace bridge {
// Lets GoogleTest print host values in its messages.
void PrintTo(const HostValue& value, std::ostream* os);
}  // namespace bridge

namespace fakehost {

struct HostCall {
    std::string hostClass;
    std::string method;
    std::string signature;
    bridge::HostArgs args;
    // "MoxGameProperty.getInt"
    std::string name() const { return hostClass + "." + method; }
};

// Installs itself as the bridge's host channel while alive. A call of a (class, method,
// signature) the host does not have, or with arguments that do not fit the signature, fails
// the running test.
class FakeHost : public bridge::HostChannel {
public:
    FakeHost();
    ~FakeHost() override;
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    std::optional<bridge::HostValue> callStatic(const char* hostClass, const char* method,
                                                const char* signature,
                                                const bridge::HostArgs& args) override;

    const std::vector<HostCall>& calls() const { return calls_; }
    std::vector<HostCall> callsTo(const std::string& name) const;
    // "Class.method" of every call, in order.
    std::vector<std::string> callNames() const;
    void clearCalls() { calls_.clear(); }

    // The next call of name answers value (answers queue up, first in first out).
    void answer(const std::string& name, bridge::HostValue value);
    // Every call of name answers value once its queue is empty.
    void answerAlways(const std::string& name, bridge::HostValue value);
    // Calls of name cannot be made (as when the host method throws or is missing).
    void fail(const std::string& name);
    // Every call cannot be made (as when there is no Java VM).
    void failAll(bool on) { failAll_ = on; }

    // Whether the host has that static method.
    static bool hasMethod(const std::string& hostClass, const std::string& method,
                          const std::string& signature);
    // Every (class, method, signature) of the host.
    static std::vector<HostCall> methodTable();

    // The host's calls of the native entry points, made on the calling (engine) thread.
    void onMoxGameContentProxyDownloadState(const std::string& url, int64_t bytesSoFar,
                                            int64_t totalBytes, int32_t state);
    void onMoxGameMsgBoxResult(int32_t sequenceId, int32_t buttonIndex);
    void onMoxGameMsgInputBoxResult(int32_t sequenceId, int32_t buttonIndex,
                                    const std::string& text);
    std::string onCheckToBeUpdatedFile(const std::string& path);
    void onEventPopupClosed(bool flag);
    void onPatchComplete();
    void onNotiDownloadStatus(int32_t done, int32_t total);
    void onFirstTimeAppInstall();
    void nativeNotifyOnPrepareComplete(bool flag, int32_t position, int32_t duration);
    void nativeNotifyOnPlayingInfo(bool flag, int32_t position, int32_t duration);
    void nativeNotifyOnMoviePlayerComplete();
    void nativeNotifyOnMoviePlayerError();
    void nativeNotifyOnScreenShotReceived(const std::vector<uint8_t>& image);
    void nativeNotifyOnCameraProxyState(int32_t state);
    void nativeNotifyOnCameraProxyCaptureComplete(const std::string& path, bool success,
                                                  const std::string& text);
    void nativeNotifyOnCameraProxyRegisterPhotoAlbumComplete(const std::string& path,
                                                             int32_t result);
    void nativeOnShareImageResult(int32_t result);
    void nativeSendMessageToClient(const std::string& name, const std::string& data);

private:
    bridge::HostChannel* previous_;
    std::vector<HostCall> calls_;
    std::map<std::string, std::vector<bridge::HostValue>> queued_;
    std::map<std::string, bridge::HostValue> always_;
    std::vector<std::string> failing_;
    bool failAll_ = false;
};

}  // namespace fakehost
