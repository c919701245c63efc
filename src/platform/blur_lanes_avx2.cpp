// The exact blur's passes eight floats a vector, for processors with AVX2 and FMA; only called
// where the processor has them. Built without contracted multiply-adds (see CMakeLists.txt):
// the only fused ones are those OpenCV makes. Other files' headers are included before the
// target is widened; the lane types, made only for files built for this width, come after.
#include <immintrin.h>

#include <utility>

#include "platform/blur_lanes.h"

#pragma GCC target("avx2,fma")

#include "platform/blur_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {
namespace {

// The rolling mask's row pass in plain loads: the aligned form (row3) measured a third slower
// at eight lanes, where taking a vector across two takes two instructions, not one.
void row3(const float* padded, int width, const float* kx, int taps, float* dst) {
    blur_lanes::row<lanes::Lanes8>(padded, width, 3, kx, taps, dst);
}

}  // namespace

const BlurLanes& blurLanes8() {
    using L = lanes::Lanes8;
    static constexpr BlurLanes lanes{blur_lanes::row<L>, blur_lanes::column<L>,
                                     {blur_lanes::packPad<L>, row3, blur_lanes::columnMix<L>,
                                      blur_lanes::columnMix4<L>}};
    return lanes;
}

}  // namespace k58::detail
