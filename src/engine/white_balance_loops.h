#pragma once
// White balance's loop, built at each vector width (platform/vector_clones.h).
#include <cstddef>

#include "platform/vector_clones.h"

namespace k58::white_balance_loops {

// Red, green and blue of n pixels times their gains: sixteen floats (four pixels) at a time,
// alpha multiplied by 1, which keeps it to the bit, so the same products as a pixel-by-pixel
// loop without its strided stores.
[[gnu::always_inline]] inline void gainSpanLoop(float* __restrict px, std::size_t n, float r, float g, float b) {
    alignas(64) const float times[16] = {r, g, b, 1, r, g, b, 1, r, g, b, 1, r, g, b, 1};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4, px += 16)
        for (int k = 0; k < 16; ++k) px[k] *= times[k];
    for (; i < n; ++i, px += 4) {
        px[0] *= r;
        px[1] *= g;
        px[2] *= b;
    }
}

#define K58_WHITE_BALANCE_LOOPS(X) \
    X(void, gainSpan, (float* __restrict px, std::size_t n, float r, float g, float b), (px, n, r, g, b), \
      gainSpanLoop)
K58_VECTOR_LOOPS_DECLARED(K58_WHITE_BALANCE_LOOPS)

}  // namespace k58::white_balance_loops
