// The scheduler: timers and per-frame updates, swept after each frame so callbacks may change
// the schedule freely.
#include "engine/scheduler/Scheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"

namespace engine {

// What a frame reads of a timer that runs every frame comes first, within 64 bytes.
struct Scheduler::Timer {
    Callback callback;
    float interval = 0.f;
    unsigned repeat = 0;  // further runs after the first; kRepeatForever for no end
    unsigned timesRun = 0;
    bool delayDone = false;
    bool dead = false;
    bool fresh = true;      // scheduled during this frame: starts next frame
    bool paused = false;    // the target's pause flag, copied here so a frame need not look it up
    bool firing = false;    // inside its callback: a new callback must not destroy the running one
    float elapsed = 0.f;    // time towards the next run
    float sinceLast = 0.f;  // handed to the callback as its dt
    float delay = 0.f;
    const void* target = nullptr;
    std::string key;
    int priority = 0;

    // Advances by dt and runs the callback when due. Answers false once the timer is used up.
    bool tick(float dt) {
        if (interval <= 0.f && delayDone) return fire(dt);
        elapsed += dt;
        sinceLast += dt;
        const float due = delayDone ? interval : delay;
        if (elapsed < due) return true;
        delayDone = true;
        // Keep the remainder so a timer does not drift, but never fire twice in one frame.
        elapsed -= due;
        if (interval > 0.f && elapsed >= interval) elapsed = std::fmod(elapsed, interval);
        const float dtForCallback = sinceLast;
        sinceLast = 0.f;
        return fire(dtForCallback);
    }

