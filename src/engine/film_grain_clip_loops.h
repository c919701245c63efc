#pragma once
// The clip grain field's loop, built at each vector width (platform/vector_clones.h).
#include <cstddef>
#include <cstdint>

#include "engine/film_grain_clip.h"
#include "platform/vector_clones.h"

namespace k58::film_grain_clip_loops {

constexpr int kLevels = ClipGrainField::kLevels;
constexpr int kMargin = ClipGrainField::kMargin;
// The particle cover's shares at its ends (particles::cover::share), and the levels' shares
// evenly between them.
constexpr float kLowShare = 0.012f, kHighShare = 0.988f;
constexpr float kLevelStep = (kHighShare - kLowShare) / float(kLevels - 1);
// Field values −0.25 … 1.25 in 16 bits: steps of 2.3e-5, a few millionths of the display value
// once the grain's strength has weighed them.
constexpr float kQuantum = 65536.0f / 1.5f;

// clipFieldRow's last step: the levels either side of each pixel's share weighed by their
// nearness (`shares` is written over) (weights that are 0 for the others, so every level is read in lanes without a
// gather). Plain operators only: a call would keep the loop out of the vector lanes.
[[gnu::always_inline]] inline void levelsMixLoop(float* __restrict shares, const std::uint16_t* __restrict levels,
                                                 std::size_t pitch, float* __restrict field, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) shares[i] = (shares[i] - kLowShare) * (1.0f / kLevelStep), field[i] = 0;
    // Level by level over the row, each a loop of its own that the vectoriser takes.
    for (int l = 0; l < kLevels; ++l) {
        const std::uint16_t* __restrict plane = levels + std::size_t(l) * pitch;
        const float at = float(l);
        for (std::size_t i = 0; i < n; ++i) {
            const float d = shares[i] - at;
            const float near = 1.0f - (d < 0 ? -d : d);
            field[i] += (near > 0 ? near : 0.0f) * float(plane[i]);
        }
    }
    for (std::size_t i = 0; i < n; ++i) field[i] = (field[i] - 32768.0f) * (1.0f / kQuantum) + 0.5f;
}

#define K58_FILM_GRAIN_CLIP_LOOPS(X)                                                                       \
    X(void, levelsMix,                                                                                     \
      (float* __restrict shares, const std::uint16_t* __restrict levels, std::size_t pitch, float* __restrict field, \
       std::size_t n),                                                                                     \
      (shares, levels, pitch, field, n), levelsMixLoop)
K58_VECTOR_LOOPS_DECLARED(K58_FILM_GRAIN_CLIP_LOOPS)

}  // namespace k58::film_grain_clip_loops
