// Eased actions: wrap an interval action and bend its time through one of the easing curves
// (engine/actions/Easing.h). Each has the same duration as the action it wraps; the reverse of
// an "in" ease is the matching "out" ease of the reversed action, and so on.
#pragma once

#include "engine/actions/Action.h"
#include "engine/base/RefPtr.h"

namespace engine {

class ActionEase : public ActionInterval {
public:
    // False (logged) without an inner action.
    bool init(ActionInterval* inner);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    ActionInterval* getInnerAction() const { return inner_.get(); }

protected:
    virtual float ease(float t) const = 0;
    RefPtr<ActionInterval> inner_;
};

// Eases with a rate: t^rate (in), t^(1/rate) (out), and the two halves (in-out).
class EaseRateAction : public ActionEase {
public:
    bool init(ActionInterval* inner, float rate);
    float getRate() const { return rate_; }

protected:
    float rate_ = 1.f;
};

#define ENGINE_DECLARE_RATE_EASE(Name)                          \
    class Name : public EaseRateAction {                        \
    public:                                                     \
        static Name* create(ActionInterval* inner, float rate); \
        Name* clone() const override;                           \
        ActionEase* reverse() const override;                   \
                                                                \
    protected:                                                  \
        float ease(float t) const override;                     \
    };

ENGINE_DECLARE_RATE_EASE(EaseIn)
ENGINE_DECLARE_RATE_EASE(EaseOut)
ENGINE_DECLARE_RATE_EASE(EaseInOut)
#undef ENGINE_DECLARE_RATE_EASE

#define ENGINE_DECLARE_EASE(Name)                   \
    class Name : public ActionEase {                \
    public:                                         \
        static Name* create(ActionInterval* inner); \
        Name* clone() const override;               \
        ActionEase* reverse() const override;       \
                                                    \
    protected:                                      \
        float ease(float t) const override;         \
    };

ENGINE_DECLARE_EASE(EaseSineIn)
ENGINE_DECLARE_EASE(EaseSineOut)
ENGINE_DECLARE_EASE(EaseSineInOut)
ENGINE_DECLARE_EASE(EaseBackIn)
ENGINE_DECLARE_EASE(EaseBackOut)
ENGINE_DECLARE_EASE(EaseBackInOut)
ENGINE_DECLARE_EASE(EaseBounceIn)
ENGINE_DECLARE_EASE(EaseBounceOut)
ENGINE_DECLARE_EASE(EaseBounceInOut)
ENGINE_DECLARE_EASE(EaseExponentialIn)
ENGINE_DECLARE_EASE(EaseExponentialOut)
ENGINE_DECLARE_EASE(EaseExponentialInOut)
#undef ENGINE_DECLARE_EASE

// Elastic eases oscillate with a period (0.3 unless given).
class EaseElastic : public ActionEase {
public:
    bool init(ActionInterval* inner, float period);
    float getPeriod() const { return period_; }

protected:
    float period_ = 0.3f;
};

#define ENGINE_DECLARE_ELASTIC_EASE(Name)                                \
    class Name : public EaseElastic {                                    \
    public:                                                              \
        static Name* create(ActionInterval* inner, float period = 0.3f); \
        Name* clone() const override;                                    \
        ActionEase* reverse() const override;                            \
                                                                         \
    protected:                                                           \
        float ease(float t) const override;                              \
    };

ENGINE_DECLARE_ELASTIC_EASE(EaseElasticIn)
ENGINE_DECLARE_ELASTIC_EASE(EaseElasticOut)
ENGINE_DECLARE_ELASTIC_EASE(EaseElasticInOut)
#undef ENGINE_DECLARE_ELASTIC_EASE

}  // namespace engine
