// Tone's roll-off eight pixels at a time, for processors with AVX2; only called where the
// processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other files'
// headers are included before the target is widened (the scalar roll's inline functions among
// them, kept plain); the lane types, made only for files built for this width, come after.
#include <immintrin.h>

#include "engine/roll_off.h"
#include "engine/tone_roll_lanes.h"
#include "platform/colour_cube_lanes.h"

#pragma GCC target("avx2")

#include "engine/tone_roll_lanes_impl.h"
#include "platform/lanes_avx2.h"

namespace k58::detail {

void rollRun8(float* rgba, std::size_t n) { tone_roll_lanes::rollRun<lanes::Lanes8>(rgba, n); }

}  // namespace k58::detail
