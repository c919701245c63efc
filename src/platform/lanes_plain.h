#pragma once
// Eight float lanes in plain arrays, a lane at a time: for a kernel whose choices are made per
// group of eight (so a value-by-value tail would change its bits), built where no vector width
// runs. The operations are Lanes8's (lanes_avx2.h), lane by lane as its instructions have them,
// NaN and out-of-range conversions included, so the same bits. Only those such kernels use.
#include <cstdint>
#include <cstring>

namespace k58::lanes {

struct Plain8 {
    static constexpr int lanes = 8;
    struct F {
        float v[8];
    };
    struct I {
        std::int32_t v[8];
    };
    using M = I;  // all bits of a lane set where it is true
    static constexpr int full = 0xFF;  // bits() of a mask set in every lane

    template <class R, class A, class Op>
    static R each(const A& a, Op op) {
        R r;
        for (int k = 0; k < 8; ++k) r.v[k] = op(a.v[k]);
        return r;
    }
    template <class R, class A, class B, class Op>
    static R each(const A& a, const B& b, Op op) {
        R r;
        for (int k = 0; k < 8; ++k) r.v[k] = op(a.v[k], b.v[k]);
        return r;
    }
    static std::int32_t truth(bool t) { return t ? -1 : 0; }

    static F load(const float* p) {
        F r;
        std::memcpy(r.v, p, sizeof r.v);
        return r;
    }
    static void store(float* p, F v) { std::memcpy(p, v.v, sizeof v.v); }
    static F set1(float v) { return each<F>(F{}, [v](float) { return v; }); }
    static F add(F a, F b) { return each<F>(a, b, [](float x, float y) { return x + y; }); }
    static F sub(F a, F b) { return each<F>(a, b, [](float x, float y) { return x - y; }); }
    static F mul(F a, F b) { return each<F>(a, b, [](float x, float y) { return x * y; }); }
    static F div(F a, F b) { return each<F>(a, b, [](float x, float y) { return x / y; }); }
    static F sqrt(F a) { return each<F>(a, [](float x) { return __builtin_sqrtf(x); }); }
    // a > b ? a : b and a < b ? a : b, as the instructions have them (b when either is NaN).
    static F max(F a, F b) { return each<F>(a, b, [](float x, float y) { return x > y ? x : y; }); }
    static F min(F a, F b) { return each<F>(a, b, [](float x, float y) { return x < y ? x : y; }); }
    static F select(M m, F a, F b) {
        F r;
        for (int k = 0; k < 8; ++k) r.v[k] = m.v[k] < 0 ? a.v[k] : b.v[k];
        return r;
    }
    static F keep(M m, F a) { return fromBits(each<I>(m, bitsOf(a), [](std::int32_t x, std::int32_t y) { return x & y; })); }
    static M lt(F a, F b) { return each<M>(a, b, [](float x, float y) { return truth(x < y); }); }
    static M gt(F a, F b) { return each<M>(a, b, [](float x, float y) { return truth(x > y); }); }
    static M le(F a, F b) { return each<M>(a, b, [](float x, float y) { return truth(x <= y); }); }
    static M ge(F a, F b) { return each<M>(a, b, [](float x, float y) { return truth(x >= y); }); }
    static M ngt(F a, F b) { return each<M>(a, b, [](float x, float y) { return truth(!(x > y)); }); }  // NaN too
    static M mand(M a, M b) { return each<M>(a, b, [](std::int32_t x, std::int32_t y) { return x & y; }); }
    static M mor(M a, M b) { return each<M>(a, b, [](std::int32_t x, std::int32_t y) { return x | y; }); }
    static int bits(M m) {
        int b = 0;
        for (int k = 0; k < 8; ++k) b |= (m.v[k] < 0 ? 1 : 0) << k;
        return b;
    }
    // −v, the sign bit flipped (NaN too).
    static F negated(F v) { return fromBits(each<I>(bitsOf(v), [](std::int32_t x) { return x ^ INT32_MIN; })); }

