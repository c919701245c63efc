// The film kernels eight pixels at a time, for processors with AVX2; only called where the
// processor has it (lanes::kernelsFor). Built without fused multiply-adds (see CMakeLists.txt).
#include "colour/color_space.h"
#include "engine/film_lanes.h"
#include "engine/particle_cells.h"

#include <algorithm>
#include <immintrin.h>

#pragma GCC target("avx2")

#include "platform/lanes_avx2.h"
// The particle headers before grain_lanes.h, which ends their inline macro.
#include "engine/particle_lanes.h"
#include "engine/particle_cover_lanes.h"
#include "engine/particle_points_lanes.h"
#include "engine/particle_tile_lanes.h"
#include "engine/grain_lanes.h"

const k58::lanes::Kernels& k58::lanes::kernels8() {
    static const Kernels k{particles::countTileOf<Lanes8>, particles::countBlocksOf<Lanes8>, particles::fillLanes<Lanes8>, applyGrainPaired<Lanes8>, applyMonoGrainPaired<Lanes8, 4>,
                           applyMonoFilmGrainPaired<Lanes8, 4>, applyFilmOf<Lanes8>, displayLumaOf<Lanes8>,
                           particles::coverOf<Lanes8>,
                           particles::pointsRowOf<Lanes8>, particles::pixelsOf<Lanes8>};
    return k;
}
