// The WELL1024a pseudo-random generator: 32 words of 32-bit state and an index, one step per
// draw. A small value type so the app-wide generator and tests can seed it with known words.
#pragma once

#include <array>
#include <cstdint>

class Well1024a {
public:
    static constexpr unsigned kStateWords = 32;
    using State = std::array<uint32_t, kStateWords>;

    // All-zero state: a fixed point of the recurrence, so seed before drawing.
    Well1024a() = default;
    explicit Well1024a(const State& words, unsigned index = 0) { seed(words, index); }

    // Takes the words as given; the index is reduced modulo the state size.
    void seed(const State& words, unsigned index = 0);

    // One step of the recurrence; answers the new state word.
    uint32_t next();
    // The next word scaled into [0, 1): w × 2^-32, in double precision.
    double nextDouble() { return static_cast<double>(next()) * (1.0 / 4294967296.0); }

    const State& state() const { return state_; }
    unsigned index() const { return index_; }

private:
    State state_{};
    unsigned index_ = 0;
};
