#pragma once
// The film kernels that work on eight (AVX2) or sixteen (AVX-512) pixels at once, defined in
// film_lanes_avx2.cpp and film_lanes_avx512.cpp. Each gives the result of its scalar form
// bit for bit; call one only where `widest()` says it runs.
#include <cstddef>

#include "engine/grain_apply.h"
#include "engine/particle_cells.h"
#include "platform/cpu_dispatch.h"

namespace k58::lanes {

// 16 where AVX-512 runs (with its masks on eight lanes), 8 where AVX2 does, else 1.
inline int widest() {
    return cpu::runs(cpu::Isa::avx512fVl) ? 16 : cpu::runs(cpu::Isa::avx2) ? 8 : 1;
}

// The kernels of one instruction set, each giving its scalar form's result.
struct Kernels {
    // How many of each pixel's six points lie in a disc, for a tile of pixels: the counts of
    // particles::countTile1.
    particles::CountTile countTile;
    // The same counts, pixel block by pixel block (quicker where discs are small).
    particles::CountTile countBlocks;
    // The cells of particles::fillCells1, with their later discs.
    particles::FillCells fillCells;
    // The grain kernel (film_grain_kernels.cpp) over the first pixels of n, a whole number of runs;
    // returns how many it did.
    std::size_t (*applyGrain)(const float* img, const float* low, const float* fine, const float* coarse, float* out,
                              std::size_t n, ToneRange range, const GrainApply& p);
    // The same kernel's plain grain from a mono field's values, one a pixel.
    std::size_t (*applyMonoGrain)(const float* img, const float* field, const float* logs, std::size_t logPitch,
                                  float* out, std::size_t n, ToneRange range,
                                  const GrainApply& p);
    // The same plain grain of pixels that take a live frame's glow and film vignette first
    // (FilmSpan), as their own kernels lay them on.
    std::size_t (*applyMonoFilmGrain)(const float* img, const float* field, float* out, std::size_t n, ToneRange range,
                                      const GrainApply& p, const FilmSpan& film);
    // The film's glow and vignette alone, as there.
    std::size_t (*applyFilm)(const float* img, float* out, std::size_t n, const FilmSpan& film);
    // The tone range's display luma of n pixels in place (its encode of each channel to the
    // bit): the first of them, a whole number of runs; returns how many it did.
    std::size_t (*displayLuma)(float* px, std::size_t n);
    // particles::cover::row1.
    particles::cover::Row cover;
    // particles::pointsRow1.
    particles::PointsRowFn pointsRow;
    // particles::pixels1.
    particles::PixelsFn pixels;
};
const Kernels& kernels16();  // AVX-512
const Kernels& kernels8();   // AVX2

// The widest kernels that run (cpu_dispatch.h); null for one pixel at a time. The pixels are
// the same whichever runs.
inline const Kernels* kernelsFor() {
    const int width = widest();
    return width >= 16 ? &kernels16() : width >= 8 ? &kernels8() : nullptr;
}

}  // namespace k58::lanes
