#pragma once
// Where the photo views put the photo: the fit rectangle and its mat, the zoomed picture and
// the zoom render within it, and the viewport they report. The same mapping as the model's
// zoom operations (zoomTo, pan, zoomRect), so what is drawn is where the model says.
#include <QColor>

#include "edit/sub_records.h"
#include "model/model_types.h"

namespace k58 {

struct PhotoGeometry {
    // The area the photo fits into: the whole area, or inset 9 % per side on a mat.
    static Rect photoArea(Size area, bool matted);
    // The mat behind a photo fitted into the matted area (in the whole area's coordinates):
    // the smaller of the free space above and beside it, at most 8 % of its long side.
    static Rect matRect(const Rect& fitted);
    // The zoom viewport in device pixels, each side at least 200.
    static Size viewport(Size area, double backing);
    // The whole cropped frame in view points at a zoom scale around a centre (fractions).
    static Rect zoomPicture(Size area, Size frame, Point centre, double scale, double backing);
    // Where the zoom render of `rendered` (frame pixels) is drawn.
    static Rect zoomImageTarget(Size area, Size frame, Point centre, double scale, double backing, const Rect& rendered);
    // A view point as fractions of a fitted rectangle.
    static Point fraction(const Rect& fitted, Point at);
    // The split fraction a compare drag gives, within 0.02…0.98.
    static double split(double along, double length);
};

// The surround behind the photo.
QColor surroundColour(Surround surround, bool photoShown);
// The mat's grey.
QColor matColour(PhotoMat mat);

}  // namespace k58
