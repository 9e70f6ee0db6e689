// Timed functions per target: an interval (0 = every frame), a repeat count and a delay, and
// per-frame updates ordered by priority. Scheduling and unscheduling from inside a callback is
// safe: removed entries are skipped at once and swept after the frame; new entries start on the
// next frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Scheduler {
public:
    using Callback = std::function<void(float dt)>;
    static constexpr unsigned kRepeatForever = 0xFFFFFFFEu;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Schedules `callback` under (target, key); an existing entry with the same key is updated
    // in place (interval, repeat and delay restart). The callback runs `repeat` + 1 times.
    void schedule(Callback callback, const void* target, const std::string& key, float interval,
                  unsigned repeat, float delay, bool paused);
    void unschedule(const std::string& key, const void* target);
    bool isScheduled(const std::string& key, const void* target) const;

    // A per-frame update: lower priorities run first, equal ones in the order they came.
    void scheduleUpdate(Callback callback, const void* target, int priority, bool paused);
    void unscheduleUpdate(const void* target);

    void unscheduleAllForTarget(const void* target);
    void unscheduleAll();

    void pauseTarget(const void* target);
    void resumeTarget(const void* target);
    bool isTargetPaused(const void* target) const;

    // Multiplies every dt (slow motion in tools; 1 by default).
    void setTimeScale(float scale) { timeScale_ = scale; }
    float getTimeScale() const { return timeScale_; }

    // Runs one frame: updates by priority, then timers in the order they were scheduled.
    void update(float dt);

    size_t timerCount() const;

private:
    struct Timer;
    struct TargetState {
        bool paused = false;
        std::vector<Timer*> timers;  // live timers of the target, for lookups
        Timer* update = nullptr;
    };

    Timer* findTimer(const void* target, const std::string& key) const;
    void kill(Timer* timer);
    void sweep();
    TargetState& stateFor(const void* target);
    void setPaused(TargetState& state, bool paused);
    void dropStateIfEmpty(const void* target);

    std::vector<std::unique_ptr<Timer>> updates_;  // sorted by priority
    std::vector<std::unique_ptr<Timer>> timers_;   // in scheduling order
    std::unordered_map<const void*, TargetState> targets_;
    std::vector<Callback> retired_;  // replaced while running; destroyed after the frame
    float timeScale_ = 1.f;
    bool updating_ = false;
    bool needsSweep_ = false;
};

}  // namespace engine
