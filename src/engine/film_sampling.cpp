#include "engine/film_sampling.h"

#include <tbb/parallel_for.h>

namespace k58::film {

Image blockMeans(const Image& image, int factor) {
    if (image.empty() || factor <= 1) return image.flattened();
    const int w = image.width(), h = image.height();
    const int sw = (w + factor - 1) / factor, sh = (h + factor - 1) / factor;
    Image out = Image::uninitialised({sw, sh});
    float* dst = out.mutableData();
    const bool pending = image.hasPendingKernels();
    const float* flat = pending ? nullptr : image.data();
    tbb::parallel_for(tbb::blocked_range<int>(0, sh), [&](const tbb::blocked_range<int>& range) {
        std::vector<float> band;
        std::vector<double> sums(std::size_t(sw) * 4);
        for (int by = range.begin(); by != range.end(); ++by) {
            const int y0 = by * factor, y1 = std::min(h, y0 + factor);
            const float* rows = flat ? flat + std::size_t(y0) * std::size_t(w) * 4 : nullptr;
            if (!rows) {
                band.resize(std::size_t(y1 - y0) * std::size_t(w) * 4);
                image.flattenRows(y0, y1, band.data());
                rows = band.data();
            }
            std::fill(sums.begin(), sums.end(), 0.0);
            for (int y = 0; y < y1 - y0; ++y) {
                const float* p = rows + std::size_t(y) * std::size_t(w) * 4;
                for (int bx = 0; bx < sw; ++bx) {
                    double* s = sums.data() + std::size_t(bx) * 4;
                    for (int x = bx * factor; x < std::min(w, (bx + 1) * factor); ++x)
                        for (int c = 0; c < 4; ++c) s[c] += p[x * 4 + c];
                }
            }
            float* o = dst + std::size_t(by) * std::size_t(sw) * 4;
            for (int bx = 0; bx < sw; ++bx) {
                const int cols = std::min(w, (bx + 1) * factor) - bx * factor;
                const double n = double(cols) * double(y1 - y0);
                for (int c = 0; c < 4; ++c) o[bx * 4 + c] = float(sums[std::size_t(bx) * 4 + std::size_t(c)] / n);
            }
        }
    });
    return out;
}

}  // namespace k58::film
