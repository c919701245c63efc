// The mask layers' mix eight pixels at a time, for processors with AVX2; only called where the
// processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other files'
// headers are included before the target is widened; the lane types, made only for files built
// for this width, come after.
#include <immintrin.h>

#include "engine/mask_mix_lanes.h"

#pragma GCC target("avx2")

#include "engine/mask_mix_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {

void mixRun8(float* q, const float* p, const float* m, std::size_t n) { mask_mix_lanes::mixRun<lanes::Lanes8>(q, p, m, n); }

}  // namespace k58::detail
