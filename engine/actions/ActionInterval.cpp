// The interval actions. To-actions interpolate as a*(1-t) + b*t so t = 1 lands exactly on the
// end value; composites check after every child call whether that call stopped or restarted
// them (a call-function step may stop all actions of its node or remove it).
#include "engine/actions/ActionInterval.h"

#include "engine/base/Log.h"
#include "engine/nodes/Node.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

float lerp(float a, float b, float t) {
    return a * (1.f - t) + b * t;
}

Vec2 lerp(const Vec2& a, const Vec2& b, float t) {
    return Vec2(lerp(a.x, b.x, t), lerp(a.y, b.y, t));
}

// Copies a list without its missing entries, logging each one.
std::vector<FiniteTimeAction*> presentActions(const std::vector<FiniteTimeAction*>& actions,
                                              const char* what) {
    std::vector<FiniteTimeAction*> present;
    present.reserve(actions.size());
    for (size_t i = 0; i < actions.size(); ++i) {
        if (actions[i]) {
            present.push_back(actions[i]);
        } else {
            ENGINE_LOGW("action", "%s: step %zu is missing and is left out", what, i);
        }
    }
    return present;
}

}  // namespace

// Calls update(t) on an action, directly for the final classes that composites run most (the
// compiler inlines those here), through the table for the rest.
struct ActionDispatch {
    // Taken in where it is called: a frame runs it for every running move, turn and sequence.
    __attribute__((always_inline)) static inline void update(Action* action, float t);
};

// ---- MoveBy ---------------------------------------------------------------------------------

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    return createObject<MoveBy>(duration, delta);
}

bool MoveBy::init(float duration, const Vec2& delta) {
    delta_ = delta;
    return initWithDuration(duration);
}

MoveBy* MoveBy::clone() const {
    return MoveBy::create(duration_, delta_);
}

MoveBy* MoveBy::reverse() const {
    return MoveBy::create(duration_, -delta_);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) start_ = last_ = target->getPosition();
}

void MoveBy::update(float t) {
    apply(t);
}

inline void MoveBy::apply(float t) {
    if (!target_) return;
    const Vec2& current = target_->getPosition();
    // Someone else moved the node since our last step: keep their share.
    if (current != last_) start_ += current - last_;
    last_ = lerp(start_, start_ + delta_, t);
    target_->setPosition(last_);
}

// ---- MoveTo ---------------------------------------------------------------------------------

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    return createObject<MoveTo>(duration, position);
}

bool MoveTo::init(float duration, const Vec2& position) {
    end_ = position;
    return initWithDuration(duration);
}

MoveTo* MoveTo::clone() const {
    return MoveTo::create(duration_, end_);
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) start_ = target->getPosition();
}

void MoveTo::update(float t) {
    if (target_) target_->setPosition(lerp(start_, end_, t));
}

// ---- ScaleTo / ScaleBy ----------------------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float scale) {
    return createObject<ScaleTo>(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    return createObject<ScaleTo>(duration, scaleX, scaleY);
}

bool ScaleTo::init(float duration, float scaleX, float scaleY) {
    endX_ = scaleX;
    endY_ = scaleY;
    return initWithDuration(duration);
}

ScaleTo* ScaleTo::clone() const {
    return ScaleTo::create(duration_, endX_, endY_);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) {
        startX_ = target->getScaleX();
        startY_ = target->getScaleY();
    }
}

void ScaleTo::update(float t) {
    if (target_) target_->setScale(lerp(startX_, endX_, t), lerp(startY_, endY_, t));
}

ScaleBy* ScaleBy::create(float duration, float factor) {
    return createObject<ScaleBy>(duration, factor, factor);
}

ScaleBy* ScaleBy::create(float duration, float factorX, float factorY) {
    return createObject<ScaleBy>(duration, factorX, factorY);
}

bool ScaleBy::init(float duration, float factorX, float factorY) {
    factorX_ = factorX;
    factorY_ = factorY;
    return ScaleTo::init(duration, factorX, factorY);
}

ScaleBy* ScaleBy::clone() const {
    return ScaleBy::create(duration_, factorX_, factorY_);
}

