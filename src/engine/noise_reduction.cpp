#include "engine/noise_reduction.h"

#include "edit/edit_settings.h"
#include "engine/noise_reduction_loops.h"
#include "engine/source_info.h"
#include "platform/parallel.h"
#include "platform/pixel_maths.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace k58 {

bool noiseReductionActive(const EditSettings& s, const SourceInfo& info) { return !info.isRAW && s.noiseReduction > 0; }

Image noiseReduced(const Image& image, double level, double sharpness) {
    const Image src = image.flattened();
    const int w = src.width(), h = src.height();
    if (w == 0 || h == 0 || !(level > 0)) return src;
    Image out = Image::uninitialised(src.extent());  // every pixel is written by its band
    using namespace noise_reduction_loops;
    const Job job{src.data(), out.mutableData(), w, h, float(level * level), float(sharpness) * 0.25f};
    parallelFor(std::size_t((h + bandRows - 1) / bandRows), [&](std::size_t band) {
        const int y0 = int(band) * bandRows;
        filterBand(job, y0, std::min(h, y0 + bandRows));
    });
    return out;
}

}  // namespace k58
