#pragma once
// The decode of log footage many pixels at a time (log_lanes_avx2.cpp, log_lanes_avx512.cpp,
// and the plain lanes in log_footage.cpp), one body for every width (log_lanes_impl.h): each
// lane the same steps in the same order, so the same bits.
#include <cstddef>
#include <cstdint>

#include "edit/enums.h"
#include "platform/cpu_dispatch.h"

namespace k58::detail {

// The decode of the code whose working value is x, over x in 0…1 in kDecodeSteps steps
// (valid from kDecodeLow), and the shoulder read by a positive float's bits from kShoulderLow
// up to kShoulderHigh, 2^kShoulderShift bit patterns a step.
struct LogTablesView {
    static constexpr int kDecodeSteps = 65536;
    static constexpr float kDecodeLow = 0x1p-14f;
    static constexpr int kShoulderShift = 13;
    static constexpr float kShoulderLow = 0x1p-20f, kShoulderHigh = 0x1p12f;
    const float* decoded = nullptr;   // kDecodeSteps + 2 entries
    const float* shoulder = nullptr;
    const float* m = nullptr;         // the gamut's 3 × 3, by rows
    std::int32_t lowBits = 0;         // kShoulderLow's bits
    // The decode by a 16-bit sRGB code: of the working value `linear` holds for it, from
    // `decoded` as above (65536 entries each), valid from `firstCode` (its working value at
    // least kDecodeLow).
    const float* byCode = nullptr;
    const float* linear = nullptr;
    int firstCode = 0;
};

// RGBA pixels from the first, a vector at a time, while every value of a vector is within the
// tables: R, G and B decoded, mixed and through the shoulder, alpha kept. Returns how many
// pixels it did, a multiple of the lanes (eight or sixteen): the caller does the group of eight
// it stopped at, and the rest.
using LogTabled = std::size_t (*)(float* px, std::size_t count, const LogTablesView& t);
std::size_t logTabled8(float* px, std::size_t count, const LogTablesView& t);   // AVX2 only
std::size_t logTabled16(float* px, std::size_t count, const LogTablesView& t);  // AVX-512 only

// The kernel of the widest width that runs (cpu_dispatch.h); null: neither.
inline LogTabled logTabledLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? logTabled16 : cpu::runs(cpu::Isa::avx2) ? logTabled8 : nullptr;
}

// The same over pixels that hold 16-bit codes (floats 0…65535) rather than their working values,
// each decode read from byCode: the same bits as the above over the working values.
std::size_t logTabledCodes8(float* px, std::size_t count, const LogTablesView& t);   // AVX2 only
std::size_t logTabledCodes16(float* px, std::size_t count, const LogTablesView& t);  // AVX-512 only
inline LogTabled logTabledCodesLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? logTabledCodes16 : cpu::runs(cpu::Isa::avx2) ? logTabledCodes8 : nullptr;
}

// The curves themselves for what the tables do not hold, eight pixels a group (the lanes past
// the last pixel 0): R, G and B decoded, mixed and through the shoulder, alpha kept.
// logCurves: of every group. logTabledGroups: the groups through the tables where every value of
// the group is within them (its decode, and each mix's shoulder), else the curves, the values
// first through the sRGB curve (CS::toEncoded), as the stage has them.
using LogCurves = void (*)(float* px, std::size_t count, LogProfile profile, const float* m);
void logCurves8(float* px, std::size_t count, LogProfile profile, const float* m);  // AVX2 only
void logCurvesPlain(float* px, std::size_t count, LogProfile profile, const float* m);
inline LogCurves logCurvesLanes() { return cpu::runs(cpu::Isa::avx2) ? logCurves8 : logCurvesPlain; }

using LogTabledGroups = void (*)(float* px, std::size_t count, LogProfile profile, const LogTablesView& t);
void logTabledGroups8(float* px, std::size_t count, LogProfile profile, const LogTablesView& t);  // AVX2 only
void logTabledGroupsPlain(float* px, std::size_t count, LogProfile profile, const LogTablesView& t);
inline LogTabledGroups logTabledGroupsLanes() {
    return cpu::runs(cpu::Isa::avx2) ? logTabledGroups8 : logTabledGroupsPlain;
}

// Each of the n values through the sRGB curve in double precision (CS::toEncoded), rounded to
// float: out of line, so that a kernel built for a wider vector calls the plain one.
void srgbEncoded(float* v, int n);

}  // namespace k58::detail
