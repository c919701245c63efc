// The resampler's passes across eight floats a vector, for processors with AVX2; only called
// where the processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other
// files' headers are included before the target is widened; the lane types, made only for
// files built for this width, come after.
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "platform/resample_lanes.h"

#pragma GCC target("avx2")

#include "platform/lanes_avx2.h"
#include "platform/resample_lanes_impl.h"

namespace k58::detail {

void planeRowsAcross8(const float* const* rows, int width, AcrossTaps across, int n, float* const* out, int count,
                      float* scratch) {
    resample_lanes::planeRows<lanes::Lanes8>(rows, width, across, n, out, count, scratch);
}

void pixelRowsAcross8(const float* const* rows, int width, AcrossTaps across, const float* grouped, int n,
                      float* const* out, int count, float* scratch) {
    resample_lanes::pixelRows<lanes::Lanes8>(rows, width, across, grouped, n, out, count, scratch);
}

void pixelsAcrossSpread8(const float* row, SpreadTaps taps, int width, float* out) {
    resample_lanes::pixelsSpread<lanes::Lanes8>(row, taps, width, out);
}

}  // namespace k58::detail
