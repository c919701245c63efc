// Tone's row lumas eight pixels at a time, for processors with AVX2; only called where the
// processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other files' headers
// are included before the target is widened; the lane types, made only for files built for this
// width, come after.
#include <immintrin.h>

#include "engine/luma_row_lanes.h"
#include "platform/pixel_maths.h"

#pragma GCC target("avx2")

#include "engine/luma_row_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {

std::size_t lumaRow8(const float* rgba, float* y, std::size_t n) { return luma_row_lanes::lumaRow<lanes::Lanes8>(rgba, y, n); }

}  // namespace k58::detail