ScaleBy* ScaleBy::reverse() const {
    if (factorX_ == 0.f || factorY_ == 0.f) {
        ENGINE_LOGW("action", "ScaleBy: a scale by 0 has no reverse");
        return nullptr;
    }
    return ScaleBy::create(duration_, 1.f / factorX_, 1.f / factorY_);
}

void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    endX_ = startX_ * factorX_;
    endY_ = startY_ * factorY_;
}

// ---- RotateTo / RotateBy --------------------------------------------------------------------

RotateTo* RotateTo::create(float duration, float degrees) {
    return createObject<RotateTo>(duration, degrees);
}

bool RotateTo::init(float duration, float degrees) {
    end_ = degrees;
    return initWithDuration(duration);
}

RotateTo* RotateTo::clone() const {
    return RotateTo::create(duration_, end_);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (!target) return;
    start_ = target->getRotation();
    // The short way round: the difference folded into [-180, 180].
    diff_ = std::fmod(end_ - start_, 360.f);
    if (diff_ > 180.f) diff_ -= 360.f;
    if (diff_ < -180.f) diff_ += 360.f;
}

void RotateTo::update(float t) {
    if (!target_) return;
    // The end is the asked-for angle itself, not start + diff, which may lie a turn away.
    target_->setRotation(t == 1.f ? end_ : start_ + diff_ * t);
}

RotateBy* RotateBy::create(float duration, float degrees) {
    return createObject<RotateBy>(duration, degrees);
}

bool RotateBy::init(float duration, float degrees) {
    angle_ = degrees;
    return initWithDuration(duration);
}

RotateBy* RotateBy::clone() const {
    return RotateBy::create(duration_, angle_);
}

RotateBy* RotateBy::reverse() const {
    return RotateBy::create(duration_, -angle_);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) start_ = target->getRotation();
}

void RotateBy::update(float t) {
    apply(t);
}

inline void RotateBy::apply(float t) {
    if (target_) target_->setRotation(lerp(start_, start_ + angle_, t));
}

// ---- Fades ----------------------------------------------------------------------------------

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    return createObject<FadeTo>(duration, opacity);
}

bool FadeTo::init(float duration, uint8_t opacity) {
    end_ = opacity;
    return initWithDuration(duration);
}

FadeTo* FadeTo::clone() const {
    return FadeTo::create(duration_, end_);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) start_ = target->getOpacity();
}

void FadeTo::update(float t) {
    if (!target_) return;
    // Overshooting eases would wrap the byte: clamp first.
    const float value = std::round(lerp(start_, end_, t));
    target_->setOpacity(static_cast<uint8_t>(std::clamp(value, 0.f, 255.f)));
}

FadeIn* FadeIn::create(float duration) {
    return createObject<FadeIn>(duration);
}
FadeIn* FadeIn::clone() const {
    return FadeIn::create(duration_);
}
FadeTo* FadeIn::reverse() const {
    return FadeOut::create(duration_);
}

FadeOut* FadeOut::create(float duration) {
    return createObject<FadeOut>(duration);
}
FadeOut* FadeOut::clone() const {
    return FadeOut::create(duration_);
}
FadeTo* FadeOut::reverse() const {
    return FadeIn::create(duration_);
}

// ---- DelayTime ------------------------------------------------------------------------------

DelayTime* DelayTime::create(float duration) {
    return createObject<DelayTime>(duration);
}
DelayTime* DelayTime::clone() const {
    return DelayTime::create(duration_);
}
DelayTime* DelayTime::reverse() const {
    return DelayTime::create(duration_);
}

// ---- Sequence -------------------------------------------------------------------------------

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    return createObject<Sequence>(actions);
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
    return create(std::vector<FiniteTimeAction*>{first, second});
}

