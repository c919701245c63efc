#pragma once
// What tone's sources (tone.cpp, tone_luminance.cpp, tone_map_cache.cpp) share: the map's
// stops and reach, the lane types and the luminance plane. Only those sources include this.
#include "engine/fast_math.h"
#include "platform/image.h"
#include "platform/plane.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace k58 {

namespace tone_parts {

// The map of a luminance plane as one float a pixel, which is all tone reads of it.
std::unique_ptr<float[]> planeOfLuminance(const Plane& lum, double unit, bool quick = false);

// The image with its luminance plane made band by band, while each band is still in the
// core's cache; with `parts`, a digest of each band's luminance. See luminanceFromScratch.
Image withLuminance(Image image, Plane& lum, std::vector<std::uint64_t>* parts);

// The log₂ of each luminance of every `step`-th row of a plane (held at 10⁻⁶ or more), those
// rows one after another.
std::vector<float> logLuminanceOf(const Plane& lum, int step);
// How each block of `block` × `block` pixels of a picture moved from the one whose log
// luminances of every `step`-th row are `before`: over those rows, the change of each pixel's
// log luminance as a line in its log luminance before, fitted over the block, at its mean
// (shift) and its slope.
struct BlockMoves {
    std::vector<float> shift, slope, mean;  // row by row of blocks
};
BlockMoves movesOf(const Image& image, const float* before, int block, int step);

}  // namespace tone_parts

namespace {

// Held to 0…1 by selects of values, which keep a NaN and −0 as std::clamp does and, unlike its
// references, let the loops over kept maps vectorise.
inline float smoothstep(float a, float b, float x) {
    float t = (x - a) / (b - a);
    t = t < 0.0f ? 0.0f : t;
    t = 1.0f < t ? 1.0f : t;
    return t * t * (3 - 2 * t);
}

// Eight and sixteen lanes of floats: GCC vector types, lowered to SSE quarters or halves on
// plain x86-64.
// The helpers taking them are always inlined, so no call passes one and the warning about
// their calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
using Lanes8 = float __attribute__((vector_size(32)));
using Ints8 = std::int32_t __attribute__((vector_size(32)));
using Lanes16 = float __attribute__((vector_size(64)));
using Ints16 = std::int32_t __attribute__((vector_size(64)));

template <typename V = Lanes8>
[[gnu::always_inline]] inline V splat(float v) { return V{} + v; }

// The stops of a map value from middle grey, e = log₂(max(b, 10⁻⁵) / 0.18); `quick`, in the
// cheaper logarithm.
template <bool quick>
[[gnu::always_inline]] inline float stopsOf(float b) {
    const float x = (b < 0.00001f ? 0.00001f : b) / 0.18f;  // std::max's result, as a value
    return (quick ? fastmath::quickLog(x) : fastmath::log(x)) * 1.44269504f;
}

[[gnu::always_inline]] inline float reachOf(float e) { return 1 - smoothstep(-5.0f, 0.3f, e); }

}  // namespace

}  // namespace k58
