/*
 * Reworks finished colour cubes: blurs them, blends a whole-grade cube with its base, cleans
 * values for export and resamples a cube into a profile table. Cubes hold four floats an entry
 * with red fastest, while the table runs blue fastest. combineSmoothed turns its full buffer into
 * a difference, has smooth blur it and adds the base back, so the base's own detail is never
 * blurred. Cube sizes are checked through holdsCube before any indexing, and a mismatch leaves
 * data alone or reads as the identity instead of throwing.
 */
#include "colour/lut_builder.h"

#include "colour/cube_sampler.h"
#include "platform/pixel_maths.h"

#include <algorithm>
#include <cmath>

namespace k58::LUTBuilder {

namespace {

// The range test comes first so that the product stays small and smooth's fixed line buffer is
// long enough. A side of 33 needs 4 · 35937 = 143748 floats.
bool holdsCube(const std::vector<float>& cube, int n) {
    if (n < 2 || n > maxSize) return false;
    const std::size_t side = static_cast<std::size_t>(n);
    return cube.size() == 4 * side * side * side;
}

}  // namespace

void smooth(std::vector<float>& cube, int n, double sigma, int maxConcurrency) {
    // Written as a negation so that a NaN sigma returns too; infinity passes that test and has to
    // be stopped before the cast to int below.
    if (!(sigma > 0.05) || !std::isfinite(sigma) || !holdsCube(cube, n)) return;
    const int radius = static_cast<int>(std::ceil(2.5 * sigma));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const float w = static_cast<float>(std::exp(-double(i) * double(i) / (2 * sigma * sigma)));
        kernel[static_cast<std::size_t>(i + radius)] = w;
        sum += w;
    }
    for (float& w : kernel) w /= sum;

    // Each line along an axis is blurred in place from a copy of itself: lines along one axis
    // are disjoint, so no second cube is needed, and each entry is summed in the same order
    // whatever the schedule.
    const std::size_t side = static_cast<std::size_t>(n);
    float* data = cube.data();
    for (int axis = 0; axis < 3; ++axis) {
        // Stride along the axis in entries (red, green, blue), and where line `l` of the n²
        // lines along it starts.
        const std::size_t stride = axis == 0 ? 1 : axis == 1 ? side : side * side;
        const auto lineStart = [&](std::size_t l) {
            return axis == 0 ? l * side : axis == 1 ? l % side + side * side * (l / side) : l;
        };
        // The axis loop stays outside the parallel one because each pass reads what the pass
        // before it wrote.
        parallelFor(side, [&](std::size_t plane) {
            float line[3 * maxSize];
            for (std::size_t l = plane * side; l < (plane + 1) * side; ++l) {
                float* first = data + 4 * lineStart(l);
                for (std::size_t i = 0; i < side; ++i)
                    for (std::size_t c = 0; c < 3; ++c) line[3 * i + c] = first[4 * i * stride + c];
                for (int coord = 0; coord < n; ++coord) {
                    float acc[3] = {0, 0, 0};
                    for (int k = -radius; k <= radius; ++k) {
                        // Clamping the index keeps the full kernel weight at the borders, so a
                        // flat cube stays flat up to rounding. With radius 6, coordinate 0 reads
                        // entry 0 for seven of the thirteen weights.
                        const float* e = line + 3 * std::clamp(coord + k, 0, n - 1);
                        const float w = kernel[static_cast<std::size_t>(k + radius)];
                        acc[0] += w * e[0];
                        acc[1] += w * e[1];
                        acc[2] += w * e[2];
                    }
                    float* dst = first + 4 * static_cast<std::size_t>(coord) * stride;
                    dst[0] = acc[0];
                    dst[1] = acc[1];
                    dst[2] = acc[2];
                }
            }
        }, maxConcurrency);
    }
}

