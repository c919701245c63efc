// The presence stage's lumas and colour scaling sixteen pixels at a time, for processors with
// AVX-512; only called where the processor has it. Built without fused multiply-adds (see
// CMakeLists.txt). Other files' headers are included before the target is widened; the lane types,
// made only for files built for this width, come after.
#include <immintrin.h>

#include "engine/presence_lanes.h"
#include "platform/pixel_maths.h"

#pragma GCC target("avx512f")

#include "engine/presence_lanes_impl.h"
#include "platform/lanes_avx512.h"

namespace k58::detail {

void lumasOf16(const float* rgba, std::size_t n, float* y) { presence_lanes::lumasOf<lanes::Lanes16>(rgba, n, y); }

void scaleColours16(float* rgba, const float* gain, std::size_t n) {
    presence_lanes::scaleColours<lanes::Lanes16>(rgba, gain, n);
}

}  // namespace k58::detail
