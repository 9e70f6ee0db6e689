// The WELL1024a recurrence as published by Panneton, L'Ecuyer and Matsumoto (2006): offsets
// M1 = 3, M2 = 24, M3 = 10 with the matrices T0 = I, T1 = M3(8), T2 = M3(-19), T3 = M3(-14),
// T4 = M3(-11), T5 = M3(-7), T6 = M3(-13), T7 = 0.
#include "Classes/framework/Well1024a.h"

namespace {

constexpr unsigned kMask = Well1024a::kStateWords - 1;
constexpr unsigned kM1 = 3;
constexpr unsigned kM2 = 24;
constexpr unsigned kM3 = 10;

// M3(t): v xor (v >> t) for t >= 0, v xor (v << -t) for t < 0.
inline uint32_t mixRight(uint32_t v, unsigned t) {
    return v ^ (v >> t);
}
inline uint32_t mixLeft(uint32_t v, unsigned t) {
    return v ^ (v << t);
}

}  // namespace

void Well1024a::seed(const State& words, unsigned index) {
    state_ = words;
    index_ = index & kMask;
}

uint32_t Well1024a::next() {
    // The state is a ring: word j of the current vector v_i sits at (index + j) mod 32.
    const uint32_t v0 = state_[index_];
    const uint32_t vM1 = state_[(index_ + kM1) & kMask];
    const uint32_t vM2 = state_[(index_ + kM2) & kMask];
    const uint32_t vM3 = state_[(index_ + kM3) & kMask];
    const uint32_t vLast = state_[(index_ + kMask) & kMask];  // v_{i,r-1}; z0 with p = 0

    const uint32_t z1 = v0 ^ mixRight(vM1, 8);
    const uint32_t z2 = mixLeft(vM2, 19) ^ mixLeft(vM3, 14);
    const uint32_t z3 = z1 ^ z2;
    const uint32_t z4 = mixLeft(vLast, 11) ^ mixLeft(z1, 7) ^ mixLeft(z2, 13);

    // v_{i+1,1} = z3 takes the slot of v_{i,0}; v_{i+1,0} = z4 takes the slot of v_{i,r-1},
    // which becomes the new start of the ring.
    state_[index_] = z3;
    index_ = (index_ + kMask) & kMask;
    state_[index_] = z4;
    return z4;
}
