#pragma once
// One-dimensional curves of the colour grade, held as 1,025 samples over 0…1 and read back by
// linear interpolation, so evaluating a curve in the pipeline is two table reads.
#include <concepts>
#include <cstddef>
#include <utility>
#include <vector>

namespace k58 {

struct Point;  // edit/sub_records.h: the points of the user's curves

// The interpolant of Curve1D::monotone: a monotone cubic (Fritsch–Carlson) through points in
// ascending x; it never overshoots between its points.
class MonotoneCubic {
public:
    explicit MonotoneCubic(std::vector<std::pair<double, double>> points);
    double operator()(double x) const;

private:
    std::vector<std::pair<double, double>> points_;
    std::vector<double> widths_;    // h_k, floored at 1e-9
    std::vector<double> tangents_;  // m_k
};

struct Curve1D {
    static constexpr std::size_t last = 1024;  // table[i] = f(i / 1024)

    std::vector<double> table;

    Curve1D() = default;

    // Samples f at x = i/1024 for i = 0…1024.
    template <class F>
        requires std::invocable<const F&, double>
    explicit Curve1D(const F& f) {
        table.resize(last + 1);
        for (std::size_t i = 0; i <= last; ++i) table[i] = f(static_cast<double>(i) / static_cast<double>(last));
    }

    // Through control points (one channel of a CurveSet): sorted by x (stable), then the
    // monotone cubic is sampled.
    explicit Curve1D(const std::vector<Point>& points);

    static MonotoneCubic monotone(std::vector<std::pair<double, double>> points) {
        return MonotoneCubic(std::move(points));
    }

    // Linear read of the table; input outside 0…1 gives the end values.
    double value(double x) const {
        const double p = x <= 0 ? 0.0 : (x < 1 ? x : 1.0) * static_cast<double>(last);
        std::size_t i = static_cast<std::size_t>(p);
        if (i > last - 1) i = last - 1;
        return table[i] + (p - static_cast<double>(i)) * (table[i + 1] - table[i]);
    }

    friend bool operator==(const Curve1D&, const Curve1D&) = default;
};

// The Light controls' tone curve; contrast, whites and blacks in unit scale (slider / 100).
// Also the shape of the scanner and film-stock curves.
Curve1D toneCurve(double contrast, double whites, double blacks);

}  // namespace k58
