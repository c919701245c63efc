/*
 * Carries one point from the source photo to the displayed picture and back, asking Geometry for
 * the same frames both ways so that the two agree. The forward path turns a unit point into pixels
 * with y up, then applies flip, quarter turns, keystone, straightening and crop. The backward path
 * undoes these in reverse order, so a step changed in one needs its mirror in the other. No state
 * is kept between calls.
 */
#include "engine/geometry.h"
#include "engine/point_mapping.h"

#include "engine/engine.h"
#include "platform/filters.h"

#include <cmath>
#include <numbers>

namespace k58 {

namespace {

struct Oriented {
    double width;
    double height;
};

// Expects turns already reduced to 0..3; an odd count swaps the sides, so 400 x 300 becomes 300 x
// 400.
Oriented orientedSize(Size source, std::int64_t turns) {
    return turns % 2 == 1 ? Oriented{source.height, source.width} : Oriented{source.width, source.height};
}

// The remainder keeps its sign in C++, hence the second one: -1 gives -1, then 3.
std::int64_t quarterTurns(const CropSettings& crop) { return ((crop.quarterTurns % 4) + 4) % 4; }

// The keystone map of an oriented frame (y up), and the origin of the whole-pixel largest
// frame it is cropped to.
struct Keystone {
    Homography toQuad;
    Point origin;
};

Keystone keystone(Oriented o, const CropSettings& crop) {
    Size f{o.width, o.height};
    auto q = Geometry::perspectiveQuad(f, crop.vertical, crop.horizontal);
    Rect frame = Geometry::perspectiveFrame(f, crop.vertical, crop.horizontal);
    std::array<PointF, 4> rect{PointF{0, 0}, PointF{o.width, 0}, PointF{o.width, o.height}, PointF{0, o.height}};
    std::array<PointF, 4> quad{PointF{q[0].x, q[0].y}, PointF{q[1].x, q[1].y}, PointF{q[2].x, q[2].y},
                               PointF{q[3].x, q[3].y}};
    return {Homography::fromQuad(rect, quad), {std::floor(frame.origin.x), std::floor(frame.origin.y)}};
}

bool hasKeystone(const CropSettings& crop) { return crop.vertical != 0 || crop.horizontal != 0; }

Point rotated(Point p, Point centre, double degrees) {
    double t = degrees * std::numbers::pi / 180;
    double dx = p.x - centre.x, dy = p.y - centre.y;
    return {centre.x + dx * std::cos(t) - dy * std::sin(t), centre.y + dx * std::sin(t) + dy * std::cos(t)};
}

}  // namespace

Point viewPoint(Point source, Size size, const CropSettings& crop) {
    const double W = size.width, H = size.height;
    double x = crop.flipped ? W - source.x * W : source.x * W;
    double y = (1 - source.y) * H;
    std::int64_t q = quarterTurns(crop);
    // With W = 400, H = 300 and one turn, the top left source corner (0, 300) goes to (300, 400),
    // the top right of the turned frame: a clockwise turn.
    Point p = q == 0 ? Point{x, y} : q == 1 ? Point{y, W - x} : q == 2 ? Point{W - x, H - y} : Point{H - y, x};
    Oriented o = orientedSize(size, q);
    if (hasKeystone(crop)) {
        Keystone k = keystone(o, crop);
        PointF m = k.toQuad.apply({p.x, p.y});
        p = {m.x - k.origin.x, m.y - k.origin.y};
    }
    Rect F = Geometry::perspectiveFrame({o.width, o.height}, crop.vertical, crop.horizontal);
    Point r = rotated(p, {F.size.width / 2, F.size.height / 2}, crop.angle);
    Rect S = Geometry::straightenedFrame(F.size, crop.angle);
    double sx = (r.x - S.origin.x) / S.size.width;
    double sy = (r.y - S.origin.y) / S.size.height;
    const Rect& c = crop.rect;
    // The crop rectangle counts y downwards while sy counts upwards, hence 1 - sy. The crop's
    // sides must not be zero.
    return {(sx - c.origin.x) / c.size.width, (1 - sy - c.origin.y) / c.size.height};
}

Point sourcePoint(Point view, Size size, const CropSettings& crop) {
    const double W = size.width, H = size.height;
    std::int64_t q = quarterTurns(crop);
    Oriented o = orientedSize(size, q);
    Rect F = Geometry::perspectiveFrame({o.width, o.height}, crop.vertical, crop.horizontal);
    Rect S = Geometry::straightenedFrame(F.size, crop.angle);
    const Rect& c = crop.rect;
    double rx = c.origin.x + c.size.width * view.x;
    double ry = c.origin.y + c.size.height * view.y;
    Point p{S.origin.x + S.size.width * rx, S.origin.y + S.size.height * (1 - ry)};
    p = rotated(p, {F.size.width / 2, F.size.height / 2}, -crop.angle);
    if (hasKeystone(crop)) {
        Keystone k = keystone(o, crop);
        std::array<PointF, 4> rect{PointF{0, 0}, PointF{o.width, 0}, PointF{o.width, o.height}, PointF{0, o.height}};
        auto quad = Geometry::perspectiveQuad({o.width, o.height}, crop.vertical, crop.horizontal);
        std::array<PointF, 4> from{PointF{quad[0].x, quad[0].y}, PointF{quad[1].x, quad[1].y},
                                   PointF{quad[2].x, quad[2].y}, PointF{quad[3].x, quad[3].y}};
        // The origin that viewPoint took off is added back first, because the quad lies in the
        // frame's coordinates before cropping.
        PointF m = Homography::fromQuad(from, rect).apply({p.x + k.origin.x, p.y + k.origin.y});
        p = {m.x, m.y};
    }
    // Solves each forward turn for x and y: one turn gave p = (y, W - x), so x = W - p.y and y =
    // p.x.
    Point u = q == 0 ? p : q == 1 ? Point{W - p.y, p.x} : q == 2 ? Point{W - p.x, H - p.y} : Point{p.y, H - p.x};
    // Mirroring is its own inverse, so the forward formula serves again.
    double x = crop.flipped ? W - u.x : u.x;
    return {x / W, 1 - u.y / H};
}

}  // namespace k58
