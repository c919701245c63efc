#pragma once
// Baking colour cubes: evaluating a per-colour function at every lattice point of a cube (the
// format of cube_sampler.h), the Colour tab's smoothing, and the Lightroom profile table.
//
// Bakes are row-parallel (one task per green and blue index) into one preallocated buffer;
// each row writes only its own entries and the function is evaluated on exactly the same
// inputs whatever the schedule, so a cube is bit-for-bit the same on one thread or on all cores. Nothing is
// allocated per lattice point.
//
// The colour pipeline's own bake is a thin wrapper over bakeSmoothed, written next to the
// pipeline:
//     bake(pipeline, n) = bakeSmoothed(n,
//         [&](const Vec3& c) { return pipeline.apply(c, ColourPart::all); },
//         [&](const Vec3& c) { return pipeline.apply(c, ColourPart::withoutColourStage); },
//         pipeline.colourStage ? pipeline.smoothing : 0.0);
// (written with bakeSmoothedTogether, so the stages before the Colour tab run once per point).
#include "colour/color_space.h"
#include "platform/colour_cube.h"
#include "platform/parallel.h"

#include <concepts>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace k58 {

template <class F>
concept ColourFunction = std::invocable<const F&, const Vec3&> &&
                         std::convertible_to<std::invoke_result_t<const F&, const Vec3&>, Vec3>;

