// Highlights, shadows and the soft roll-off of raw and HDR sources, in scene-linear light,
// judged against an edge-preserving map of local brightness.
#include "engine/engine.h"
#include "engine/tone.h"
#include "engine/fast_math.h"

#include "edit/edit_settings.h"
#include "platform/filters.h"
#include "platform/parallel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace k58 {

namespace {

float smoothstep(float a, float b, float x) {
    float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

float qfTanh(float x) {
    x = std::clamp(x, -8.0f, 8.0f);
    float e = std::exp(2 * x);
    return (e - 1) / (e + 1);
}

Image luminance(const Image& image) {
    return image.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            float y = 0.2126f * px[0] + 0.7152f * px[1] + 0.0722f * px[2];
            px[0] = px[1] = px[2] = y;
        }
    });
}

// Eight lanes of floats: the GCC vector type, lowered to two SSE halves on plain x86-64.
// The helpers taking them are always inlined, so no call passes one and the warning about
// their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
using Lanes8 = float __attribute__((vector_size(32)));
using Ints8 = std::int32_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Lanes8 splat(float v) { return Lanes8{} + v; }

// fastmath::exp on eight lanes: the same operations in the same order, so the same bits.
[[gnu::always_inline]] inline Lanes8 expLanes(Lanes8 x) {
    Lanes8 z = x * 1.44269504f;
    z = z < splat(-126.0f) ? splat(-126.0f) : z;
    z = splat(128.0f) < z ? splat(128.0f) : z;
    const Ints8 sign = std::bit_cast<Ints8>(z) & std::int32_t(0x80000000u);
    const Lanes8 half = std::bit_cast<Lanes8>(sign | std::bit_cast<std::int32_t>(0.5f));
    Lanes8 q = z + half;
    q = q < splat(128.0f) ? q : splat(128.0f);
    const Ints8 whole = __builtin_convertvector(q, Ints8);
    const Lanes8 n = __builtin_convertvector(whole, Lanes8);
    const Lanes8 f = (z - n) * 0.693147181f;
    const Lanes8 p =
        1.0f + f * (1.0f + f * (0.5f + f * (0.166666667f + f * (0.0416666667f + f * (0.00833333333f + f * 0.00138888889f)))));
    return p * std::bit_cast<Lanes8>((whole + 127) << 23);
}

constexpr int kRadius = 2, kTaps = 2 * kRadius, kTaps2 = kTaps * kTaps;

// What one row of the upsample reads: the small rows its taps fall on and their distance
// weights down, and per full column the distance weights across, one plane per tap.
struct UpsampleRow {
    const float* smallRow[kTaps];
    const float* guideRow[kTaps];
    float rowWeight[kTaps];
    const float* nearest;        // the small row nearest to this one
    const float* guide;          // the full guide row (RGBA, luminance in red)
    const float* colWeight[kTaps];  // [tap][x], padded by a lane group
    const int* colAt;            // [x][tap]: the small pixel's float offset
    const int* colCell;          // [x]: the small column left of the full one
    int width, smallWidth;
    float invL;
};

// One row of the upsample. Neighbouring full pixels read the same small ones, so the row
// goes in runs of pixels of one small column, eight of them at a time in vector lanes;
// each lane works its pixel exactly as a scalar loop would.
[[gnu::target_clones("avx2", "default")]] void upsampleRow(const UpsampleRow& r, float* dst) {
    float G[kTaps2], S[kTaps2];
    int x = 0;
    while (x < r.width) {
        const int cell = r.colCell[x];
        int end = x + 1;
        while (end < r.width && r.colCell[end] == cell) ++end;
        const int* at = r.colAt + std::size_t(x) * kTaps;
        for (int ty = 0; ty < kTaps; ++ty)
            for (int tx = 0; tx < kTaps; ++tx) {
                G[ty * kTaps + tx] = r.guideRow[ty][at[tx]];
                S[ty * kTaps + tx] = r.smallRow[ty][at[tx]];
            }
        const float fallback = r.nearest[std::size_t(std::clamp(cell, 0, r.smallWidth - 1)) * 4];
        for (int m = 0; x < end; x += m) {
            m = std::min(8, end - x);
            Lanes8 gl{};
            for (int i = 0; i < m; ++i) gl[i] = r.guide[std::size_t(x + i) * 4];
            Lanes8 cw[kTaps];
            for (int tx = 0; tx < kTaps; ++tx) std::memcpy(&cw[tx], r.colWeight[tx] + x, sizeof(Lanes8));
            Lanes8 wgt[kTaps2];
            for (int t = 0; t < kTaps2; ++t) {
                const Lanes8 dl = G[t] - gl;
                Lanes8 a = -dl * dl * r.invL;
                a = a < splat(-80.0f) ? splat(-80.0f) : a;
                wgt[t] = r.rowWeight[t / kTaps] * cw[t % kTaps] * expLanes(a);
            }
            Lanes8 sum{}, weight{};
            for (int t = 0; t < kTaps2; ++t) {
                sum += wgt[t] * S[t];
                weight += wgt[t];
            }
            const Lanes8 v = weight > splat(1e-12f) ? sum / weight : splat(fallback);
            for (int i = 0; i < m; ++i) {
                float* d = dst + std::size_t(x + i) * 4;
                d[0] = d[1] = d[2] = v[i];
                d[3] = 1;
            }
        }
    }
}

