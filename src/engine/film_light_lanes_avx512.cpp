// The film light kernels sixteen pixels at a time, for processors with AVX-512; only called where the
// processor has it. Built without fused multiply-adds (see CMakeLists.txt). Other files'
// headers are included before the target is widened; the lane types, made only for files
// built for this width, come after.
#include <immintrin.h>

#include "engine/film_light_lanes.h"

#pragma GCC target("avx512f")

#include "engine/film_light_lanes_impl.h"
#include "platform/lanes_avx512.h"

namespace k58::detail {

const FilmLightLanes& filmLightLanes16() {
    using L = lanes::Lanes16;
    static constexpr FilmLightLanes kernels = film_lanes::table<L>();
    return kernels;
}

}  // namespace k58::detail
