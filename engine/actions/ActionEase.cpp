// The eased actions: the wrapper that passes bent time to its inner action, and the curves it
// bends with. A reverse is none when the inner action has none.
#include "engine/actions/ActionEase.h"

#include "engine/actions/Easing.h"
#include "engine/base/Log.h"

namespace engine {

// Wraps inner and takes over its length: an inner action of 2 s makes an eased action of 2 s, and
// only the pace within it changes. The other methods use inner_ without a null check, so they rely
// on this having returned true.
bool ActionEase::init(ActionInterval* inner) {
    if (!inner) {
        ENGINE_LOGW("action", "ease: no action to ease");
        return false;
    }
    inner_ = inner;
    // The duration is copied once, so a later setDuration on the inner action does not reach this
    // one. initWithDuration also turns a negative or NaN length into 0.
    return initWithDuration(inner->getDuration());
}

void ActionEase::startWithTarget(Node* target) {
    // The base call records target_, which update() and stop() test, and rewinds the clock, so the
    // same object can be started again.
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void ActionEase::stop() {
    // Must come before the base call, which clears target_. With the target gone, a second stop()
    // does not reach the inner action again.
    if (target_) inner_->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) {
    // The inner action gets update() directly and not step(), so its own clock stays at 0 and this
    // action's clock alone decides the end. With a duration of 2 s, 0.5 s elapsed gives t = 0.25
    // and the inner action sees ease(0.25).
    if (target_) inner_->update(ease(t));
}

bool EaseRateAction::init(ActionInterval* inner, float rate) {
    // Written as a negation so that NaN is caught along with zero and negative rates. EaseIn and
    // EaseOut divide by the rate when reversed, so 0 must not be stored.
    if (!(rate > 0.f)) {
        ENGINE_LOGW("action", "ease: rate %f is not positive; 1 is used", rate);
        rate = 1.f;
    }
    rate_ = rate;
    return ActionEase::init(inner);
}

bool EaseElastic::init(ActionInterval* inner, float period) {
    // The negated test replaces NaN too. clone() and reverse() hand on the stored period_, so they
    // carry the replacement and not the rejected value.
    if (!(period > 0.f)) {
        ENGINE_LOGW("action", "ease: period %f is not positive; 0.3 is used", period);
        period = 0.3f;
    }
    period_ = period;
    return ActionEase::init(inner);
}

namespace {

// The reverse of an ease: the paired ease (Pair) around the reversed inner action.
template <class Pair, class... Args>
ActionEase* reverseWith(const ActionInterval* inner, Args... args) {
    // An action without a reverse answers null; leaving here keeps that null from reaching init(),
    // which would log a warning for it.
    ActionInterval* reversed = inner->reverse();
    if (!reversed) return nullptr;
    return Pair::create(reversed, args...);
}

}  // namespace

// reverseRate is pasted in as text and evaluated inside reverse(), where rate_ is this object's
// own. An EaseIn of rate 2 reverses to an EaseIn of rate 0.5, and reversing that gives 2 again,
// while EaseInOut keeps its rate. clone() copies the inner action as well, so that the two eased
// actions do not drive one shared inner action.
#define ENGINE_DEFINE_RATE_EASE(Name, Reverse, reverseRate, curve) \
    Name* Name::create(ActionInterval* inner, float rate) {        \
        return createObject<Name>(inner, rate);                    \
    }                                                              \
    Name* Name::clone() const {                                    \
        return Name::create(inner_->clone(), rate_);               \
    }                                                              \
    ActionEase* Name::reverse() const {                            \
        return reverseWith<Reverse>(inner_.get(), reverseRate);    \
    }                                                              \
    float Name::ease(float t) const {                              \
        return curve(t, rate_);                                    \
    }

// The in and out curves of one rate mirror each other only for reciprocal rates.
ENGINE_DEFINE_RATE_EASE(EaseIn, EaseIn, 1.f / rate_, easing::in)
ENGINE_DEFINE_RATE_EASE(EaseOut, EaseOut, 1.f / rate_, easing::out)
ENGINE_DEFINE_RATE_EASE(EaseInOut, EaseInOut, rate_, easing::inOut)
#undef ENGINE_DEFINE_RATE_EASE

#define ENGINE_DEFINE_EASE(Name, Reverse, curve)   \
    Name* Name::create(ActionInterval* inner) {    \
        return createObject<Name>(inner);          \
    }                                              \
    Name* Name::clone() const {                    \
        return Name::create(inner_->clone());      \
    }                                              \
    ActionEase* Name::reverse() const {            \
        return reverseWith<Reverse>(inner_.get()); \
    }                                              \
    float Name::ease(float t) const {              \
        return curve(t);                           \
    }

ENGINE_DEFINE_EASE(EaseSineIn, EaseSineOut, easing::sineIn)
ENGINE_DEFINE_EASE(EaseSineOut, EaseSineIn, easing::sineOut)
ENGINE_DEFINE_EASE(EaseSineInOut, EaseSineInOut, easing::sineInOut)
ENGINE_DEFINE_EASE(EaseBackIn, EaseBackOut, easing::backIn)
ENGINE_DEFINE_EASE(EaseBackOut, EaseBackIn, easing::backOut)
ENGINE_DEFINE_EASE(EaseBackInOut, EaseBackInOut, easing::backInOut)
ENGINE_DEFINE_EASE(EaseBounceIn, EaseBounceOut, easing::bounceIn)
ENGINE_DEFINE_EASE(EaseBounceOut, EaseBounceIn, easing::bounceOut)
ENGINE_DEFINE_EASE(EaseBounceInOut, EaseBounceInOut, easing::bounceInOut)
ENGINE_DEFINE_EASE(EaseExponentialIn, EaseExponentialOut, easing::exponentialIn)
ENGINE_DEFINE_EASE(EaseExponentialOut, EaseExponentialIn, easing::exponentialOut)
ENGINE_DEFINE_EASE(EaseExponentialInOut, EaseExponentialInOut, easing::exponentialInOut)
#undef ENGINE_DEFINE_EASE

#define ENGINE_DEFINE_ELASTIC_EASE(Name, Reverse, curve)      \
    Name* Name::create(ActionInterval* inner, float period) { \
        return createObject<Name>(inner, period);             \
    }                                                         \
    Name* Name::clone() const {                               \
        return Name::create(inner_->clone(), period_);        \
    }                                                         \
    ActionEase* Name::reverse() const {                       \
        return reverseWith<Reverse>(inner_.get(), period_);   \
    }                                                         \
    float Name::ease(float t) const {                         \
        return curve(t, period_);                             \
    }

ENGINE_DEFINE_ELASTIC_EASE(EaseElasticIn, EaseElasticOut, easing::elasticIn)
ENGINE_DEFINE_ELASTIC_EASE(EaseElasticOut, EaseElasticIn, easing::elasticOut)
ENGINE_DEFINE_ELASTIC_EASE(EaseElasticInOut, EaseElasticInOut, easing::elasticInOut)
#undef ENGINE_DEFINE_ELASTIC_EASE

}  // namespace engine
