#pragma once
// The photo's colours on a small grid of samples: what enters the grade (encoded Display P3),
// the OKLab colours before the Colour tab's pins, curves and harmony, and after the whole
// grade, with packed display colours. Grid points are normalised picture points (x 0 … 1 from
// the left, y 0 … 1 from the top); the grid is row-major from the top row.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "colour/color_space.h"
#include "edit/sub_records.h"
#include "platform/parallel.h"

namespace k58 {

struct ColorCloud {
    int width = 0;
    int height = 0;
    std::vector<Vec3> input;
    std::vector<Vec3> before;
    std::vector<Vec3> after;
    std::vector<std::uint32_t> afterRGB;

    // OKLab of a gamma-encoded Display P3 colour; negative components stay negative.
    static Vec3 lab(const Vec3& p3Encoded);
    // The same to within a couple of units in the last place, without the library's power and
    // cube root: for the cloud's many samples.
    static Vec3 labFast(const Vec3& p3Encoded);
    // Red in the lowest byte, opaque; each channel clamped to 0 … 1, NaN as 0.
    static std::uint32_t pack(const Vec3& rgb);
    // The nearest sample; none below 2 × 2 samples or for a point that is not a number.
    std::optional<int> index(Point at) const;
    // The mean input of the up to 3 × 3 samples around the point.
    std::optional<Vec3> inputAround(Point p) const;
    // The picture position of a sample.
    Point point(int index) const;
    // Hue (72 bins, weighted by chroma up to 0.1), lightness (40) and chroma (40 over 0 … 0.3),
    // each normalised by the square root of its share of the fullest bin.
    static std::vector<std::vector<double>> histograms(const std::vector<Vec3>& labs);
    // The colour through an n³ RGBA table (red fastest), trilinear and unclamped; the colour
    // clamped to 0 … 1 without a table.
    static Vec3 lookup(const Vec3& rgb, const std::vector<float>* table, int n = 33);

    friend bool operator==(const ColorCloud&, const ColorCloud&) = default;
};

// `items` through `f` in order; sequential up to 4096 items, else over 8 chunks at once.
// `f` may run on several threads at once and only reads what it captured.
template <class F>
auto parallelMap(const std::vector<Vec3>& items, const F& f) -> std::vector<decltype(f(items[0]))> {
    using T = decltype(f(items[0]));
    std::vector<T> out(items.size());
    if (items.size() <= 4096) {
        for (std::size_t i = 0; i < items.size(); ++i) out[i] = f(items[i]);
        return out;
    }
    const std::size_t chunk = (items.size() + 7) / 8;
    parallelFor(8, [&](std::size_t k) {
        const std::size_t end = std::min(items.size(), (k + 1) * chunk);
        for (std::size_t i = k * chunk; i < end; ++i) out[i] = f(items[i]);
    });
    return out;
}

}  // namespace k58