// Brings the small blurred map back to full size, each full pixel weighing the small
// neighbours by distance (sigma in small pixels) and by how far their luminance lies from
// its own (the guide), so edges of the full image stay sharp in the map.
Image edgePreservingUpsample(const Image& small, const Image& smallGuide, const Image& guide, double spatialSigma,
                             double lumaSigma) {
    const Image s = small.flattened(), sg = smallGuide.flattened(), g = guide.flattened();
    const int sw = s.width(), sh = s.height(), w = g.width(), h = g.height();
    Image out = Image::uninitialised(g.extent());  // every pixel is written below
    float* dst = out.mutableData();
    const float* sp = s.data();
    const float* sgp = sg.data();
    const float* gp = g.data();
    const double scaleX = double(sw) / w, scaleY = double(sh) / h;
    const float invS = float(1 / (2 * spatialSigma * spatialSigma));
    const float invL = float(1 / (2 * lumaSigma * lumaSigma));
    // The distance weight is a product of one across and one down, each the same for a whole
    // column or row: worked out once, so only the luminance weight is left per tap.
    const std::size_t padded = std::size_t(w) + 8;
    std::vector<int> colAt(std::size_t(w) * kTaps), colCell(std::size_t(w), 0);
    std::vector<float> colWeight(padded * kTaps, 0.0f);
    for (int x = 0; x < w; ++x) {
        const double fx = (x + 0.5) * scaleX - 0.5;
        const int cx = int(std::floor(fx));
        colCell[std::size_t(x)] = cx;
        for (int t = 0; t < kTaps; ++t) {
            const int dx = t - kRadius + 1;
            const float d = float(cx + dx - fx);
            colAt[std::size_t(x) * kTaps + std::size_t(t)] = std::clamp(cx + dx, 0, sw - 1) * 4;
            colWeight[std::size_t(t) * padded + std::size_t(x)] = std::exp(-d * d * invS);
        }
    }
    parallelFor(std::size_t(h), [&](std::size_t row) {
        const int y = int(row);
        const double fy = (y + 0.5) * scaleY - 0.5;
        const int cy = int(std::floor(fy));
        UpsampleRow r;
        for (int t = 0; t < kTaps; ++t) {
            const int dy = t - kRadius + 1;
            const std::size_t at = std::size_t(std::clamp(cy + dy, 0, sh - 1)) * std::size_t(sw) * 4;
            r.smallRow[t] = sp + at;
            r.guideRow[t] = sgp + at;
            const float d = float(cy + dy - fy);
            r.rowWeight[t] = std::exp(-d * d * invS);
            r.colWeight[t] = colWeight.data() + std::size_t(t) * padded;
        }
        r.nearest = sp + std::size_t(std::clamp(cy, 0, sh - 1)) * std::size_t(sw) * 4;
        r.guide = gp + std::size_t(y) * std::size_t(w) * 4;
        r.colAt = colAt.data();
        r.colCell = colCell.data();
        r.width = w;
        r.smallWidth = sw;
        r.invL = invL;
        upsampleRow(r, dst + std::size_t(y) * std::size_t(w) * 4);
    });
    return out;
}

}  // namespace

Image Engine::brightnessMap(const Image& image, double unit) {
    const Image lum = luminance(image).flattened();
    const Extent small{std::max(int(std::floor(image.width() * 0.125)), 1),
                       std::max(int(std::floor(image.height() * 0.125)), 1)};
    const Image smallLum = resampleLanczos(lum, small);
    const Image blurred = gaussianBlur(smallLum, unit * 1.6, EdgeMode::clamp);
    return edgePreservingUpsample(blurred, smallLum, lum, 3, 0.15);
}

Image Engine::tone(const Image& image, double highlights, double shadows, bool rolloff, double unit) {
    const bool local = highlights != 0 || shadows != 0;
    const float hi = float(highlights), sh = float(shadows), roll = rolloff ? 1.0f : 0.0f;
    auto toneSpan = [hi, sh, roll](float* c, const float* b, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, c += 4, b += 4) {
            const float e = std::log2(std::max(b[0], 0.00001f) / 0.18f);
            float e2 = e + sh * 1.3f * (1 - smoothstep(-5.0f, 0.3f, e));
            const float a = std::max(-hi, 0.0f);
            if (a > 0) {
                const float soft = 1.65f / std::max(a, 0.001f);
                const float over = std::max(e - 0.8f, 0.0f);
                const float shoulder = std::min(e, 0.8f) + soft * qfTanh(over / soft);
                e2 += shoulder - e;
            }
            e2 += std::max(hi, 0.0f) * 0.9f * smoothstep(-0.5f, 1.2f, e) * (1 - smoothstep(2.2f, 3.4f, e));
            const float gain = std::exp2(e2 - e);
            for (int k = 0; k < 3; ++k) {
                float v = c[k] * gain;
                // Roll-off is on or off, so the mix with the rolled value is a choice.
                if (roll > 0) {
                    const float o = std::max(v - 0.85f, 0.0f);
                    v = std::min(v, 0.85f) + 0.15f * (1 - std::exp(-o / 0.15f));
                }
                c[k] = v;
            }
        }
    };
    if (local) return image.combined(brightnessMap(image, unit), toneSpan);
    // The image is its own map: only the roll-off can change anything.
    if (!rolloff) return image;
    return image.applied([toneSpan](float* px, std::size_t n) { toneSpan(px, px, n); });
}

bool toneActive(const EditSettings& s, const SourceInfo& info) {
    return s.highlights != 0 || s.shadows != 0 || info.isRAW || info.isHDR;
}

}  // namespace k58
