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

namespace noise_reduction_loops {
namespace {

// What every band reads and writes.
struct Job {
    const float* in;
    float* out;
    int w, h;
    float eps, back;
};

// One band of rows, filtered on its own from the rows around it (six above and below). The
// rows stream through two small rings that stay in the processor's caches, rather than through
// whole-picture planes: each picture row's first-window row sums, then each row's slopes and
// offsets (from the seven rows of sums around it) summed along the row, then each finished row
// (from the seven rows of those around it).
void filterBand(const Job& job, int y0, int y1) {
    const int w = job.w, h = job.h;
    const float* in = job.in;
    const float area = 1.0f / float(taps * taps);
    Rows first(w, firstPlanes), second(w, secondPlanes);
    // The column sums of each ring's window (moved down a row at a time) and the row being made.
    std::vector<float> store(std::size_t(w) * std::size_t(2 * firstPlanes + secondPlanes));
    auto row = [&](int i) { return store.data() + std::size_t(i) * std::size_t(w); };
    float *firstSum[firstPlanes], *plane[firstPlanes], *secondSum[secondPlanes];
    for (int p = 0; p < firstPlanes; ++p) firstSum[p] = row(p), plane[p] = row(firstPlanes + p);
    for (int p = 0; p < secondPlanes; ++p) secondSum[p] = row(2 * firstPlanes + p);

    // The next row of each ring to make: from three and six rows above the band.
    const int s0 = std::max(0, y0 - radius);
    int nextFirst = std::max(0, y0 - 2 * radius), nextSecond = s0;
    for (int y = y0; y < y1; ++y) {
        for (const int wantSecond = std::min(h - 1, y + radius); nextSecond <= wantSecond; ++nextSecond) {
            for (const int wantFirst = std::min(h - 1, nextSecond + radius); nextFirst <= wantFirst; ++nextFirst)
                firstRow(in + std::size_t(nextFirst) * std::size_t(w) * 4, w, plane, first, nextFirst);
            secondRow(first, second, firstSum, plane, nextSecond, s0, h, area, job.eps);
        }
        lastRow(second, secondSum, y, y0, h, in + std::size_t(y) * std::size_t(w) * 4,
                job.out + std::size_t(y) * std::size_t(w) * 4, area, job.back);
    }
}

}  // namespace
}  // namespace noise_reduction_loops

bool noiseReductionActive(const EditSettings& s, const SourceInfo& info) { return !info.isRAW && s.noiseReduction > 0; }

Image noiseReduced(const Image& image, double level, double sharpness) {
    const Image src = image.flattened();
    const int w = src.width(), h = src.height();
    if (w == 0 || h == 0 || !(level > 0)) return src;
    Image out = Image::uninitialised(src.extent());  // every pixel is written by its band
    using noise_reduction_loops::bandRows;
    const noise_reduction_loops::Job job{src.data(), out.mutableData(), w, h, float(level * level), float(sharpness) * 0.25f};
    parallelFor(std::size_t((h + bandRows - 1) / bandRows), [&](std::size_t band) {
        const int y0 = int(band) * bandRows;
        noise_reduction_loops::filterBand(job, y0, std::min(h, y0 + bandRows));
    });
    return out;
}

}  // namespace k58
