// The native entry points the host calls, as plain C++ functions: the JNI exports convert their
// arguments and call these; tests call them directly, as the host would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace engine {
class TaskQueue;
}

namespace bridge {

// The engine thread's task queue; the app sets it at start, from the engine thread (which is
// recorded as such). Callbacks that arrive on another thread are posted to it, so that the
// registries stay single-threaded; without a queue every callback runs where it arrives.
void setEngineTaskQueue(engine::TaskQueue* queue,
                        std::thread::id engineThread = std::this_thread::get_id());
engine::TaskQueue* engineTaskQueue();

// Runs the task now when on the engine thread (or when no queue is set), else posts it.
void runOnEngineThread(std::function<void()> task);

namespace entry {

void MoxGameContentProxy_onMoxGameContentProxyDownloadState(const std::string& url,
                                                            int64_t bytesSoFar, int64_t totalBytes,
                                                            int32_t state);

void MoxGameMsgBox_onMoxGameMsgBoxResult(int32_t sequenceId, int32_t buttonIndex);
void MoxGameMsgBox_onMoxGameMsgInputBoxResult(int32_t sequenceId, int32_t buttonIndex,
                                              const std::string& text);

// Answers the handler's text, or empty without a handler. Runs on the calling thread, since the
// host waits for the answer.
std::string MoxGamePatcher_onCheckToBeUpdatedFile(const std::string& path);
void MoxGamePatcher_onEventPopupClosed(bool flag);
void MoxGamePatcher_onPatchComplete();
void MoxGamePatcher_onNotiDownloadStatus(int32_t done, int32_t total);
void MoxGamePatcher_onFirstTimeAppInstall();

void MoviePlayerProxy_nativeNotifyOnPrepareComplete(bool flag, int32_t position, int32_t duration);
void MoviePlayerProxy_nativeNotifyOnPlayingInfo(bool flag, int32_t position, int32_t duration);
void MoviePlayerProxy_nativeNotifyOnMoviePlayerComplete();
void MoviePlayerProxy_nativeNotifyOnMoviePlayerError();
void MoviePlayerProxy_nativeNotifyOnScreenShotReceived(const uint8_t* bytes, size_t length);

void CameraProxy_nativeNotifyOnCameraProxyState(int32_t state);
void CameraProxy_nativeNotifyOnCameraProxyCaptureComplete(const std::string& path, bool success,
                                                          const std::string& text);
void CameraProxy_nativeNotifyOnCameraProxyRegisterPhotoAlbumComplete(const std::string& path,
                                                                     int32_t result);

void ShareHelper_nativeOnShareImageResult(int32_t result);

void HostClientProxy_nativeSendMessageToClient(const std::string& name, const std::string& data);

}  // namespace entry
}  // namespace bridge