    static I set1i(int v) { return each<I>(I{}, [v](std::int32_t) { return v; }); }
    static F tofloat(I v) { return each<F>(v, [](std::int32_t x) { return float(x); }); }
    // Toward zero; INT32_MIN where the value has no int (NaN, too large), as the instruction gives.
    static I truncInt(F x) {
        return each<I>(x, [](float f) { return f >= -0x1p31f && f < 0x1p31f ? std::int32_t(f) : INT32_MIN; });
    }
    static I bitsOf(F x) {
        I r;
        std::memcpy(r.v, x.v, sizeof r.v);
        return r;
    }
    static F fromBits(I v) {
        F r;
        std::memcpy(r.v, v.v, sizeof r.v);
        return r;
    }
    // Shifts of the bits (the counts 0 … 31): in, the sign shifted in, out.
    static I shri(I v, int n) { return each<I>(v, [n](std::int32_t x) { return std::int32_t(std::uint32_t(x) >> n); }); }
    static I sari(I v, int n) { return each<I>(v, [n](std::int32_t x) { return x >> n; }); }
    static I shli(I v, int n) { return each<I>(v, [n](std::int32_t x) { return std::int32_t(std::uint32_t(x) << n); }); }
    static I andci(I v, int m) { return each<I>(v, [m](std::int32_t x) { return x & m; }); }
    static I orci(I v, int m) { return each<I>(v, [m](std::int32_t x) { return x | m; }); }
    // Wrapping, as the instructions do.
    static I addi(I a, I b) {
        return each<I>(a, b, [](std::int32_t x, std::int32_t y) { return std::int32_t(std::uint32_t(x) + std::uint32_t(y)); });
    }
    static I subi(I a, I b) {
        return each<I>(a, b, [](std::int32_t x, std::int32_t y) { return std::int32_t(std::uint32_t(x) - std::uint32_t(y)); });
    }
    static I mulci(I a, int c) {
        return each<I>(a, [c](std::int32_t x) { return std::int32_t(std::uint32_t(x) * std::uint32_t(c)); });
    }
    static I mulli(I a, I b) {  // the low 32 bits
        return each<I>(a, b, [](std::int32_t x, std::int32_t y) { return std::int32_t(std::uint32_t(x) * std::uint32_t(y)); });
    }
    static I maxi(I a, I b) { return each<I>(a, b, [](std::int32_t x, std::int32_t y) { return x > y ? x : y; }); }
    static I absi(I v) {  // INT32_MIN stays as it is
        return each<I>(v, [](std::int32_t x) { return x < 0 ? std::int32_t(0u - std::uint32_t(x)) : x; });
    }
    static M lti(I a, I b) { return each<M>(a, b, [](std::int32_t x, std::int32_t y) { return truth(x < y); }); }
    static M firstLanes(int n) {
        M m;
        for (int k = 0; k < 8; ++k) m.v[k] = truth(k < n);
        return m;
    }
    static I keepi(M m, I v) { return each<I>(m, v, [](std::int32_t x, std::int32_t y) { return x & y; }); }
    static I loadi(const int* p) {
        I r;
        std::memcpy(r.v, p, sizeof r.v);
        return r;
    }
    static void storei(int* p, I v) { std::memcpy(p, v.v, sizeof v.v); }
    // Eight signed sixteen-bit words at p as ints.
    static I wordsAt(const std::int16_t* p) {
        I r;
        for (int k = 0; k < 8; ++k) r.v[k] = p[k];
        return r;
    }
    // a's lanes then b's at p as sixteen words, each clamped to −32768 … 32767.
    static void storeWords(std::int16_t* p, I a, I b) {
        for (int k = 0; k < 16; ++k) {
            const std::int32_t x = k < 8 ? a.v[k] : b.v[k - 8];
            p[k] = std::int16_t(x < -32768 ? -32768 : x > 32767 ? 32767 : x);
        }
    }
    // Each lane as two sixteen-bit words (low, high): a.low · b.low + a.high · b.high, wrapping.
    static I maddWords(I a, I b) {
        return each<I>(a, b, [](std::int32_t x, std::int32_t y) {
            const auto low = [](std::int32_t w) { return std::int64_t(std::int16_t(std::uint32_t(w) & 0xFFFF)); };
            const auto high = [](std::int32_t w) { return std::int64_t(std::int16_t(std::uint32_t(w) >> 16)); };
            return std::int32_t(std::uint32_t(low(x) * low(y) + high(x) * high(y)));
        });
    }
    // Eight vectors as the rows of an 8 × 8 matrix of ints, transposed in place.
    static void transpose(I* r) {
        for (int i = 0; i < 8; ++i)
            for (int j = i + 1; j < 8; ++j) {
                const std::int32_t t = r[i].v[j];
                r[i].v[j] = r[j].v[i], r[j].v[i] = t;
            }
    }
    // The first n (1 … 8) lanes as bytes at p, each clamped to 0 … 255; nothing past them written.
    static void storeBytes(std::uint8_t* p, I v, int n) {
        for (int k = 0; k < n; ++k) p[k] = std::uint8_t(v.v[k] < 0 ? 0 : v.v[k] > 255 ? 255 : v.v[k]);
    }

    // Eight RGBA pixels as four planes, and back.
    static void load4(const float* p, F& r, F& g, F& b, F& a) {
        for (int k = 0; k < 8; ++k) r.v[k] = p[4 * k], g.v[k] = p[4 * k + 1], b.v[k] = p[4 * k + 2], a.v[k] = p[4 * k + 3];
    }
    static void store4(float* p, F r, F g, F b, F a) {
        for (int k = 0; k < 8; ++k) p[4 * k] = r.v[k], p[4 * k + 1] = g.v[k], p[4 * k + 2] = b.v[k], p[4 * k + 3] = a.v[k];
    }
    // table[at] and table[at + 1] of each lane.
    static void neighbours(const float* table, I at, F& lo, F& hi) {
        for (int k = 0; k < 8; ++k) lo.v[k] = table[at.v[k]], hi.v[k] = table[at.v[k] + 1];
    }
};

}  // namespace k58::lanes
