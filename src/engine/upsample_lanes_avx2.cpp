// The upsample's row eight pixels at a time (see upsample_lanes.h), for processors with AVX2;
// only called where the processor has it. Built without fused multiply-adds (see
// CMakeLists.txt). Other files' headers are included before the target is widened; the lane
// types, made only for files built for this width, come after.
#include <immintrin.h>

#include "engine/upsample_lanes.h"

#pragma GCC target("avx2")

#include "engine/upsample_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {

void upsampleRowQuick8(const UpsampleLanesRow& r, float* dst) {
    upsample_lanes::upsampleRow<lanes::Lanes8, true>(r, dst);
}
void upsampleRowRuns8(const UpsampleLanesRow& r, float* dst) {
    upsample_lanes::upsampleRowByRuns<lanes::Lanes8, false>(r, dst);
}

}  // namespace k58::detail
