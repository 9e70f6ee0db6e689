// The easing curves. Each pins its end points exactly: the float maths (cos(pi/2), 2^-10, the
// bounce constants) lands a hair away from 0 or 1, and eased actions must end on their value.
#include "engine/actions/Easing.h"

#include <cmath>

namespace engine::easing {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Sets how deep the back curves swing: with this value backIn bottoms out at about -0.1, near t =
// 0.42.
constexpr float kBackOvershoot = 1.70158f;
// The in-out back curve overshoots by the same visible amount as the single-sided ones.
constexpr float kBackInOutOvershoot = kBackOvershoot * 1.525f;

// Powers of negative values are not real; eases stacked on overshooting ones can ask for them.
float signedPow(float t, float exponent) {
    // The magnitude is raised and the sign put back, so -0.5 with exponent 2 gives -0.25, and a
    // fractional exponent doesn't yield NaN.
    return t < 0.f ? -std::pow(-t, exponent) : std::pow(t, exponent);
}

// Zero, negative and NaN rates all fail the comparison and become 1, which also keeps out from
// dividing by zero.
float safeRate(float rate) {
    return rate > 0.f ? rate : 1.f;
}

float safePeriod(float period) {
    return period > 0.f ? period : 0.3f;
}

}  // namespace

float in(float t, float rate) {
    if (t == 0.f || t == 1.f) return t;
    return signedPow(t, safeRate(rate));
}

float out(float t, float rate) {
    if (t == 0.f || t == 1.f) return t;
    return signedPow(t, 1.f / safeRate(rate));
}

float inOut(float t, float rate) {
    if (t == 0.f || t == 1.f) return t;
    rate = safeRate(rate);
    t *= 2.f;
    // With rate 2, t = 0.25 gives 0.125 here and t = 0.75 gives 0.875 below; both halves meet at
    // 0.5.
    if (t < 1.f) return 0.5f * signedPow(t, rate);
    return 1.f - 0.5f * signedPow(2.f - t, rate);
}

float sineIn(float t) {
    if (t == 0.f || t == 1.f) return t;
    return 1.f - std::cos(t * kPi * 0.5f);
}

float sineOut(float t) {
    if (t == 0.f || t == 1.f) return t;
    return std::sin(t * kPi * 0.5f);
}

float sineInOut(float t) {
    if (t == 0.f || t == 1.f) return t;
    return -0.5f * (std::cos(kPi * t) - 1.f);
}

float backIn(float t) {
    if (t == 0.f || t == 1.f) return t;
    return t * t * ((kBackOvershoot + 1.f) * t - kBackOvershoot);
}

float backOut(float t) {
    if (t == 0.f || t == 1.f) return t;
    // Now t runs from -1 to 0, which makes the cubic below equal to 1 - backIn(1 - t).
    t -= 1.f;
    return t * t * ((kBackOvershoot + 1.f) * t + kBackOvershoot) + 1.f;
}

float backInOut(float t) {
    if (t == 0.f || t == 1.f) return t;
    const float s = kBackInOutOvershoot;
    t *= 2.f;
    if (t < 1.f) return 0.5f * (t * t * ((s + 1.f) * t - s));
    t -= 2.f;
    return 0.5f * (t * t * ((s + 1.f) * t + s)) + 1.f;
}

float elasticIn(float t, float period) {
    if (t == 0.f || t == 1.f) return t;
    period = safePeriod(period);
    // A quarter period of shift puts the sine at -1 when the shifted t is 0, so the curve arrives
    // at 1 on a peak.
    const float s = period / 4.f;
    t -= 1.f;
    return -std::pow(2.f, 10.f * t) * std::sin((t - s) * kPi * 2.f / period);
}

float elasticOut(float t, float period) {
    if (t == 0.f || t == 1.f) return t;
    period = safePeriod(period);
    const float s = period / 4.f;
    return std::pow(2.f, -10.f * t) * std::sin((t - s) * kPi * 2.f / period) + 1.f;
}

float elasticInOut(float t, float period) {
    if (t == 0.f || t == 1.f) return t;
    period = safePeriod(period);
    const float s = period / 4.f;
    // Rescaled to -1..1 so that the swing is widest in the middle, where both branches give 0.5.
    t = t * 2.f - 1.f;
    if (t < 0.f) return -0.5f * std::pow(2.f, 10.f * t) * std::sin((t - s) * kPi * 2.f / period);
    return std::pow(2.f, -10.f * t) * std::sin((t - s) * kPi * 2.f / period) * 0.5f + 1.f;
}

float bounceOut(float t) {
    if (t == 0.f || t == 1.f) return t;
    // Four parabolas of equal steepness; 7.5625 is 2.75 squared, so this first one reaches 1
    // exactly where the next begins. Later ones are centred on their own low point: t = 0.5 gives
    // 0.015625 + 0.75 = 0.765625.
    if (t < 1.f / 2.75f) return 7.5625f * t * t;
    if (t < 2.f / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

float bounceIn(float t) {
    if (t == 0.f || t == 1.f) return t;
    return 1.f - bounceOut(1.f - t);
}

float bounceInOut(float t) {
    if (t == 0.f || t == 1.f) return t;
    // Each half is a full bounce at half height; t = 0.5 falls to the second branch and gives 0.5.
    if (t < 0.5f) return bounceIn(t * 2.f) * 0.5f;
    return bounceOut(t * 2.f - 1.f) * 0.5f + 0.5f;
}

float exponentialIn(float t) {
    if (t == 0.f || t == 1.f) return t;
    return std::pow(2.f, 10.f * (t - 1.f));
}

float exponentialOut(float t) {
    if (t == 0.f || t == 1.f) return t;
    return 1.f - std::pow(2.f, -10.f * t);
}

float exponentialInOut(float t) {
    if (t == 0.f || t == 1.f) return t;
    if (t < 0.5f) return 0.5f * std::pow(2.f, 10.f * (t * 2.f - 1.f));
    // Rises from 0.5 at the midpoint; t = 0.75 gives 0.5 * (2 - 2^-5) = 0.984375.
    return 0.5f * (2.f - std::pow(2.f, -10.f * (t * 2.f - 1.f)));
}

}  // namespace engine::easing
