// The video rows' conversions eight pixels at a time, for processors with AVX2; only called
// where the processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other
// files' headers are included before the target is widened; the lane types, made only for files
// built for this width, come after.
#include <immintrin.h>

#include <cstdint>

#include "platform/video_rows.h"
#include "platform/video_rows_lanes.h"

#pragma GCC target("avx2")

#include "platform/lanes_avx2.h"
#include "platform/video_rows_lanes_impl.h"

namespace k58::videorows {

const RowLanes kRowLanes8 = video_rows_lanes::rowLanesOf<lanes::Lanes8>();

}  // namespace k58::videorows
