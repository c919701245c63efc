/*
 * Holds the arithmetic behind the controls, apart from any widget and without state of its own.
 * The arranging functions take item sizes and return one frame per item, in item order, with the
 * size of the whole. The curve functions change the caller's points in place and need them sorted
 * by x; points run from 0 to 1 with y upward, while pointer positions are in view units with y
 * downward.
 */
#include "ui/controls/control_maths.h"

#include "colour/curve_1d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace k58 {

double fontPointSize(double s, bool largeText) {
    // Snaps sizes below 16 to fixed steps: 12 gives 12.5 and 14 gives 15. Large text scales the
    // step, not the size asked for, so 13 becomes 15.08 and rounds to 15.
    double laddered = s < 11.75 ? 11 : s < 12.75 ? 12.5 : s < 14 ? 13 : s < 16 ? 15 : s;
    if (!largeText) return laddered;
    return std::round(laddered * 1.16);
}

FontWeight fontWeight(FontWeight w) {
    switch (w) {
        case FontWeight::bold:
        case FontWeight::heavy:
        case FontWeight::black: return FontWeight::semibold;
        case FontWeight::ultraLight:
        case FontWeight::thin: return FontWeight::light;
        default: return w;
    }
}

Arranged arrangeRowOrWrap(const std::vector<LayoutItem>& items, std::optional<double> width, double s, int perRow,
                          bool equalWidths) {
    Arranged out;
    const std::size_t n = items.size();
    if (n < 1) return out;
    // A negative heightAtWidth counts as not given and falls back to the ideal height.
    auto heightAt = [](const LayoutItem& it) { return it.heightAtWidth >= 0 ? it.heightAtWidth : it.ideal.height; };
    double total = s * double(n - 1);
    for (const auto& it : items) total += it.ideal.width;
    // The half point of slack keeps small rounding errors from wrapping a row that fits. Without a
    // width there is nothing to wrap to, so the items stay on one row at their ideal sizes.
    if (!width || total <= *width + 0.5) {
        bool equal = width && equalWidths;
        // Three items in a width of 100 with gaps of 5 get (100 - 10) / 3 = 30 each.
        double cell = equal ? std::max((*width - s * double(n - 1)) / double(n), 0.0) : 0;
        std::vector<Size> sizes;
        double rowH = 0;
        for (const auto& it : items) {
            Size sz = equal ? Size{cell, heightAt(it)} : it.ideal;
            rowH = std::max(rowH, sz.height);
            sizes.push_back(sz);
        }
        double x = 0;
        for (const auto& sz : sizes) {
            out.frames.push_back({{x, (rowH - sz.height) / 2}, sz});
            x += sz.width + s;
        }
        out.size = {equal ? *width : total, rowH};
        return out;
    }
    const int cols = perRow > 1 ? perRow : 1;
    const double c = std::max((*width - s * double(cols - 1)) / double(cols), 0.0);
    double y = 0, widest = 0;
    for (std::size_t start = 0; start < n; start += std::size_t(cols)) {
        double rowH = 0;
        for (std::size_t j = 0; j < std::size_t(cols) && start + j < n; ++j) {
            const auto& it = items[start + j];
            // In a grid each item fills its cell so the columns line up; in a single column an
            // item keeps its ideal width until that exceeds the line.
            double w = (cols > 1 || it.ideal.width > c) ? c : it.ideal.width;
            double h = heightAt(it);
            out.frames.push_back({{(c + s) * double(j), y}, {w, h}});
            rowH = std::max(rowH, h);
            widest = std::max(widest, (c + s) * double(j) + w);
        }
        y += rowH + s;
    }
    // The last row added a gap below itself, which is taken off here.
    out.size = {cols > 1 ? *width : widest, std::max(y - s, 0.0)};
    return out;
}

Arranged arrangeFlow(const std::vector<Size>& items, std::optional<double> width, double spacing) {
    Arranged out;
    const double line = width.value_or(400);
    double x = 0, y = 0, h = 0;
    for (const auto& it : items) {
        // The test on x keeps an item wider than the line from leaving an empty row before it.
        // With a line of 100 and spacing 10, a 60 then a 50 wraps, as 70 + 50 is over 100.
        if (x + it.width > line && x > 0) {
            y += h + spacing;
            x = 0;
            h = 0;
        }
        out.frames.push_back({{x, y}, it});
        h = std::max(h, it.height);
        x += it.width + spacing;
    }
    out.size = {line, y + h};
    return out;
}

