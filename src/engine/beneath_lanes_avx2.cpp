// The gains beneath the raw base contrast eight pixels at a time, for processors with AVX2;
// only called where the processor has it. Built without fused multiply-adds (see
// CMakeLists.txt). Other files' headers are included before the target is widened; the lane
// types, made only for files built for this width, come after.
#include <immintrin.h>

#include "engine/beneath_lanes.h"
#include "engine/roll_off.h"
#include "engine/white_balance.h"

#pragma GCC target("avx2")

#include "engine/beneath_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {

const BeneathLanes& beneathLanes8() {
    static constexpr BeneathLanes kernels = beneath_lanes::table<lanes::Lanes8, beneathSteps>();
    return kernels;
}

}  // namespace k58::detail
