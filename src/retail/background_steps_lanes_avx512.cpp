// The retail background steps sixteen floats a vector, for processors with AVX-512; only called where the
// processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other files'
// headers are included before the target is widened; the lane types, made only for files
// built for this width, come after.
#include <immintrin.h>

#include "retail/background_steps_lanes.h"

#pragma GCC target("avx512f")

#include "platform/lanes_avx512.h"
#include "retail/background_steps_lanes_impl.h"

namespace k58::detail {

std::size_t whiteBackground16(float* rgba, const float* mask, const float* paperRGB, std::size_t count, float keep) {
    return background_steps_lanes::Steps<lanes::Lanes16>::white(rgba, mask, paperRGB, count, keep);
}

std::size_t cutout16(float* rgba, const float* mask, const float* paperRGB, std::size_t count, float keep) {
    return background_steps_lanes::Steps<lanes::Lanes16>::cut(rgba, mask, paperRGB, count, keep);
}

std::size_t overWhite16(float* rgba, std::size_t count) {
    return background_steps_lanes::Steps<lanes::Lanes16>::overWhite(rgba, count);
}

std::size_t lift16(float* rgba, std::size_t count, float gain) {
    return background_steps_lanes::Steps<lanes::Lanes16>::lift(rgba, count, gain);
}

}  // namespace k58::detail
