#include "platform/video_rows.h"

#include "platform/colour_cube_lanes.h"
#include "platform/video_rows_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <xmmintrin.h>

namespace k58::videorows {

namespace {

std::uint16_t unitCode(float v) { return std::uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f); }

// Pixels [x, w) one by one: the form every width's lanes give the bits of.
template <class Sample>
void toRgbaFrom(int x, const Sample* luma, const float* cb, const float* cr, const Sample* alpha, int w,
                const FromYcbcr& k, std::uint16_t* out) {
    for (; x < w; ++x) {
        const float Y = (float(luma[x]) - k.yAdd) * k.yMul;
        const float Cb = (cb[x] - k.cAdd) * k.cMul, Cr = (cr[x] - k.cAdd) * k.cMul;
        const float R = Y + k.rCr * Cr, B = Y + k.bCb * Cb;
        const float G = (Y - k.kr * R - k.kb * B) / k.kg;
        std::uint16_t* o = out + 4 * std::size_t(x);
        o[0] = unitCode(R);
        o[1] = unitCode(G);
        o[2] = unitCode(B);
        o[3] = alpha ? unitCode(float(alpha[x]) / k.maxCode) : 65535;
    }
}

template <class Sample>
Sample codeOf(float v, float maxCode) {
    return Sample(std::clamp(v, 0.0f, maxCode) + 0.5f);
}

template <class Sample>
void lumaFrom(int x, const float* r, const float* g, const float* b, int w, const ToYcbcr& k, Sample* y, float* cb,
              float* cr) {
    for (; x < w; ++x) {
        const float luma = k.kr * r[x] + k.kg * g[x] + k.kb * b[x];
        y[x] = codeOf<Sample>(k.yAdd + k.yMul * luma, k.maxCode);
        cb[x] = (b[x] - luma) * k.cbDiv;
        cr[x] = (r[x] - luma) * k.crDiv;
    }
}

// One output sample of the halved form, edges clamped.
float halvedAt(const float* row, int w, int sx) {
    const auto at = [&](int x) { return row[std::clamp(x, 0, w - 1)]; };
    return (at(sx - 1) + 2 * at(sx) + at(sx + 1)) * 0.25f;
}

template <class Sample>
void chromaOne(int x, const float* row, const float* below, int w, bool halve, const ToYcbcr& k, Sample* out) {
    float v = row[x];
    if (halve) {
        v = halvedAt(row, w, 2 * x);
        if (below) v = (v + halvedAt(below, w, 2 * x)) * 0.5f;
    }
    out[x] = codeOf<Sample>(k.cAdd + k.cMul * v, k.maxCode);
}

template <class Sample>
void betweenFrom(int x, const Sample* a, const Sample* b, int n, float f, float* out) {
    for (; x < n; ++x) {
        const float s0 = float(a[x]), s1 = float(b[x]);
        out[x] = s0 + (s1 - s0) * f;
    }
}

// Pixels [x, w) opaque, each colour colourOf(code).
template <class Colour>
void opaqueFrom(int x, const std::uint16_t* codes, int w, Colour colourOf, float* out) {
    for (; x < w; ++x) {
        const std::uint16_t* s = codes + 4 * std::size_t(x);
        float* d = out + 4 * std::size_t(x);
        d[0] = colourOf(s[0]);
        d[1] = colourOf(s[1]);
        d[2] = colourOf(s[2]);
        d[3] = 1.0f;
    }
}

// A linear value through the display curve of `steps` steps: 0 at or below 0 (NaN too), 1 from 1.
float encodedOne(float v, const float* curve, int steps) {
    if (!(v > 0)) return 0;  // NaN too
    if (v >= 1) return 1;
    const float at = v * float(steps);
    const int i = int(at);
    const float f = at - float(i);
    return curve[i] + (curve[i + 1] - curve[i]) * f;
}

// The lanes from the first output they do, then the rest one by one.
template <class Sample, class Lanes>
void chromaWith(Lanes lanes, const float* row, const float* below, int w, bool halve, const ToYcbcr& k, Sample* out) {
    const int n = halve ? (w + 1) >> 1 : w;
    int x = 0;
    if (halve && n > 0) chromaOne(x++, row, below, w, halve, k, out);  // the left edge repeats its first sample
    if (lanes) x = lanes(row, below, w, halve, k, out);
    for (; x < n; ++x) chromaOne(x, row, below, w, halve, k, out);
}

}  // namespace

