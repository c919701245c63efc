// The networks' 1 × 1 mix sixteen floats a vector, for processors with AVX-512; only called
// where the processor has it (and AVX2 with FMA, whose filter rows it takes). The multiply-adds
// are the intrinsics' own. Other files' headers are included before the target is widened; the
// lane types, made only for files built for this width, come after.
#include <immintrin.h>

#include <cstddef>
#include <vector>

#include "platform/vision_filter_lanes.h"

#pragma GCC target("avx512f")

#include "platform/lanes_avx512.h"
#include "platform/vision_filter_lanes_impl.h"

namespace k58::detail {

const VisionFilterLanes& visionFilterLanes16() {
    static const VisionFilterLanes kernels = [] {
        VisionFilterLanes k = vision_filter_lanes::mixTable<lanes::Lanes16>();
        k.filterRow = visionFilterLanes8().filterRow;
        return k;
    }();
    return kernels;
}

}  // namespace k58::detail
