#pragma once
// The geometry stage: orientation, keystone, straightening, crop and letterbox of a picture,
// bringing a mask drawn in the source frame to the working frame, and whether each part is
// active.
#include <array>
#include <cstdint>

#include "edit/sub_records.h"
#include "platform/image.h"

namespace k58 {

struct CropSettings;
struct EditSettings;

// Whether the picture is turned, mirrored, keystoned or straightened.
bool geometryActive(const CropSettings& crop);
// Whether the crop rectangle keeps less than the whole frame.
bool cropActive(const CropSettings& crop);
bool letterboxActive(const EditSettings& settings);

// A mask in the source frame brought to the working frame: scaled to the source's size,
// then the picture's orientation, keystone and straightening, its crop when `cropOn`, and
// scaled to the working frame where rounding left it a pixel off.
Image fittedMask(const Image& mask, Extent source, const CropSettings& crop, bool cropOn, Extent working);

namespace Geometry {

// Frames and quadrilaterals have the origin at the bottom left and y up, as the crop
// tools define them; images are top-left. Every result starts at the origin.

// Mirrors left to right when flipped, then turns by `turns` quarter turns clockwise
// (modulo 4, so −1 acts as 3).
Image orient(const Image& image, std::int64_t turns, bool flipped);
// The keystone quadrilateral of a frame: bottom-left, bottom-right, top-right, top-left.
std::array<Point, 4> perspectiveQuad(Size frame, double vertical, double horizontal);
// The largest rectangle of the frame's aspect, centred on the quadrilateral, inside it.
Rect perspectiveFrame(Size frame, double vertical, double horizontal);
// Maps the frame onto the keystone quadrilateral and crops to the whole-pixel largest
// frame; unchanged when both corrections are 0.
Image perspective(const Image& image, const CropSettings& crop);
// The largest centred rectangle of the frame's aspect inside the frame turned by angle.
Rect straightenedFrame(Size frame, double angle);
// Turns the picture about its centre by `angle` degrees (positive anticlockwise on
// screen), edges clamped, cropped to the whole-pixel straightened frame; unchanged at 0.
Image straighten(const Image& image, double angle);
// Crops to a unit rectangle (origin top left) expanded to whole pixels and clipped to the
// image; unchanged for (0, 0, 1, 1); wholly outside gives an empty image.
Image crop(const Image& image, const Rect& rect);
// The size in pixels that orient, perspective, straighten and crop make of a source of
// `source` pixels, worked out as those stages do, without any pixels.
Extent geometryExtent(Extent source, const CropSettings& crop);
// Centres the picture on an opaque black canvas of the given aspect (width / height).
Image letterbox(const Image& image, double aspect);
// orient → perspective → straighten with the crop's settings, as masks are fitted too.
Image orientPerspectiveStraighten(const Image& image, const CropSettings& crop);

}  // namespace Geometry

}  // namespace k58
