// The 8-bit codes of opaque pixels eight at a time, for processors with AVX2; only called
// where the processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other
// files' headers are included before the target is widened; the lane types, made only for
// files built for this width, come after.
#include <immintrin.h>

#include "platform/icc_lanes.h"

#pragma GCC target("avx2")

#include "platform/icc_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {

std::size_t opaqueRuns8(const float* in, std::uint8_t* out, std::size_t pixels, const OpaqueCodeTables& t) {
    return icc_lanes::opaqueRuns<lanes::Lanes8>(in, out, pixels, t);
}

std::size_t straightRuns8(const float* in, std::uint8_t* out, std::size_t pixels, const OpaqueCodeTables& t) {
    return icc_lanes::straightRuns<lanes::Lanes8>(in, out, pixels, t);
}

}  // namespace k58::detail
