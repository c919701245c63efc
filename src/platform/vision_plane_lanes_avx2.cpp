// The networks' plane mean and hard swish eight floats a vector, for processors with AVX2; only
// called where the processor has it. Built without fused multiply-adds (see CMakeLists.txt).
// Other files' headers are included before the target is widened; the lane types, made only
// for files built for this width, come after.
#include <immintrin.h>

#include "platform/vision_plane_lanes.h"

#pragma GCC target("avx2")

#include "platform/lanes_avx2.h"
#include "platform/vision_plane_lanes_impl.h"

namespace k58::detail {

const VisionPlaneLanes& visionPlaneLanes8() {
    static constexpr VisionPlaneLanes kernels = vision_plane_lanes::table<lanes::Lanes8>();
    return kernels;
}

}  // namespace k58::detail
