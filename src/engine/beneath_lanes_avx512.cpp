// The gains beneath the raw base contrast sixteen pixels at a time, for processors with AVX-512
// F and VL (its 128-bit table reads then have all 32 registers); only called where the
// processor has them. Built without fused multiply-adds (see CMakeLists.txt). Other files'
// headers are included before the target is widened; the lane types, made only for files built
// for this width, come after.
#include <immintrin.h>

#include "engine/beneath_lanes.h"
#include "engine/roll_off.h"
#include "engine/white_balance.h"

#pragma GCC target("avx512f,avx512vl")

#include "engine/beneath_lanes_impl.h"
#include "platform/lanes_avx512.h"

namespace k58::detail {

const BeneathLanes& beneathLanes16() {
    static constexpr BeneathLanes kernels = beneath_lanes::table<lanes::Lanes16, beneathSteps>();
    return kernels;
}

}  // namespace k58::detail
