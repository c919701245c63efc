/*
 * Shrinks a picture to the means of square blocks, working the output rows in parallel. blockMeans
 * decides where source rows come from and wraps that choice in a callback, blockMeansOfRows shares
 * the output rows among tasks, and blockMeansOfBand sums one band in double and divides by the
 * pixels counted. The callback runs on several threads at once, so what it writes must stay in the
 * scratch it is handed.
 */
#include "engine/film_sampling.h"

#include <algorithm>

#include <emmintrin.h>
#include <tbb/parallel_for.h>

#include "engine/film_light_lanes.h"

namespace k58::film {

void blockMeansOfBand(int w, int y0, int y1, int channels, int factor, const RowOf& rowOf, float* scratch,
                      std::vector<double>& sums, float* out) {
    // Rounded up so that columns left over at the right still get a block: w = 10 and factor = 4
    // give 3 blocks, the last 2 columns wide.
    const int sw = (w + factor - 1) / factor;
    const std::size_t ch = std::size_t(channels);
    // Clears what the previous band left while reusing the vector's storage.
    sums.assign(std::size_t(sw) * ch, 0.0);
    const detail::FilmLightLanes* lanes = detail::filmLightLanes();
    for (int y = y0; y < y1; ++y) {
        const float* p = rowOf(y, scratch);
        // The vector kernels take whole blocks; the others are summed here in the same order.
        int done = 0;
        if (lanes && channels == 4) done = lanes->blockSums4(p, w, factor, sums.data());
        if (lanes && channels == 1) done = lanes->blockSums1(p, w, factor, sums.data());
        for (int bx = done; bx < sw; ++bx) {
            double* s = sums.data() + std::size_t(bx) * ch;
            const int x1 = std::min(w, (bx + 1) * factor);
            if (channels == 4) {  // two channels a vector, each lane summed as alone
                __m128d rg = _mm_loadu_pd(s), ba = _mm_loadu_pd(s + 2);
                for (int x = bx * factor; x < x1; ++x) {
                    const __m128 v = _mm_loadu_ps(p + std::size_t(x) * 4);
                    rg = _mm_add_pd(rg, _mm_cvtps_pd(v));
                    // The conversion takes only the low two floats, so the upper pair is moved
                    // down first.
                    ba = _mm_add_pd(ba, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
                }
                _mm_storeu_pd(s, rg);
                _mm_storeu_pd(s + 2, ba);
            } else {
                for (int x = bx * factor; x < x1; ++x)
                    for (std::size_t c = 0; c < ch; ++c) s[c] += p[std::size_t(x) * ch + c];
            }
        }
    }
    // The blocks with all their columns share one count, so their means are taken in vectors.
    int bx = 0;
    if (lanes) {
        // Counts floats, not blocks, and leaves out a cut last block, whose divisor is smaller: w
        // = 10, factor = 4 and 4 channels give 8. Dividing the returned count by ch gives the
        // block where the loop below resumes.
        const std::size_t whole = std::size_t(w / factor) * ch;
        bx = int(lanes->means(sums.data(), whole, double(factor) * double(y1 - y0), out) / ch);
    }
    for (; bx < sw; ++bx) {
        const int cols = std::min(w, (bx + 1) * factor) - bx * factor;
        const double n = double(cols) * double(y1 - y0);
        for (std::size_t c = 0; c < ch; ++c) out[std::size_t(bx) * ch + c] = float(sums[std::size_t(bx) * ch + c] / n);
    }
}

void blockMeansOfRows(int w, int h, int channels, int factor, std::size_t scratchFloats, const RowOf& rowOf,
                      float* out, std::size_t outStride) {
    const int sh = (h + factor - 1) / factor;
    tbb::parallel_for(tbb::blocked_range<int>(0, sh), [&](const tbb::blocked_range<int>& range) {
        // Buffers belong to one range, so tasks share none; their bands write different rows of
        // out.
        std::vector<float> scratch(scratchFloats);
        std::vector<double> sums;
        for (int by = range.begin(); by != range.end(); ++by) {
            const int y0 = by * factor, y1 = std::min(h, y0 + factor);
            blockMeansOfBand(w, y0, y1, channels, factor, rowOf, scratch.data(), sums, out + std::size_t(by) * outStride);
        }
    });
}

Image blockMeans(const Image& image, int factor) {
    // Returning here also keeps a zero factor from reaching the divisions below.
    if (image.empty() || factor <= 1) return image.flattened();
    const int w = image.width(), h = image.height();
    Image out = Image::uninitialised({(w + factor - 1) / factor, (h + factor - 1) / factor});
    // A pending picture is run a row at a time, so it is never held whole.
    const float* flat = image.hasPendingKernels() ? nullptr : image.data();
    blockMeansOfRows(
        w, h, 4, factor, flat ? 0 : std::size_t(w) * 4,
        [&](int y, float* scratch) -> const float* {
            if (flat) return flat + std::size_t(y) * std::size_t(w) * 4;
            image.flattenRows(y, y + 1, scratch);
            return scratch;
        },
        out.mutableData(), std::size_t(out.width()) * 4);
    return out;
}

}  // namespace k58::film
