#pragma once
// Branch-free natural logarithm and exponential in single precision for per-pixel loops:
// plain arithmetic and bit moves that the compiler can vectorise, where the library's
// calls stay one pixel at a time. Errors are of the order of float rounding (stated below).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace k58::fastmath {

// ln x for positive, normal x (1.2e-38 and up); absolute error below 3e-7 + 1.5e-7·|ln x|.
inline float log(float x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const float e = float(int(bits >> 23) - 127);
    const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);  // 1 ≤ m < 2
    // ln m = ln 1.5 + 2·atanh(t) with t = (m − 1.5) / (m + 1.5), |t| ≤ 0.2: no select on the
    // mantissa, so the loop stays straight and vectorises.
    const float t = (m - 1.5f) / (m + 1.5f), t2 = t * t;
    const float series = t * (2.0f + t2 * (0.666666667f + t2 * (0.4f + t2 * (0.285714286f + t2 * 0.222222222f))));
    return series + (0.405465108f + e * 0.693147181f);
}

// e^x, relative error below 1e-6 + 5e-8·|x| for x within −87…88. Outside that range the
// result stays defined: about 1e-38 below, infinity above, NaN for NaN (the power of two is
// clamped before it becomes an int, and the NaN rides on the fraction).
inline float exp(float x) {
    const float z = std::clamp(x * 1.44269504f, -126.0f, 128.0f);  // in powers of two; NaN stays NaN
    const float n = float(int(std::min(128.0f, z + std::copysign(0.5f, z))));  // NaN gives 128
    const float f = (z - n) * 0.693147181f;  // |f| ≤ ln 2 / 2
    const float p =
        1.0f + f * (1.0f + f * (0.5f + f * (0.166666667f + f * (0.0416666667f + f * (0.00833333333f + f * 0.00138888889f)))));
    // 2^n exactly (2^128 is infinity); p · 2^n equals p with n added to its exponent.
    return p * std::bit_cast<float>((int(n) + 127) << 23);
}

// exp of x whose power of two z = x·log₂e lies within ±kNearZero and is not NaN: the same bits,
// with no power of two worked out or put back, since z ± ½ truncates to 0 there (z − n is z, and
// p times 2⁰ is p).
constexpr float kNearZero = 0.45f;
[[gnu::always_inline]] inline float expNearZero(float x) {
    const float f = (x * 1.44269504f) * 0.693147181f;
    return 1.0f + f * (1.0f + f * (0.5f + f * (0.166666667f + f * (0.0416666667f + f * (0.00833333333f + f * 0.00138888889f)))));
}

// x^y for x in 0…1 and moderate y > 0; x below 1e-30 counts as 1e-30 (so 0 gives a
// number too small to matter rather than exactly 0).
inline float powUnit(float x, float y) { return exp(y * log(std::max(x, 1e-30f))); }

// Cheaper forms for a live frame (a control held), whose picture needs to be right to the eye
// rather than to the bit: no division, shorter series. The settled picture keeps the above.

// ln x for positive, normal x; absolute error below 1e-5.
inline float quickLog(float x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    // The mantissa m (1 ≤ m < 2) into 0.75…1.5, where the series is short: halved when
    // m ≥ 1.5, its top bit set, by the exponent it is given. In integers, so that vectorised
    // loops work out the series once rather than for both choices.
    const std::uint32_t mantissa = bits & 0x007FFFFFu, high = mantissa >> 22;
    const float e = float(int(bits >> 23) - 127 + int(high));
    const float m = std::bit_cast<float>(mantissa | (0x3F800000u - (high << 23)));
    const float t = m - 1;
    const float log2m =
        t * (1.44249458f + t * (-0.721482388f + t * (0.490977226f + t * (-0.371430024f + t * 0.190116956f))));
    return (log2m + e) * 0.693147181f;
}

// e^x for x within −87…88, relative error below 1e-5 + 5e-8·|x|; outside it as exp.
// Always inlined: a call left in a vectorised loop would work it out one lane at a time.
[[gnu::always_inline]] inline float quickExp(float x) {
    const float z = std::clamp(x * 1.44269504f, -126.0f, 128.0f);
    const float n = float(int(std::min(128.0f, z + std::copysign(0.5f, z))));
    const float f = z - n;  // |f| ≤ 1/2, in powers of two
    const float p = 1.0f + f * (0.693124173f + f * (0.24024097f + f * (0.0559065304f + f * 0.00958294143f)));
    return p * std::bit_cast<float>((int(n) + 127) << 23);
}

// quickExp of x whose power of two z = x·log₂e lies within ±126 (`nonPositive`: within −126…0,
// ±0 included) and is not NaN: the same bits, its clamps left out, which change nothing there,
// and (nonPositive) z + copysign(½, z) taken as z − ½, which rounds to the same power.
template <bool nonPositive>
[[gnu::always_inline]] inline float quickExpInRange(float x) {
    const float z = x * 1.44269504f;
    const float n = float(int(nonPositive ? z - 0.5f : z + std::copysign(0.5f, z)));
    const float f = z - n;
    const float p = 1.0f + f * (0.693124173f + f * (0.24024097f + f * (0.0559065304f + f * 0.00958294143f)));
    return p * std::bit_cast<float>((int(n) + 127) << 23);
}

// quickExp of x whose power of two lies within ±kNearZero and is not NaN: the same bits, as
// expNearZero.
[[gnu::always_inline]] inline float quickExpNearZero(float x) {
    const float f = x * 1.44269504f;
    return 1.0f + f * (0.693124173f + f * (0.24024097f + f * (0.0559065304f + f * 0.00958294143f)));
}

// powUnit of the cheaper forms.
inline float quickPowUnit(float x, float y) { return quickExp(y * quickLog(std::max(x, 1e-30f))); }

}  // namespace k58::fastmath
