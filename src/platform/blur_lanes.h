#pragma once
// The exact Gaussian's row and column passes (blur_lanes.cpp, at each width blur_lanes_avx2.cpp
// and blur_lanes_avx512.cpp): OpenCV's separable Gaussian of
// float rows (a row filter of every tap in turn, or at five its small symmetric one, then a
// symmetric column filter), its operations made in the same order with the same fused
// multiply-adds, so the values are OpenCV's to the bit: the row pass of each row once per band
// instead of again for every band whose reach it is in, and no copy of each row into a filter
// engine's buffer. Only the blur and unsharp-mask sources include this.
#include <cstddef>
#include <vector>

namespace k58::detail {

// Whether the lanes run: only where AVX2 and FMA are there, as OpenCV's own kernels need;
// OpenCV blurs otherwise.
bool exactBlurLanes();

// Whether the row pass may take sixteen floats a vector: each value is still the same
// chain of fused multiply-adds, so the same to the bit.
bool wideBlurLanes();

// The edge-clamped row of `w` pixels of `cn` floats into `padded`: `radius` copies of the
// first pixel, the row, `radius` copies of the last.
void padRow(const float* src, int w, int cn, int radius, float* padded);

// Floats a padded row of three-float pixels is read past its end by the row pass of
// three-float pixels.
constexpr std::size_t kAlignedSpare = 32;

// The padded row on a 64-byte boundary in `v`, which holds the row, kAlignedSpare floats and 16 more.
float* alignedRow(std::vector<float>& v);

// The row pass of three-float pixels from a padded row on a 64-byte boundary with
// kAlignedSpare floats to spare.
void blurRow3(const float* padded, int width, const float* kx, int taps, float* dst);

// The row pass of one row of `w` pixels of `cn` floats into `dst` (w × cn floats), edges
// clamped: `padded` holds (w + 2 · radius) × cn floats and 8 to spare.
void blurRow(const float* src, int w, int cn, const float* kx, int radius, float* padded, float* dst);

// The column pass of one row: `rows[k]` the row-passed row k rows below it (−radius … radius,
// clamped at the picture's edges), `ky` the kernel's centre.
void blurColumn(const float* const* rows, const float* ky, int radius, int width, float* dst);

// The rolling mask's kernels at one width: a row packed and padded, its row pass, and the
// column sums of one or four rows mixed with their pixels. Each width the same bits.
struct RollingLanes {
    void (*packPad)(const float* src, int w, int radius, float* padded);
    void (*rowPass)(const float* padded, int width, const float* kx, int taps, float* dst);
    void (*columnMix)(const float* const* rows, const float* ky, int radius, int w, float amount, const float* base,
                      float* out);
    void (*columnMix4)(const float* const* rows, const float* ky, int radius, int w, float amount,
                       const float* const* base, float* const* out);

    // The widest the width in force allows: AVX-512 or AVX2 (with FMA, as the exact lanes need).
    static RollingLanes inForce();
};

// One width's passes, one body for every width (blur_lanes_impl.h): the row pass of a padded
// row (`width` floats, pixels `cn` floats apart), the column pass, and the rolling mask's.
struct BlurLanes {
    void (*row)(const float* padded, int width, int cn, const float* kx, int taps, float* dst);
    void (*column)(const float* const* rows, const float* ky, int radius, int width, float* dst);
    RollingLanes rolling;
};
const BlurLanes& blurLanes8();   // AVX2 and FMA only
const BlurLanes& blurLanes16();  // AVX-512 only

}  // namespace k58::detail
