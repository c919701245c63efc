#pragma once
// The Lanczos resampler's passes across many rows at a time (resample_lanes_avx2.cpp,
// resample_lanes_avx512.cpp), one body for every width (resample_lanes_impl.h): the rows'
// values interleaved so a tap of every row is one load, each output's sum one chain of a
// product and a sum a tap in tap order from zero (no fused multiply-adds), as the plain loops
// make it, so every width gives the same bits.
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// The filter across: for output x, taps entries of `index` (clamped to the row) and `weight`
// from x · taps.
struct AcrossTaps {
    const int* index;
    const float* weight;
    int taps;
};

// Outputs whose weights the four-channel pass reads as one group, laid out tap by tap, output
// by output (acrossGroupWeights).
constexpr int kAcrossGroup = 8;

// Rows of a plane filtered across, one row a lane: rows[r] for r < lanes (a row may be
// given more than once), `width` floats each; outputs 0 … n − 1 of rows r < count go to
// out[r]. `scratch` holds width · lanes floats.
using PlaneRowsAcross = void (*)(const float* const* rows, int width, AcrossTaps across, int n, float* const* out,
                                 int count, float* scratch);
// Rows of RGBA pixels filtered across, one row a quarter of a vector (lanes / 4 rows): as
// above, `width` pixels a row, `grouped` the weights of each whole group of kAcrossGroup
// outputs, scratch width · lanes floats.
using PixelRowsAcross = void (*)(const float* const* rows, int width, AcrossTaps across, const float* grouped, int n,
                                 float* const* out, int count, float* scratch);

// One row of RGBA pixels filtered across where each output has its own taps: output x sums
// count[x] source pixels from pixel first[x] of `row` into out + 4x. Where spreadAt[x] is not −1,
// outputs x … x + lanes / 4 − 1 have as many taps and go in one vector: tap by tap, each one's
// weight in its pixel's four lanes from spread + spreadAt[x]; the rest one at a time with the
// weights at weight + offset[x].
struct SpreadTaps {
    const int* first;
    const int* count;
    const int* offset;
    const float* weight;
    const int* spreadAt;
    const float* spread;
};
using PixelsAcrossSpread = void (*)(const float* row, SpreadTaps taps, int width, float* out);

struct ResampleLanes {
    int lanes = 0;  // floats a vector; 0: neither kernel runs here
    PlaneRowsAcross planeRows = nullptr;
    PixelRowsAcross pixelRows = nullptr;
    PixelsAcrossSpread pixelsSpread = nullptr;
};

void planeRowsAcross8(const float* const* rows, int width, AcrossTaps across, int n, float* const* out, int count,
                      float* scratch);  // AVX2 only
void planeRowsAcross16(const float* const* rows, int width, AcrossTaps across, int n, float* const* out, int count,
                       float* scratch);  // AVX-512 only
void pixelRowsAcross8(const float* const* rows, int width, AcrossTaps across, const float* grouped, int n,
                      float* const* out, int count, float* scratch);  // AVX2 only
void pixelRowsAcross16(const float* const* rows, int width, AcrossTaps across, const float* grouped, int n,
                       float* const* out, int count, float* scratch);  // AVX-512 only

void pixelsAcrossSpread8(const float* row, SpreadTaps taps, int width, float* out);   // AVX2 only
void pixelsAcrossSpread16(const float* row, SpreadTaps taps, int width, float* out);  // AVX-512 only

// The kernels of the widest width that runs (cpu_dispatch.h); lanes 0: neither.
inline ResampleLanes resampleLanes() {
    if (cpu::runs(cpu::Isa::avx512f)) return {16, planeRowsAcross16, pixelRowsAcross16, pixelsAcrossSpread16};
    if (cpu::runs(cpu::Isa::avx2)) return {8, planeRowsAcross8, pixelRowsAcross8, pixelsAcrossSpread8};
    return {};
}

}  // namespace k58::detail
