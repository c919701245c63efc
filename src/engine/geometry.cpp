#include "engine/engine.h"
#include "engine/geometry.h"

#include "edit/edit_settings.h"
#include "platform/filters.h"

#include <algorithm>
#include <cmath>

namespace k58 {

namespace {

constexpr double pi = 3.14159265358979323846;

// The smallest whole-pixel rectangle holding r; an empty one when an edge is no number or
// lies beyond what int holds (a stored correction far outside the sliders' range).
RectI integral(double x, double y, double w, double h) {
    const double x0 = std::floor(x), y0 = std::floor(y), x1 = std::ceil(x + w), y1 = std::ceil(y + h);
    constexpr double limit = 1 << 30;  // differences of two edges still fit
    for (double v : {x0, y0, x1, y1})
        if (!(std::fabs(v) < limit)) return {0, 0, 0, 0};
    return {int(x0), int(y0), int(x1) - int(x0), int(y1) - int(y0)};
}

// A y-up rectangle of a frame of height H as a top-left pixel rectangle.
RectI integralTopLeft(const Rect& r, double frameHeight) {
    double topY = frameHeight - (r.origin.y + r.size.height);
    return integral(r.origin.x, topY, r.size.width, r.size.height);
}

bool insideQuad(const std::array<Point, 4>& q, Point p) {
    for (int i = 0; i < 4; ++i) {
        const Point& a = q[size_t(i)];
        const Point& b = q[size_t((i + 1) % 4)];
        double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (cross < -0.000001) return false;
    }
    return true;
}

}  // namespace

namespace Geometry {

Image orient(const Image& image, std::int64_t turns, bool flipped) {
    int q = int(turns & 3);
    if (q == 0 && !flipped) return image;
    return oriented(image, q, flipped);
}

std::array<Point, 4> perspectiveQuad(Size f, double vertical, double horizontal) {
    double v = vertical / 100 * 0.3, h = horizontal / 100 * 0.3;
    double W = f.width, H = f.height;
    return {Point{0, 0}, Point{W, -h * H / 2}, Point{W + v * W / 2, H + h * H / 2}, Point{-v * W / 2, H}};
}

Rect perspectiveFrame(Size f, double vertical, double horizontal) {
    if (vertical == 0 && horizontal == 0) return {{0, 0}, f};
    auto q = perspectiveQuad(f, vertical, horizontal);
    double cx = (q[0].x + q[1].x + q[2].x + q[3].x) / 4;
    double cy = (q[0].y + q[1].y + q[2].y + q[3].y) / 4;
    double lo = 0, hi = 1.5;
    for (int i = 0; i < 30; ++i) {
        double s = (lo + hi) / 2;
        double w = s * f.width / 2, h = s * f.height / 2;
        bool fits = insideQuad(q, {cx - w, cy - h}) && insideQuad(q, {cx + w, cy - h}) &&
                    insideQuad(q, {cx + w, cy + h}) && insideQuad(q, {cx - w, cy + h});
        (fits ? lo : hi) = s;
    }
    return {{cx - lo * f.width / 2, cy - lo * f.height / 2}, {lo * f.width, lo * f.height}};
}

Image perspective(const Image& image, const CropSettings& crop) {
    if (crop.vertical == 0 && crop.horizontal == 0) return image;
    Size f{double(image.width()), double(image.height())};
    auto q = perspectiveQuad(f, crop.vertical, crop.horizontal);
    Rect frame = perspectiveFrame(f, crop.vertical, crop.horizontal);
    RectI keep = integralTopLeft(frame, f.height);
    if (keep.width <= 0 || keep.height <= 0) return image;
    // Corners of the source (top-left pixel space) to the quadrilateral turned top-left,
    // then moved so the kept rectangle starts at the origin.
    auto toTopLeft = [&](Point p) { return PointF{p.x - keep.x, (f.height - p.y) - keep.y}; };
    std::array<PointF, 4> from{PointF{0, f.height}, PointF{f.width, f.height}, PointF{f.width, 0}, PointF{0, 0}};
    std::array<PointF, 4> to{toTopLeft(q[0]), toTopLeft(q[1]), toTopLeft(q[2]), toTopLeft(q[3])};
    return warpPerspective(image, Homography::fromQuad(from, to), Extent{keep.width, keep.height},
                           EdgeMode::transparent);
}

Rect straightenedFrame(Size f, double angle) {
    double t = std::fabs(angle) * pi / 180;
    double s = std::sin(t), c = std::cos(t);
    double w = f.width, h = f.height;
    double k = std::min(h / (w * s + h * c), w / (w * c + h * s));
    return {{(w - k * w) / 2, (h - k * h) / 2}, {k * w, k * h}};
}

Image straighten(const Image& image, double angle) {
    if (angle == 0) return image;
    Size f{double(image.width()), double(image.height())};
    RectI keep = integralTopLeft(straightenedFrame(f, angle), f.height);
    if (keep.width <= 0 || keep.height <= 0) return image;
    // Positive angles turn anticlockwise on screen; our rotation turns clockwise (y down).
    Affine map = Affine::translation(-keep.x, -keep.y)
                     .after(Affine::translation(f.width / 2, f.height / 2))
                     .after(Affine::rotation(-angle * pi / 180))
                     .after(Affine::translation(-f.width / 2, -f.height / 2));
    return warpAffine(image, map, Extent{keep.width, keep.height}, EdgeMode::clamp);
}

namespace {

// The pixels a unit crop rectangle keeps of a W × H frame: expanded to whole pixels and
// clipped to the frame; empty when nothing is left (or an edge is no number).
RectI cropPixels(double W, double H, const Rect& rect) {
    // A stored rectangle may hold any finite numbers: clip to the frame while still in
    // doubles, so no edge beyond int's range is ever converted.
    const double x = rect.origin.x * W, y = rect.origin.y * H;
    const double left = std::max(std::floor(x), 0.0), top = std::max(std::floor(y), 0.0);
    const double right = std::min(std::ceil(x + rect.size.width * W), W);
    const double bottom = std::min(std::ceil(y + rect.size.height * H), H);
    if (!(right > left) || !(bottom > top)) return {0, 0, 0, 0};  // NaN too
    const int x0 = int(left), y0 = int(top), x1 = int(right), y1 = int(bottom);
    return RectI{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

Image crop(const Image& image, const Rect& rect) {
    if (rect == Rect{{0, 0}, {1, 1}}) return image;
    const RectI keep = cropPixels(image.width(), image.height(), rect);
    if (keep.width <= 0 || keep.height <= 0) return Image();
    return k58::crop(image, keep);
}

Extent geometryExtent(Extent source, const CropSettings& crop) {
    double W = source.width, H = source.height;
    if ((crop.quarterTurns & 1) != 0) std::swap(W, H);
    if (crop.vertical != 0 || crop.horizontal != 0) {
        const RectI keep = integralTopLeft(perspectiveFrame({W, H}, crop.vertical, crop.horizontal), H);
        if (keep.width > 0 && keep.height > 0) W = keep.width, H = keep.height;
    }
    if (crop.angle != 0) {
        const RectI keep = integralTopLeft(straightenedFrame({W, H}, crop.angle), H);
        if (keep.width > 0 && keep.height > 0) W = keep.width, H = keep.height;
    }
    if (!(crop.rect == Rect{{0, 0}, {1, 1}})) {
        const RectI keep = cropPixels(W, H, crop.rect);
        return {keep.width, keep.height};
    }
    return {int(W), int(H)};
}

Image letterbox(const Image& image, double aspect) {
    if (image.empty() || !(aspect > 0) || !std::isfinite(aspect)) return image;
    int w = image.width(), h = image.height();
    Extent canvas = aspect < double(w) / double(h) ? Extent{w, int(std::lround(w / aspect))}
                                                   : Extent{int(std::lround(h * aspect)), h};
    int dx = int(std::lround((canvas.width - w) / 2.0)), dy = int(std::lround((canvas.height - h) / 2.0));
    Image black = Image::constant(canvas, 0, 0, 0, 1);
    Image placed = warpAffine(image, Affine::translation(dx, dy), canvas, EdgeMode::transparent);
    return sourceOver(placed, black);
}

Image orientPerspectiveStraighten(const Image& image, const CropSettings& crop) {
    return straighten(perspective(orient(image, crop.quarterTurns, crop.flipped), crop), crop.angle);
}

}  // namespace Geometry

bool geometryActive(const CropSettings& c) {
    return (c.quarterTurns & 3) != 0 || c.flipped || c.vertical != 0 || c.horizontal != 0 || c.angle != 0;
}

bool cropActive(const CropSettings& c) { return !(c.rect == Rect{{0, 0}, {1, 1}}); }

bool letterboxActive(const EditSettings& s) { return s.crop.letterbox; }

Image fittedMask(const Image& mask, Extent source, const CropSettings& crop, bool cropOn, Extent working) {
    Image m = mask.extent() == source ? mask : resampleArea(mask, source);
    m = Geometry::orientPerspectiveStraighten(m, crop);
    if (cropOn) m = Geometry::crop(m, crop.rect);
    if (m.extent() != working) m = resampleArea(m, working);
    return m;
}

}  // namespace k58
