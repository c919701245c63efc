// The retail background steps eight floats a vector, for processors with AVX2; only called where the
// processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other files'
// headers are included before the target is widened; the lane types, made only for files
// built for this width, come after.
#include <immintrin.h>

#include "retail/background_steps_lanes.h"

#pragma GCC target("avx2")

#include "platform/lanes_avx2.h"
#include "retail/background_steps_lanes_impl.h"

namespace k58::detail {

std::size_t whiteBackground8(float* rgba, const float* mask, const float* paperRGB, std::size_t count, float keep) {
    return background_steps_lanes::Steps<lanes::Lanes8>::white(rgba, mask, paperRGB, count, keep);
}

std::size_t cutout8(float* rgba, const float* mask, const float* paperRGB, std::size_t count, float keep) {
    return background_steps_lanes::Steps<lanes::Lanes8>::cut(rgba, mask, paperRGB, count, keep);
}

std::size_t overWhite8(float* rgba, std::size_t count) {
    return background_steps_lanes::Steps<lanes::Lanes8>::overWhite(rgba, count);
}

std::size_t lift8(float* rgba, std::size_t count, float gain) {
    return background_steps_lanes::Steps<lanes::Lanes8>::lift(rgba, count, gain);
}

}  // namespace k58::detail
