// The action base classes: an action changes its target over time, driven by the action manager.
// Interval actions map elapsed time to t in [0, 1] and call update(t); instant actions run once.
#pragma once

#include <cstdint>

#include "engine/base/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    // A fresh copy that has not started (same parameters, no target).
    virtual Action* clone() const = 0;
    // The action that undoes this one, or none when there is no such action.
    virtual Action* reverse() const { return nullptr; }

    virtual bool isDone() const { return true; }
    virtual void startWithTarget(Node* target);
    // Called when the action finishes or is removed; the target is forgotten.
    virtual void stop();
    // Advances by dt seconds.
    virtual void step(float dt) { (void)dt; }
    // step() and then whether the action is done: what the action manager calls every frame,
    // one virtual call where the two would be two.
    virtual bool tick(float dt) {
        step(dt);
        return isDone();
    }
    // t from 0 to 1 (may overshoot inside eased actions).
    virtual void update(float t) { (void)t; }

    Node* getTarget() const { return target_; }
    Node* getOriginalTarget() const { return originalTarget_; }
    void setTarget(Node* target) { target_ = target; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    // The final classes that composites run every frame, so that they call those updates
    // directly instead of through the table; set by those classes' constructors only.
    enum class Kind : uint8_t { Other, MoveBy, RotateBy, Sequence };
    friend struct ActionDispatch;

    Action() = default;

    int tag_ = -1;                    // first: it fills the gap after the reference count
    Node* target_ = nullptr;          // not retained: the action manager retains the target
    Node* originalTarget_ = nullptr;  // the node the manager runs the action on
    Kind kind_ = Kind::Other;
};

class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration_; }
    void setDuration(float d) {
        duration_ = d;
        endTolerance_ = 1e-5f * (d > 1.f ? d : 1.f);
        endsAt_ = d - endTolerance_;
    }
    FiniteTimeAction* clone() const override = 0;
    FiniteTimeAction* reverse() const override { return nullptr; }

protected:
    // 60 steps of 1/60 s add up to a little less than 1 in float; without a tolerance a
    // one-second action would need a 61st frame to reach its end. Kept beside the duration
    // because every frame of every running action reads it.
    float endTolerance() const { return endTolerance_; }

    float duration_ = 0.f;
    float endTolerance_ = 1e-5f;
    float endsAt_ = -1e-5f;  // elapsed time from which the action counts as done
};

class ActionInterval : public FiniteTimeAction {
public:
    // Final, as is step(): interval actions differ in update(), and composites that hold one
    // (RepeatForever, per frame) call both without a virtual call.
    bool isDone() const final { return !firstTick_ && elapsed_ >= endsAt_; }
    void startWithTarget(Node* target) override;
    // Accumulates time and calls update with elapsed / duration clamped to [0, 1]; a zero
    // duration reaches t = 1 on the first step.
    void step(float dt) final { update(advanceClock(dt)); }
    bool tick(float dt) final {
        step(dt);
        return isDone();
    }
    // The clock part of step(): accumulates dt and answers the t that step() hands to update.
    float advanceClock(float dt) {
        if (!(dt > 0.f)) dt = 0.f;  // negative and NaN steps do not move the clock
        firstTick_ = false;
        elapsed_ += dt;
        // The elapsed time never goes below 0, so a zero duration (whose end lies below 0)
        // always takes the t = 1 branch.
        return elapsed_ < endsAt_ ? elapsed_ / duration_ : 1.f;
    }
    float getElapsed() const { return elapsed_; }
    ActionInterval* clone() const override = 0;
    ActionInterval* reverse() const override { return nullptr; }

protected:
    bool initWithDuration(float duration);

    float elapsed_ = 0.f;
    bool firstTick_ = true;
};

class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override { return done_; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    ActionInstant* clone() const override = 0;
    ActionInstant* reverse() const override { return nullptr; }

private:
    bool done_ = false;
};

}  // namespace engine
