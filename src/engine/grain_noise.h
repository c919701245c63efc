#pragma once
// The smooth random noise both grain models start from, and the rows of a small map
// stretched over a picture: shared by the noise model (film_grain.cpp) and the particle
// field (particle_field.cpp).
#include <tbb/parallel_for.h>

#include "platform/image.h"

namespace k58 {

// Rows [y0, y1) of a smooth random RGB field over `area` (values 0…1 around 0.5, alpha 1):
// a grid of uniform random values, one per `scale` pixels, taken at (offset, offset × 0.73)
// of an endless random plane, enlarged bilinearly and blurred with sigma scale × soft.
// Equal offsets give equal noise, and any band of rows equals the same rows of the whole.
Image grainNoise(Extent area, double scale, double offset, double soft, int y0, int y1);
// The same noise's first `channels` (1 or 3) channels into `out`, `stride` floats a pixel
// (alpha 1 when that is 4 for 3 channels), the values grainNoise gives them.
void grainNoiseInto(Extent area, double scale, double offset, double soft, int y0, int y1, int channels, int stride,
                    float* out);

// Rows [y0, y1) of `source` stretched bilinearly over `target` (pixel centres aligned, edges
// clamped), as an enlarging or reducing resize would sample it.
Image stretchedRows(const Image& source, Extent target, int y0, int y1);

namespace film {

// How many rows beyond a band a Gaussian blur of `sigma` reads, with the reduced copy a
// wide blur works on.
int blurReach(double sigma);

// fn(y) for rows 0 … rows − 1, in parallel.
template <typename Fn>
void eachRow(int rows, Fn fn) {
    tbb::parallel_for(tbb::blocked_range<int>(0, rows, 4), [&](const tbb::blocked_range<int>& r) {
        for (int y = r.begin(); y != r.end(); ++y) fn(y);
    });
}

}  // namespace film
}  // namespace k58