namespace LUTBuilder {

// Largest cube side a bake accepts (4 · n³ floats must stay a sane allocation).
inline constexpr int maxSize = ColourCube::maxSize;

// A cube of n points a side whose entry (r, g, b) holds f(r/(n − 1), g/(n − 1), b/(n − 1)) as
// the nearest floats, alpha 1. Values are stored as f returns them: no clamping and no NaN
// filtering (cubes that leave the program go through sanitiseForExport first).
// maxConcurrency caps the threads (1: the calling thread only; 0: all cores).
// Throws std::invalid_argument for n outside 2…maxSize.
namespace detail {

// One row of a cube (fixed green and blue, red running) written through f(index, colour),
// index the lattice point's r + n · (g + n · b).
template <class F>
void bakeRowIndexed(float* cube, std::size_t side, std::size_t row, const F& f) {
    const double top = static_cast<double>(side - 1);
    const std::size_t g = row % side, b = row / side;
    float* e = cube + 4 * side * row;
    const double gv = static_cast<double>(g) / top, bv = static_cast<double>(b) / top;
    for (std::size_t r = 0; r < side; ++r, e += 4) {
        const Vec3 out = f(side * row + r, Vec3{static_cast<double>(r) / top, gv, bv});
        e[0] = static_cast<float>(out[0]);
        e[1] = static_cast<float>(out[1]);
        e[2] = static_cast<float>(out[2]);
    }
}

// The same row written through f(colour).
template <ColourFunction F>
void bakeRow(float* cube, std::size_t side, std::size_t row, const F& f) {
    bakeRowIndexed(cube, side, row, [&f](std::size_t, const Vec3& c) { return f(c); });
}

inline std::size_t checkedSide(int n) {
    if (n < 2 || n > maxSize) throw std::invalid_argument("cube size out of range");
    return static_cast<std::size_t>(n);
}

}  // namespace detail

// bake with f also given the lattice point's index, r + n · (g + n · b), for a function that
// reads something kept for each point.
template <class F>
std::vector<float> bakeIndexed(int n, const F& f, int maxConcurrency = 0) {
    const std::size_t side = detail::checkedSide(n);
    std::vector<float> cube(4 * side * side * side, 1.0f);
    float* data = cube.data();
    parallelFor(side * side, [&](std::size_t row) { detail::bakeRowIndexed(data, side, row, f); }, maxConcurrency);
    return cube;
}

// A cube of n points a side whose entry (r, g, b) holds f(r/(n − 1), g/(n − 1), b/(n − 1)) as
// the nearest floats, alpha 1. Values are stored as f returns them: no clamping and no NaN
// filtering (cubes that leave the program go through sanitiseForExport first).
// maxConcurrency caps the threads (1: the calling thread only; 0: all cores).
// Throws std::invalid_argument for n outside 2…maxSize.
// The work is split by rows (n² of them) rather than slices, so the last round of a few
// dozen slices over eight cores does not leave most of them idle.
template <ColourFunction F>
std::vector<float> bake(int n, const F& f, int maxConcurrency = 0) {
    return bakeIndexed(n, [&f](std::size_t, const Vec3& c) { return f(c); }, maxConcurrency);
}

// Separable Gaussian blur of R, G, B over the lattice, in place: radius ⌈2.5σ⌉, float weights
// normalised to their float sum, passes along red, green, blue with the edge entry repeated
// outward; alpha carried. σ in lattice steps; σ ≤ 0.05 (or not finite) leaves the cube alone,
// as does data that is not 4 · n³ floats. maxConcurrency as for bake; the result is the same
// on any number of threads.
void smooth(std::vector<float>& cube, int n, double sigma, int maxConcurrency = 0);

// Combines a whole-grade bake with a bake of everything before the Colour tab, smoothing the
// Colour tab's contribution (full − base) by σ = smoothing · 2.4 · (n − 1)/32 and clamping the
// result to 0…1. smoothing ≤ 0 bakes `all` alone, unclamped.
std::vector<float> combineSmoothed(std::vector<float> full, const std::vector<float>& base, int n, double smoothing,
                                   int maxConcurrency = 0);

template <ColourFunction All, ColourFunction Base>
std::vector<float> bakeSmoothed(int n, const All& all, const Base& withoutColourStage, double smoothing,
                                int maxConcurrency = 0) {
    if (!(smoothing > 0)) return bake(n, all, maxConcurrency);
    // Both cubes in one parallel loop, so neither waits on the other's last rows.
    const std::size_t side = detail::checkedSide(n), rows = side * side;
    std::vector<float> full(4 * side * side * side, 1.0f), base(full.size(), 1.0f);
    float* fullData = full.data();
    float* baseData = base.data();
    parallelFor(2 * rows, [&](std::size_t task) {
        if (task < rows) detail::bakeRow(fullData, side, task, all);
        else detail::bakeRow(baseData, side, task - rows, withoutColourStage);
    }, maxConcurrency);
    return combineSmoothed(std::move(full), base, n, smoothing, maxConcurrency);
}

// bakeSmoothed with one function giving both colours of a lattice point at once, as a pair
// (the whole grade, the grade before the Colour tab), for grades whose two evaluations share
// most of their work. Requires smoothing > 0.
template <class Both>
std::vector<float> bakeSmoothedTogether(int n, const Both& both, double smoothing, int maxConcurrency = 0) {
    const std::size_t side = detail::checkedSide(n), rows = side * side;
    std::vector<float> full(4 * side * side * side, 1.0f), base(full.size(), 1.0f);
    const double top = static_cast<double>(side - 1);
    parallelFor(rows, [&](std::size_t row) {
        const double gv = static_cast<double>(row % side) / top, bv = static_cast<double>(row / side) / top;
        float* f = full.data() + 4 * side * row;
        float* b = base.data() + 4 * side * row;
        for (std::size_t r = 0; r < side; ++r, f += 4, b += 4) {
            const auto [all, before] = both(Vec3{static_cast<double>(r) / top, gv, bv});
            for (int c = 0; c < 3; ++c) {
                f[c] = static_cast<float>(all[c]);
                b[c] = static_cast<float>(before[c]);
            }
        }
    }, maxConcurrency);
    return combineSmoothed(std::move(full), base, n, smoothing, maxConcurrency);
}

// Makes a cube safe to write out of the program (.cube files, look packs, Lightroom tables):
// a NaN channel takes the lattice point's own value (the identity there), everything else is
// clamped to 0…1, alpha to 1. Data that is not 4 · n³ floats is left alone.
void sanitiseForExport(std::vector<float>& cube, int n);

// An sRGB-domain cube re-expressed as a Lightroom profile table of size³ triples, blue fastest,
// over an Adobe RGB (1998) lattice encoded with a 2.2 power curve. Colours outside the cube's
// range keep their excess past its edge unless mono. Every component lands in 0…1; one the
// source cube cannot give (NaN) takes the lattice value. A source that is not 4 · n³ floats
// reads as the identity cube.
std::vector<Vec3> adobeTable(const std::vector<float>& fromSRGB, int n, bool mono, int size = 32,
                             int maxConcurrency = 0);

}  // namespace LUTBuilder
}  // namespace k58
