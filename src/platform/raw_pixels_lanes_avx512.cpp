// The raw decoder's colour scaling and conversion four pixels a vector, for processors with
// AVX-512; only called where the processor has it. Built without fused multiply-adds (see
// CMakeLists.txt). Other files' headers are included before the target is widened; the lane
// types, made only for files built for this width, come after.
#include <immintrin.h>

#include "platform/raw_pixels_lanes.h"

#pragma GCC target("avx512f")

#include "platform/lanes_avx512.h"
#include "platform/raw_pixels_lanes_impl.h"

namespace k58::detail {

const RawPixelsLanes& rawPixelsLanes16() {
    static constexpr RawPixelsLanes kernels = raw_pixels_lanes::table<lanes::Lanes16>();
    return kernels;
}

}  // namespace k58::detail
