// Tone's row lumas sixteen pixels at a time, for processors with AVX-512; only called where the
// processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other files' headers
// are included before the target is widened; the lane types, made only for files built for this
// width, come after.
#include <immintrin.h>

#include "engine/luma_row_lanes.h"
#include "platform/pixel_maths.h"

#pragma GCC target("avx512f")

#include "engine/luma_row_lanes_impl.h"
#include "platform/lanes_avx512.h"

namespace k58::detail {

std::size_t lumaRow16(const float* rgba, float* y, std::size_t n) { return luma_row_lanes::lumaRow<lanes::Lanes16>(rgba, y, n); }

}  // namespace k58::detail
