// Where overlays over the photo find the displayed picture and a source point on it.
#include "model/model_state.h"
#include "model/render_model.h"

#include "engine/point_mapping.h"

#include <algorithm>
#include <cmath>

namespace k58 {

Rect RenderModel::pictureFrame(Size view) const {
    const Rect whole{{0, 0}, view};
    if (m_.cropMode() || !renderSettings().crop.letterbox) return whole;
    const Size frame = m_.frameSize();
    const Rect& crop = m_.settings().crop.rect;
    const double w = std::round(frame.width * crop.size.width), h = std::round(frame.height * crop.size.height);
    if (!(w > 0 && h > 0) || !(view.width > 0 && view.height > 0)) return whole;
    // The largest rectangle of the crop's shape, centred in the view.
    const double scale = std::min(view.width / w, view.height / h);
    const Size fitted{w * scale, h * scale};
    return {{(view.width - fitted.width) / 2, (view.height - fitted.height) / 2}, fitted};
}

std::optional<Point> RenderModel::viewPointFromSource(Point source) const {
    if (!m_.info()) return std::nullopt;
    return k58::viewPoint(source, m_.info()->pixelSize, m_.settings().crop);
}

}  // namespace k58
