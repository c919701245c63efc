// Display values to 0–255 codes eight at a time, for processors with AVX2; only called where
// the processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other files'
// headers are included before the target is widened; the lane types, made only for files built
// for this width, come after.
#include <immintrin.h>

#include "platform/byte_codes_lanes.h"

#pragma GCC target("avx2")

#include "platform/byte_codes_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {

std::size_t byteCodes8(const float* src, std::uint8_t* dst, std::size_t count) {
    return byte_codes_lanes::byteCodes<lanes::Lanes8>(src, dst, count);
}

}  // namespace k58::detail
