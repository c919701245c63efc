// The networks' row checks and column split eight floats a vector, for processors with AVX2;
// only called where the processor has it. Other files' headers are included before the target
// is widened; the lane types, made only for files built for this width, come after.
#include <immintrin.h>

#include "platform/vision_split_lanes.h"

#pragma GCC target("avx2")

#include "platform/lanes_avx2.h"
#include "platform/vision_split_lanes_impl.h"

namespace k58::detail {

const VisionSplitLanes& visionSplitLanes8() {
    static constexpr VisionSplitLanes kernels = vision_split_lanes::table<lanes::Lanes8>();
    return kernels;
}

}  // namespace k58::detail
