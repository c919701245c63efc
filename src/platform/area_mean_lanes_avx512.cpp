// The area mean's rows sixteen floats a vector, for processors with AVX-512; only called
// where the processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other
// files' headers are included before the target is widened; the lane types, made only for
// files built for this width, come after.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>

#include "platform/area_mean_lanes.h"

#pragma GCC target("avx512f")

#include "platform/lanes_avx512.h"
#include "platform/area_mean_lanes_impl.h"

namespace k58::detail {

void areaAcross16(const float* S, const AreaTap* taps, const int* first, int outputs, float* buf) {
    area_mean_lanes::across<lanes::Lanes16>(S, taps, first, outputs, buf);
}

std::size_t areaDown16(float* sum, const float* buf, float weight, std::size_t n) {
    return area_mean_lanes::down<lanes::Lanes16>(sum, buf, weight, n);
}

}  // namespace k58::detail