bool Sequence::init(const std::vector<FiniteTimeAction*>& actions) {
    const std::vector<FiniteTimeAction*> present = presentActions(actions, "Sequence");
    if (present.empty()) {
        ENGINE_LOGW("action", "Sequence: no steps given");
        return false;
    }
    float total = 0.f;
    for (FiniteTimeAction* action : present) {
        actions_.pushBack(action);
        total += action->getDuration();
        ends_.push_back(total);
    }
    states_.assign(actions_.size(), StepState::Idle);
    return initWithDuration(total);
}

Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    copies.reserve(actions_.size());
    for (FiniteTimeAction* action : actions_)
        copies.push_back(action->clone());
    return Sequence::create(copies);
}

Sequence* Sequence::reverse() const {
    std::vector<FiniteTimeAction*> reversed;
    reversed.reserve(actions_.size());
    for (size_t i = actions_.size(); i-- > 0;) {
        FiniteTimeAction* r = actions_[i]->reverse();
        if (!r) {
            ENGINE_LOGW("action", "Sequence: step %zu has no reverse", i);
            return nullptr;
        }
        reversed.push_back(r);
    }
    return Sequence::create(reversed);
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    std::fill(states_.begin(), states_.end(), StepState::Idle);
    cursor_ = 0;
    current_ = nullptr;
    ++run_;
}

void Sequence::stop() {
    current_ = nullptr;
    for (size_t i = 0; i < actions_.size(); ++i) {
        if (states_[i] == StepState::Running) {
            states_[i] = StepState::Done;
            actions_[i]->stop();
        }
    }
    ActionInterval::stop();
}

// Makes step `index` ready for an update: started the first time, re-attached after a rewind.
void Sequence::resume(size_t index) {
    FiniteTimeAction* action = actions_[index];
    if (states_[index] == StepState::Idle) {
        states_[index] = StepState::Running;
        action->startWithTarget(target_);
    } else if (states_[index] != StepState::Running) {
        states_[index] = StepState::Running;
        action->setTarget(target_);
    }
}

void Sequence::update(float t) {
    if (!target_) return;
    const float time = t * duration_;
    // How far short of a step's end still counts as reaching it: the sequence's own end
    // allowance, since frame times summed in floats fall a little short of the step ends
    // summed the same way.
    const float reached = time + endTolerance();
    // Still inside the step that owned the last moment: nothing to finish, start or rewind.
    if (current_ && t < 1.f && reached >= currentFrom_ && reached < currentUntil_) {
        const float duration = current_->getDuration();
        if (duration > 0.f) {
            float local = (time - currentStart_) / duration;
            if (t >= 0.f && local < 0.f) local = 0.f;
            ActionDispatch::update(current_, local);
            return;
        }
    }
    current_ = nullptr;
    advance(t, time, reached);
}

// Finishes, starts or rewinds steps until the one that owns the moment, then updates it.
void Sequence::advance(float t, float time, float reached) {
    const unsigned run = run_;
    auto interrupted = [&] { return !target_ || run != run_; };
    const size_t count = actions_.size();

    // The step that owns this moment: the first that ends after it; at the end, none.
    size_t owner = count;
    if (t < 1.f) {
        owner = static_cast<size_t>(std::upper_bound(ends_.begin(), ends_.end(), reached) -
                                    ends_.begin());
    }

    // Finish every step before the owner, in order.
    for (size_t i = cursor_; i < owner; ++i) {
        if (states_[i] == StepState::Done) continue;
        resume(i);
        if (interrupted()) return;
        actions_[i]->update(1.f);
        if (interrupted()) return;
        states_[i] = StepState::Done;
        actions_[i]->stop();
        if (interrupted()) return;
    }

    // Eased sequences may run backwards: rewind the timed steps the moment has left behind.
    // Instant steps are not undone and do not fire again.
    if (owner < cursor_) {
        for (size_t i = std::min(cursor_, count - 1); i > owner; --i) {
            if (actions_[i]->getDuration() <= 0.f || states_[i] == StepState::Idle) continue;
            resume(i);
            actions_[i]->update(0.f);
            if (interrupted()) return;
            states_[i] = StepState::Rewound;
            actions_[i]->stop();
            if (interrupted()) return;
        }
    }
    cursor_ = owner;

    if (owner < count) {
        FiniteTimeAction* action = actions_[owner];
        const float duration = action->getDuration();
        // A step without time owns a moment only before the sequence began (t < 0).
        if (duration <= 0.f) return;
        const float start = owner == 0 ? 0.f : ends_[owner - 1];
        resume(owner);
        if (interrupted()) return;
        float local = (time - start) / duration;
        // A step entered within the allowance starts at its beginning, not a hair before it.
        if (t >= 0.f && local < 0.f) local = 0.f;
        current_ = action;
        currentStart_ = start;
        currentFrom_ = owner == 0 ? -std::numeric_limits<float>::infinity() : ends_[owner - 1];
        currentUntil_ = ends_[owner];
        action->update(local);
    }
}

