// The system clocks, or one installed source for all of them.
#include "engine/platform/TimeSource.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace engine::timesource {
namespace {

// Each reading asks the installed function first and falls back to a system clock when there is
// none. The function lives in a local static, built on first use and shared without a lock.
std::function<double()>& source() {
    static std::function<double()> s;
    return s;
}

}  // namespace

double secondsSince1970() {
    if (source()) return source()();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

int64_t wallMicros() {
    // Rounded to the nearest microsecond, not cut off: a source at 2.5 gives 2500000.
    if (source()) return static_cast<int64_t>(std::llround(source()() * 1e6));
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t steadyMillis() {
    // The same source in milliseconds: 2.5 gives 2500.
    if (source()) return static_cast<int64_t>(std::llround(source()() * 1e3));
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void setSource(std::function<double()> secondsSince1970) {
    source() = std::move(secondsSince1970);
}

bool hasSource() {
    return static_cast<bool>(source());
}

}  // namespace engine::timesource
