#pragma once
// The tabled decode of log footage eight pixels at a time, for processors with AVX2
// (log_lanes_avx2.cpp): the same steps as the vector-extension loop in log_footage.cpp, in its
// order, so the same bits. Call only where `logLanes8()` says the processor runs it.
#include <cstddef>
#include <cstdint>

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
};

inline bool logLanes8() { return cpu::runs(cpu::Isa::avx2); }

// RGBA pixels from the first, eight at a time, while every value of a group is within the
// tables: R, G and B decoded, mixed and through the shoulder, alpha kept. Returns how many
// pixels it did, a multiple of eight: the caller does the group it stopped at, and the rest.
std::size_t logTabled8(float* px, std::size_t count, const LogTablesView& t);

}  // namespace k58::detail
