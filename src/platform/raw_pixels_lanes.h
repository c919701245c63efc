#pragma once
// The raw decoder's colour scaling and conversion of whole RGBA pixels of 16-bit samples, many
// pixels a vector (raw_pixels_lanes_avx2.cpp, raw_pixels_lanes_avx512.cpp), one body for every
// width (raw_pixels_lanes_impl.h): the decoder's float products and sums in its order (no fused
// multiply-adds), truncated and clipped as it does, so every width gives the same samples.
#include <cstddef>
#include <cstdint>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

struct RawPixelsLanes {
    // Each sample s of the first pixels of count: min(max(int(float(s) · scale[c]), 0), 65535),
    // c the sample's place in its pixel. Returns the pixels done, a whole number of vectors.
    std::size_t (*scaled)(std::uint16_t (*image)[4], std::size_t count, const float scale[4]);
    // Samples 0 … 2 of each pixel as Σ_j m[k][j] · s[j] over j < colours (3 or 4), summed
    // from j = 0 up, truncated and clipped likewise; the fourth sample stays.
    std::size_t (*converted)(std::uint16_t (*image)[4], std::size_t count, const float m[3][4], int colours);
};
const RawPixelsLanes& rawPixelsLanes8();   // AVX2 only
const RawPixelsLanes& rawPixelsLanes16();  // AVX-512 only

// The kernels of the widest width that runs (cpu_dispatch.h); null: neither.
inline const RawPixelsLanes* rawPixelsLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? &rawPixelsLanes16() : cpu::runs(cpu::Isa::avx2) ? &rawPixelsLanes8() : nullptr;
}

}  // namespace k58::detail