Arranged arrangeBar(const std::vector<Size>& items, std::optional<double> width, double spacing, std::size_t trailing) {
    Arranged out;
    out.frames.resize(items.size());
    // Without this cap the unsigned subtraction below would wrap round when more trailing items
    // are asked for than exist.
    trailing = std::min(trailing, items.size());
    const std::size_t leading = items.size() - trailing;
    double tail = 0;  // the trailing block's width
    for (std::size_t i = leading; i < items.size(); ++i) tail += items[i].width + (i > leading ? spacing : 0);
    double whole = tail;
    // Each leading item brings the gap after it, so the last gap parts it from the trailing block:
    // 30 and 40 before a block of 20, with spacing 5, make 100. With no block that gap is taken
    // back.
    for (std::size_t i = 0; i < leading; ++i) whole += items[i].width + spacing;
    if (leading == 0) whole = tail;
    else if (trailing == 0) whole -= spacing;
    const double line = std::max(width.value_or(whole), 0.0);
    // Rows of indices; the trailing block joins the last row when it fits there.
    std::vector<std::vector<std::size_t>> rows(1);
    double x = 0;
    for (std::size_t i = 0; i < leading; ++i) {
        if (x > 0 && x + items[i].width > line) {
            rows.emplace_back();
            x = 0;
        }
        rows.back().push_back(i);
        x += items[i].width + spacing;
    }
    // x already includes the gap after the last leading item. In the example above x is 80, so a
    // line of 90 sends the block of 20 to its own row.
    const bool ownRow = trailing > 0 && leading > 0 && x + tail > line;
    if (ownRow) rows.emplace_back();
    std::vector<bool> tailRow(rows.size(), false);
    if (trailing > 0) tailRow.back() = true;
    double y = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double h = 0;
        for (std::size_t i : rows[r]) h = std::max(h, items[i].height);
        if (tailRow[r])
            for (std::size_t i = leading; i < items.size(); ++i) h = std::max(h, items[i].height);
        double left = 0;
        for (std::size_t i : rows[r]) {
            out.frames[i] = {{left, y + (h - items[i].height) / 2}, items[i]};
            left += items[i].width + spacing;
        }
        if (tailRow[r]) {
            // Sets the block against the right edge without covering the leading items; a block
            // wider than the line starts at 0 and runs over on the right.
            double right = std::max(line - tail, rows[r].empty() ? 0.0 : left);
            for (std::size_t i = leading; i < items.size(); ++i) {
                out.frames[i] = {{right, y + (h - items[i].height) / 2}, items[i]};
                right += items[i].width + spacing;
            }
        }
        y += h + (r + 1 < rows.size() ? spacing : 0);
    }
    out.size = {line, y};
    return out;
}

// A drag of 10 points changes the strength by 8, within 0 to 150.
double LookTileMaths::strength(double start, double dx) { return std::clamp(start + dx * 0.8, 0.0, 150.0); }

Rect LookTileMaths::thumbnailFrame(Size image, double side) {
    double w = image.width, h = image.height;
    // The larger ratio makes the image cover the whole square and overflow on its longer side.
    double k = std::max(side / std::max(w, 1.0), side / std::max(h, 1.0));
    Rect r{{(side - k * w) / 2, (side - k * h) / 2}, {k * w, k * h}};
    // Portraits show more of their top: a 100 by 200 image in a square of 100 starts at -50 + 18 =
    // -32, hiding 32 above and 68 below.
    if (w < h) r.origin.y += (k * h - side) * 0.18;
    return r;
}

std::string LookTileMaths::badge(double strength) {
    double n = std::isfinite(strength) ? std::round(strength) : 0;
    char buf[32];
    // Turns a negative zero, as from rounding -0.4, into a plain one, which would otherwise print
    // as "-0%".
    std::snprintf(buf, sizeof buf, "%.0f%%", n == 0 ? 0.0 : n);
    return buf;
}

