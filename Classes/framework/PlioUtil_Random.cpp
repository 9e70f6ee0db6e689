// The shared random generator of the app: one WELL1024a state for the process, seeded once from
// the C library generator, and the helpers that scale its draws.
#include "Classes/framework/PlioUtil.h"

#include "engine/platform/TimeSource.h"

#include <cstdlib>

namespace {

struct SharedGenerator {
    Well1024a well;
    bool seeded = false;
};

SharedGenerator& shared() {
    static SharedGenerator generator;
    return generator;
}

Well1024a& seededGenerator() {
    SharedGenerator& g = shared();
    if (!g.seeded) {
        std::srand(static_cast<unsigned>(engine::timesource::wallMicros() / 1000000));
        Well1024a::State words;
        // rand() may give only 15 or 16 bits: two draws make one word.
        for (auto& word : words) {
            const uint32_t high = static_cast<uint32_t>(std::rand());
            const uint32_t low = static_cast<uint32_t>(std::rand());
            word = (high << 16) ^ low;
        }
        g.well.seed(words, 0);
        g.seeded = true;
    }
    return g.well;
}

}  // namespace

double PlioUtil::random_raw(float x) {
    return static_cast<double>(x) * seededGenerator().nextDouble();
}

float PlioUtil::random(float x) {
    return static_cast<float>(random_raw(x));
}

float PlioUtil::random(float a, float b) {
    return static_cast<float>(a + random_raw(b - a));
}

int PlioUtil::random_int(int n) {
    // Scaled in double: a large n would round up as a float, and the truncated draw could then
    // reach n itself.
    return static_cast<int>(static_cast<double>(n) * seededGenerator().nextDouble());
}

int PlioUtil::random_int_from_time(int n) {
    const int64_t micros = engine::timesource::wallMicros();
    if (n == 0) return static_cast<int>(micros);
    return static_cast<int>(micros % n);
}

void PlioUtil::setRandomState(const Well1024a::State& words, unsigned index) {
    SharedGenerator& g = shared();
    g.well.seed(words, index);
    g.seeded = true;
}
