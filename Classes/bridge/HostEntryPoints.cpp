// The native entry points: each hands the host's callback to its bridge class on the engine
// thread, posting it through the engine's task queue when it arrives on another thread.
#include "Classes/bridge/HostEntryPoints.h"

#include "Classes/bridge/CameraProxy.h"
#include "Classes/bridge/HostClientProxy.h"
#include "Classes/bridge/MoviePlayerProxy.h"
#include "Classes/bridge/MoxGameContentProxy.h"
#include "Classes/bridge/MoxGameMsgBox.h"
#include "Classes/bridge/MoxGamePatcher.h"
#include "Classes/bridge/ShareHelper.h"
#include "engine/base/Log.h"
#include "engine/base/TaskQueue.h"

#include <mutex>
#include <vector>

namespace bridge {

namespace {

// Carries host callbacks over to the engine thread. An entry point captures its arguments by value
// in a task, and runOnEngineThread compares the calling thread with the id stored here to run the
// task in place or post it. Queue and id form one state under one mutex and are set together. Two
// entries differ: the patcher's file check calls straight through because it returns an answer,
// and the screenshot avoids its copy when no queue is set.
struct EngineThread {
    std::mutex mutex;
    engine::TaskQueue* queue = nullptr;
    std::thread::id id;
};

// Allocated once and not freed, so a host thread that calls in while the process shuts down still
// finds a live mutex.
EngineThread& engineThread() {
    static auto* state = new EngineThread();
    return *state;
}

// Clamps before the conversion to unsigned: -1 becomes 0, where a bare cast would give
// 18446744073709551615.
uint64_t sizeFromHost(int64_t bytes) {
    return bytes < 0 ? 0 : static_cast<uint64_t>(bytes);
}

}  // namespace

void setEngineTaskQueue(engine::TaskQueue* queue, std::thread::id engineThreadId) {
    EngineThread& state = engineThread();
    // Both fields change under one lock, so no callback pairs a new queue with the old thread id.
    std::lock_guard<std::mutex> lock(state.mutex);
    state.queue = queue;
    state.id = engineThreadId;
}

engine::TaskQueue* engineTaskQueue() {
    EngineThread& state = engineThread();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.queue;
}

// Run in place, the task has finished when this returns, ahead of tasks still waiting in the
// queue. Posted, it may run after the caller has returned, so it must own everything it uses.
void runOnEngineThread(std::function<void()> task) {
    engine::TaskQueue* queue = nullptr;
    {
        EngineThread& state = engineThread();
        std::lock_guard<std::mutex> lock(state.mutex);
        // The local stays null both without a queue and on the engine thread itself; both cases
        // lead to the direct call below.
        if (state.queue && state.id != std::this_thread::get_id()) queue = state.queue;
    }
    // The lock is released by now. A task run in place may come back to runOnEngineThread or
    // engineTaskQueue, and locking the same std::mutex twice on one thread would be undefined.
    if (queue) {
        queue->post(std::move(task));
    } else {
        task();
    }
}

namespace entry {

void MoxGameContentProxy_onMoxGameContentProxyDownloadState(const std::string& url,
                                                            int64_t bytesSoFar, int64_t totalBytes,
                                                            int32_t state) {
    // Negative sizes (the host's "unknown") are reported as 0.
    runOnEngineThread(
        [url, so = sizeFromHost(bytesSoFar), total = sizeFromHost(totalBytes), state] {
            // The lambda holds its own copy of the url, since the caller's reference may be gone
            // when a posted task runs.
            MoxGameContentProxy::sharedInstance()->deliverDownloadState(url, so, total, state);
        });
}

void MoxGameMsgBox_onMoxGameMsgBoxResult(int32_t sequenceId, int32_t buttonIndex) {
    runOnEngineThread([sequenceId, buttonIndex] {
        MoxGameMsgBox::sharedInstance()->deliverResult(sequenceId, buttonIndex);
    });
}

void MoxGameMsgBox_onMoxGameMsgInputBoxResult(int32_t sequenceId, int32_t buttonIndex,
                                              const std::string& text) {
    // The text is captured as a copy for the same reason; the two numbers are passed on
    // uninterpreted.
    runOnEngineThread([sequenceId, buttonIndex, text] {
        MoxGameMsgBox::sharedInstance()->deliverInputResult(sequenceId, buttonIndex, text);
    });
}

// Bypasses runOnEngineThread because a posted task cannot return a value, so the patcher code
// behind it must expect to be entered on a host thread.
std::string MoxGamePatcher_onCheckToBeUpdatedFile(const std::string& path) {
    return MoxGamePatcher::sharedInstance()->deliverCheckToBeUpdatedFile(path);
}

void MoxGamePatcher_onEventPopupClosed(bool flag) {
    runOnEngineThread([flag] { MoxGamePatcher::sharedInstance()->deliverEventPopupClosed(flag); });
}

void MoxGamePatcher_onPatchComplete() {
    runOnEngineThread([] { MoxGamePatcher::sharedInstance()->deliverPatchComplete(); });
}

// The counts are not clamped as the download sizes are; a negative or zero total reaches the
// patcher unchanged.
void MoxGamePatcher_onNotiDownloadStatus(int32_t done, int32_t total) {
    runOnEngineThread(
        [done, total] { MoxGamePatcher::sharedInstance()->deliverDownloadStatus(done, total); });
}

void MoxGamePatcher_onFirstTimeAppInstall() {
    runOnEngineThread([] { MoxGamePatcher::sharedInstance()->deliverFirstTimeAppInstall(); });
}

void MoviePlayerProxy_nativeNotifyOnPrepareComplete(bool flag, int32_t position, int32_t duration) {
    runOnEngineThread([flag, position, duration] {
        MoviePlayerProxy::sharedInstance()->deliverPrepared(flag, position, duration);
    });
}

void MoviePlayerProxy_nativeNotifyOnPlayingInfo(bool flag, int32_t position, int32_t duration) {
    runOnEngineThread([flag, position, duration] {
        MoviePlayerProxy::sharedInstance()->deliverPlayingInfo(flag, position, duration);
    });
}

void MoviePlayerProxy_nativeNotifyOnMoviePlayerComplete() {
    runOnEngineThread([] { MoviePlayerProxy::sharedInstance()->deliverComplete(); });
}

void MoviePlayerProxy_nativeNotifyOnMoviePlayerError() {
    runOnEngineThread([] { MoviePlayerProxy::sharedInstance()->deliverError(); });
}

void MoviePlayerProxy_nativeNotifyOnScreenShotReceived(const uint8_t* bytes, size_t length) {
    // The host's buffer lives only for this call; a posted delivery takes a copy.
    if (!engineTaskQueue()) {
        // Without a queue the delivery ends before this function returns, so the host's buffer can
        // be passed on directly.
        MoviePlayerProxy::sharedInstance()->deliverScreenShot(bytes, length);
        return;
    }
    // With null bytes the length counts as 0, which makes an empty range instead of reading from
    // null.
    std::vector<uint8_t> copy(bytes, bytes + (bytes ? length : 0));
    // Moving the vector into the task keeps the bytes alive until the delivery has run. On the
    // engine thread the task runs in place, but the copy has been made all the same.
    runOnEngineThread([copy = std::move(copy)] {
        MoviePlayerProxy::sharedInstance()->deliverScreenShot(copy.data(), copy.size());
    });
}

void CameraProxy_nativeNotifyOnCameraProxyState(int32_t state) {
    runOnEngineThread([state] { CameraProxy::sharedInstance()->deliverState(state); });
}

void CameraProxy_nativeNotifyOnCameraProxyCaptureComplete(const std::string& path, bool success,
                                                          const std::string& text) {
    // Both texts are copied into the task; the reference parameters need not outlive this call.
    runOnEngineThread([path, success, text] {
        CameraProxy::sharedInstance()->deliverCaptureComplete(path, success, text);
    });
}

void CameraProxy_nativeNotifyOnCameraProxyRegisterPhotoAlbumComplete(const std::string& path,
                                                                     int32_t result) {
    runOnEngineThread([path, result] {
        CameraProxy::sharedInstance()->deliverRegisterPhotoAlbumComplete(path, result);
    });
}

void ShareHelper_nativeOnShareImageResult(int32_t result) {
    runOnEngineThread([result] { ShareHelper::sharedInstance()->deliverShareImageResult(result); });
}

// With a queue set, this is what keeps the unlocked handler list of HostClientProxy on the engine
// thread.
void HostClientProxy_nativeSendMessageToClient(const std::string& name, const std::string& data) {
    runOnEngineThread(
        [name, data] { HostClientProxy::sharedInstance()->deliverMessage(name, data); });
}

}  // namespace entry
}  // namespace bridge
