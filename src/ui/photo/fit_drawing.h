#pragma once
// The fitted photo drawn cheaply. The picture is prepared on a worker at the device pixels it
// covers, so a paint copies it as it stands (no smooth scaling on the main thread), and its
// rounded corners are cut afterwards in four small patches rather than by clipping the whole
// draw to a path.
#include <QImage>
#include <QPainterPath>
#include <QRect>

#include <vector>

#include "engine/screen_fit.h"

class QPainter;

namespace k58 {

// An opaque RGB32 picture drawn into `target` (view points) one picture pixel to a device pixel,
// where the painter draws straight into a raster image of 32-bit words with no clip, opacity or
// turn of its own: its rows copied there on a few threads, only inside the paint's own region
// (what lies beyond it, a child's area among them, is left as it is). The same words as the
// painter's copy. False when it cannot; the caller then draws it.
bool copiedAsItStands(QPainter& p, const QRectF& target, const QImage& picture);

// Up to four rectangles that cover `whole` outside `hole` without overlapping each other
// (a translucent layer laid through them is laid once a pixel): the rows above and below the
// hole across the whole width, then the columns beside it.
std::vector<QRect> around(const QRect& whole, const QRect& hole);

// The part of one corner's radius-sized square outside the rounded rectangle `r`: corner 0 is
// top left, 1 top right, 2 bottom left, 3 bottom right.
QPainterPath cornerOutside(const QRectF& r, double radius, int corner);

}  // namespace k58
