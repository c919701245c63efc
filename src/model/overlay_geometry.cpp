// Where overlays over the photo find the displayed picture and a source point on it.
#include "model/app_model.h"

#include "engine/point_mapping.h"

#include <algorithm>
#include <cmath>

namespace k58 {

Rect AppModel::pictureFrame(Size view) const {
    const Rect whole{{0, 0}, view};
    if (cropMode() || !renderSettings().crop.letterbox) return whole;
    const Size frame = frameSize();
    const Rect& crop = settings().crop.rect;
    const double w = std::round(frame.width * crop.size.width), h = std::round(frame.height * crop.size.height);
    if (!(w > 0 && h > 0) || !(view.width > 0 && view.height > 0)) return whole;
    // The largest rectangle of the crop's shape, centred in the view.
    const double scale = std::min(view.width / w, view.height / h);
    const Size fitted{w * scale, h * scale};
    return {{(view.width - fitted.width) / 2, (view.height - fitted.height) / 2}, fitted};
}

std::optional<Point> AppModel::viewPointFromSource(Point source) const {
    if (!info()) return std::nullopt;
    return k58::viewPoint(source, info()->pixelSize, settings().crop);
}

}  // namespace k58
