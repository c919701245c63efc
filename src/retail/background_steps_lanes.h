#pragma once
// The retail background steps (retail_render.h) a vector of pixels at a time
// (background_steps_lanes_avx2.cpp, _avx512.cpp), one body for every width
// (background_steps_lanes_impl.h): each lane's operations those of the four-pixel and plain
// code, comparisons and selects for their clamps, no fused multiply-adds, so every width gives
// the same bits.
#include <cstddef>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

// The step over the first pixels of `count`, a whole number of vectors; returns how many it did.
using BackgroundStep = std::size_t (*)(float* rgba, const float* mask, const float* paperRGB, std::size_t count, float keep);

std::size_t whiteBackground8(float* rgba, const float* mask, const float* paperRGB, std::size_t count, float keep);   // AVX2 only
std::size_t whiteBackground16(float* rgba, const float* mask, const float* paperRGB, std::size_t count, float keep);  // AVX-512 only
std::size_t cutout8(float* rgba, const float* mask, const float* paperRGB, std::size_t count, float keep);            // AVX2 only
std::size_t cutout16(float* rgba, const float* mask, const float* paperRGB, std::size_t count, float keep);           // AVX-512 only

// Premultiplied pixels over white (each colour plus 1 − alpha, alpha 1), the first of `count`
// a whole number of vectors; returns how many it did.
using OverWhite = std::size_t (*)(float* rgba, std::size_t count);

std::size_t overWhite8(float* rgba, std::size_t count);   // AVX2 only
std::size_t overWhite16(float* rgba, std::size_t count);  // AVX-512 only

// R, G and B of the first of `count` pixels times `gain`, alpha as it is, a whole number of
// vectors; returns how many it did.
using Lift = std::size_t (*)(float* rgba, std::size_t count, float gain);

std::size_t lift8(float* rgba, std::size_t count, float gain);   // AVX2 only
std::size_t lift16(float* rgba, std::size_t count, float gain);  // AVX-512 only

struct BackgroundLanes {
    BackgroundStep white = nullptr, cut = nullptr;
    OverWhite over = nullptr;
    Lift lift = nullptr;
};

// The kernels of the widest width that runs (cpu_dispatch.h); null: none.
inline BackgroundLanes backgroundLanes() {
    if (cpu::runs(cpu::Isa::avx512f)) return {whiteBackground16, cutout16, overWhite16, lift16};
    if (cpu::runs(cpu::Isa::avx2)) return {whiteBackground8, cutout8, overWhite8, lift8};
    return {};
}

}  // namespace k58::detail