std::vector<float> combineSmoothed(std::vector<float> full, const std::vector<float>& base, int n, double smoothing,
                                   int maxConcurrency) {
    if (!(smoothing > 0) || !holdsCube(full, n) || base.size() != full.size()) return full;
    // The Colour tab's change is worked out, smoothed and added back in full's own buffer.
    for (std::size_t i = 0; i < full.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c) full[i + c] = full[i + c] - base[i + c];
    // Sigma scales with the lattice so that the blur spans the same share of the colour range at
    // any size: smoothing 0.5 gives 1.2 steps at n = 33 and 0.6 at n = 17, both 0.0375 of the
    // range.
    smooth(full, n, smoothing * 2.4 * (n - 1) / 32.0, maxConcurrency);
    for (std::size_t i = 0; i < full.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c) {
            // A NaN fails both comparisons below and stays in the cube; sanitiseForExport is the
            // step that replaces it.
            float v = base[i + c] + full[i + c];
            if (v <= 0) v = 0;
            if (v > 1) v = 1;
            full[i + c] = v;
        }
    return full;
}

void sanitiseForExport(std::vector<float>& cube, int n) {
    if (!holdsCube(cube, n)) return;
    const std::size_t side = static_cast<std::size_t>(n);
    const float top = static_cast<float>(n - 1);
    float* e = cube.data();
    for (std::size_t b = 0; b < side; ++b)
        for (std::size_t g = 0; g < side; ++g)
            for (std::size_t r = 0; r < side; ++r, e += 4) {
                const float lattice[3] = {float(r) / top, float(g) / top, float(b) / top};
                // NaN is tested before the clamp, which would pass it through; infinities are
                // clamped to 0 or 1.
                for (int c = 0; c < 3; ++c) e[c] = std::isnan(e[c]) ? lattice[c] : std::clamp(e[c], 0.0f, 1.0f);
                e[3] = 1.0f;
            }
}

std::vector<Vec3> adobeTable(const std::vector<float>& fromSRGB, int n, bool mono, int size, int maxConcurrency) {
    if (size < 2 || size > maxSize) throw std::invalid_argument("table size out of range");
    const bool valid = holdsCube(fromSRGB, n);
    const std::size_t side = static_cast<std::size_t>(size);
    std::vector<Vec3> table(side * side * side, Vec3{0, 0, 0});
    const double top = static_cast<double>(size - 1);
    parallelFor(side, [&](std::size_t a) {
        // Red is the slowest index here, so each task fills one contiguous red slab that no other
        // task writes.
        Vec3* out = table.data() + a * side * side;
        for (std::size_t g = 0; g < side; ++g)
            for (std::size_t b = 0; b < side; ++b, ++out) {
                const Vec3 lattice = {double(a) / top, double(g) / top, double(b) / top};
                const Vec3 adobe = {std::pow(lattice[0], 2.2), std::pow(lattice[1], 2.2), std::pow(lattice[2], 2.2)};
                const Vec3 e = CS::toEncoded(CS::adobeToSRGB * adobe);
                const Vec3 k = {clamp01(e[0]), clamp01(e[1]), clamp01(e[2])};
                const Vec3 s = valid ? sampleCube(fromSRGB.data(), n, k) : k;
                // The cube is sampled at the clamped colour and the overshoot added afterwards:
                // 1.08 samples at 1 and then gains 0.08. For mono, unequal overshoots would pull
                // the channels apart and tint the grey.
                const Vec3 o = mono ? s : Vec3{s[0] + (e[0] - k[0]), s[1] + (e[1] - k[1]), s[2] + (e[2] - k[2])};
                const Vec3 back = CS::srgbToAdobe * CS::toLinear(o);
                for (int c = 0; c < 3; ++c) {
                    // Negatives are raised to 0 because a fractional power of them is NaN. The
                    // argument order matters: std::max returns its first argument when that is
                    // NaN, so a NaN survives to the lattice fallback instead of turning black.
                    const double v = std::pow(std::max(back[c], 0.0), 0.45454545454545453);
                    (*out)[c] = std::isnan(v) ? lattice[c] : clamp01(v);
                }
            }
    }, maxConcurrency);
    return table;
}

}  // namespace k58::LUTBuilder
