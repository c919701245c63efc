// RGBA rows filtered across two outputs a vector, for processors with AVX2;
// only called where the processor has it. Built without fused multiply-adds (see
// CMakeLists.txt). Other files' headers are included before the target is widened; the lane
// types, made only for files built for this width, come after.
#include <immintrin.h>

#include "platform/across_taps_lanes.h"

#pragma GCC target("avx2")

#include "platform/lanes_avx2.h"
#include "platform/across_taps_lanes_impl.h"

namespace k58::detail {

int acrossRow8(const float* row, const AcrossTaps& taps, int width, float* out) {
    return across_taps_lanes::acrossRow<lanes::Lanes8>(row, taps, width, out);
}

}  // namespace k58::detail
