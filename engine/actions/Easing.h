// Easing curves as plain functions of t in [0, 1], shared by the ease actions and the scene-file
// timelines. Every curve gives exactly 0 at 0 and exactly 1 at 1.
#pragma once

namespace engine::easing {

// t^rate; a rate of 1 is linear.
float in(float t, float rate);
// t^(1/rate): the mirror of in for the same rate.
float out(float t, float rate);
// in for the first half, its mirror for the second.
float inOut(float t, float rate);

float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);

// Back curves step slightly past their ends (below 0 or above 1) before settling.
float backIn(float t);
float backOut(float t);
float backInOut(float t);

// Elastic curves oscillate with the given period (0.3 is the usual one).
float elasticIn(float t, float period = 0.3f);
float elasticOut(float t, float period = 0.3f);
float elasticInOut(float t, float period = 0.3f);

float bounceIn(float t);
float bounceOut(float t);
float bounceInOut(float t);

float exponentialIn(float t);
float exponentialOut(float t);
float exponentialInOut(float t);

}  // namespace engine::easing
