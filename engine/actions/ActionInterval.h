// The interval actions: moves, scales, rotations, fades and delays, and the composites that
// chain them (Sequence), run them together (Spawn) and repeat them (Repeat, RepeatForever).
// Every create answers an autoreleased action, or none when its arguments cannot make one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/base/RefPtr.h"
#include "engine/base/RefVector.h"
#include "engine/math/Geometry.h"

namespace engine {

// ---- Moves ----------------------------------------------------------------------------------

// Moves by a delta. Moves by stack: when something else moves the node meanwhile (another
// MoveBy, a drag), this one carries on from where the node now is.
class MoveBy final : public ActionInterval {
public:
    MoveBy() { kind_ = Kind::MoveBy; }
    static MoveBy* create(float duration, const Vec2& delta);
    bool init(float duration, const Vec2& delta);
    MoveBy* clone() const override;
    MoveBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    friend struct ActionDispatch;
    void apply(float t);  // update's body, which composites call directly

    Vec2 delta_;
    Vec2 start_;
    Vec2 last_;
};

// Moves to a point; it lands exactly on it.
class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    bool init(float duration, const Vec2& position);
    MoveTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 end_;
    Vec2 start_;
};

// ---- Scales ---------------------------------------------------------------------------------

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    bool init(float duration, float scaleX, float scaleY);
    ScaleTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float endX_ = 1.f, endY_ = 1.f;
    float startX_ = 1.f, startY_ = 1.f;
};

// Multiplies the scale the node has when the action starts.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float factor);
    static ScaleBy* create(float duration, float factorX, float factorY);
    bool init(float duration, float factorX, float factorY);
    ScaleBy* clone() const override;
    // None when a factor is 0 (nothing scales back from nothing).
    ScaleBy* reverse() const override;
    void startWithTarget(Node* target) override;

private:
    float factorX_ = 1.f, factorY_ = 1.f;
};

// ---- Rotations (degrees, clockwise) -----------------------------------------------------------

// Turns the short way round to the angle and ends exactly on it.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    bool init(float duration, float degrees);
    RotateTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float end_ = 0.f;
    float start_ = 0.f;
    float diff_ = 0.f;
};

class RotateBy final : public ActionInterval {
public:
    RotateBy() { kind_ = Kind::RotateBy; }
    static RotateBy* create(float duration, float degrees);
    bool init(float duration, float degrees);
    RotateBy* clone() const override;
    RotateBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    friend struct ActionDispatch;
    void apply(float t);  // update's body, which composites call directly

    float angle_ = 0.f;
    float start_ = 0.f;
};

// ---- Fades ----------------------------------------------------------------------------------

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    bool init(float duration, uint8_t opacity);
    FadeTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    uint8_t end_ = 255;
    uint8_t start_ = 255;
};

// Fades to fully opaque from whatever opacity the node has.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    bool init(float duration) { return FadeTo::init(duration, 255); }
    FadeIn* clone() const override;
    FadeTo* reverse() const override;
};

// Fades to fully transparent.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    bool init(float duration) { return FadeTo::init(duration, 0); }
    FadeOut* clone() const override;
    FadeTo* reverse() const override;
};

// ---- Waiting --------------------------------------------------------------------------------

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    bool init(float duration) { return initWithDuration(duration); }
    DelayTime* clone() const override;
    DelayTime* reverse() const override;
};

// ---- Composites -----------------------------------------------------------------------------

// Runs its steps one after another. Each step starts when the one before it has had its
// update(1) and stop, also when one frame's time spans several steps or a step takes no time,
// so every step reaches its end value exactly once and in order.
class Sequence final : public ActionInterval {
public:
    Sequence() { kind_ = Kind::Sequence; }
    // Missing (none) entries are logged and skipped; none when nothing is left.
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    static Sequence* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    bool init(const std::vector<FiniteTimeAction*>& actions);

    Sequence* clone() const override;
    // The reversed steps in the opposite order; none when a step has no reverse.
    Sequence* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    size_t getActionCount() const { return actions_.size(); }
    FiniteTimeAction* getActionAt(size_t index) const { return actions_.at(index); }

private:
    enum class StepState : uint8_t { Idle, Running, Done, Rewound };
    void resume(size_t index);
    void advance(float t, float time, float reached);

    // The running step that owned the last update, while nothing else has happened since:
    // most frames stay inside it and update it directly. None after a start or a stop.
    FiniteTimeAction* current_ = nullptr;
    float currentStart_ = 0.f;  // where it starts in the sequence's time
    float currentFrom_ = 0.f;   // it owns the moments reached in [from, until)
    float currentUntil_ = 0.f;

    RefVector<FiniteTimeAction> actions_;
    std::vector<float> ends_;  // cumulative end time of each step
    std::vector<StepState> states_;
    size_t cursor_ = 0;  // the step that owned the last update
    unsigned run_ = 0;   // bumped by every start, to notice a restart from inside a step
};

// Runs its actions side by side; it lasts as long as the longest. Shorter actions end (update(1)
// and stop) when their own time is up.
class Spawn : public ActionInterval {
public:
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    static Spawn* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    bool init(const std::vector<FiniteTimeAction*>& actions);

    Spawn* clone() const override;
    Spawn* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    size_t getActionCount() const { return actions_.size(); }

private:
    enum class ChildState : uint8_t { Idle, Running, Done };
    RefVector<FiniteTimeAction> actions_;
    std::vector<ChildState> states_;
    unsigned run_ = 0;
};

// Runs an action `times` times in a row; its end is reached exactly `times` times, each round
// restarting it from where the previous one left the node.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    bool init(FiniteTimeAction* action, unsigned times);
    Repeat* clone() const override;
    Repeat* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    FiniteTimeAction* getInnerAction() const { return inner_.get(); }
    unsigned getTimes() const { return times_; }

private:
    RefPtr<FiniteTimeAction> inner_;
    unsigned times_ = 1;
    unsigned completed_ = 0;
    bool innerRunning_ = false;
    unsigned run_ = 0;
};

// Repeats an interval action until it is stopped. Time left over when a round ends goes into
// the next one, so a long frame runs every round it covers (bounded per frame, see the source).
class RepeatForever : public Action {
public:
    static RepeatForever* create(ActionInterval* action);
    bool init(ActionInterval* action);
    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    bool isDone() const override { return false; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) final { tick(dt); }
    // The frame's work itself: the action manager's one virtual call lands here.
    bool tick(float dt) final;

    ActionInterval* getInnerAction() const { return inner_.get(); }

private:
    // The rounds that end from the one that just did, with the time left over.
    __attribute__((noinline)) void startNextRounds(unsigned run);

    RefPtr<ActionInterval> inner_;
    unsigned run_ = 0;
};

}  // namespace engine
