/*
 * Finds how much chroma a colour space or a print profile can hold at each lightness and hue, and
 * tells whether a colour lies beyond that. Both builders bisect chroma along rays from the grey
 * axis of OKLab and store the largest value that passed in a lightness by hue table, which is then
 * read by interpolation. An RGB hull also keeps its matrix, so the outside test can check the
 * channels directly; a print hull has only the table to go by.
 */
#include "colour/gamut_hull.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/soft_proof.h"

namespace k58 {

namespace {

Vec3 probe(double l, double c, double hueDegrees) {
    const double h = hueDegrees * std::numbers::pi / 180;
    return {l, c * std::cos(h), c * std::sin(h)};
}

// The arctangent gives −180 to 180 degrees, so negative angles move up a turn: −90 becomes 270.
double hueOf(const Vec3& lab) {
    double h = std::atan2(lab[2], lab[1]) * 180 / std::numbers::pi;
    h = std::fmod(h, 360.0);
    return h < 0 ? h + 360 : h;
}

}  // namespace

// The lookup in chroma() turns a lightness back into a row with the same 0.02 start and 0.04 step,
// so these numbers must change together. The 5 degree hue step below is tied to it in the same
// way.
const std::array<double, GamutHull::levelCount>& GamutHull::levels() {
    static const auto table = [] {
        std::array<double, levelCount> t{};
        for (int k = 0; k < levelCount; ++k) t[std::size_t(k)] = 0.02 + 0.04 * k;
        return t;
    }();
    return table;
}

const std::array<double, GamutHull::hueCount>& GamutHull::hues() {
    static const auto table = [] {
        std::array<double, hueCount> t{};
        for (int j = 0; j < hueCount; ++j) t[std::size_t(j)] = 5.0 * j;
        return t;
    }();
    return table;
}

// Gives none for no wall, for a print wall without a profile, and when the print round trip fails.
std::optional<GamutHull> GamutHull::make(GamutWall wall, const std::optional<std::filesystem::path>& printProfile) {
    switch (wall) {
        case GamutWall::none: return std::nullopt;
        case GamutWall::sRGB: return rgb(Mat3::identity());
        case GamutWall::displayP3: return rgb(CS::srgbToP3);
        case GamutWall::adobeRGB: return rgb(CS::srgbToAdobe);
        case GamutWall::print: return printProfile ? print(*printProfile) : std::nullopt;
    }
    return std::nullopt;
}

GamutHull GamutHull::rgb(const Mat3& m) {
    GamutHull hull;
    hull.toSpace = m;
    hull.cmax.resize(levelCount);
    for (int i = 0; i < levelCount; ++i)
        for (int j = 0; j < hueCount; ++j) {
            // lo stays at a chroma that passed, or at 0, and hi is the upper bound. The first
            // probe is 0.225; if it fits, the next is 0.3375, otherwise 0.1125. Sixteen halvings
            // narrow 0.45 to about 0.000007.
            double lo = 0, hi = 0.45;
            for (int step = 0; step < 16; ++step) {
                const double mid = std::max((lo + hi) / 2, 0.0);
                const Vec3 v = m * CS::fromOKLab(probe(levels()[std::size_t(i)], mid, hues()[std::size_t(j)]));
                // The small margin keeps rounding errors from rejecting colours right on the
                // boundary.
                const bool inside = std::all_of(v.begin(), v.end(), [](double x) { return x >= -0.0001 && x <= 1.0001; });
                (inside ? lo : hi) = mid;
            }
            hull.cmax[std::size_t(i)][std::size_t(j)] = lo;
        }
    return hull;
}

std::optional<GamutHull> GamutHull::print(const std::filesystem::path& profile) {
    constexpr std::size_t cells = std::size_t(levelCount) * hueCount;
    std::vector<double> lo(cells, 0), hi(cells, 0.4);
    std::vector<float> probes(3 * cells);
    std::vector<Vec3> labs(cells);
    // All cells take one bisection step per round, so the profile is run on a whole batch 11 times
    // instead of once per cell and step. That narrows 0.4 to about 0.0002.
    for (int round = 0; round < 11; ++round) {
        for (std::size_t k = 0; k < cells; ++k) {
            const double mid = std::max((lo[k] + hi[k]) / 2, 0.0);
            labs[k] = probe(levels()[k / hueCount], mid, hues()[k % hueCount]);
            const Vec3 p3 = CS::toEncoded(CS::srgbToP3 * CS::fromOKLab(labs[k]));
            for (int c = 0; c < 3; ++c) probes[3 * k + std::size_t(c)] = float(p3[std::size_t(c)]);
        }
        const auto back = SoftProof::roundTrip(probes, cells, profile, SoftProof::Intent::relativeColorimetric,
                                               SoftProof::Intent::relativeColorimetric, false);
        if (!back) return std::nullopt;
        for (std::size_t k = 0; k < cells; ++k) {
            bool inRange = true;
            Vec3 p3{};
            for (std::size_t c = 0; c < 3; ++c) {
                // Probes are sent as encoded P3, so one outside 0…1 counts as out of range
                // whatever comes back, and the print hull stays within P3.
                inRange = inRange && probes[3 * k + c] >= 0 && probes[3 * k + c] <= 1;
                p3[c] = (*back)[3 * k + c];
            }
            const Vec3 lab = CS::toOKLab(CS::p3ToSRGB * CS::toLinear(p3));
            const double d = 100 * std::sqrt((lab[0] - labs[k][0]) * (lab[0] - labs[k][0]) +
                                             (lab[1] - labs[k][1]) * (lab[1] - labs[k][1]) +
                                             (lab[2] - labs[k][2]) * (lab[2] - labs[k][2]));
            // Must equal the midpoint probed above, which holds because lo and hi have not changed
            // since then.
            const double mid = std::max((lo[k] + hi[k]) / 2, 0.0);
            // A probe that comes back as something else (or not a number) lies outside.
            (inRange && d < 2.5 ? lo[k] : hi[k]) = mid;
        }
    }
    GamutHull hull;
    hull.cmax.resize(levelCount);
    for (std::size_t k = 0; k < cells; ++k) hull.cmax[k / hueCount][k % hueCount] = lo[k];
    return hull;
}

double GamutHull::chroma(double l, double h) const {
    // Without this, a value that is not finite would reach the conversion to an index, and a table
    // that was not filled would be read out of bounds.
    if (!std::isfinite(l) || !std::isfinite(h) || cmax.size() != std::size_t(levelCount)) return 0;
    const double f = std::clamp((l - 0.02) / 0.04, 0.0, double(levelCount - 1));
    const int i0 = int(std::floor(f)), i1 = std::min(i0 + 1, levelCount - 1);
    const double u = f - i0;
    double hh = std::fmod(h, 360.0);
    if (hh < 0) hh += 360;
    const double g = hh / 5;
    // A tiny negative hue can round up to exactly 360 after the wrap; the remainder keeps its
    // index in the table. Hue 12 gives g = 2.4, so 0.6 of the 10° column and 0.4 of the 15° one.
    const int j0 = int(std::floor(g)) % hueCount, j1 = (j0 + 1) % hueCount;
    const double v = g - std::floor(g);
    const auto row = [&](int i) {
        return (1 - v) * cmax[std::size_t(i)][std::size_t(j0)] + v * cmax[std::size_t(i)][std::size_t(j1)];
    };
    double c = (1 - u) * row(i0) + u * row(i1);
    // Beyond the outer rows chroma shrinks in a straight line to 0 at black and at white:
    // lightness 0.01 or 0.99 halves it.
    if (l < 0.02) c *= std::max(l / 0.02, 0.0);
    if (l > 0.98) c *= std::max((1 - l) / 0.02, 0.0);
    return c;
}

bool GamutHull::isOutside(const Vec3& lab) const {
    if (toSpace) {
        const Vec3 v = *toSpace * CS::fromOKLab(lab);
        // Written as a negated range test so that a channel that is not a number counts as
        // outside.
        return std::any_of(v.begin(), v.end(), [](double x) { return !(x >= -0.002 && x <= 1.002); });
    }
    const double c = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    // The slack absorbs interpolation error: where the table gives 0.1, a chroma of 0.105 is still
    // inside and 0.107 is outside.
    return chroma(lab[0], hueOf(lab)) + 0.006 < c;
}

}  // namespace k58
