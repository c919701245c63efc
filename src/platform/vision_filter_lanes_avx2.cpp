// The networks' filter rows and 1 × 1 mix eight floats a vector, for processors with AVX2 and
// FMA; only called where the processor has them. The mix's multiply-adds are the intrinsics'
// own; the filter rows' products and sums stay apart (see CMakeLists.txt). Other files' headers
// are included before the target is widened; the lane types, made only for files built for this
// width, come after.
#include <immintrin.h>

#include <cstddef>
#include <vector>

#include "platform/vision_filter_lanes.h"

#pragma GCC target("avx2,fma")

#include "platform/lanes_avx2.h"
#include "platform/vision_filter_lanes_impl.h"

namespace k58::detail {

const VisionFilterLanes& visionFilterLanes8() {
    static constexpr VisionFilterLanes kernels = vision_filter_lanes::table<lanes::Lanes8>();
    return kernels;
}

}  // namespace k58::detail
