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

LUTStats LUTStats::analyse(const std::vector<float>& cube, int n) {
    if (!holdsCube(cube, n)) return {};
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
                const float* e = data + 4 * (r + side * (g + side * b));
                const Vec3 in = labOfLinear({axisLinear[r], axisLinear[g], axisLinear[b]});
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
                    if (mn <= 0.0005f || mx >= 0.9995f || std::isnan(e[0]) || std::isnan(e[1]) || std::isnan(e[2]))
                        ++sl.clippedCount;
                }
                if (r + 1 < side) sl.steps.push_back(distanceLutStats(e + 4, e));
                if (g + 1 < side) sl.steps.push_back(distanceLutStats(e + 4 * side, e));
                if (b + 1 < side) sl.steps.push_back(distanceLutStats(e + 4 * side * side, e));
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
    if (!(amount > 0) || !holdsCube(cube, n)) return cube;
    const std::size_t side = static_cast<std::size_t>(n);
    const std::size_t entries = side * side * side;
    const float top = static_cast<float>(n - 1);
    // The look's offset from the identity is what gets smoothed, so the identity itself is
    // never pulled.
    std::vector<float> offset(cube.begin(), cube.begin() + static_cast<std::ptrdiff_t>(4 * entries));
    float* e = offset.data();
    for (std::size_t b = 0; b < side; ++b)
        for (std::size_t g = 0; g < side; ++g)
            for (std::size_t r = 0; r < side; ++r, e += 4) {
                e[0] -= float(r) / top;
                e[1] -= float(g) / top;
                e[2] -= float(b) / top;
            }
    const double sigma = amount / 100 * 1.8 * double(n - 1) * 0.03125;
    LUTBuilder::smooth(offset, n, sigma);

    std::vector<float> out = cube;
    float* o = out.data();
    const float* f = offset.data();
    for (std::size_t b = 0; b < side; ++b)
        for (std::size_t g = 0; g < side; ++g)
            for (std::size_t r = 0; r < side; ++r, o += 4, f += 4) {
                const float lattice[3] = {float(r) / top, float(g) / top, float(b) / top};
                for (int c = 0; c < 3; ++c) {
                    const float v = lattice[c] + f[c];
                    o[c] = v > 0 ? (v < 1 ? v : 1.0f) : 0.0f;
                }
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
