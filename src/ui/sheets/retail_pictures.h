#pragma once
// Pictures of the retail tools for the screen: 8-bit sRGB of an image, at most a long edge
// long. Safe on a worker.
#include <QImage>

namespace k58 {

class Image;

QImage retailPicture(const Image& image, int longEdge);

}  // namespace k58
