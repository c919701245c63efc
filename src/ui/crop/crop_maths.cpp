/*
 * Works out the crop tool's geometry as functions that keep no state between calls. Two scales are
 * in use: crop rectangles are fractions of the frame from 0 to 1, while guides and pointer tests
 * work in overlay points, both with y growing downward. box() turns the first into the second,
 * hit() picks a CropMode from a point and that box, and resized() applies a movement, in fractions
 * again, under the ratio from lockedAspect() if there is one. rotated() and levelLineAngle() yield
 * degrees instead.
 */
#include "ui/crop/crop_maths.h"

#include "edit/enums.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace k58 {

namespace {
constexpr double kPi = 3.14159265358979323846;
double minX(const Rect& r) { return r.origin.x; }
double minY(const Rect& r) { return r.origin.y; }
double maxX(const Rect& r) { return r.origin.x + r.size.width; }
double maxY(const Rect& r) { return r.origin.y + r.size.height; }
double midX(const Rect& r) { return r.origin.x + r.size.width / 2; }
double midY(const Rect& r) { return r.origin.y + r.size.height / 2; }
Rect fromEdges(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1 - x0, y1 - y0}}; }
}  // namespace

const char* cropGuideTitle(CropGuide guide) {
    static constexpr const char* titles[] = {"Thirds", "Grid", "Golden ratio", "Golden spiral", "Diagonals", "None"};
    return titles[std::size_t(guide)];
}

CropGuide nextCropGuide(CropGuide guide) { return CropGuide((int(guide) + 1) % 6); }

GuideLines guideLines(CropGuide kind, const Rect& box, int spiralTurn) {
    GuideLines out;
    const double x0 = minX(box), y0 = minY(box), w = box.size.width, h = box.size.height;
    auto vertical = [&](double x) { out.lines.push_back({{x, y0}, {x, y0 + h}}); };
    auto horizontal = [&](double y) { out.lines.push_back({{x0, y}, {x0 + w, y}}); };
    switch (kind) {
        case CropGuide::thirds:
        case CropGuide::golden: {
            const double a = kind == CropGuide::thirds ? 1.0 / 3 : 0.382, b = kind == CropGuide::thirds ? 2.0 / 3 : 0.618;
            for (double f : {a, b}) vertical(x0 + w * f);
            for (double f : {a, b}) horizontal(y0 + h * f);
            break;
        }
        case CropGuide::grid:
            for (int j = 1; j <= 7; ++j) vertical(x0 + w * j / 8);
            for (int j = 1; j <= 7; ++j) horizontal(y0 + h * j / 8);
            break;
        case CropGuide::diagonal: {
            out.lines.push_back({{x0, y0}, {x0 + w, y0 + h}});
            out.lines.push_back({{x0 + w, y0}, {x0, y0 + h}});
            double d = std::min(w, h);
            out.lines.push_back({{x0, y0}, {x0 + d, y0 + d}});
            out.lines.push_back({{x0 + w, y0 + h}, {x0 + w - d, y0 + h - d}});
            break;
        }
        case CropGuide::spiral: {
            // Cuts up a unit square and scales to the box only when storing. Each step takes 61.8%
            // of what is left, from the left, top, right and bottom in turn: with turn 0 the first
            // section is 0.618 wide, and the next fills the remaining 0.382 and is 0.618 tall.
            Rect r{{0, 0}, {1, 1}};
            for (int i = 0; i < 9; ++i) {
                // The remainder of a negative number is negative or zero in C++, so 4 is added
                // before the second one: a turn of -1 gives 3, not -1.
                int q = ((spiralTurn + i) % 4 + 4) % 4;
                Rect section, rest;
                const double sw = r.size.width * 0.618, sh = r.size.height * 0.618;
                switch (q) {
                    case 0:
                        section = {r.origin, {sw, r.size.height}};
                        rest = {{r.origin.x + sw, r.origin.y}, {r.size.width - sw, r.size.height}};
                        break;
                    case 1:
                        section = {r.origin, {r.size.width, sh}};
                        rest = {{r.origin.x, r.origin.y + sh}, {r.size.width, r.size.height - sh}};
                        break;
                    case 2:
                        section = {{maxX(r) - sw, r.origin.y}, {sw, r.size.height}};
                        rest = {r.origin, {r.size.width - sw, r.size.height}};
                        break;
                    default:
                        section = {{r.origin.x, maxY(r) - sh}, {r.size.width, sh}};
                        rest = {r.origin, {r.size.width, r.size.height - sh}};
                        break;
                }
                out.rects.push_back({{x0 + section.origin.x * w, y0 + section.origin.y * h},
                                     {section.size.width * w, section.size.height * h}});
                r = rest;
            }
            break;
        }
        case CropGuide::none: break;
    }
    return out;
}

