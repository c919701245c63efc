#pragma once
// The one place mask code turns points between the conventions it meets:
//  - unit: source and picture points, 0…1 of the image, origin top left, y down (mask parts,
//    brush strokes, gradient handles);
//  - pixel: pixel positions in an image's rows as this program stores them, top row first;
//  - rowsUp: pixel positions with the origin at the bottom left and y up (the crop tools'
//    frames and rasters laid out bottom row first);
//  - face: 0…1 of the image with the origin at the bottom left, y up (detected face shapes);
//  - view: points of a view, y down, in which the picture fills `frame`.
#include "edit/sub_records.h"

namespace k58 {

enum class PointSpace { unit, pixel, rowsUp, face, view };

struct PointFrame {
    Size pixels;  // the image's size in pixels
    Rect view;    // where the picture lies in the view's points (view space only)
};

// `p` given in `from` as the same place in `to`. Nothing is clamped; a frame without area
// gives the point through unchanged where it would divide by zero.
Point convertPoint(Point p, PointSpace from, PointSpace to, const PointFrame& frame);

// Shorthands for the common turns.
inline Point unitToPixel(Point p, Size pixels) { return convertPoint(p, PointSpace::unit, PointSpace::pixel, {pixels, {}}); }
inline Point faceToPixel(Point p, Size pixels) { return convertPoint(p, PointSpace::face, PointSpace::pixel, {pixels, {}}); }

}  // namespace k58
