/*
 * Maps between frame pixels, view points and fractions for the photo views, and picks the greys
 * around the photo. The functions keep no state, so the same input gives the same rectangle for
 * drawing and for hit tests.
 */
#include "ui/controls/photo_geometry.h"

#include "ui/controls/control_maths.h"
#include "ui/controls/theme.h"

#include <QColor>

#include <algorithm>

namespace k58 {

Rect PhotoGeometry::photoArea(Size a, bool matted) {
    if (!matted) return {{0, 0}, a};
    return {{0.09 * a.width, 0.09 * a.height}, {0.82 * a.width, 0.82 * a.height}};
}

Rect PhotoGeometry::matRect(const Rect& f) {
    // A frame at (90, 150) sized 820 by 500 gets min(150, 90, 65.6) = 65.6. The outer max stops a
    // frame with a negative origin from shrinking the mat.
    double b = std::max(0.0, std::min({f.origin.y, f.origin.x, 0.08 * std::max(f.size.width, f.size.height)}));
    return {{f.origin.x - b, f.origin.y - b}, {f.size.width + 2 * b, f.size.height + 2 * b}};
}

Size PhotoGeometry::viewport(Size area, double b) {
    return {std::max(b * area.width, 200.0), std::max(b * area.height, 200.0)};
}

Rect PhotoGeometry::zoomPicture(Size area, Size frame, Point c, double s, double b) {
    // The centre in frame pixels lands in the middle of the area, and s / b turns frame pixels
    // into view points.
    double cx = frame.width * c.x, cy = frame.height * c.y;
    return {{area.width / 2 - s * cx / b, area.height / 2 - s * cy / b}, {s * frame.width / b, s * frame.height / b}};
}

Rect PhotoGeometry::zoomImageTarget(Size area, Size frame, Point c, double s, double b, const Rect& z) {
    double cx = frame.width * c.x, cy = frame.height * c.y;
    double w = z.size.width / b * s, h = z.size.height / b * s;
    // Places the render by its midpoint's distance from the centre; a render of the whole frame
    // lands exactly on zoomPicture.
    double mx = area.width / 2 + (z.origin.x + z.size.width / 2 - cx) / b * s;
    double my = area.height / 2 + (z.origin.y + z.size.height / 2 - cy) / b * s;
    return {{mx - w / 2, my - h / 2}, {w, h}};
}

Point PhotoGeometry::fraction(const Rect& f, Point at) {
    // The floor of 1 avoids dividing by zero. Points outside the rectangle give fractions below 0
    // or above 1.
    return {(at.x - f.origin.x) / std::max(f.size.width, 1.0), (at.y - f.origin.y) / std::max(f.size.height, 1.0)};
}

double PhotoGeometry::split(double along, double length) { return std::clamp(along / std::max(length, 1.0), 0.02, 0.98); }

QColor surroundColour(Surround s, bool photoShown) {
    if (!photoShown) return Theme::bg();
    switch (s) {
        case Surround::dark: return Theme::stage();
        case Surround::black: return QColor::fromRgbF(0.02, 0.02, 0.02);
        case Surround::grey: return QColor::fromRgbF(0.463, 0.463, 0.463);
    }
    return Theme::stage();
}

QColor matColour(PhotoMat m) {
    double g = m == PhotoMat::white ? 0.96 : m == PhotoMat::black ? 0.06 : 0.46;
    return QColor::fromRgbF(g, g, g);
}

}  // namespace k58
