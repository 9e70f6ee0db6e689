// The one place the engine and the app read the time of day and the interval clock, so a
// scripted run can put a simulated clock under every reader and come out the same each time.
#pragma once

#include <cstdint>
#include <functional>

namespace engine::timesource {

// Seconds since 1970 as the installed source says; the system clock without one.
double secondsSince1970();
// Microseconds since 1970, for the readers that want them whole.
int64_t wallMicros();
// A clock for measuring intervals: the system's steady clock, or the installed source (which
// then must not go backwards).
int64_t steadyMillis();

// Installs the source of every reading above; none restores the system clocks. Engine thread,
// before anything reads the time.
void setSource(std::function<double()> secondsSince1970);
bool hasSource();

}  // namespace engine::timesource
