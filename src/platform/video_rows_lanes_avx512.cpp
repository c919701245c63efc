// The video rows' conversions sixteen pixels at a time, for processors with AVX-512; only called
// where the processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other
// files' headers are included before the target is widened; the lane types, made only for files
// built for this width, come after.
#include <immintrin.h>

#include <cstdint>

#include "platform/video_rows.h"
#include "platform/video_rows_lanes.h"

#pragma GCC target("avx512f")

#include "platform/lanes_avx512.h"
#include "platform/video_rows_lanes_impl.h"

namespace k58::videorows {

const RowLanes kRowLanes16 = video_rows_lanes::rowLanesOf<lanes::Lanes16>();

}  // namespace k58::videorows
