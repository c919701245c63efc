#include "engine/noise_reduction.h"

#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "platform/parallel.h"

#include <algorithm>
#include <cmath>

namespace k58 {

bool noiseReductionActive(const EditSettings& s, const SourceInfo& info) { return !info.isRAW && s.noiseReduction > 0; }

Image noiseReduced(const Image& image, double level, double sharpness) {
    const Image src = image.flattened();
    const int w = src.width(), h = src.height();
    Image out = Image::uninitialised(src.extent());  // every pixel is written below
    const float* in = src.data();
    float* dst = out.mutableData();
    const float inv = float(1 / (2 * level * level));
    const float back = float(sharpness) * 0.25f;
    parallelFor(std::size_t(h), [&](std::size_t row) {
        const int y = int(row);
        for (int x = 0; x < w; ++x) {
            const float* c = in + (std::size_t(y) * w + x) * 4;
            const float yc = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
            float sum[3] = {0, 0, 0}, weight = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                const int yy = std::clamp(y + dy, 0, h - 1);
                for (int dx = -2; dx <= 2; ++dx) {
                    const float* p = in + (std::size_t(yy) * w + std::clamp(x + dx, 0, w - 1)) * 4;
                    const float d = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2] - yc;
                    const float wt = std::exp(-d * d * inv);
                    sum[0] += wt * p[0], sum[1] += wt * p[1], sum[2] += wt * p[2];
                    weight += wt;
                }
            }
            float* o = dst + (std::size_t(y) * w + x) * 4;
            for (int k = 0; k < 3; ++k) {
                const float smooth = sum[k] / weight;
                o[k] = smooth + back * (c[k] - smooth);
            }
            o[3] = c[3];
        }
    });
    return out;
}

}  // namespace k58
