// The grain noise's weighted sums sixteen floats at a time, for processors with AVX-512; only called
// where the processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other
// files' headers are included before the target is widened; the lane types, made only for
// files built for this width, come after.
#include <immintrin.h>

#include "engine/grain_noise_lanes.h"

#pragma GCC target("avx512f")

#include "engine/grain_noise_lanes_impl.h"
#include "platform/lanes_avx512.h"

namespace k58::detail {

const GrainNoiseLanes& grainNoiseLanes16() {
    using L = lanes::Lanes16;
    static constexpr GrainNoiseLanes kernels = grain_noise_lanes::table<L>();
    return kernels;
}

}  // namespace k58::detail
