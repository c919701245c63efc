// Weighted sums of rows eight floats a vector, for processors with AVX2; only called
// where the processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other
// files' headers are included before the target is widened; the lane types, made only for
// files built for this width, come after.
#include <immintrin.h>

#include "platform/row_sum_lanes.h"

#pragma GCC target("avx2")

#include "platform/lanes_avx2.h"
#include "platform/row_sum_lanes_impl.h"

namespace k58::detail {

std::size_t sumRows8(const float* const* rows, const float* wt, int taps, std::size_t n, float* row) {
    return row_sum_lanes::sumRows<lanes::Lanes8>(rows, wt, taps, n, row);
}

}  // namespace k58::detail
