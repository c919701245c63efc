#pragma once
// Display values to 0–255 codes many at a time (byte_codes_lanes_avx2.cpp,
// byte_codes_lanes_avx512.cpp), one body for every width (byte_codes_lanes_impl.h): each lane
// the one-by-one form's product, sum and cut, so every width gives the same bytes.
#include <cstddef>
#include <cstdint>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// v · 255 rounded half away from zero, as std::lround rounds it, without a call a value: the
// float's product and that plus one half are exact in a double. 255 at and over white, 0 at
// and under black and for a value that is not a number.
inline std::uint8_t byteCodeOf(float v) {
    return std::uint8_t(v > 0 ? (v < 1 ? int(double(v * 255) + 0.5) : 255) : 0);
}

// The codes of the first values of `count`, a whole number of vectors; returns how many, the
// caller does the rest.
using ByteCodesLanes = std::size_t (*)(const float* src, std::uint8_t* dst, std::size_t count);
std::size_t byteCodes8(const float* src, std::uint8_t* dst, std::size_t count);   // AVX2 only
std::size_t byteCodes16(const float* src, std::uint8_t* dst, std::size_t count);  // AVX-512 only

// The kernel of the widest width that runs (cpu_dispatch.h); null: neither.
inline ByteCodesLanes byteCodesLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? byteCodes16 : cpu::runs(cpu::Isa::avx2) ? byteCodes8 : nullptr;
}

}  // namespace k58::detail
