#pragma once
// The 8-bit codes of opaque (and of premultiplied) pixels many at a time (icc_lanes_avx2.cpp, icc_lanes_avx512.cpp),
// one body for every width (icc_lanes_impl.h): each lane the operations of the output
// conversion's passes pixel by pixel, in their order, so every width gives the same codes.
#include <cstddef>
#include <cstdint>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// What the kernels read of an 8-bit conversion (icc.cpp's OutputConversion::State). Buckets
// are the floats sharing their upper 16 bits.
struct OpaqueCodeTables {
    const float* matrix = nullptr;  // linear sRGB to the space's primaries, by rows
    bool identity = false;          // the matrix changes nothing
    bool oneStep = false;           // no bucket holds values of more than two codes
    const std::uint32_t* firstStep = nullptr;  // a bucket's first code above bit 17, where its next starts below
    const std::int32_t* firstCode = nullptr;   // a bucket's first code
    const float* firstNext = nullptr;          // where the code after it starts
    const float* starts = nullptr;             // 257: the least value of each code
    std::uint32_t white = 0;                   // the word of an opaque (1, 1, 1)
};

// The codes of opaque pixels (alpha 1 or more) from `in` on as long as they last, a vector at
// a time; returns how many it did, a multiple of the lanes: the caller does the rest.
using OpaqueRuns = std::size_t (*)(const float* in, std::uint8_t* out, std::size_t pixels, const OpaqueCodeTables& t);
std::size_t opaqueRuns8(const float* in, std::uint8_t* out, std::size_t pixels, const OpaqueCodeTables& t);   // AVX2 only
std::size_t opaqueRuns16(const float* in, std::uint8_t* out, std::size_t pixels, const OpaqueCodeTables& t);  // AVX-512 only

// The codes of `pixels` pixels of any alpha, premultiplied (a cutout's: its resampled alpha a
// hair either side of 1), made straight as the conversion does one at a time; returns how many
// it did, the whole vectors: the caller does the rest.
std::size_t straightRuns8(const float* in, std::uint8_t* out, std::size_t pixels, const OpaqueCodeTables& t);   // AVX2 only
std::size_t straightRuns16(const float* in, std::uint8_t* out, std::size_t pixels, const OpaqueCodeTables& t);  // AVX-512 only

// The kernels of the widest width that runs (cpu_dispatch.h); null: neither.
inline OpaqueRuns opaqueRunsLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? opaqueRuns16 : cpu::runs(cpu::Isa::avx2) ? opaqueRuns8 : nullptr;
}
inline OpaqueRuns straightRunsLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? straightRuns16 : cpu::runs(cpu::Isa::avx2) ? straightRuns8 : nullptr;
}

}  // namespace k58::detail
