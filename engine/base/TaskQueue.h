// A thread-safe queue of work for the engine thread. Other threads (decoders, the host's
// threads, the photo writer) post; the director drains it once per frame on the engine thread.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class TaskQueue {
public:
    using Task = std::function<void()>;

    void post(Task task);
    // Runs the tasks queued before the call, in posting order; tasks posted while they run wait
    // for the next drain. Answers how many ran.
    size_t drain();
    size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<Task> tasks_;
};

}  // namespace engine
