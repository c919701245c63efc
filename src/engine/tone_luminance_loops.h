#pragma once
// Tone's luminance loop, built at each vector width (platform/vector_clones.h).
#include <cstring>

#include "engine/tone_internal.h"
#include "platform/lane_shuffle.h"
#include "platform/pixel_maths.h"
#include "platform/vector_clones.h"

namespace k58::tone_luminance_loops {

// The luminance of one row of n flattened pixels into `out`, the same sum in the same order
// for every pixel, read straight from the row (it was set into a copy of each span's pixels
// and read back from there).
[[gnu::always_inline]] inline void lumaOfRowLoop(const float* __restrict px, float* __restrict out, int n) {
    int i = 0;
    // Eight pixels at a time, in vectors of eight that AVX2 shuffles within its registers
    // (sixteen-lane shuffles it makes of single floats): pixels i and i + 4 are put in the
    // halves of one vector, so one transpose within the halves leaves each channel's lanes
    // in pixel order.
    for (; i + 8 <= n; i += 8) {
        const float* p = px + 4 * std::size_t(i);
        Lanes8 v0, v1, v2, v3;  // apart, so each stays in a register
        std::memcpy(&v0, p, sizeof v0);
        std::memcpy(&v1, p + 8, sizeof v1);
        std::memcpy(&v2, p + 16, sizeof v2);
        std::memcpy(&v3, p + 24, sizeof v3);
        const Lanes8 p04 = shuffleLanes(v0, v2, Ints8{0, 1, 2, 3, 8, 9, 10, 11});
        const Lanes8 p15 = shuffleLanes(v0, v2, Ints8{4, 5, 6, 7, 12, 13, 14, 15});
        const Lanes8 p26 = shuffleLanes(v1, v3, Ints8{0, 1, 2, 3, 8, 9, 10, 11});
        const Lanes8 p37 = shuffleLanes(v1, v3, Ints8{4, 5, 6, 7, 12, 13, 14, 15});
        const Lanes8 rg01 = shuffleLanes(p04, p15, Ints8{0, 8, 1, 9, 4, 12, 5, 13});
        const Lanes8 rg23 = shuffleLanes(p26, p37, Ints8{0, 8, 1, 9, 4, 12, 5, 13});
        const Lanes8 ba01 = shuffleLanes(p04, p15, Ints8{2, 10, 3, 11, 6, 14, 7, 15});
        const Lanes8 ba23 = shuffleLanes(p26, p37, Ints8{2, 10, 3, 11, 6, 14, 7, 15});
        const Lanes8 r = shuffleLanes(rg01, rg23, Ints8{0, 1, 8, 9, 4, 5, 12, 13});
        const Lanes8 g = shuffleLanes(rg01, rg23, Ints8{2, 3, 10, 11, 6, 7, 14, 15});
        const Lanes8 b = shuffleLanes(ba01, ba23, Ints8{0, 1, 8, 9, 4, 5, 12, 13});
        const Lanes8 y = lumaWeightsF[0] * r + lumaWeightsF[1] * g + lumaWeightsF[2] * b;
        std::memcpy(out + i, &y, sizeof y);
    }
    for (; i < n; ++i) out[i] = luma(px[4 * i], px[4 * i + 1], px[4 * i + 2]);
}

#define K58_TONE_LUMINANCE_LOOPS(X) \
    X(void, lumaOfRow, (const float* __restrict px, float* __restrict out, int n), (px, out, n), lumaOfRowLoop)
K58_VECTOR_LOOPS_DECLARED(K58_TONE_LUMINANCE_LOOPS)

}  // namespace k58::tone_luminance_loops