Rect CropMaths::box(const Rect& r, Size size) {
    return {{r.origin.x * size.width, r.origin.y * size.height}, {size.width * r.size.width, size.height * r.size.height}};
}

Point CropMaths::corner(const Rect& r, int i) {
    switch (i) {
        case 0: return {minX(r), minY(r)};
        case 1: return {maxX(r), minY(r)};
        case 2: return {minX(r), maxY(r)};
        default: return {maxX(r), maxY(r)};
    }
}

CropMode CropMaths::hit(Point p, const Rect& b) {
    // The order decides overlaps. Corners win first, even outside the box; then a point beyond the
    // rotate band rotates, then come the edges, and what is left moves the box. With the bottom
    // edge at y 200 and no corner near, y 211 is edge 2 and y 215 rotates.
    for (int i = 0; i < 4; ++i) {
        Point c = corner(b, i);
        if (std::hypot(p.x - c.x, p.y - c.y) < cornerReach) return {CropMode::corner, i};
    }
    bool inGrown = p.x >= minX(b) - rotateBand && p.x <= maxX(b) + rotateBand && p.y >= minY(b) - rotateBand &&
                   p.y <= maxY(b) + rotateBand;
    if (!inGrown) return {CropMode::rotate, 0};
    bool withinX = minX(b) < p.x && p.x < maxX(b), withinY = minY(b) < p.y && p.y < maxY(b);
    if (std::fabs(p.y - minY(b)) < edgeReach && withinX) return {CropMode::edge, 0};
    if (std::fabs(p.x - maxX(b)) < edgeReach && withinY) return {CropMode::edge, 1};
    if (std::fabs(p.y - maxY(b)) < edgeReach && withinX) return {CropMode::edge, 2};
    if (std::fabs(p.x - minX(b)) < edgeReach && withinY) return {CropMode::edge, 3};
    return {CropMode::move, 0};
}

