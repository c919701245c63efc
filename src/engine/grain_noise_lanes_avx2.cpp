// The grain noise's weighted sums eight floats at a time, for processors with AVX2; only called
// where the processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other
// files' headers are included before the target is widened; the lane types, made only for
// files built for this width, come after.
#include <immintrin.h>

#include "engine/grain_noise_lanes.h"

#pragma GCC target("avx2")

#include "engine/grain_noise_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {

const GrainNoiseLanes& grainNoiseLanes8() {
    using L = lanes::Lanes8;
    static constexpr GrainNoiseLanes kernels = grain_noise_lanes::table<L>();
    return kernels;
}

}  // namespace k58::detail
