#include "looks/lut_stats.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "colour/color_space.h"
#include "colour/lut_builder.h"
#include "platform/parallel.h"
#include "platform/pixel_maths.h"

namespace k58 {

namespace {

bool holdsCube(const std::vector<float>& cube, int n) {
    if (n < 2 || n > LUTBuilder::maxSize) return false;
    const std::size_t side = static_cast<std::size_t>(n);
    return cube.size() >= 4 * side * side * side;
}

// Linear sRGB to OKLab in double precision, negative values keeping their sign.
Vec3 labOfLinear(const Vec3& linear) {
    const Vec3 lms = CS::okM1 * linear;
    return CS::okM2 * Vec3{std::cbrt(lms[0]), std::cbrt(lms[1]), std::cbrt(lms[2])};
}

// Whether an output touches the ends of the range (as a clipped grid point does).
bool clips(const float* e) {
    return std::min({e[0], e[1], e[2]}) <= 0.0005f || std::max({e[0], e[1], e[2]}) >= 0.9995f;
}

// Whether a reference takes the colour of grid point (r, g, b) to the edge of the range: a
// colour beyond what the display shows, or its white. A face of the grid that the reference
// keeps as it is (the identity's own) is not clipped by it.
bool referenceClips(const float* e, double r, double g, double b) {
    const bool kept = std::abs(e[0] - r) < 1e-4 && std::abs(e[1] - g) < 1e-4 && std::abs(e[2] - b) < 1e-4;
    return clips(e) && !kept;
}

double distanceLutStats(const float* a, const float* b) {
    const double d0 = double(a[0]) - b[0], d1 = double(a[1]) - b[1], d2 = double(a[2]) - b[2];
    const double d = std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
    return std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
}

}  // namespace

std::vector<float> identityCube(int n) {
    if (n < 2 || n > LUTBuilder::maxSize) return {};
    const std::size_t side = static_cast<std::size_t>(n);
    std::vector<float> cube(4 * side * side * side, 1.0f);
    const float top = static_cast<float>(n - 1);
    float* e = cube.data();
    for (std::size_t b = 0; b < side; ++b)
        for (std::size_t g = 0; g < side; ++g)
            for (std::size_t r = 0; r < side; ++r, e += 4) {
                e[0] = float(r) / top;
                e[1] = float(g) / top;
                e[2] = float(b) / top;
            }
    return cube;
}

LUTStats LUTStats::analyse(const std::vector<float>& cube, int n) { return analyse(cube, n, {}); }

LUTStats LUTStats::analyse(const std::vector<float>& cube, int n, const std::vector<float>& reference) {
    if (!holdsCube(cube, n)) return {};
    const float* ref = holdsCube(reference, n) ? reference.data() : nullptr;
    const std::size_t side = static_cast<std::size_t>(n);
    const double top = static_cast<double>(n - 1);
    // The grid's inputs on one axis, decoded once.
    std::vector<double> axisLinear(side);
    std::vector<double> axisValue(side);
    for (std::size_t i = 0; i < side; ++i) {
        axisValue[i] = double(i) / top;
        axisLinear[i] = CS::toLinear(axisValue[i]);
    }

    // One blue slice per task, each with sums of its own, added in slice order afterwards so
    // the figures do not depend on the schedule.
    struct Slice {
        double shiftSum = 0, shiftMax = 0, greySum = 0;
        std::size_t greyCount = 0, clippedCount = 0;
        std::vector<double> steps;
    };
    std::vector<Slice> slices(side);
    const float* data = cube.data();
    parallelFor(side, [&](std::size_t b) {
        Slice& sl = slices[b];
        sl.steps.reserve(3 * side * side);
        for (std::size_t g = 0; g < side; ++g)
            for (std::size_t r = 0; r < side; ++r) {
                const std::size_t at = 4 * (r + side * (g + side * b));
                const float* e = data + at;
                // Against a reference the change is from what it does with the colour, not
                // from the colour itself.
                const float* base = ref ? ref + at : nullptr;
                const Vec3 in = base ? labOfLinear({CS::toLinear(clamp01(base[0])), CS::toLinear(clamp01(base[1])),
                                                    CS::toLinear(clamp01(base[2]))})
                                     : labOfLinear({axisLinear[r], axisLinear[g], axisLinear[b]});
                const Vec3 out = labOfLinear(
                    {CS::toLinear(clamp01(e[0])), CS::toLinear(clamp01(e[1])), CS::toLinear(clamp01(e[2]))});
                const double d0 = in[0] - out[0], d1 = in[1] - out[1], d2 = in[2] - out[2];
                const double shift = std::sqrt(d0 * d0 + d1 * d1 + d2 * d2) * 100;
                sl.shiftSum += shift;
                sl.shiftMax = std::max(sl.shiftMax, shift);
                if (r == g && g == b) {
                    sl.greySum += std::sqrt(out[1] * out[1] + out[2] * out[2]) * 100;
                    ++sl.greyCount;
                }
                const double lo = std::min({axisValue[r], axisValue[g], axisValue[b]});
                const double hi = std::max({axisValue[r], axisValue[g], axisValue[b]});
                if (lo > 0.02 && hi < 0.98) {
                    const float mn = std::min({e[0], e[1], e[2]}), mx = std::max({e[0], e[1], e[2]});
                    // A NaN channel makes neither comparison hold; it is clipped all the same.
                    const bool clipped =
                        mn <= 0.0005f || mx >= 0.9995f || std::isnan(e[0]) || std::isnan(e[1]) || std::isnan(e[2]);
                    // Where the reference clips too, clipping is what such a table does.
                    if (clipped && !(base && referenceClips(base, axisValue[r], axisValue[g], axisValue[b]))) ++sl.clippedCount;
                }
                // A step is measured against the reference's step there (the grid's spacing
                // at least), in units of the spacing: a table that stretches contrast as its
                // kind does makes no jump. Where the reference clips a colour (beyond the
                // display's gamut or white) a step to or from it is the table's own handling
                // of what cannot be shown, and is not judged.
                const std::size_t offsets[3] = {4, 4 * side, 4 * side * side};
                const bool next[3] = {r + 1 < side, g + 1 < side, b + 1 < side};
                for (int k = 0; k < 3; ++k) {
                    if (!next[k]) continue;
                    const double step = distanceLutStats(e + offsets[k], e);
                    if (!base) {
                        sl.steps.push_back(step);
                        continue;
                    }
                    const double nr = axisValue[r + (k == 0)], ng = axisValue[g + (k == 1)], nb = axisValue[b + (k == 2)];
                    if (referenceClips(base, axisValue[r], axisValue[g], axisValue[b]) ||
                        referenceClips(base + offsets[k], nr, ng, nb))
                        continue;
                    const double spacing = 1.0 / top;
                    sl.steps.push_back(step * spacing / std::max(distanceLutStats(base + offsets[k], base), spacing));
                }
            }
    });
    double shiftSum = 0, shiftMax = 0, greySum = 0;
    std::size_t greyCount = 0, clippedCount = 0;
    const std::size_t count = side * side * side;
    std::vector<double> steps;
    steps.reserve(3 * side * side * (side - 1));
    for (Slice& sl : slices) {
        shiftSum += sl.shiftSum;
        shiftMax = std::max(shiftMax, sl.shiftMax);
        greySum += sl.greySum;
        greyCount += sl.greyCount;
        clippedCount += sl.clippedCount;
        steps.insert(steps.end(), sl.steps.begin(), sl.steps.end());
        std::vector<double>().swap(sl.steps);
    }

    LUTStats stats;
    stats.meanShift = shiftSum / double(count);
    stats.maxShift = shiftMax;
    stats.greyCast = greyCount ? greySum / double(greyCount) : 0;
    stats.clipped = double(clippedCount) / double(side * side * side);
    if (steps.empty()) return stats;
    // Only the upper median and the largest step are needed, not the whole order.
    const double largest = *std::max_element(steps.begin(), steps.end());
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    const double typical = std::max(1.0 / top, *middle);
    const double limit = 3.5 * typical;
    stats.breaks = static_cast<int>(std::count_if(steps.begin(), steps.end(), [limit](double s) { return s > limit; }));
    stats.roughness = largest / typical;
    return stats;
}

std::vector<float> LUTStats::smoothed(const std::vector<float>& cube, int n, double amount) {
    return smoothed(cube, n, amount, {});
}

std::vector<float> LUTStats::smoothed(const std::vector<float>& cube, int n, double amount, const std::vector<float>& reference) {
    if (!(amount > 0) || !holdsCube(cube, n)) return cube;
    const float* ref = holdsCube(reference, n) ? reference.data() : nullptr;
    const std::size_t side = static_cast<std::size_t>(n);
    const std::size_t entries = side * side * side;
    const float top = static_cast<float>(n - 1);
    // The look's offset from the identity is what gets smoothed, so the identity itself is
    // never pulled.
    std::vector<float> offset(cube.begin(), cube.begin() + static_cast<std::ptrdiff_t>(4 * entries));
    float* e = offset.data();
    auto lattice = [&](std::size_t i, std::size_t r, std::size_t g, std::size_t b, int c) {
        if (ref) return ref[4 * i + std::size_t(c)];
        return float(c == 0 ? r : c == 1 ? g : b) / top;
    };
    std::size_t i = 0;
    for (std::size_t b = 0; b < side; ++b)
        for (std::size_t g = 0; g < side; ++g)
            for (std::size_t r = 0; r < side; ++r, e += 4, ++i)
                for (int c = 0; c < 3; ++c) e[c] -= lattice(i, r, g, b, c);
    const double sigma = amount / 100 * 1.8 * double(n - 1) * 0.03125;
    LUTBuilder::smooth(offset, n, sigma);

    std::vector<float> out = cube;
    float* o = out.data();
    const float* f = offset.data();
    i = 0;
    for (std::size_t b = 0; b < side; ++b)
        for (std::size_t g = 0; g < side; ++g)
            for (std::size_t r = 0; r < side; ++r, o += 4, f += 4, ++i)
                for (int c = 0; c < 3; ++c) {
                    const float v = lattice(i, r, g, b, c) + f[c];
                    o[c] = v > 0 ? (v < 1 ? v : 1.0f) : 0.0f;
                }
    return out;
}

bool LUTStats::warns(LUTMeasure measure) const {
    switch (measure) {
        case LUTMeasure::meanShift:
        case LUTMeasure::maxShift: return false;
        case LUTMeasure::greyCast: return greyCast > 3.0;
        case LUTMeasure::breaks: return breaks > 0;
        case LUTMeasure::roughness: return roughness > 6.0;
        case LUTMeasure::clipped: return clipped > 0.02;
    }
    return false;
}

}  // namespace k58
