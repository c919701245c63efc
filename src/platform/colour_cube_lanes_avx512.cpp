// The colour cube kernel sixteen pixels at a time, for processors with AVX-512; only called where
// the processor has it. Built without fused multiply-adds (see CMakeLists.txt).
// Other files' headers are included before the target is widened; the lane types, made
// only for files built for this width, come after.
#include <immintrin.h>

#include <cstdint>

#include "platform/colour_cube_lanes.h"

#pragma GCC target("avx512f")

#include "platform/colour_cube_lanes_impl.h"
#include "platform/lanes_avx512.h"

namespace k58::detail {

std::size_t cubeLanes16(const float* in, float* out, std::size_t count, const CubeKernel& k) {
    return cube_lanes::run<lanes::Lanes16>(in, out, count, k);
}

std::size_t gamutClampLanes16(float* rgba, std::size_t count, const float* to, const float* from) {
    return cube_lanes::clampRun<lanes::Lanes16>(rgba, count, to, from);
}

std::size_t curveLanes16(float* rgba, std::size_t count, const float* table, int steps, float (*exact)(float),
                         bool mirror) {
    return cube_lanes::curveRun<lanes::Lanes16>(rgba, count, table, steps, exact, mirror);
}

std::size_t displayLanes16(const float* rgba, std::size_t count, const float* table, int steps, float* r, float* g,
                           float* b) {
    return cube_lanes::displayRun<lanes::Lanes16>(rgba, count, table, steps, r, g, b);
}

}  // namespace k58::detail