// ---- Spawn ----------------------------------------------------------------------------------

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    return createObject<Spawn>(actions);
}

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second) {
    return create(std::vector<FiniteTimeAction*>{first, second});
}

bool Spawn::init(const std::vector<FiniteTimeAction*>& actions) {
    const std::vector<FiniteTimeAction*> present = presentActions(actions, "Spawn");
    if (present.empty()) {
        ENGINE_LOGW("action", "Spawn: no actions given");
        return false;
    }
    float longest = 0.f;
    for (FiniteTimeAction* action : present) {
        actions_.pushBack(action);
        longest = std::max(longest, action->getDuration());
    }
    states_.assign(actions_.size(), ChildState::Idle);
    return initWithDuration(longest);
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (FiniteTimeAction* action : actions_)
        copies.push_back(action->clone());
    return Spawn::create(copies);
}

Spawn* Spawn::reverse() const {
    std::vector<FiniteTimeAction*> reversed;
    for (FiniteTimeAction* action : actions_) {
        FiniteTimeAction* r = action->reverse();
        if (!r) {
            ENGINE_LOGW("action", "Spawn: an action has no reverse");
            return nullptr;
        }
        reversed.push_back(r);
    }
    return Spawn::create(reversed);
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    std::fill(states_.begin(), states_.end(), ChildState::Idle);
    ++run_;
}

void Spawn::stop() {
    for (size_t i = 0; i < actions_.size(); ++i) {
        if (states_[i] == ChildState::Running) {
            states_[i] = ChildState::Done;
            actions_[i]->stop();
        }
    }
    ActionInterval::stop();
}

void Spawn::update(float t) {
    if (!target_) return;
    const unsigned run = run_;
    auto interrupted = [&] { return !target_ || run != run_; };
    const float time = t * duration_;
    for (size_t i = 0; i < actions_.size(); ++i) {
        FiniteTimeAction* action = actions_[i];
        const float duration = action->getDuration();
        float local = duration > 0.f ? time / duration : (t >= 0.f ? 1.f : 0.f);
        if (t >= 1.f) local = std::max(local, 1.f);
        if (local >= 1.f) {
            if (states_[i] == ChildState::Done) continue;
            if (states_[i] == ChildState::Idle) {
                states_[i] = ChildState::Running;
                action->startWithTarget(target_);
                if (interrupted()) return;
            }
            action->update(1.f);
            if (interrupted()) return;
            states_[i] = ChildState::Done;
            action->stop();
            if (interrupted()) return;
            continue;
        }
        if (duration <= 0.f) continue;  // an instant whose moment has not come (t < 0)
        if (states_[i] == ChildState::Idle) {
            states_[i] = ChildState::Running;
            action->startWithTarget(target_);
            if (interrupted()) return;
        } else if (states_[i] == ChildState::Done) {
            // An ease brought the time back under this action's end.
            states_[i] = ChildState::Running;
            action->setTarget(target_);
        }
        action->update(local);
        if (interrupted()) return;
    }
}

// ---- Repeat ---------------------------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    return createObject<Repeat>(action, times);
}

bool Repeat::init(FiniteTimeAction* action, unsigned times) {
    if (!action) {
        ENGINE_LOGW("action", "Repeat: no action given");
        return false;
    }
    inner_ = action;
    times_ = times;
    return initWithDuration(action->getDuration() * static_cast<float>(times));
}

