// Where overlays over the photo find the displayed picture and a source point on it.
#include "model/core_calls_edit_derived.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_view_mode.h"
#include "model/render_model.h"

#include "engine/point_mapping.h"
#include "engine/source_info.h"

#include <algorithm>
#include <cmath>

namespace k58 {

Rect RenderModel::pictureFrame(Size view) const {
    const Rect whole{{0, 0}, view};
    if (core_calls::cropMode(m_) || !renderSettings().crop.letterbox) return whole;
    const Size frame = core_calls::frameSize(m_);
    const Rect& crop = core_calls::settings(m_).crop.rect;
    const double w = std::round(frame.width * crop.size.width), h = std::round(frame.height * crop.size.height);
    if (!(w > 0 && h > 0) || !(view.width > 0 && view.height > 0)) return whole;
    // The largest rectangle of the crop's shape, centred in the view.
    const double scale = std::min(view.width / w, view.height / h);
    const Size fitted{w * scale, h * scale};
    return {{(view.width - fitted.width) / 2, (view.height - fitted.height) / 2}, fitted};
}

std::optional<Point> RenderModel::viewPointFromSource(Point source) const {
    if (!core_calls::info(m_)) return std::nullopt;
    return k58::viewPoint(source, core_calls::info(m_)->pixelSize, core_calls::settings(m_).crop);
}

}  // namespace k58