std::optional<std::size_t> CurveEditorMaths::nearest(const std::vector<Point>& points, Point at, Size view) {
    std::optional<std::size_t> best;
    double bestD = hitRadius;
    for (std::size_t i = 0; i < points.size(); ++i) {
        double d = std::hypot(points[i].x * view.width - at.x, (1 - points[i].y) * view.height - at.y);
        // Strictly nearer, so a point exactly at hitRadius is not hit and the first of two equally
        // near points wins.
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

double CurveEditorMaths::value(const std::vector<Point>& points, double t) {
    Curve1D curve(points);
    if (curve.table.size() < 2) return curve.table.empty() ? 0 : curve.table[0];
    double d = std::clamp(t, 0.0, 1.0) * 1024;
    // Stopping at 1023 lets t = 1 blend fully into entry 1024 instead of reading past it.
    std::size_t k = std::min<std::size_t>(std::size_t(std::floor(d)), 1023);
    return curve.table[k] + (d - double(k)) * (curve.table[k + 1] - curve.table[k]);
}

std::size_t CurveEditorMaths::insert(std::vector<Point>& points, Point at, Size view) {
    double x = std::clamp(at.x / std::max(view.width, 1.0), 0.01, 0.99);
    // Read before the point is added, so the new point lies on the existing curve whatever the
    // pointer's height.
    double y = value(points, x);
    points.push_back({x, y});
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].x == x) return i;
    return points.size() - 1;
}

bool CurveEditorMaths::drag(std::vector<Point>& points, std::size_t i, Point at, Size view) {
    if (i >= points.size()) return false;
    double fx = std::max(0.0, at.x / std::max(view.width, 1.0));
    double fy = std::max(0.0, 1 - at.y / std::max(view.height, 1.0));
    // The end points keep x at 0 and 1 and move only up and down. Inner points stay `gap` away
    // from both neighbours, which keeps the order; if there is no room for both, the right
    // neighbour's limit wins.
    double x;
    if (i == 0) x = 0;
    else if (i == points.size() - 1) x = 1;
    else x = std::min(points[i + 1].x - gap, std::max(points[i - 1].x + gap, std::min(fx, 1.0)));
    points[i] = {x, std::min(fy, 1.0)};
    return true;
}

bool CurveEditorMaths::remove(std::vector<Point>& points, Point at, Size view) {
    auto i = nearest(points, at, view);
    // The end points cannot be removed, since the curve must span the full range.
    if (!i || *i == 0 || *i + 1 == points.size()) return false;
    points.erase(points.begin() + std::ptrdiff_t(*i));
    return true;
}

GradeWheel ColourWheelMaths::fromPoint(Point o, double radius) {
    double dist = std::hypot(o.x, o.y);
    double hue = std::atan2(o.y, o.x) * 180 / std::numbers::pi;
    // atan2 gives -180 to 180, so straight up, at -90 with y downward, becomes 270.
    hue = std::fmod(hue + 360, 360);
    // The full amount is reached at 0.9 of the radius, as in puck: at radius 100, a distance of 45
    // gives 50. The floor avoids dividing by zero.
    double r = std::max(radius * 0.9, 1e-9);
    double amount = std::min(dist / r, 1.0) * 100;
    // Amounts under 3 snap to 0, making none easy to hit, but the hue is kept.
    return {hue, amount < 3 ? 0 : amount};
}

Point ColourWheelMaths::puck(const GradeWheel& w, double radius) {
    double d = 0.9 * radius * w.sat / 100, a = w.hue * std::numbers::pi / 180;
    return {d * std::cos(a), d * std::sin(a)};
}

std::string ColourWheelMaths::readout(const GradeWheel& w) {
    // Only an amount of exactly 0 shows the dash; a NaN passes on and prints as 0.
    if (!(w.sat != 0)) return "\u2013";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.0f\u00b0 \u00b7 %.0f", std::isfinite(w.hue) ? std::round(w.hue) : 0.0,
                  std::isfinite(w.sat) ? std::round(w.sat) : 0.0);
    return buf;
}

std::string ColourWheelMaths::accessibilityValue(const GradeWheel& w) {
    if (!(w.sat != 0)) return "none";
    // Cuts off the fraction where readout rounds: a hue of 59.7 is 59 here and 60 there.
    auto whole = [](double v) { return std::isfinite(v) ? std::trunc(v) : 0.0; };
    char buf[64];
    std::snprintf(buf, sizeof buf, "hue %.0f degrees, strength %.0f", whole(w.hue), whole(w.sat));
    return buf;
}

}  // namespace k58
