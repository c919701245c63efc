#pragma once
// Colour-space constants and the small per-colour conversions the whole grade rests on.
// Everything is double precision, allocation-free and safe to call from any thread; the
// derived matrices are computed at compile time from the stored ones, so there is no
// first-use initialisation to race on.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace k58 {

using Vec3 = std::array<double, 3>;

// A 3×3 matrix applied to column vectors (result = M · v), held column by column.
struct Mat3 {
    std::array<double, 9> m{};  // m[col * 3 + row]

    static constexpr Mat3 fromRows(const Vec3& r0, const Vec3& r1, const Vec3& r2) {
        Mat3 out;
        for (int c = 0; c < 3; ++c) {
            out.m[c * 3 + 0] = r0[c];
            out.m[c * 3 + 1] = r1[c];
            out.m[c * 3 + 2] = r2[c];
        }
        return out;
    }
    static constexpr Mat3 identity() { return fromRows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}); }

    constexpr double operator()(int row, int col) const { return m[col * 3 + row]; }
    constexpr Vec3 row(int r) const { return {(*this)(r, 0), (*this)(r, 1), (*this)(r, 2)}; }

    constexpr Vec3 operator*(const Vec3& v) const {
        return {m[0] * v[0] + m[3] * v[1] + m[6] * v[2],
                m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
                m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
    }
    constexpr Mat3 operator*(const Mat3& o) const {
        Mat3 out;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) {
                double s = 0;
                for (int k = 0; k < 3; ++k) s += (*this)(r, k) * o(k, c);
                out.m[c * 3 + r] = s;
            }
        return out;
    }
    // Inverse by the adjugate; every matrix we invert is well conditioned.
    constexpr Mat3 inverse() const {
        const Mat3& a = *this;
        const double c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
        const double c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
        const double c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
        const double det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
        const double inv = 1.0 / det;
        return fromRows(
            {c00 * inv, (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * inv, (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * inv},
            {c01 * inv, (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * inv, (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * inv},
            {c02 * inv, (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * inv, (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * inv});
    }
    friend constexpr bool operator==(const Mat3&, const Mat3&) = default;
};

constexpr double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// CIE 1931 chromaticity.
struct Chromaticity {
    double x = 0;
    double y = 0;
    friend bool operator==(const Chromaticity&, const Chromaticity&) = default;
};

namespace CS {

// Stored matrices, D65-relative, to the precision the colour grade was tuned with.
inline constexpr Mat3 srgbToXYZ = Mat3::fromRows({0.4123907993, 0.3575843394, 0.1804807884},
                                                 {0.2126390059, 0.7151686788, 0.0721923154},
                                                 {0.0193308187, 0.1191947798, 0.9505321522});
inline constexpr Mat3 p3ToXYZ = Mat3::fromRows({0.4865709486, 0.2656676932, 0.1982172852},
                                               {0.2289745641, 0.6917385218, 0.0792869141},
                                               {0.0, 0.0451133819, 1.0439443689});
inline constexpr Mat3 adobeToXYZ = Mat3::fromRows({0.5766690429, 0.1855582379, 0.1882286462},
                                                  {0.2973449753, 0.6273635663, 0.0752914585},
                                                  {0.0270313614, 0.0706888525, 0.9913375368});
// OKLab (2020), linear-sRGB form: linear sRGB → LMS, then cube-rooted LMS → Lab.
inline constexpr Mat3 okM1 = Mat3::fromRows({0.4122214708, 0.5363325363, 0.0514459929},
                                            {0.2119034982, 0.6806995451, 0.1073969566},
                                            {0.0883024619, 0.2817188376, 0.6299787005});
inline constexpr Mat3 okM2 = Mat3::fromRows({0.2104542553, 0.7936177850, -0.0040720468},
                                            {1.9779984951, -2.4285922050, 0.4505937099},
                                            {0.0259040371, 0.7827717662, -0.8086757660});

// Derived matrices.
inline constexpr Mat3 xyzToSRGB = srgbToXYZ.inverse();
inline constexpr Mat3 p3ToSRGB = xyzToSRGB * p3ToXYZ;  // linear Display P3 → linear sRGB
inline constexpr Mat3 srgbToP3 = p3ToSRGB.inverse();
inline constexpr Mat3 adobeToSRGB = xyzToSRGB * adobeToXYZ;
inline constexpr Mat3 srgbToAdobe = adobeToSRGB.inverse();
inline constexpr Mat3 okM1inv = okM1.inverse();
inline constexpr Mat3 okM2inv = okM2.inverse();

// Luma weights of the two working spaces (the Y rows of their XYZ matrices).
inline constexpr Vec3 lumaSRGB = {0.2126390059, 0.7151686788, 0.0721923154};
inline constexpr Vec3 lumaP3 = {0.2289745641, 0.6917385218, 0.0792869141};

// sRGB transfer curve, sign-keeping (negative values mirror the curve of their magnitude).
inline double toLinear(double x) {
    const double v = std::fabs(x);
    const double r = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    return std::copysign(r, x);
}
inline double toEncoded(double x) {
    const double v = std::fabs(x);
    const double r = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
    return std::copysign(r, x);
}
inline Vec3 toLinear(const Vec3& c) { return {toLinear(c[0]), toLinear(c[1]), toLinear(c[2])}; }
inline Vec3 toEncoded(const Vec3& c) { return {toEncoded(c[0]), toEncoded(c[1]), toEncoded(c[2])}; }

// The same curves, the cube root and OKLab for the colour grade's per-colour work, which
// calls them dozens of times per lattice point: a table guess refined by one Halley step
// instead of std::pow and std::cbrt. They agree with the exact forms to within a couple of
// units in the last place; zero, subnormal, huge and non-finite inputs take the exact path.
namespace fastpow {

constexpr double ipow(double x, int n) {
    double r = 1;
    for (; n > 0; n >>= 1, x *= x)
        if (n & 1) r *= x;
    return r;
}

// The y ≥ 1 with y^n = a, for a ≥ 1: Newton's method from above, only at compile time.
constexpr double nthRoot(double a, int n) {
    double y = a;
    for (int i = 0; i < 4000; ++i) {
        const double next = y - (ipow(y, n) - a) / (n * ipow(y, n - 1));
        if (!(next < y)) break;
        y = next;
    }
    return y;
}

// x^(P/N) over the mantissa [1, 2) in 128 steps, and 2^(r/N) for the remainder of the exponent.
template <int P, int N>
struct Tables {
    static constexpr int steps = 128;
    static constexpr std::array<double, steps + 1> mantissa = [] {
        std::array<double, steps + 1> t{};
        for (int j = 0; j <= steps; ++j) t[j] = nthRoot(ipow(1.0 + j / double(steps), P), N);
        return t;
    }();
    static constexpr std::array<double, N> octave = [] {
        std::array<double, N> t{};
        for (int r = 0; r < N; ++r) t[r] = nthRoot(ipow(2.0, r), N);
        return t;
    }();
};

// x^(P/N) for x > 0.
template <int P, int N>
inline double power(double x) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const int e = static_cast<int>(bits >> 52) - 1023;  // a set sign bit lands far above 200
    if (e < -200 || e > 200) {
        if constexpr (P == 1 && N == 3) return std::cbrt(x);
        else return std::pow(x, double(P) / N);
    }
    using T = Tables<P, N>;
    const double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    const int j = static_cast<int>((bits >> 45) & 127);
    const double f = (m - 1.0) * T::steps - j;
    double y = T::mantissa[j] + f * (T::mantissa[j + 1] - T::mantissa[j]);
    const double a = ipow(m, P), yn = ipow(y, N);
    y *= ((N - 1) * yn + (N + 1) * a) / ((N + 1) * yn + (N - 1) * a);
    const int ep = e * P;
    int q = ep / N, r = ep % N;
    if (r < 0) {
        r += N;
        --q;
    }
    return y * (std::bit_cast<double>(static_cast<std::uint64_t>(q + 1023) << 52) * T::octave[r]);
}

// t^2.4 as t² · t^0.4: the flatter root keeps the table guess close.
inline double linearPart(double t) { return t * t * power<2, 5>(t); }

}  // namespace fastpow
inline double toLinearFast(double x) {
    const double v = std::fabs(x);
    const double r = v <= 0.04045 ? v / 12.92 : fastpow::linearPart((v + 0.055) / 1.055);
    return std::copysign(r, x);
}
inline double toEncodedFast(double x) {
    const double v = std::fabs(x);
    const double r = v <= 0.0031308 ? 12.92 * v : 1.055 * fastpow::power<5, 12>(v) - 0.055;
    return std::copysign(r, x);
}
inline double cbrtFast(double x) { return x == 0 ? x : std::copysign(fastpow::power<1, 3>(std::fabs(x)), x); }
inline Vec3 toLinearFast(const Vec3& c) { return {toLinearFast(c[0]), toLinearFast(c[1]), toLinearFast(c[2])}; }
inline Vec3 toEncodedFast(const Vec3& c) { return {toEncodedFast(c[0]), toEncodedFast(c[1]), toEncodedFast(c[2])}; }

// std::fmod(x, 360.0) to the bit, without the library call for the hues (and hue
// differences) the grade meets, which lie within two turns of 0.
inline double fmod360(double x) {
    if (x > -360.0 && x < 360.0) return x;
    if (x >= 360.0 && x < 720.0) return x - 360.0;    // exact: within a factor of two of 360
    if (x > -720.0 && x < -360.0) return x + 360.0;   // (−360 itself keeps the library's −0)
    return std::fmod(x, 360.0);
}

// Linear sRGB → OKLab (L, a, b) and back. Negative LMS values take negative cube roots, so
// out-of-gamut colours survive the round trip.
inline Vec3 toOKLab(const Vec3& rgb) {
    const Vec3 lms = okM1 * rgb;
    return okM2 * Vec3{std::cbrt(lms[0]), std::cbrt(lms[1]), std::cbrt(lms[2])};
}
inline Vec3 toOKLabFast(const Vec3& rgb) {
    const Vec3 lms = okM1 * rgb;
    return okM2 * Vec3{cbrtFast(lms[0]), cbrtFast(lms[1]), cbrtFast(lms[2])};
}
inline Vec3 fromOKLab(const Vec3& lab) {
    const Vec3 l = okM2inv * lab;
    return okM1inv * Vec3{l[0] * l[0] * l[0], l[1] * l[1] * l[1], l[2] * l[2] * l[2]};
}

// OKLab ↔ OKLCh (L, C, h with h in degrees, 0…360). A negative chroma counts as 0 on the way back.
Vec3 labToLCh(const Vec3& lab);
Vec3 lchToLab(const Vec3& lch);

// A zero-luma tint towards the fully saturated HSV colour of `hue` (degrees); none for a
// hue that is not finite.
Vec3 hueTint(double hue, const Vec3& luma);

// Black-body chromaticity (Kim et al. 2002 cubic spline), temperature clamped to 1667…25000 K.
Chromaticity planckXY(double kelvin);

// Per-channel gains on linear sRGB that move the as-shot white towards the white of
// asShot · 2^(temp/100), with tint taking green away; normalised to unit sRGB luma.
// Always finite: where the black-body white has no real blue (very low temperatures) the
// whites are floored before their ratio is taken, and any unusable input gives (1, 1, 1).
Vec3 whiteBalanceGains(double asShot, double temp, double tint);

}  // namespace CS
}  // namespace k58
