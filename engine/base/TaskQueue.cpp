// The engine-thread task queue.
#include "engine/base/TaskQueue.h"

namespace engine {

// Collects tasks under a mutex, ignoring empty ones; drain() swaps the batch out and runs it
// unlocked, so a running task can post again without deadlocking.
void TaskQueue::post(Task task) {
    if (!task) return;
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
}

size_t TaskQueue::drain() {
    std::vector<Task> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(tasks_);
    }
    for (auto& task : batch)
        task();
    return batch.size();
}

size_t TaskQueue::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

}  // namespace engine