    bool fire(float dt) {
        ++timesRun;
        firing = true;
        callback(dt);
        firing = false;
        return repeat == kRepeatForever || timesRun <= repeat;
    }
};

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

Scheduler::TargetState& Scheduler::stateFor(const void* target) {
    return targets_[target];
}

void Scheduler::setPaused(TargetState& state, bool paused) {
    state.paused = paused;
    for (Timer* t : state.timers)
        t->paused = paused;
    if (state.update) state.update->paused = paused;
}

void Scheduler::dropStateIfEmpty(const void* target) {
    auto it = targets_.find(target);
    if (it != targets_.end() && it->second.timers.empty() && !it->second.update &&
        !it->second.paused) {
        targets_.erase(it);
    }
}

Scheduler::Timer* Scheduler::findTimer(const void* target, const std::string& key) const {
    auto it = targets_.find(target);
    if (it == targets_.end()) return nullptr;
    for (Timer* t : it->second.timers) {
        if (t->key == key) return t;
    }
    return nullptr;
}

void Scheduler::schedule(Callback callback, const void* target, const std::string& key,
                         float interval, unsigned repeat, float delay, bool paused) {
    if (!callback) return;
    TargetState& state = stateFor(target);
    if (paused) setPaused(state, true);
    if (Timer* existing = findTimer(target, key)) {
        // Rescheduled from its own callback: the running function lives on until the frame ends.
        if (existing->firing) retired_.push_back(std::move(existing->callback));
        existing->callback = std::move(callback);
        existing->interval = interval;
        existing->repeat = repeat;
        existing->delay = delay;
        existing->elapsed = existing->sinceLast = 0.f;
        existing->timesRun = 0;
        existing->delayDone = delay <= 0.f;
        return;
    }
    auto timer = std::make_unique<Timer>();
    timer->callback = std::move(callback);
    timer->target = target;
    timer->key = key;
    timer->interval = std::max(0.f, interval);
    timer->repeat = repeat;
    timer->delay = std::max(0.f, delay);
    timer->delayDone = timer->delay <= 0.f;
    timer->fresh = updating_;
    timer->paused = state.paused;
    state.timers.push_back(timer.get());
    timers_.push_back(std::move(timer));
}

void Scheduler::kill(Timer* timer) {
    if (timer->dead) return;
    timer->dead = true;
    needsSweep_ = true;
    auto it = targets_.find(timer->target);
    if (it != targets_.end()) {
        auto& list = it->second.timers;
        list.erase(std::remove(list.begin(), list.end(), timer), list.end());
        if (it->second.update == timer) it->second.update = nullptr;
    }
    // Swept at the next frame: sweeping per removal would make clearing a big tree quadratic.
}

void Scheduler::unschedule(const std::string& key, const void* target) {
    if (Timer* t = findTimer(target, key)) {
        kill(t);
        dropStateIfEmpty(target);
    }
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    return findTimer(target, key) != nullptr;
}

void Scheduler::scheduleUpdate(Callback callback, const void* target, int priority, bool paused) {
    if (!callback) return;
    TargetState& state = stateFor(target);
    if (paused) setPaused(state, true);
    if (state.update) {
        // One update per target: a new call replaces the old one.
        kill(state.update);
    }
    auto timer = std::make_unique<Timer>();
    timer->callback = std::move(callback);
    timer->target = target;
    timer->priority = priority;
    timer->repeat = kRepeatForever;
    timer->delayDone = true;
    timer->fresh = updating_;
    timer->paused = state.paused;
    state.update = timer.get();
    auto pos =
        std::upper_bound(updates_.begin(), updates_.end(), priority,
                         [](int p, const std::unique_ptr<Timer>& t) { return p < t->priority; });
    if (updating_) {
        // Keep indices of the running loop valid: insert at the end, sort after the frame.
        updates_.push_back(std::move(timer));
        needsSweep_ = true;
    } else {
        updates_.insert(pos, std::move(timer));
    }
}

void Scheduler::unscheduleUpdate(const void* target) {
    auto it = targets_.find(target);
    if (it == targets_.end() || !it->second.update) return;
    kill(it->second.update);
    dropStateIfEmpty(target);
}

void Scheduler::unscheduleAllForTarget(const void* target) {
    auto it = targets_.find(target);
    if (it == targets_.end()) return;
    for (Timer* t : it->second.timers)
        t->dead = true;
    if (it->second.update) it->second.update->dead = true;
    needsSweep_ = true;
    targets_.erase(it);
}

void Scheduler::unscheduleAll() {
    for (auto& t : timers_)
        t->dead = true;
    for (auto& t : updates_)
        t->dead = true;
    targets_.clear();
    needsSweep_ = true;
}

void Scheduler::pauseTarget(const void* target) {
    setPaused(stateFor(target), true);
}

void Scheduler::resumeTarget(const void* target) {
    auto it = targets_.find(target);
    if (it == targets_.end()) return;
    setPaused(it->second, false);
    dropStateIfEmpty(target);
}

bool Scheduler::isTargetPaused(const void* target) const {
    auto it = targets_.find(target);
    return it != targets_.end() && it->second.paused;
}

void Scheduler::update(float dt) {
    if (updating_) {
        // A nested frame would sweep the lists the outer loop is walking.
        ENGINE_LOGE("scheduler", "update called from inside a callback; ignored");
        return;
    }
    dt *= timeScale_;
    sweep();
    updating_ = true;
    // Index loops: callbacks may append new entries, which wait for the next frame.
    const size_t updatesBefore = updates_.size();
    const size_t timersBefore = timers_.size();
    for (size_t i = 0; i < updatesBefore; ++i) {
        Timer* t = updates_[i].get();
        if (t->dead || t->fresh || t->paused) continue;
        t->fire(dt);
    }
    for (size_t i = 0; i < timersBefore; ++i) {
        Timer* t = timers_[i].get();
        if (t->dead || t->fresh || t->paused) continue;
        if (!t->tick(dt) && !t->dead) kill(t);
    }
    updating_ = false;
    // Destroying them may reach back into the scheduler (a captured node let go).
    std::vector<Callback> retired;
    retired.swap(retired_);
    // Only entries appended during the frame are fresh.
    for (size_t i = timersBefore; i < timers_.size(); ++i)
        timers_[i]->fresh = false;
    for (size_t i = updatesBefore; i < updates_.size(); ++i)
        updates_[i]->fresh = false;
    // Targets whose last timer ran out are dropped too.
    sweep();
}

void Scheduler::sweep() {
    if (!needsSweep_) return;
    needsSweep_ = false;
    std::vector<const void*> touched;
    for (auto& t : timers_) {
        if (t->dead) touched.push_back(t->target);
    }
    // Destroyed when the lists are whole again: letting a function go may reach back into the
    // scheduler (what it held schedules or unschedules on its way out).
    std::vector<std::unique_ptr<Timer>> dropped;
    auto takeDead = [&dropped](std::vector<std::unique_ptr<Timer>>& list) {
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->dead) {
                dropped.push_back(std::move(list[i]));
            } else {
                if (kept != i) list[kept] = std::move(list[i]);
                ++kept;
            }
        }
        list.resize(kept);
    };
    takeDead(timers_);
    takeDead(updates_);
    std::stable_sort(updates_.begin(), updates_.end(),
                     [](const std::unique_ptr<Timer>& a, const std::unique_ptr<Timer>& b) {
                         return a->priority < b->priority;
                     });
    for (const void* target : touched)
        dropStateIfEmpty(target);
}

size_t Scheduler::timerCount() const {
    size_t n = 0;
    for (auto& t : timers_)
        n += t->dead ? 0 : 1;
    for (auto& t : updates_)
        n += t->dead ? 0 : 1;
    return n;
}

}  // namespace engine
