// The exact blur's passes sixteen floats a vector, for processors with AVX-512; only called
// where the processor has it. Built without contracted multiply-adds (see CMakeLists.txt):
// the only fused ones are those OpenCV makes. Other files' headers are included before the
// target is widened; the lane types, made only for files built for this width, come after.
#include <immintrin.h>

#include <utility>

#include "platform/blur_lanes.h"

#pragma GCC target("avx512f,avx2,fma")

#include "platform/blur_lanes_impl.h"
#include "platform/lanes_avx512.h"

namespace k58::detail {

const BlurLanes& blurLanes16() {
    using L = lanes::Lanes16;
    static constexpr BlurLanes lanes{blur_lanes::row<L>, blur_lanes::column<L>,
                                     {blur_lanes::packPad<L>, blur_lanes::row3<L>, blur_lanes::columnMix<L>,
                                      blur_lanes::columnMix4<L>}};
    return lanes;
}

}  // namespace k58::detail
