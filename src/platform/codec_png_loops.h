#pragma once
// The PNG writer's filter costs and Paeth filter, built at each vector width (platform/vector_clones.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/vector_clones.h"

namespace k58::codec_png_loops {

// The Paeth predictor without branches, so that its loop runs in vector lanes.
inline int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A filtered byte's cost as libpng's heuristic counts it: its magnitude read as signed.
inline std::uint32_t cost(std::uint8_t v) { return std::uint32_t(std::abs(int(std::int8_t(v)))); }

// A byte's cost in bytes: its magnitude read as signed (128 stays 128).
inline std::uint8_t byteCost(std::uint8_t v) { return v < std::uint8_t(-v) ? v : std::uint8_t(-v); }

// The five filters' costs of bytes [from, n) of a row, added to `sums`: in whole numbers, so
// every width's copy gives the same sums. Worked in bytes (the average without carry, Paeth's
// distances in 16 bits) and summed 256 bytes at a time in 16 bits, which no block overflows
// (256 × 128): a vector holds four times the bytes it would as 32-bit numbers.
[[gnu::always_inline]] inline void filterCostsLoop(const std::uint8_t* __restrict row, const std::uint8_t* __restrict prior,
                                                   std::size_t from, std::size_t n, std::size_t bpp, std::uint32_t* sums) {
    std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (std::size_t i0 = from; i0 < n; i0 += 256) {
        const std::size_t i1 = n - i0 < 256 ? n : i0 + 256;
        std::uint16_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
        for (std::size_t i = i0; i < i1; ++i) {
            const std::uint8_t x = row[i], a = row[i - bpp], b = prior[i], c = prior[i - bpp];
            t0 += byteCost(x);
            t1 += byteCost(std::uint8_t(x - a));
            t2 += byteCost(std::uint8_t(x - b));
            t3 += byteCost(std::uint8_t(x - std::uint8_t((a & b) + ((a ^ b) >> 1))));
            const std::int16_t da = std::int16_t(b - c), db = std::int16_t(a - c), dc = std::int16_t(da + db);
            const std::int16_t pa = da < 0 ? std::int16_t(-da) : da, pb = db < 0 ? std::int16_t(-db) : db,
                               pc = dc < 0 ? std::int16_t(-dc) : dc;
            const std::uint8_t p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            t4 += byteCost(std::uint8_t(x - p));
        }
        s0 += t0, s1 += t1, s2 += t2, s3 += t3, s4 += t4;
    }
    sums[0] += s0, sums[1] += s1, sums[2] += s2, sums[3] += s3, sums[4] += s4;
}

// Bytes [from, n) of a row filtered by Paeth's predictor into `out`, its distances in 16 bits
// as the costs take them: the bytes paeth() gives.
[[gnu::always_inline]] inline void paethRowLoop(const std::uint8_t* __restrict row, const std::uint8_t* __restrict prior,
                                                std::size_t from, std::size_t n, std::size_t bpp, std::uint8_t* __restrict out) {
    for (std::size_t i = from; i < n; ++i) {
        const std::uint8_t x = row[i], a = row[i - bpp], b = prior[i], c = prior[i - bpp];
        const std::int16_t da = std::int16_t(b - c), db = std::int16_t(a - c), dc = std::int16_t(da + db);
        const std::int16_t pa = da < 0 ? std::int16_t(-da) : da, pb = db < 0 ? std::int16_t(-db) : db,
                           pc = dc < 0 ? std::int16_t(-dc) : dc;
        const std::uint8_t p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        out[i] = std::uint8_t(x - p);
    }
}

#define K58_CODEC_PNG_LOOPS(X)                                                                             \
    X(void, filterCosts,                                                                                   \
      (const std::uint8_t* row, const std::uint8_t* prior, std::size_t from, std::size_t n, std::size_t bpp, \
       std::uint32_t* sums),                                                                               \
      (row, prior, from, n, bpp, sums), filterCostsLoop)                                                   \
    X(void, paethRow,                                                                                      \
      (const std::uint8_t* row, const std::uint8_t* prior, std::size_t from, std::size_t n, std::size_t bpp, \
       std::uint8_t* out),                                                                                 \
      (row, prior, from, n, bpp, out), paethRowLoop)
K58_AVX2_LOOPS_DECLARED(K58_CODEC_PNG_LOOPS)

}  // namespace k58::codec_png_loops
