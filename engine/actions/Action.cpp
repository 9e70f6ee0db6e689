// The action base classes: target bookkeeping, the interval clock's start and the instant
// one-shot (the clock's step, run every frame, is inline in the header).
#include "engine/actions/Action.h"

#include "engine/base/Log.h"

#include <algorithm>

namespace engine {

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
    setDuration(duration);
    elapsed_ = 0.f;
    firstTick_ = true;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0.f;
    firstTick_ = true;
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
