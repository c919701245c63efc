#pragma once
// The PNG writer's filter costs, built at each vector width (platform/vector_clones.h).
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

// The five filters' costs of bytes [from, n) of a row, added to `sums`: in whole numbers, so
// every width's copy gives the same sums.
[[gnu::always_inline]] inline void filterCostsLoop(const std::uint8_t* __restrict row, const std::uint8_t* __restrict prior,
                                                   std::size_t from, std::size_t n, std::size_t bpp, std::uint32_t* sums) {
    std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (std::size_t i = from; i < n; ++i) {
        const int x = row[i], a = row[i - bpp], b = prior[i], c = prior[i - bpp];
        s0 += cost(std::uint8_t(x));
        s1 += cost(std::uint8_t(x - a));
        s2 += cost(std::uint8_t(x - b));
        s3 += cost(std::uint8_t(x - ((a + b) >> 1)));
        s4 += cost(std::uint8_t(x - paeth(a, b, c)));
    }
    sums[0] += s0, sums[1] += s1, sums[2] += s2, sums[3] += s3, sums[4] += s4;
}

#define K58_CODEC_PNG_LOOPS(X)                                                                             \
    X(void, filterCosts,                                                                                   \
      (const std::uint8_t* row, const std::uint8_t* prior, std::size_t from, std::size_t n, std::size_t bpp, \
       std::uint32_t* sums),                                                                               \
      (row, prior, from, n, bpp, sums), filterCostsLoop)
K58_AVX2_LOOPS_DECLARED(K58_CODEC_PNG_LOOPS)

}  // namespace k58::codec_png_loops
