// The film kernels sixteen pixels at a time, for processors with AVX-512; only called where the
// processor has it (lanes::kernelsFor). Built without fused multiply-adds (see CMakeLists.txt).
#include "colour/color_space.h"
#include "engine/film_lanes.h"
#include "engine/particle_cells.h"

#include <algorithm>
#include <immintrin.h>

#pragma GCC target("avx512f,avx512vl")

#include "platform/lanes_avx512.h"
// The particle headers before grain_lanes.h, which ends their inline macro.
#include "engine/particle_lanes.h"
#include "engine/particle_cover_lanes.h"
#include "engine/particle_points_lanes.h"
#include "engine/particle_tile_lanes.h"
#include "engine/grain_lanes.h"

const k58::lanes::Kernels& k58::lanes::kernels16() {
    static const Kernels k{particles::countTileOf<Lanes16>, particles::countBlocksOf<Lanes16>, particles::fillLanes<Lanes16>, applyGrainPaired<Lanes16>, applyMonoGrainPaired<Lanes16>,
                           applyMonoFilmGrainPaired<Lanes16>, applyFilmOf<Lanes16>, displayLumaOf<Lanes16>,
                           particles::coverOf<Lanes16>,
                           particles::pointsRowOf<Lanes16>, particles::pixelsOf<Lanes16>};
    return k;
}