Rect CropMaths::resized(const Rect& s, CropMode mode, double dx, double dy, std::optional<double> lock) {
    switch (mode.kind) {
        case CropMode::move: {
            double x = std::min(std::max(s.origin.x + dx, 0.0), 1 - s.size.width);
            double y = std::min(std::max(s.origin.y + dy, 0.0), 1 - s.size.height);
            return {{x, y}, s.size};
        }
        case CropMode::edge: {
            Rect r = s;
            switch (mode.index) {
                case 0: r = fromEdges(minX(s), std::min(std::max(minY(s) + dy, 0.0), maxY(s) - minSize), maxX(s), maxY(s)); break;
                case 2: r = fromEdges(minX(s), minY(s), maxX(s), std::min(std::max(maxY(s) + dy, minY(s) + minSize), 1.0)); break;
                case 1: r = fromEdges(minX(s), minY(s), std::min(std::max(maxX(s) + dx, minX(s) + minSize), 1.0), maxY(s)); break;
                default: r = fromEdges(std::min(std::max(minX(s) + dx, 0.0), maxX(s) - minSize), minY(s), maxX(s), maxY(s)); break;
            }
            if (!lock) return r;
            const double a = *lock;
            // With a lock the dragged side sets the size and the other follows, centred on its old
            // middle and pushed back into the frame. At ratio 1.5 a width of 0.6 gives height 0.4;
            // with the old middle at 0.9 the top goes to 0.6, not 0.7.
            if (mode.index == 1 || mode.index == 3) {
                double h = r.size.width / a;
                if (h <= 1) {
                    r.size.height = h;
                    r.origin.y = std::min(std::max(midY(s) - h / 2, 0.0), 1 - h);
                } else {
                    // The height would pass the frame, so it stops at 1 and the width drops to the
                    // ratio, with the edge opposite the dragged one kept in place. At ratio 0.5 a
                    // width of 0.8 would need height 1.6, so the box becomes 0.5 by 1.
                    r.size = {a, 1};
                    r.origin.y = 0;
                    r.origin.x = mode.index == 3 ? maxX(s) - a : minX(s);
                }
            } else {
                double w = r.size.height * a;
                if (w <= 1) {
                    r.size.width = w;
                    r.origin.x = std::min(std::max(midX(s) - w / 2, 0.0), 1 - w);
                } else {
                    r.size = {1, 1 / a};
                    r.origin.x = 0;
                    r.origin.y = mode.index == 0 ? maxY(s) - 1 / a : minY(s);
                }
            }
            return r;
        }
        case CropMode::corner: {
            const int i = mode.index;
            Point f = corner(s, 3 - i), m = corner(s, i);
            double nx = std::clamp(m.x + dx, 0.0, 1.0), ny = std::clamp(m.y + dy, 0.0, 1.0);
            double w = std::max(std::fabs(nx - f.x), minSize), h = std::max(std::fabs(ny - f.y), minSize);
            if (lock) {
                const double a = *lock;
                // The side that is too short for the ratio grows, then k shrinks both to the room
                // between the fixed corner and the frame. At ratio 1, 0.4 by 0.2 becomes 0.4 by
                // 0.4; with only 0.3 of room below, k is 0.75 and both end at 0.3.
                if (w / h > a) h = w / a;
                else w = h * a;
                double rx = nx < f.x ? f.x : 1 - f.x, ry = ny < f.y ? f.y : 1 - f.y;
                double k = std::min({rx / w, 1.0, ry / h});
                w *= k;
                h *= k;
            }
            // The pointer's side of the fixed corner sets the direction, so dragging past it turns
            // the box over. On an exact tie the corner's own index decides.
            double X = (nx < f.x || (nx == f.x && i % 2 == 0)) ? f.x - w : f.x + w;
            double Y = (ny < f.y || (ny == f.y && i < 2)) ? f.y - h : f.y + h;
            return {{std::min(f.x, X), std::min(f.y, Y)}, {w, h}};
        }
        case CropMode::rotate:
        case CropMode::level: return s;
    }
    return s;
}

std::optional<double> CropMaths::lockedAspect(const CropSettings& crop, Size fs) {
    if (!(fs.width > 0) || !(fs.height > 0)) return std::nullopt;
    double custom = std::max(crop.customW, 0.01) / std::max(crop.customH, 0.01);
    auto b = aspect(crop.ratio, fs.width / fs.height, crop.ratioFlipped, custom);
    if (!b) return std::nullopt;
    // Turns a ratio in pixels into one in fractions of the frame: 1 on a 3000 by 2000 frame gives
    // 0.667, and a box 0.667 wide at full height is 2000 by 2000 pixels.
    return fs.height * *b / fs.width;
}

double CropMaths::rotated(double startAngle, Point c, Point from, Point to) {
    double a0 = std::atan2(from.y - c.y, from.x - c.x), a1 = std::atan2(to.y - c.y, to.x - c.x);
    double u = (a1 - a0) * 180 / kPi;
    // atan2 jumps between 180 and -180, so the turn is brought back to the short way: from 170 to
    // -170 reads as -340 and becomes 20.
    if (u > 180) u -= 360;
    else if (u < -180) u += 360;
    return std::clamp(startAngle - u, -45.0, 45.0);
}

double CropMaths::levelLineAngle(Point from, Point to) {
    double a = std::atan2(to.y - from.y, to.x - from.x) * 180 / kPi;
    // Half turns come off before quarter turns: 170 becomes -10 at once, and -100 becomes 80, then
    // -10. The result lies within -45..45, and two equal points give 0.
    if (std::fabs(a) > 90) a += a > 0 ? -180 : 180;
    if (std::fabs(a) > 45) a += a > 0 ? -90 : 90;
    return a;
}

std::string CropMaths::sizeText(Size pixels) { return sizeText(pixels, Rect{{0, 0}, {1, 1}}); }

std::string CropMaths::sizeText(Size fs, const Rect& r) {
    double w = std::round(fs.width * r.size.width);
    // Written as a negated test so that NaN also yields the empty text, as zero does.
    if (!(w > 0)) return "";
    double h = std::round(fs.height * r.size.height);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.0f \u00D7 %.0f px \u00B7 %.1f MP", w, h, w * h / 1e6);
    return buf;
}

}  // namespace k58