Repeat* Repeat::clone() const {
    return Repeat::create(inner_->clone(), times_);
}

Repeat* Repeat::reverse() const {
    FiniteTimeAction* r = inner_->reverse();
    if (!r) return nullptr;
    return Repeat::create(r, times_);
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    ++run_;
    completed_ = 0;
    innerRunning_ = false;
    if (times_ > 0) {
        innerRunning_ = true;
        inner_->startWithTarget(target);
    }
}

void Repeat::stop() {
    if (innerRunning_) {
        innerRunning_ = false;
        inner_->stop();
    }
    ActionInterval::stop();
}

void Repeat::update(float t) {
    if (!target_ || times_ == 0) return;
    const unsigned run = run_;
    auto interrupted = [&] { return !target_ || run != run_; };
    const float rounds = t >= 1.f ? static_cast<float>(times_) : t * static_cast<float>(times_);
    // The allowance in rounds; never more than a sliver of one round.
    const float tolerance =
        std::min(1e-3f, endTolerance() * static_cast<float>(times_) / std::max(duration_, 1e-6f));

    while (completed_ < times_ && rounds + tolerance >= static_cast<float>(completed_ + 1)) {
        inner_->update(1.f);
        if (interrupted()) return;
        ++completed_;
        innerRunning_ = false;
        inner_->stop();
        if (interrupted()) return;
        if (completed_ < times_) {
            innerRunning_ = true;
            inner_->startWithTarget(target_);
            if (interrupted()) return;
        }
    }
    const float local = rounds - static_cast<float>(completed_);
    if (completed_ < times_ && local >= -tolerance) inner_->update(std::max(0.f, local));
}

// ---- RepeatForever --------------------------------------------------------------------------

namespace {
// A frame far longer than a round (a debugger stop, a huge dt) would otherwise spin here.
constexpr int kMaxRoundsPerStep = 1000;
}  // namespace

RepeatForever* RepeatForever::create(ActionInterval* action) {
    return createObject<RepeatForever>(action);
}

bool RepeatForever::init(ActionInterval* action) {
    if (!action) {
        ENGINE_LOGW("action", "RepeatForever: no action given");
        return false;
    }
    inner_ = action;
    return true;
}

RepeatForever* RepeatForever::clone() const {
    return RepeatForever::create(inner_->clone());
}

RepeatForever* RepeatForever::reverse() const {
    ActionInterval* r = inner_->reverse();
    return r ? RepeatForever::create(r) : nullptr;
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    ++run_;
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    if (target_) inner_->stop();
    Action::stop();
}

bool RepeatForever::tick(float dt) {
    if (!target_) return false;
    // Set once by init; the pass keeps this action, and so the inner one, alive.
    ActionInterval* inner = inner_.get();
    const unsigned run = run_;
    ActionDispatch::update(inner, inner->advanceClock(dt));
    // Most frames end inside the round; the next rounds are apart so that this stays small.
    if (inner->isDone()) startNextRounds(run);
    return false;
}

void RepeatForever::startNextRounds(unsigned run) {
    ActionInterval* inner = inner_.get();
    int rounds = 0;
    while (target_ && run == run_ && inner->isDone()) {
        const float surplus = std::max(0.f, inner->getElapsed() - inner->getDuration());
        inner->stop();
        inner->startWithTarget(target_);
        // A round that takes no time runs once per frame.
        if (inner->getDuration() <= 0.f || ++rounds >= kMaxRoundsPerStep) break;
        ActionDispatch::update(inner, inner->advanceClock(surplus));
    }
}

// After the classes it names, so that their updates are known here.
inline void ActionDispatch::update(Action* action, float t) {
    switch (action->kind_) {
        case Action::Kind::MoveBy:
            static_cast<MoveBy*>(action)->apply(t);
            break;
        case Action::Kind::RotateBy:
            static_cast<RotateBy*>(action)->apply(t);
            break;
        case Action::Kind::Sequence:
            static_cast<Sequence*>(action)->update(t);
            break;
        case Action::Kind::Other:
            action->update(t);
            break;
    }
}

}  // namespace engine