void toRgba16(const std::uint8_t* luma, const float* cb, const float* cr, const std::uint8_t* alpha, int w,
              const FromYcbcr& k, std::uint16_t* out) {
    const RowLanes* lanes = rowLanes();
    toRgbaFrom(lanes ? lanes->toRgba8(luma, cb, cr, alpha, w, k, out) : 0, luma, cb, cr, alpha, w, k, out);
}
void toRgba16(const std::uint16_t* luma, const float* cb, const float* cr, const std::uint16_t* alpha, int w,
              const FromYcbcr& k, std::uint16_t* out) {
    const RowLanes* lanes = rowLanes();
    toRgbaFrom(lanes ? lanes->toRgba16(luma, cb, cr, alpha, w, k, out) : 0, luma, cb, cr, alpha, w, k, out);
}
void chromaBetween(const std::uint8_t* a, const std::uint8_t* b, int n, float f, float* out) {
    const RowLanes* lanes = rowLanes();
    betweenFrom(lanes ? lanes->between8(a, b, n, f, out) : 0, a, b, n, f, out);
}
void chromaBetween(const std::uint16_t* a, const std::uint16_t* b, int n, float f, float* out) {
    const RowLanes* lanes = rowLanes();
    betweenFrom(lanes ? lanes->between16(a, b, n, f, out) : 0, a, b, n, f, out);
}
void chromaAcross(const float* half, int cw, int w, float* full) {
    const RowLanes* lanes = rowLanes();
    for (int x = lanes ? lanes->across(half, cw, w, full) : 0; x < w; ++x) {
        if (x & 1) {
            const int a = x >> 1, b = std::min(a + 1, cw - 1);
            full[x] = 0.5f * (half[a] + half[b]);
        } else {
            full[x] = half[x >> 1];
        }
    }
}
// Each pixel's four floats go straight to memory, past the caches, as opaqueCodes's lanes do: a
// table read a sample at a time, three loads a pixel, which a vector of pixels would not beat
// (its alpha lanes read too). Stores of 16 bytes, which every x86-64 has.
void opaqueLinear(const std::uint16_t* codes, int w, const float* table, float* out) {
    int x = 0;
    if (std::uintptr_t(out) % 16 == 0) {
        for (; x < w; ++x) {
            const std::uint16_t* s = codes + 4 * std::size_t(x);
            _mm_stream_ps(out + 4 * std::size_t(x), _mm_setr_ps(table[s[0]], table[s[1]], table[s[2]], 1.0f));
        }
        _mm_sfence();  // seen by the threads that read the picture next
    }
    opaqueFrom(x, codes, w, [table](std::uint16_t c) { return table[c]; }, out);
}
void opaqueCodes(const std::uint16_t* codes, int w, float* out) {
    const RowLanes* lanes = rowLanes();
    opaqueFrom(lanes ? lanes->opaqueCodes(codes, w, out) : 0, codes, w, [](std::uint16_t c) { return float(c); }, out);
    if (lanes) _mm_sfence();  // the streamed pixels seen by the threads that read the picture next
}
const float* codeLinear() {
    static const std::vector<float> table = [] {
        std::vector<float> t(65536);
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double v = double(i) / 65535.0;
            t[i] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table.data();
}
void codesLinearised(float* rgba, std::size_t count) {
    const float* lin = codeLinear();
    for (std::size_t i = 0; i < 4 * count; i += 4) {
        rgba[i] = lin[int(rgba[i])];
        rgba[i + 1] = lin[int(rgba[i + 1])];
        rgba[i + 2] = lin[int(rgba[i + 2])];
    }
}
void displayEncoded(const float* rgba, std::size_t count, const float* curve, int steps, float* r, float* g, float* b) {
    // The lanes read each pair of neighbouring entries with one load; the last few one by one.
    const std::size_t done = cpu::runs(cpu::Isa::avx512f) ? k58::detail::displayLanes16(rgba, count, curve, steps, r, g, b)
                             : cpu::runs(cpu::Isa::avx2)  ? k58::detail::displayLanes8(rgba, count, curve, steps, r, g, b)
                                                          : 0;
    for (std::size_t i = done; i < count; ++i) {
        const float* p = rgba + 4 * i;
        const float a = p[3];
        const float un = a > 0 && a < 1 ? 1 / a : 1;
        r[i] = encodedOne(p[0] * un, curve, steps);
        g[i] = encodedOne(p[1] * un, curve, steps);
        b[i] = encodedOne(p[2] * un, curve, steps);
    }
}
void lumaRow(const float* r, const float* g, const float* b, int w, const ToYcbcr& k, std::uint8_t* y, float* cb,
             float* cr) {
    const RowLanes* lanes = rowLanes();
    lumaFrom(lanes ? lanes->luma8(r, g, b, w, k, y, cb, cr) : 0, r, g, b, w, k, y, cb, cr);
}
void lumaRow(const float* r, const float* g, const float* b, int w, const ToYcbcr& k, std::uint16_t* y, float* cb,
             float* cr) {
    const RowLanes* lanes = rowLanes();
    lumaFrom(lanes ? lanes->luma16(r, g, b, w, k, y, cb, cr) : 0, r, g, b, w, k, y, cb, cr);
}
void chromaRow(const float* row, const float* below, int w, bool halve, const ToYcbcr& k, std::uint8_t* out) {
    const RowLanes* lanes = rowLanes();
    chromaWith(lanes ? lanes->chroma8 : nullptr, row, below, w, halve, k, out);
}
void chromaRow(const float* row, const float* below, int w, bool halve, const ToYcbcr& k, std::uint16_t* out) {
    const RowLanes* lanes = rowLanes();
    chromaWith(lanes ? lanes->chroma16 : nullptr, row, below, w, halve, k, out);
}

}  // namespace k58::videorows
