// Floats to half-precision samples and back sixteen at a time, for processors with AVX-512;
// only called where the processor has it. Other files' headers are included before the target
// is widened; the lane types, made only for files built for this width, come after.
#include <immintrin.h>

#include "platform/half_lanes.h"

#pragma GCC target("avx512f")

#include "platform/half_lanes_impl.h"
#include "platform/lanes_avx512.h"

namespace k58::detail {

HalfLanes halfLanes16() { return half_lanes::kernels<lanes::Lanes16>(); }

}  // namespace k58::detail
