#pragma once
// What film grain's sources (film_grain.cpp, film_grain_kernels.cpp, film_grain_measures.cpp)
// share: the display encoding, the grain kernel and the tone range's reading. Only those sources
// include this.
#include "colour/color_space.h"
#include "engine/film_grain.h"
#include "engine/grain_noise.h"
#include "platform/image.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace k58::grain_parts {

// Display encoding, power 1/2.2 of the light clamped at 0, and back; through the colour
// code's table-and-Halley powers (2.2 = 11/5), exact to float precision and several times
// quicker than std::pow. The tone range and sharpness map use these.
inline float encode(float v) { return v > 0 ? float(CS::fastpow::power<5, 11>(double(v))) : 0.0f; }

// The grain kernel on n pixels, as many at once as the processor takes (and the rest one by one).
void applyGrain(const float* img, const float* low, const float* fine, const float* coarse, float* out, std::size_t n,
                ToneRange range, const GrainApply& p);

// The settled tone range of a picture: its display luma's least and most, blurred and reduced.
ToneRange toneRangeOf(const Image& image);

// The step of toneRangeLive's reading: one row in `k`, or 0 where the picture is too small
// for it (then the settled range is taken).
int liveToneStep(Extent e);

// toneRangeLive from the rows `rowOf(y, scratch)` hands over (the picture's row y, in
// `scratch` of a row's floats or elsewhere).
template <class RowOf>
ToneRange toneRangeLiveOf(Extent e, int k, RowOf rowOf) {
    const int w = std::max(e.width / k, 1), h = std::max(e.height / k, 1);
    Image small = Image::uninitialised({w, h});
    float* o = small.mutableData();
    // One row in k, each pixel the mean of its k neighbours along the row: those share the
    // row's cache lines, so only about one line in k of the picture is read.
    film::eachRow(h, [&](int y) {
        thread_local std::vector<float> scratch;
        scratch.resize(std::size_t(e.width) * 4);
        const float* row = rowOf(std::min(y * k + k / 2, e.height - 1), scratch.data());
        float* to = o + std::size_t(y) * std::size_t(w) * 4;
        for (int x = 0; x < w; ++x, to += 4) {
            const float* from = row + std::size_t(x) * std::size_t(k) * 4;
            float sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < k; ++j, from += 4)
                for (int c = 0; c < 4; ++c) sum[c] += from[c];
            for (int c = 0; c < 4; ++c) to[c] = sum[c] / float(k);
        }
    });
    return toneRangeOf(small);
}

}  // namespace k58::grain_parts
