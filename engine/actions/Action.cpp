// The action base classes: target bookkeeping, the interval clock and the instant one-shot.
// Time accumulates in float, so the end counts as reached within a tiny tolerance.
#include "engine/actions/Action.h"

#include "engine/base/Log.h"

#include <algorithm>

namespace engine {

namespace {

// 60 steps of 1/60 s add up to a little less than 1 in float; without a tolerance a one-second
// action would need a 61st frame to reach its end.
float endTolerance(float duration) {
    return 1e-5f * std::max(1.f, duration);
}

}  // namespace

// ---- Action ---------------------------------------------------------------------------------

void Action::startWithTarget(Node* target) {
    originalTarget_ = target;
    target_ = target;
}

void Action::stop() {
    target_ = nullptr;
}

// ---- ActionInterval -------------------------------------------------------------------------

bool ActionInterval::initWithDuration(float duration) {
    // Negative or NaN durations would never end or divide by nothing: they run as instants.
    if (!(duration >= 0.f)) {
        ENGINE_LOGW("action", "duration %f is not valid; the action runs at once", duration);
        duration = 0.f;
    }
    duration_ = duration;
    elapsed_ = 0.f;
    firstTick_ = true;
    return true;
}

bool ActionInterval::isDone() const {
    return !firstTick_ && elapsed_ >= duration_ - endTolerance(duration_);
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0.f;
    firstTick_ = true;
}

void ActionInterval::step(float dt) {
    if (!(dt > 0.f)) dt = 0.f;  // negative and NaN steps do not move the clock
    firstTick_ = false;
    elapsed_ += dt;
    float t = 1.f;
    if (duration_ > 0.f && elapsed_ < duration_ - endTolerance(duration_)) {
        t = elapsed_ / duration_;
    }
    update(t);
}

// ---- ActionInstant --------------------------------------------------------------------------

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    done_ = false;
}

void ActionInstant::step(float dt) {
    (void)dt;
    // Marked first: the update may run code that asks whether we are done.
    done_ = true;
    update(1.f);
}

}  // namespace engine
