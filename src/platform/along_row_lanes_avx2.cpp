// The upsampler's pass along a row eight pixels at a time, for processors with AVX2; only
// called where the processor has it. Built without fused multiply-adds (see CMakeLists.txt).
// Other files' headers are included before the target is widened; the lane types, made only
// for files built for this width, come after.
#include <immintrin.h>

#include "platform/along_row_lanes.h"

#pragma GCC target("avx2")

#include "platform/along_row_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {

std::size_t alongRow8(const float* between, const int* column, const float* weight, int c0, int right, std::size_t m,
                      float* out) {
    return along_row_lanes::alongRow<lanes::Lanes8>(between, column, weight, c0, right, m, out);
}

}  // namespace k58::detail
