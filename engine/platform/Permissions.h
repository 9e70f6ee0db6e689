// Permission requests (camera, storage) with their answers delivered on the engine thread.
// The platform answers from any thread; the answer travels through the engine's task queue.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

namespace engine {

class TaskQueue;

enum class PermissionKind : int {
    Camera = 1,
    StorageWrite = 3,
};

struct PermissionRequest {
    int32_t requestId = 0;
    PermissionKind kind = PermissionKind::Camera;
    // Passed to the host with the request, unchanged.
    bool option = false;
};

// Scenes that ask for a permission implement this. A handler that is destroyed is taken off
// every pending request, so an answer that arrives later is dropped instead of delivered.
class PermissionResultHandler {
public:
    virtual ~PermissionResultHandler();
    // secondFlag is the host's extra answer bit, passed on unchanged.
    virtual void onRequestPermissionResult(const PermissionRequest& request, bool granted,
                                           bool secondFlag) = 0;
};

// The platform side: shows the system's question and later calls Permissions::answer.
class PermissionBackend {
public:
    virtual ~PermissionBackend() = default;
    virtual void requestPermission(const PermissionRequest& request) = 0;
};

class Permissions {
public:
    static Permissions* getInstance();
    // Tests: forgets pending requests, the queue and the backend.
    static void resetInstance();

    Permissions(const Permissions&) = delete;
    Permissions& operator=(const Permissions&) = delete;

    // The queue drained on the engine thread (the director's). Not owned.
    void setTaskQueue(TaskQueue* queue);
    // Not owned. None (the default, as on the desktop) grants every request at once.
    void setBackend(PermissionBackend* backend);

    // Engine thread. The handler is called later, from the task queue; false when the request
    // cannot be made (no handler).
    bool request(int32_t requestId, PermissionKind kind, bool option,
                 PermissionResultHandler* handler);
    // Any thread. Answers the oldest pending request with that id; an answer nobody waits for
    // is dropped with a log line.
    void answer(int32_t requestId, bool granted, bool secondFlag = false);

    // Engine thread. Pending requests with that id, or of that handler, are dropped.
    void cancel(int32_t requestId);
    void cancelHandler(PermissionResultHandler* handler);

    size_t pendingCount() const;

private:
    Permissions() = default;
    struct Pending {
        PermissionRequest request;
        PermissionResultHandler* handler;
    };
    void deliver(int32_t requestId, bool granted, bool secondFlag);

    mutable std::mutex mutex_;
    std::deque<Pending> pending_;
    TaskQueue* queue_ = nullptr;
    PermissionBackend* backend_ = nullptr;
};

}  // namespace engine
