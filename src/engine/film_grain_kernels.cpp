// Film grain's kernel: the grain laid on each pixel from its fields, one by one and as many at once
// as the processor takes.
#include "engine/film_grain.h"
#include "engine/film_grain_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/film_lanes.h"
#include "engine/film_maths.h"

namespace k58 {

using film::clamp01;
using film::mix;
using film::smoothstep;

namespace {

// The grain kernel's powers: the particle cover's float logarithm and exponential, within a
// few parts in ten million of the exact power (far below a 16-bit step of the output) and
// several times quicker than the table-and-Halley ones, whose gathers and double divisions
// were most of the kernel's time. Infinity stays; NaN and v ≤ 0 give 0.
float grainPower(float v, float y) {
    if (!(v > 0)) return 0.0f;
    return v == __builtin_inff() ? v : particles::cover::pow(v, y);
}
float grainEncode(float v) { return grainPower(v, kEncodePower); }
// The same from log(max(v, 1e-30)) worked out before (grainPower's steps after its logarithm).
float grainEncodeFromLog(float v, float lg) {
    if (!(v > 0)) return 0.0f;
    return v == __builtin_inff() ? v : particles::cover::exp(kEncodePower * lg);
}
float grainDecode(float v) { return grainPower(v, kDecodePower); }

// A live frame's powers (GrainApply::quick): log2 v from the exponent and the mantissa folded
// into 2/3…4/3, then 2^(y log2 v) from a power of two and a short series, both series in
// Estrin's order; GrainMaths::quickPow does the same steps a lane each.
float grainQuickPow(float x, float y) {
    const std::uint32_t i = std::bit_cast<std::uint32_t>(std::max(x, 1e-30f));
    const std::uint32_t j = i + 0x00555555u;  // carries into the exponent from m = 4/3 up
    const float m = std::bit_cast<float>(i - (j & 0xFF800000u) + 0x3F800000u);
    const float e = float(int(j >> 23) - 127);
    const float t = m - 1.0f, t2 = t * t, t4 = t2 * t2;
    const auto& a = kQuickLog2;
    const float lo = a[0] + a[1] * t, mid = a[2] + a[3] * t, hi = a[4] + a[5] * t;
    const float lg = e + t * ((lo + t2 * mid) + t4 * hi);
    const float z = std::min(127.0f, std::max(-126.0f, y * lg));
    const float n = std::floor(z + 0.5f);
    const float f = z - n, f2 = f * f;
    const auto& b = kQuickExp2;
    const float p = ((b[0] + b[1] * f) + f2 * (b[2] + b[3] * f)) + (f2 * f2) * b[4];
    return p * std::bit_cast<float>(std::bit_cast<std::uint32_t>(n + (8388608.0f + 127.0f)) << 23);
}
float grainQuickPower(float v, float y) {
    if (!(v > 0)) return 0.0f;
    return v == __builtin_inff() ? v : grainQuickPow(v, y);
}
// The kernel's two powers, exact or quick.
template <bool quick>
float encodeAs(float v) { return quick ? grainQuickPower(v, kEncodePower) : grainEncode(v); }
template <bool quick>
float decodeAs(float v) { return quick ? grainQuickPower(v, kDecodePower) : grainDecode(v); }
// Plain grain's decode of e + s, e the encoding of v: a live frame's takes the short series
// (kQuickNear) where the step is small beside e; GrainMaths::decodeNear does the same a lane each.
template <bool quick>
float decodeStep(float v, float e, float s) {
    if (!quick || !(std::fabs(s) < kNearStep * e)) return decodeAs<quick>(e + s);
    const float x = s / e;
    const auto& a = kQuickNear;
    float q = a[4];
    q = q * x + a[3];
    q = q * x + a[2];
    q = q * x + a[1];
    q = q * x + a[0];
    return v * (1.0f + x * q);
}

// How strongly grain shows at display value `y`: film's response across the tone range
// (`lo`, `span`), mixed with an even one by `tone`.
inline float grainToneWeight(float y, float lo, float span, float tone) {
    const float rel = clamp01((y - lo) / span);
    const float filmW = std::max(smoothstep(0, 0.16f, rel) * (1.3f - 0.95f * rel), 0.12f);
    const float even = 0.25f + 0.75f * clamp01(4 * y * (1 - y));
    return mix(even, filmW, tone);
}

// The grain kernel over `n` pixels; every pointer holds n RGBA pixels.
template <bool quick>
void applyGrainScalarOf(const float* img, const float* low, const float* fine, const float* coarse, float* out,
                        std::size_t n, ToneRange range, const GrainApply& p) {
    const float span = std::max(range.hi - range.lo, 0.05f);
    const float slide = p.slide ? 1.0f : 0.0f, layers = p.layers ? 1.0f : 0.0f;
    const float colourMix = std::max(p.color, layers * 0.7f);
    const auto grainEncode = encodeAs<quick>;
    const auto grainDecode = decodeAs<quick>;
    if (plainGrain(p)) {
        for (std::size_t i = 0; i < n; ++i, img += 4, fine += 4, out += 4) {
            float e[3];
            for (int k = 0; k < 3; ++k) e[k] = grainEncode(img[k]);
            const float y = film::luma(e[0], e[1], e[2]);
            const float w = grainToneWeight(y, range.lo, span, p.tone);
            const float mono = ((fine[0] - 0.5f) + (fine[1] - 0.5f) + (fine[2] - 0.5f)) * 0.577f;
            const float step = mono * p.amount * w;
            for (int k = 0; k < 3; ++k) out[k] = decodeStep<quick>(img[k], e[k], step);
            out[3] = img[3];
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i, img += 4, low += 4, fine += 4, coarse += 4, out += 4) {
        float e[3], le[3];
        for (int k = 0; k < 3; ++k) e[k] = grainEncode(img[k]);
        if (low == img || p.dissolve == 0) {
            le[0] = e[0], le[1] = e[1], le[2] = e[2];
        } else {
            for (int k = 0; k < 3; ++k) le[k] = grainEncode(low[k]);
        }
        const float y = film::luma(e[0], e[1], e[2]);
        float w = grainToneWeight(y, range.lo, span, p.tone);
        const float rel = clamp01((y - range.lo) / span);
        const float thin = mix(1 - rel, rel, slide);
        const float dw = p.density * smoothstep(0.1f, 0.95f, thin);
        float gcn[3], nv[3];
        const float norm = 1 / std::sqrt(std::max((1 - dw) * (1 - dw) + dw * dw, 0.5f));
        for (int k = 0; k < 3; ++k) {
            gcn[k] = (coarse[k] - 0.5f) * p.coarseGain;
            nv[k] = mix(fine[k] - 0.5f, gcn[k], dw) * norm;
        }
        const float layered[3] = {mix(fine[0] - 0.5f, gcn[0], 0.4f) * 1.0f, (fine[1] - 0.5f) * 0.85f, gcn[2] * 1.25f};
        for (int k = 0; k < 3; ++k) nv[k] = mix(nv[k], layered[k], layers);
        w *= 1 + p.density * (0.85f * thin - 0.3f);
        const float mono = (nv[0] + nv[1] + nv[2]) * 0.577f;
        const float t = smoothstep(0.25f, 0.8f, y);
        const float tint[3] = {mix(0.92f, 1.06f, t), 1.0f, mix(1.08f, 0.86f, t)};
        const float keep = std::clamp(1 + 3 * mono, 0.0f, 2.0f);
        for (int k = 0; k < 3; ++k) {
            const float g = mix(mono, nv[k] * tint[k], colourMix);
            const float base = mix(e[k], le[k] + (e[k] - le[k]) * keep, p.dissolve);
            out[k] = grainDecode(base + g * p.amount * w);
        }
        out[3] = img[3];
    }
}

void applyGrainScalar(const float* img, const float* low, const float* fine, const float* coarse, float* out,
                      std::size_t n, ToneRange range, const GrainApply& p) {
    (p.quick ? applyGrainScalarOf<true> : applyGrainScalarOf<false>)(img, low, fine, coarse, out, n, range, p);
}

// The kernel's plain grain from a mono field's values, one a pixel (applyGrainScalar's steps
// with the field's red, green and blue equal).
// `logs`, unless null, holds each channel's log(max(v, 1e-30)) in planes `logPitch` apart.
template <bool quick>
void applyMonoGrainScalarOf(const float* img, const float* field, const float* logs, std::size_t logPitch, float* out,
                            std::size_t n, ToneRange range, const GrainApply& p) {
    const float span = std::max(range.hi - range.lo, 0.05f);
    const auto grainEncode = encodeAs<quick>;
    if (quick) logs = nullptr;
    for (std::size_t i = 0; i < n; ++i, img += 4, ++field, out += 4) {
        float e[3];
        for (int k = 0; k < 3; ++k) e[k] = logs ? grainEncodeFromLog(img[k], logs[std::size_t(k) * logPitch + i]) : grainEncode(img[k]);
        const float y = film::luma(e[0], e[1], e[2]);
        const float w = grainToneWeight(y, range.lo, span, p.tone);
        const float f = *field - 0.5f;
        const float mono = (f + f + f) * 0.577f;
        const float alpha = img[3];
        const float step = mono * p.amount * w;
        for (int k = 0; k < 3; ++k) out[k] = decodeStep<quick>(img[k], e[k], step);
        out[3] = alpha;
    }
}

void applyMonoGrainScalar(const float* img, const float* field, const float* logs, std::size_t logPitch, float* out,
                          std::size_t n, ToneRange range, const GrainApply& p) {
    (p.quick ? applyMonoGrainScalarOf<true> : applyMonoGrainScalarOf<false>)(img, field, logs, logPitch, out, n, range, p);
}

}  // namespace

// The same, as many pixels at once as the processor takes (and the rest one by one).
void grain_parts::applyGrain(const float* img, const float* low, const float* fine, const float* coarse, float* out, std::size_t n,
                ToneRange range, const GrainApply& p) {
    const lanes::Kernels* wide = lanes::kernelsFor();
    const std::size_t done = wide ? wide->applyGrain(img, low, fine, coarse, out, n, range, p) : 0;
    const std::size_t at = done * 4;
    applyGrainScalar(img + at, low == img ? img + at : low + at, fine + at, coarse + at, out + at, n - done, range, p);
}

void applyMonoGrain(const float* img, const float* field, const float* logs, std::size_t logPitch, float* out,
                    std::size_t n, ToneRange range, const GrainApply& p) {
    const lanes::Kernels* wide = lanes::kernelsFor();
    const std::size_t done = wide ? wide->applyMonoGrain(img, field, logs, logPitch, out, n, range, p) : 0;
    applyMonoGrainScalar(img + done * 4, field + done, logs ? logs + done : nullptr, logPitch, out + done * 4, n - done,
                         range, p);
}

}  // namespace k58
