#pragma once
// SplitMix64: the same draws on every machine for a given starting state, for the seeded
// choices that must repeat from run to run (palette seeding, patch search, variations).
#include <cstdint>

namespace k58 {

struct SplitMix64 {
    std::uint64_t state = 0;
    std::uint64_t next() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }  // [0, 1), from the top 53 bits
    double signedUnit() { return 2 * uniform() - 1; }                 // [−1, 1)
};

}  // namespace k58
