// Floats to half-precision samples and back eight at a time, for processors with AVX2 and its
// half conversions (F16C); only called where the processor has them. Other files' headers are
// included before the target is widened; the lane types, made only for files built for this
// width, come after.
#include <immintrin.h>

#include "platform/half_lanes.h"

#pragma GCC target("avx2,f16c")

#include "platform/half_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {

HalfLanes halfLanes8() { return half_lanes::kernels<lanes::Lanes8>(); }

}  // namespace k58::detail
