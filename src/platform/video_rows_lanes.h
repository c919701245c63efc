#pragma once
// The video rows' conversions a vector of pixels at a time, in files of their own
// (video_rows_lanes_avx2.cpp, video_rows_lanes_avx512.cpp), one body for every width
// (video_rows_lanes_impl.h): each lane the one-by-one form's operations in its order.
#include <cstdint>

#include "platform/cpu_dispatch.h"
#include "platform/video_rows.h"

namespace k58::videorows {

// Each does the first pixels (outputs) of a row a whole number of vectors at a time and returns
// how many; the caller does the rest one by one. chroma's halved rows start at output 1 (the
// left edge repeats its first sample): it returns where it stopped, at least 1.
struct RowLanes {
    int lanes;
    int (*toRgba8)(const std::uint8_t* luma, const float* cb, const float* cr, const std::uint8_t* alpha, int w,
                   const FromYcbcr& k, std::uint16_t* out);
    int (*toRgba16)(const std::uint16_t* luma, const float* cb, const float* cr, const std::uint16_t* alpha, int w,
                    const FromYcbcr& k, std::uint16_t* out);
    int (*luma8)(const float* r, const float* g, const float* b, int w, const ToYcbcr& k, std::uint8_t* y, float* cb,
                 float* cr);
    int (*luma16)(const float* r, const float* g, const float* b, int w, const ToYcbcr& k, std::uint16_t* y, float* cb,
                  float* cr);
    int (*chroma8)(const float* row, const float* below, int w, bool halve, const ToYcbcr& k, std::uint8_t* out);
    int (*chroma16)(const float* row, const float* below, int w, bool halve, const ToYcbcr& k, std::uint16_t* out);
    // The lighter conversions (video_rows.h), from the first output on.
    int (*between8)(const std::uint8_t* a, const std::uint8_t* b, int n, float f, float* out);
    int (*between16)(const std::uint16_t* a, const std::uint16_t* b, int n, float f, float* out);
    int (*across)(const float* half, int cw, int w, float* full);
    // Writes past the caches once `out` is on a vector's boundary (the pixels before it stored as
    // usual): a fence after it makes those writes seen by other threads.
    int (*opaqueCodes)(const std::uint16_t* codes, int w, float* out);
};
extern const RowLanes kRowLanes8;   // AVX2 only
extern const RowLanes kRowLanes16;  // AVX-512 only

// The kernels of the widest width that runs (cpu_dispatch.h); null: neither.
inline const RowLanes* rowLanes() {
    return cpu::runs(cpu::Isa::avx512f) ? &kRowLanes16 : cpu::runs(cpu::Isa::avx2) ? &kRowLanes8 : nullptr;
}

}  // namespace k58::videorows
