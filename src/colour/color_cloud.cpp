/*
 * Converts sampled picture colours to OKLab and packed display values, and maps between picture
 * points and the row-major sample grid. It also sums colours into histograms and reads them
 * through a cube table.
 */
#include "colour/color_cloud.h"

#include <cmath>
#include <numbers>

namespace k58 {

namespace {

// Out-of-gamut colours can give negative cone values, for which a fractional power would return
// NaN.
double signedCbrt(double v) { return std::cbrt(v); }  // std::cbrt keeps the sign

// Rounds halves away from zero, as the grid's nearest sample wants.
int nearest(double t, int count) { return int(std::round(std::clamp(t, 0.0, 1.0) * (count - 1))); }

}  // namespace

Vec3 ColorCloud::lab(const Vec3& p3Encoded) {
    const Vec3 srgb = CS::p3ToSRGB * CS::toLinear(p3Encoded);
    const Vec3 lms = CS::okM1 * srgb;
    return CS::okM2 * Vec3{signedCbrt(lms[0]), signedCbrt(lms[1]), signedCbrt(lms[2])};
}

Vec3 ColorCloud::labFast(const Vec3& p3Encoded) { return CS::toOKLabFast(CS::p3ToSRGB * CS::toLinearFast(p3Encoded)); }

std::uint32_t ColorCloud::pack(const Vec3& rgb) {
    auto byte = [](double v) -> std::uint32_t {
        if (!(v > 0)) return 0;  // NaN as well
        // Adding 0.5 rounds to nearest: 0.5 gives 128, and 1 gives 255.5, cut to 255, so no
        // channel spills into the next.
        return std::uint32_t(std::min(v, 1.0) * 255 + 0.5);
    };
    return byte(rgb[0]) | byte(rgb[1]) << 8 | byte(rgb[2]) << 16 | 0xFF000000u;
}

std::optional<int> ColorCloud::index(Point at) const {
    if (width < 2 || height < 2) return std::nullopt;
    if (std::isnan(at.x) || std::isnan(at.y)) return std::nullopt;
    // On a grid 5 wide and 3 high, the point (0.5, 1) is row 2, column 2, so sample 12; point(12)
    // leads back to it.
    return nearest(at.y, height) * width + nearest(at.x, width);
}

std::optional<Vec3> ColorCloud::inputAround(Point around) const {
    auto i = index(around);
    // Guards the reads below against an input column that does not fill the grid.
    if (!i || std::size_t(width) * height != input.size()) return std::nullopt;
    const int row = *i / width, column = *i % width;
    Vec3 sum{0, 0, 0};
    int n = 0;
    for (int y = std::max(row - 1, 0); y <= std::min(row + 1, height - 1); ++y)
        for (int x = std::max(column - 1, 0); x <= std::min(column + 1, width - 1); ++x) {
            const Vec3& c = input[std::size_t(y) * width + x];
            for (int k = 0; k < 3; ++k) sum[k] += c[k];
            ++n;
        }
    // At least 2 × 2 samples exist here, so even a corner averages four and n is never 0.
    return Vec3{sum[0] / n, sum[1] / n, sum[2] / n};
}

Point ColorCloud::point(int i) const {
    const int w = std::max(width, 1);
    return {double(i % w) / std::max(width - 1, 1), double(i / w) / std::max(height - 1, 1)};
}

std::vector<std::vector<double>> ColorCloud::histograms(const std::vector<Vec3>& labs) {
    std::vector<double> hue(72, 0), light(40, 0), chroma(40, 0);
    for (const Vec3& c : labs) {
        // A colour that is not a number has no bin.
        if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2])) continue;
        const double C = std::hypot(c[1], c[2]);
        double h = std::fmod(std::atan2(c[2], c[1]) * 180 / std::numbers::pi, 360.0);
        if (h < 0) h += 360;
        // Near-grey colours count for little because their hue is mostly noise. Adding 360 to a
        // tiny negative angle can round to 360 itself, hence the cap at bin 71.
        hue[std::min(int(h / 5), 71)] += std::min(C / 0.1, 1.0);
        light[std::clamp(int(c[0] * 40), 0, 39)] += 1;
        // Capped before the conversion, since a double too large for int has no defined result.
        chroma[std::clamp(int(std::min(C / 0.3 * 40, 1e6)), 0, 39)] += 1;
    }
    auto norm = [](std::vector<double>& v) {
        // The floor avoids dividing by zero when no colour was counted; the bins then stay 0. The
        // root lifts small bins: a quarter of the fullest shows as 0.5.
        const double m = std::max(*std::max_element(v.begin(), v.end()), 1e-9);
        for (double& x : v) x = std::sqrt(x / m);
    };
    norm(hue), norm(light), norm(chroma);
    return {hue, light, chroma};
}

Vec3 ColorCloud::lookup(const Vec3& rgb, const std::vector<float>* table, int n) {
    auto unit = [](double v) { return v > 0 ? std::min(v, 1.0) : 0.0; };  // NaN as 0
    if (!table || table->size() < std::size_t(4) * n * n * n) return {unit(rgb[0]), unit(rgb[1]), unit(rgb[2])};
    int i[3];
    double f[3];
    for (int k = 0; k < 3; ++k) {
        const double p = unit(rgb[k]) * (n - 1);
        // The cell's lower corner stops at n − 2 so that its upper one stays in the table: for n =
        // 33, an input of 1 gives corner 31 and fraction 1.
        i[k] = std::min(int(p), n - 2);
        f[k] = p - i[k];
    }
    const float* t = table->data();
    Vec3 out{0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        const int dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
        // The eight weights sum to 1, so a colour on a lattice point returns exactly that entry.
        const double w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
        const std::size_t at = 4 * ((std::size_t(i[2] + db) * n + (i[1] + dg)) * n + (i[0] + dr));
        for (int k = 0; k < 3; ++k) out[k] += w * t[at + k];
    }
    return out;
}

}  // namespace k58
