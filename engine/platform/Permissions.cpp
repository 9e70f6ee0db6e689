// Pending permission requests and the hand-over of the platform's answers to the engine thread.
// The pending entry is looked up only when the queued answer runs, so a handler cancelled or
// destroyed in between is never called.
#include "engine/platform/Permissions.h"

#include "engine/base/Log.h"
#include "engine/base/TaskQueue.h"

namespace engine {
namespace {
// Requests wait in a list until an answer with their id arrives. An answer goes through the task
// queue when one is set, and otherwise straight to deliver, which takes the entry off the list and
// calls its handler. One mutex guards the list and the queue and backend pointers, and it is
// released before any backend, queue or handler is called.
const char* const kTag = "permissions";
}

PermissionResultHandler::~PermissionResultHandler() {
    Permissions::getInstance()->cancelHandler(this);
}

Permissions* Permissions::getInstance() {
    // Never destroyed: handlers unregister from their destructors, even at exit.
    static Permissions* instance = new Permissions();
    return instance;
}

void Permissions::resetInstance() {
    // The instance itself stays, so pointers to it and answers already queued remain valid. Such
    // an answer then finds no entry and is dropped.
    Permissions* self = getInstance();
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->pending_.clear();
    self->queue_ = nullptr;
    self->backend_ = nullptr;
}

void Permissions::setTaskQueue(TaskQueue* queue) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_ = queue;
}

void Permissions::setBackend(PermissionBackend* backend) {
    std::lock_guard<std::mutex> lock(mutex_);
    backend_ = backend;
}

bool Permissions::request(int32_t requestId, PermissionKind kind, bool option,
                          PermissionResultHandler* handler) {
    if (!handler) {
        ENGINE_LOGW(kTag, "request %d without a handler ignored", static_cast<int>(requestId));
        return false;
    }
    const PermissionRequest req{requestId, kind, option};
    PermissionBackend* backend;
    {
        // The entry is stored before the backend is asked, because the answer may come before
        // requestPermission returns. The lock ends with this block since answer takes the same
        // non-recursive mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back({req, handler});
        backend = backend_;
    }
    if (backend) {
        backend->requestPermission(req);
    } else {
        // The desktop has no permission system: everything is granted.
        answer(requestId, true, false);
    }
    return true;
}

void Permissions::answer(int32_t requestId, bool granted, bool secondFlag) {
    TaskQueue* queue;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue = queue_;
    }
    if (queue) {
        queue->post(
            [this, requestId, granted, secondFlag] { deliver(requestId, granted, secondFlag); });
    } else {
        ENGINE_LOGW(kTag, "no engine queue: answer to request %d delivered at once",
                    static_cast<int>(requestId));
        deliver(requestId, granted, secondFlag);
    }
}

void Permissions::deliver(int32_t requestId, bool granted, bool secondFlag) {
    Pending found{{}, nullptr};
    bool have = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // New requests go to the back, so the search meets the oldest first. With two pending
        // requests of id 7, the first answer takes the earlier one and the other keeps waiting.
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->request.requestId == requestId) {
                found = *it;
                have = true;
                pending_.erase(it);
                break;
            }
        }
    }
    if (!have) {
        ENGINE_LOGD(kTag, "answer to request %d dropped: nobody waits for it",
                    static_cast<int>(requestId));
        return;
    }
    // Called with the entry removed and the lock released, so the handler may request or cancel
    // from inside the callback. Nothing guards the copied pointer here, so handlers must be
    // destroyed on the thread that delivers.
    found.handler->onRequestPermissionResult(found.request, granted, secondFlag);
}

void Permissions::cancel(int32_t requestId) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Drops every entry with the id, where deliver takes just one. erase returns the next
        // position, so the loop steps forward only when it keeps an entry.
        it = it->request.requestId == requestId ? pending_.erase(it) : it + 1;
    }
}

void Permissions::cancelHandler(PermissionResultHandler* handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end();) {
        it = it->handler == handler ? pending_.erase(it) : it + 1;
    }
}

size_t Permissions::pendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
}

}  // namespace engine
