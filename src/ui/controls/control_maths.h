#pragma once
// The geometry and arithmetic of the program's own controls, apart from their widgets: the
// type ladder, aspect fitting, the wrapping rows, the look tile's strength drag and crop,
// the curve editor's hit test and point moves, the colour wheel's angle and amount and the
// histogram's clipping marks.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "edit/sub_records.h"

namespace k58 {

// ---- type ----
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
// The point size a requested size is drawn at: the ladder 11, 12.5, 13, 15 below 16, then
// ×1.16 rounded with large text.
double fontPointSize(double requested, bool largeText);
FontWeight fontWeight(FontWeight requested);

// ---- wrapping layouts ----
struct LayoutItem {
    Size ideal;                 // the child's own size
    double heightAtWidth = -1;  // its height when given a width (negative: the ideal height)
};
struct Arranged {
    Size size;
    std::vector<Rect> frames;
};
// One row while the ideal widths fit (all of them at one equal width when asked), else rows
// of `perRow` equal columns. No width means one row at ideal sizes. Widths never go below 0.
Arranged arrangeRowOrWrap(const std::vector<LayoutItem>& items, std::optional<double> width, double spacing,
                          int perRow, bool equalWidths);
// Children flowed like words; an open width means 400. Answers the full line width.
Arranged arrangeFlow(const std::vector<Size>& items, std::optional<double> width, double spacing);
// A bar's groups: in one row while they fit at their own widths, else flowed onto more rows,
// never narrower than they ask. The last `trailing` groups keep together at the right edge
// (on the last row, or on a row of their own); each row's groups are centred on its height.
// No width: one row, as wide as the groups ask.
Arranged arrangeBar(const std::vector<Size>& items, std::optional<double> width, double spacing, std::size_t trailing);

// ---- look tile ----
struct LookTileMaths {
    static constexpr double dragStart = 6;  // points before a drag counts
    // The strength a sideways drag gives: from the start value (the current strength when
    // the look is applied, else 100) plus 0.8 per point, within 0…150.
    static double strength(double start, double dx);
    // Whether a drag change counts: clearly sideways.
    static bool sideways(double dx, double dy) { return std::abs(dx) > std::abs(dy); }
    // The square thumbnail's fill-crop of an image: its frame in the square's coordinates;
    // portraits are moved down by 0.18 of the overflow.
    static Rect thumbnailFrame(Size image, double side);
    // "73%"
    static std::string badge(double strength);
};

// ---- curve editor ----
struct CurveEditorMaths {
    static constexpr double hitRadius = 14;
    static constexpr double gap = 0.02;
    // The point within 14 points of `at` (view coordinates of a w × h view), nearest first,
    // the lower index on ties.
    static std::optional<std::size_t> nearest(const std::vector<Point>& points, Point at, Size view);
    // The curve's value at t: the 1025-sample table read linearly.
    static double value(const std::vector<Point>& points, double t);
    // Inserts a point on the curve at the press (x within 0.01…0.99), sorted stably; returns
    // the index to drag: the first point with that x.
    static std::size_t insert(std::vector<Point>& points, Point at, Size view);
    // Moves point i to the pointer: the ends keep x 0 and 1, inner points stay 0.02 inside
    // their neighbours (the upper bound last), y within 0…1. False for a stale index.
    static bool drag(std::vector<Point>& points, std::size_t i, Point at, Size view);
    // Removes the inner point under a double click; false when there is none.
    static bool remove(std::vector<Point>& points, Point at, Size view);
};

// ---- colour wheel ----
struct ColourWheelMaths {
    // The wheel's value for a press at `offset` from the centre (y down) on a wheel of
    // radius `radius`: hue clockwise from the right in degrees, amount 0…100 of 0.9 × radius,
    // an amount below 3 taken as none.
    static GradeWheel fromPoint(Point offset, double radius);
    // Where the puck sits, as an offset from the centre.
    static Point puck(const GradeWheel& wheel, double radius);
    // "212° · 35", or "–" when there is no amount.
    static std::string readout(const GradeWheel& wheel);
    static std::string accessibilityValue(const GradeWheel& wheel);
};

// ---- histogram ----
// A clipping mark lights when more than 0.2 % of the pixels clip.
inline bool clipMarkActive(double fraction) { return fraction > 0.002; }

}  // namespace k58
