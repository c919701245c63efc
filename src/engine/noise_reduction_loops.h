#pragma once
// The noise reduction's row loops, built at each vector width (platform/vector_clones.h).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>
#include "platform/pixel_maths.h"

#include "platform/vector_clones.h"

namespace k58::noise_reduction_loops {

constexpr int radius = 3;     // 7 × 7 windows
constexpr int taps = 2 * radius + 1;
constexpr int bandRows = 32;  // rows a task filters
// The planes of the first window sums: guide, guide², the three colours, guide · colour.
constexpr int firstPlanes = 8;
// The planes of the second: the three slopes and the three offsets.
constexpr int secondPlanes = 6;

// The picture's edges mirrored (a row or column beyond the edge reads the one as far inside,
// the edge itself included), as often as a small picture needs.
inline int mirrored(int i, int n) {
    if (n == 1) return 0;
    while (i < 0 || i >= n) i = i < 0 ? -i - 1 : 2 * n - i - 1;
    return i;
}

[[gnu::always_inline]] inline float encode(float v) { return std::copysign(std::sqrt(std::abs(v)), v); }
[[gnu::always_inline]] inline float decode(float e) { return std::copysign(e * e, e); }

// The last eight rows made of a few planes of one width, by picture row: enough for a window
// of seven rows around the one being made from them.
struct Rows {
    static constexpr int kept = 8;
    int width = 0, planes = 0;
    std::vector<float> values;
    Rows(int w, int p) : width(w), planes(p), values(std::size_t(w) * std::size_t(p) * kept) {}
    float* at(int row, int plane) {
        return values.data() + (std::size_t(row % kept) * std::size_t(planes) + std::size_t(plane)) * std::size_t(width);
    }
};

// The window sums along a row: out[x] = the sum of in over x − radius … x + radius, mirrored
// at the ends. The middle is a straight sum of the seven, so no error builds up along the row.
[[gnu::always_inline]] inline void rowSums(const float* __restrict in, float* __restrict out, int w) {
    const int inner0 = std::min(radius, w), inner1 = std::max(inner0, w - radius);
    auto edge = [&](int x) {
        float s = 0;
        for (int d = -radius; d <= radius; ++d) s += in[mirrored(x + d, w)];
        out[x] = s;
    };
    for (int x = 0; x < inner0; ++x) edge(x);
    for (int x = inner0; x < inner1; ++x)
        out[x] = ((in[x - 3] + in[x - 2]) + (in[x - 1] + in[x])) + ((in[x + 1] + in[x + 2]) + in[x + 3]);
    for (int x = inner1; x < w; ++x) edge(x);
}

// The window sums down the columns of one plane at `row`: the seven mirrored rows added.
[[gnu::always_inline]] inline void columnSums(Rows& rows, int row, int plane, int h, float* __restrict out) {
    const float* r[taps];
    for (int d = 0; d < taps; ++d) r[d] = rows.at(mirrored(row + d - radius, h), plane);
    const int w = rows.width;
    for (int x = 0; x < w; ++x)
        out[x] = ((r[0][x] + r[1][x]) + (r[2][x] + r[3][x])) + ((r[4][x] + r[5][x]) + r[6][x]);
}

// A window's column sums moved down one row: the row entering added, the row leaving taken
// away. A band moves them a few dozen rows at most, so rounding cannot build up.
[[gnu::always_inline]] inline void slideDown(float* __restrict sum, const float* __restrict entering,
                                             const float* __restrict leaving, int w) {
    for (int x = 0; x < w; ++x) sum[x] = (sum[x] + entering[x]) - leaving[x];
}

// A row of RGBA pixels as the eight planes of the first window: the encoded brightness, its
// square, the encoded colour (alpha apart) and the brightness times each colour.
[[gnu::always_inline]] inline void encodeRow(const float* __restrict px, int w, float* __restrict g,
                                             float* __restrict gg, float* __restrict c0, float* __restrict c1,
                                             float* __restrict c2, float* __restrict p0, float* __restrict p1,
                                             float* __restrict p2) {
    for (int x = 0; x < w; ++x) {
        const float a = px[x * 4 + 3];
        const float inv = a > 0 ? 1 / a : 0.0f;
        const float e0 = encode(px[x * 4] * inv), e1 = encode(px[x * 4 + 1] * inv), e2 = encode(px[x * 4 + 2] * inv);
        const float l = luma(e0, e1, e2);
        g[x] = l;
        gg[x] = l * l;
        c0[x] = e0;
        c1[x] = e1;
        c2[x] = e2;
        p0[x] = l * e0;
        p1[x] = l * e1;
        p2[x] = l * e2;
    }
}

// Slopes and offsets from the first window's sums (each times `area`, the mean): colour ≈
// a · guide + b, with a damped where the guide varies no more than the noise (eps) does.
// From `c` and `gc`, a colour's sums and the guide's times it.
[[gnu::always_inline]] inline void slopesRow(const float* __restrict mg, const float* __restrict mgg,
                                             const float* __restrict c, const float* __restrict gc,
                                             float* __restrict slope, float* __restrict offset, int w, float area,
                                             float eps) {
    for (int x = 0; x < w; ++x) {
        const float g = mg[x] * area;
        const float variance = std::max(mgg[x] * area - g * g, 0.0f);
        const float mean = c[x] * area;
        const float damp = 1 / (variance + eps);
        const float a = (gc[x] * area - g * mean) * damp;
        slope[x] = a;
        offset[x] = mean - a * g;
    }
}

// A finished row: the window sums of the slopes and offsets (times `area`) applied to the
// guide, `back` of the removed texture given back, premultiplied again.
[[gnu::always_inline]] inline void finishRow(const float* __restrict px, float* __restrict o, int w,
                                             const float* __restrict a0, const float* __restrict a1,
                                             const float* __restrict a2, const float* __restrict b0,
                                             const float* __restrict b1, const float* __restrict b2, float area,
                                             float back) {
    for (int x = 0; x < w; ++x) {
        const float alpha = px[x * 4 + 3];
        const float inv = alpha > 0 ? 1 / alpha : 0.0f;
        const float e0 = encode(px[x * 4] * inv), e1 = encode(px[x * 4 + 1] * inv), e2 = encode(px[x * 4 + 2] * inv);
        const float g = luma(e0, e1, e2);
        const float s0 = a0[x] * area * g + b0[x] * area;
        const float s1 = a1[x] * area * g + b1[x] * area;
        const float s2 = a2[x] * area * g + b2[x] * area;
        o[x * 4] = decode(s0 + back * (e0 - s0)) * alpha;
        o[x * 4 + 1] = decode(s1 + back * (e1 - s1)) * alpha;
        o[x * 4 + 2] = decode(s2 + back * (e2 - s2)) * alpha;
        o[x * 4 + 3] = alpha;
    }
}

// A picture row's first-window planes (guide I, its square, p the encoded colour and I · p),
// each summed along the row into the first ring.
[[gnu::always_inline]] inline void firstRowLoop(const float* __restrict px, int w, float* const* plane, Rows& first,
                                                int row) {
    encodeRow(px, w, plane[0], plane[1], plane[2], plane[3], plane[4], plane[5], plane[6], plane[7]);
    for (int p = 0; p < firstPlanes; ++p) rowSums(plane[p], first.at(row, p), w);
}

// Row s's window slopes and offsets, from the first ring's column sums at s (made at s0, the
// band's first, and moved down a row after), each summed along the row into the second ring.
[[gnu::always_inline]] inline void secondRowLoop(Rows& first, Rows& second, float* const* firstSum,
                                                 float* const* plane, int s, int s0, int h, float area, float eps) {
    const int w = first.width;
    for (int p = 0; p < firstPlanes; ++p) {
        if (s == s0) columnSums(first, s, p, h, firstSum[p]);
        else slideDown(firstSum[p], first.at(mirrored(s + radius, h), p), first.at(mirrored(s - radius - 1, h), p), w);
    }
    for (int k = 0; k < 3; ++k)
        slopesRow(firstSum[0], firstSum[1], firstSum[2 + k], firstSum[5 + k], plane[k], plane[3 + k], w, area, eps);
    for (int p = 0; p < secondPlanes; ++p) rowSums(plane[p], second.at(s, p), w);
}

// Finished row y: the window means of a and b (the second ring's column sums, made at y0 and
// moved down a row after) applied to the guide, and some of the texture given back.
[[gnu::always_inline]] inline void lastRowLoop(Rows& second, float* const* secondSum, int y, int y0, int h,
                                               const float* __restrict px, float* __restrict o, float area,
                                               float back) {
    const int w = second.width;
    for (int p = 0; p < secondPlanes; ++p) {
        if (y == y0) columnSums(second, y, p, h, secondSum[p]);
        else slideDown(secondSum[p], second.at(mirrored(y + radius, h), p), second.at(mirrored(y - radius - 1, h), p), w);
    }
    finishRow(px, o, w, secondSum[0], secondSum[1], secondSum[2], secondSum[3], secondSum[4], secondSum[5], area, back);
}

// Each of the band's three steps a function of its own at each width: inlined into one, their
// loops ran short of registers and reloaded their ends from the stack on every pass.
#define K58_NOISE_REDUCTION_LOOPS(X) \
    X(void, firstRow, (const float* __restrict px, int w, float* const* plane, Rows& first, int row), \
      (px, w, plane, first, row), firstRowLoop) \
    X(void, secondRow, (Rows& first, Rows& second, float* const* firstSum, float* const* plane, int s, int s0, \
      int h, float area, float eps), (first, second, firstSum, plane, s, s0, h, area, eps), secondRowLoop) \
    X(void, lastRow, (Rows& second, float* const* secondSum, int y, int y0, int h, const float* __restrict px, \
      float* __restrict o, float area, float back), (second, secondSum, y, y0, h, px, o, area, back), lastRowLoop)
K58_AVX2_LOOPS_DECLARED(K58_NOISE_REDUCTION_LOOPS)

}  // namespace k58::noise_reduction_loops
