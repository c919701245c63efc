/*
 * Chooses the vector width at run time for the exact Gaussian's passes and forwards to that
 * width's table, with row padding and alignment shared by both widths. Without AVX-512 the choice
 * falls to the AVX2 table unchecked, so exactBlurLanes() must hold before any pass is called.
 */
#include "platform/blur_lanes.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/cpu_dispatch.h"

namespace k58::detail {

bool exactBlurLanes() { return cpu::runs(cpu::Isa::avx2Fma); }

bool wideBlurLanes() { return cpu::runs(cpu::Isa::avx512f); }

// Needs w of at least 1. With radius 2, w 3 and cn 3 the row starts at float 6 and the right-hand
// copies at floats 15 and 18.
void padRow(const float* src, int w, int cn, int radius, float* padded) {
    const std::size_t pixel = std::size_t(cn) * sizeof(float);
    for (int i = 0; i < radius; ++i) {
        std::memcpy(padded + std::size_t(i) * cn, src, pixel);
        std::memcpy(padded + std::size_t(radius + w + i) * cn, src + std::size_t(w - 1) * cn, pixel);
    }
    std::memcpy(padded + std::size_t(radius) * cn, src, std::size_t(w) * pixel);
}

float* alignedRow(std::vector<float>& v) {
    // Rounding up skips at most 15 floats, which the 16 extra cover; the pointer is stale once `v`
    // reallocates.
    return reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(v.data()) + 63) & ~std::uintptr_t(63));
}

namespace {

// The widest passes the width in force allows.
const BlurLanes& lanesInForce() { return wideBlurLanes() ? blurLanes16() : blurLanes8(); }

}  // namespace

void blurRow3(const float* padded, int width, const float* kx, int taps, float* dst) {
    lanesInForce().rolling.rowPass(padded, width, kx, taps, dst);
}

void blurRow(const float* src, int w, int cn, const float* kx, int radius, float* padded, float* dst) {
    padRow(src, w, cn, radius, padded);
    // The width goes in as floats, not pixels, and radius 3 makes 7 taps.
    lanesInForce().row(padded, w * cn, cn, kx, 2 * radius + 1, dst);
}

void blurColumn(const float* const* rows, const float* ky, int radius, int width, float* dst) {
    lanesInForce().column(rows, ky, radius, width, dst);
}

RollingLanes RollingLanes::inForce() { return lanesInForce().rolling; }

}  // namespace k58::detail
