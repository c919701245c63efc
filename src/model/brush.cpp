// Painting on the photo with the pointer: strokes of the edit's local brush, brush sizing
// with the scroll wheel, which tool a drag belongs to, and points of the shown picture
// mapped to the source image.
#include "model/core_calls_edit_derived.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_tab.h"
#include "model/masks_model.h"

#include "engine/point_mapping.h"
#include "engine/source_info.h"

#include <cmath>

namespace k58 {

void MasksModel::brushPaint(Point at, bool newStroke) {
    // A stray call (no photo, the brush not active) would put strokes into an edit that is
    // not being painted and make undo steps of them.
    if (!brushMode() || !core_calls::info(m_)) return;
    EditSettings edit = core_calls::settings(m_);
    auto& strokes = edit.brush.strokes;
    double size = brushSize() / 100;
    if (newStroke) {
        strokes.push_back({{at}, size, brushErase()});
    } else {
        if (strokes.empty()) return;
        auto& stroke = strokes.back();
        Point last = stroke.points.empty() ? at : stroke.points.back();
        // Spaced by the current size, whatever radius the stroke was begun with.
        if (std::hypot(at.x - last.x, at.y - last.y) < 0.15 * size) return;
        stroke.points.push_back(at);
    }
    core_calls::setSettings(m_, std::move(edit));
}

bool MasksModel::scrollBrushSize(const BrushScroll& event) {
    if (!brushPainting()) return false;
    if (event.momentum || !(std::fabs(event.dy) > std::fabs(event.dx))) return true;
    double dy = event.inverted ? -event.dy : event.dy;
    double factor = std::exp(dy * (event.precise ? 0.004 : 0.06));
    if (brushMode()) setBrushSize(std::clamp(brushSize() * factor, brushMin, brushMax));
    else setMaskBrushSize(std::clamp(maskBrushSize() * factor, brushMin, brushMax));
    return true;
}

std::optional<MaskPart> MasksModel::selectedPart() const {
    if (!selectedMaskID() || !selectedPartID()) return std::nullopt;
    for (const auto& layer : core_calls::settings(m_).masks) {
        if (layer.id != *selectedMaskID()) continue;
        for (const auto& part : layer.parts)
            if (part.id == *selectedPartID()) return part;
    }
    return std::nullopt;
}

bool MasksModel::brushPainting() const {
    if (brushMode()) return true;
    if (core_calls::tab(m_) != PanelTab::masks || !maskPainting()) return false;
    auto part = selectedPart();
    return part && part->kind == MaskPart::Kind::brush;
}

bool MasksModel::photoToolTakesDrags() const {
    if (brushMode()) return true;
    if (retouchMode() && retouchRemove()) return true;
    if (core_calls::tab(m_) != PanelTab::masks || retouchMode()) return false;
    auto part = selectedPart();
    if (!part) return false;
    using K = MaskPart::Kind;
    switch (part->kind) {
        case K::subject:
        case K::linear:
        case K::radial:
        case K::colour: return true;
        case K::brush: return maskPainting();
        default: return false;
    }
}

double MasksModel::brushRadius(double viewWidth) const {
    if (!core_calls::info(m_)) return 10;
    double longEdge = std::max(core_calls::info(m_)->pixelSize.width, core_calls::info(m_)->pixelSize.height);
    double shown = std::max(core_calls::frameSize(m_).width * core_calls::settings(m_).crop.rect.size.width, 1.0);
    return longEdge * (brushSize() / 100) * viewWidth / shown;
}

std::optional<Point> MasksModel::sourcePoint(Point view) const {
    if (!core_calls::info(m_)) return std::nullopt;
    Point s = k58::sourcePoint(view, core_calls::info(m_)->pixelSize, core_calls::settings(m_).crop);
    // Strict comparisons: a point that is not a number fails them too.
    auto inside = [](double v) { return v > -0.1 && v < 1.1; };
    if (inside(s.x) && inside(s.y)) return s;
    return std::nullopt;
}

}  // namespace k58
