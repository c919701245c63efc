// The presence stage's lumas and colour scaling eight pixels at a time, for processors with AVX2;
// only called where the processor has it. Built without fused multiply-adds (see CMakeLists.txt).
// Other files' headers are included before the target is widened; the lane types, made only for
// files built for this width, come after.
#include <immintrin.h>

#include "engine/presence_lanes.h"
#include "platform/pixel_maths.h"

#pragma GCC target("avx2")

#include "engine/presence_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {

void lumasOf8(const float* rgba, std::size_t n, float* y) { presence_lanes::lumasOf<lanes::Lanes8>(rgba, n, y); }

void scaleColours8(float* rgba, const float* gain, std::size_t n) {
    presence_lanes::scaleColours<lanes::Lanes8>(rgba, gain, n);
}

}  // namespace k58::detail
