/*
 * Lets the user paint strokes over what is to be removed, and shows the removals already made as
 * pins. A gesture is one of two things: if it starts on a pin, onPin_ holds that pin and nothing
 * is painted; otherwise dragTo() collects samples in stroke_. endDrag() then adds the stroke as a
 * removal, or deletes or selects the pin, and clears both. Samples are kept as source points and
 * mapped to the view when drawn, so they stay on the same spot of the photo when the view changes.
 */
#include "ui/photo/overlays/remove_paint_overlay.h"

#include "model/core_calls_edit_fields.h"
#include "model/core_calls_view_mode.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_photos.h"
#include "model/masks_model.h"
#include "model/model_row_type.h"
#include "model/render_model.h"
#include "model/video_calls.h"
#include "ui/controls/icons.h"
#include "ui/photo/photo_stage.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace k58 {

namespace {

constexpr double pinDiameter = 16;
// Two points more than the drawn radius of 8, so a press just outside the circle still takes the
// pin.
constexpr double pinReach = 10;

// The stroke's path in the view; a single point becomes a line to a point 0.01 to its right,
// so that round caps draw a dot.
QPainterPath strokePath(const std::vector<Point>& points, const SourceToView& toView) {
    QPainterPath path;
    bool first = true;
    for (const Point& p : points) {
        auto v = toView(p);
        // A point with no place in the view is left out, and the line runs straight between its
        // neighbours.
        if (!v) continue;
        if (first) path.moveTo(*v);
        else path.lineTo(*v);
        first = false;
    }
    if (path.elementCount() == 1) path.lineTo(path.currentPosition() + QPointF(0.01, 0));
    return path;
}

}  // namespace

std::optional<Uuid> removalPinAt(const std::vector<RemoveRegion>& regions, QPointF at, const SourceToView& toView) {
    // Goes backwards because paintEvent() draws the pins in list order: where two overlap, the one
    // on top is found. Distances are in view points, so the reach stays the same at any zoom.
    for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
        if (it->strokes.empty() || it->strokes.front().points.empty()) continue;
        auto v = toView(it->strokes.front().points.front());
        if (v && std::hypot(v->x() - at.x(), v->y() - at.y()) <= pinReach) return it->id;
    }
    return std::nullopt;
}

bool keepsRemovalSample(QPointF last, QPointF at, double brushRadius) {
    // A sample is kept from 15% of the brush radius on, but at least 2 points: a radius of 40 asks
    // for 6 points, a radius of 10 for 2 instead of 1.5.
    return std::hypot(at.x() - last.x(), at.y() - last.y()) >= std::max(0.15 * brushRadius, 2.0);
}

RemovePaintOverlay::RemovePaintOverlay(ModelState& model, PhotoStage* stage)
    : PhotoOverlay(model, stage, {.cover = Cover::host, .passesOtherButtons = true}) {
    setObjectName("removePaintOverlay");
    setMouseTracking(true);
    setAccessibleName("Remove: paint over what you'd like to remove");
    namespace P = core;
    followOn({MasksProp::retouchMode, MasksProp::retouchRemove, P::cropMode, P::compare, MasksProp::brushMode, video_calls::isPlayingRow()});
    repaintOn({P::settings, MasksProp::selectedRemoval, MasksProp::retouchSize, P::info});
    // The overlay covers the whole host, so a changed picture does not move it and a repaint is
    // enough.
    connect(stage, &PhotoArea::pictureChanged, this, [this] { update(); });
    connect(&stage->spaceToPan(), &SpaceToPan::heldChanged, this, [this](bool) { follow(); });
    follow();
}

bool RemovePaintOverlay::wanted() const {
    return core_calls::masksModel(model_).retouchMode() && core_calls::masksModel(model_).retouchRemove() && !core_calls::cropMode(model_) && !core_calls::compare(model_) &&
           !core_calls::masksModel(model_).brushMode() && !video_calls::isPlaying(model_);
}

void RemovePaintOverlay::arrange() {
    // While Space is held the zoomed photo pans under the brush.
    const bool panning = stage_->spaceToPan().held();
    if (testAttribute(Qt::WA_TransparentForMouseEvents) != panning) setAttribute(Qt::WA_TransparentForMouseEvents, panning);
}

void RemovePaintOverlay::dismiss() {
    hover_.reset();
    // A stroke still being painted when the overlay goes down is thrown away; no removal is made
    // of it.
    stroke_.clear();
    onPin_.reset();
}

double RemovePaintOverlay::brushRadius() const {
    // The size is a percentage, so 50 becomes 0.5, and the radius is worked out from the zoomed
    // picture's width. The minimum of 2 points holds for the ring, the stroke as it is painted and
    // the sample spacing; endDrag() hands over the plain fraction.
    return std::max(2.0, core_calls::masksModel(model_).spotRadius(core_calls::masksModel(model_).retouchSize() / 100, pictureFrame().size.width));
}

void RemovePaintOverlay::dragTo(QPointF start, QPointF at) {
    hover_ = at;
    update();
    // The pin is looked for at the start of the drag, not under the pointer, and only until a
    // first sample is kept, so a stroke may cross pins freely.
    if (stroke_.empty() && !onPin_) {
        onPin_ = removalPinAt(core_calls::setting::removals(model_), start, [this](Point p) { return toView(p); });
        if (onPin_) return;
    }
    if (onPin_) return;  // a drag that starts on a pin never paints
    auto source = toSource(at);
    if (!source) return;
    // The last sample is mapped back to the view to measure the gap on screen. If it has no place
    // there now, the new sample is kept whatever the distance.
    if (!stroke_.empty())
        if (auto last = toView(stroke_.back()); last && !keepsRemovalSample(*last, at, brushRadius())) return;
    stroke_.push_back(*source);
}

void RemovePaintOverlay::endDrag(bool alt) {
    if (!onPin_) {
        core_calls::masksModel(model_).addRemoval(stroke_, core_calls::masksModel(model_).retouchSize() / 100);
    } else if (alt) {
        core_calls::masksModel(model_).deleteRemoval(*onPin_);
    } else {
        // Clicking the pin that is already selected clears the selection.
        core_calls::masksModel(model_).setSelectedRemoval(core_calls::masksModel(model_).selectedRemoval() == onPin_ ? std::nullopt : onPin_);
    }
    stroke_.clear();
    onPin_.reset();
    update();
}

void RemovePaintOverlay::paintEvent(QPaintEvent*) {
    Painter p(this);
    const SourceToView view = [this](Point s) { return toView(s); };
    const double pictureWidth = pictureFrame().size.width;
    const auto& regions = core_calls::setting::removals(model_);

    if (auto selected = core_calls::masksModel(model_).selectedRemoval())
        for (const RemoveRegion& region : regions) {
            if (region.id != *selected) continue;
            for (const auto& stroke : region.strokes) {
                // Each stroke is drawn with the radius stored in it, so changing the brush size
                // does not change how finished removals look.
                const double width = 2 * core_calls::masksModel(model_).spotRadius(stroke.radius, pictureWidth);
                p.strokePath(strokePath(stroke.points, view),
                             QPen(QColor::fromRgbF(1, 0, 0, 0.35f), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            }
        }
    const double r = brushRadius();
    if (!stroke_.empty())
        p.strokePath(strokePath(stroke_, view),
                     QPen(QColor::fromRgbF(1, 0, 0, 0.45f), 2 * r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    // The pins come after the strokes so that the red paint does not cover them.
    for (const RemoveRegion& region : regions) {
        if (region.strokes.empty() || region.strokes.front().points.empty()) continue;
        auto at = toView(region.strokes.front().points.front());
        if (!at) continue;
        const bool selected = core_calls::masksModel(model_).selectedRemoval() == region.id;
        const double radius = pinDiameter / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.25f));  // the shadow
        p.drawEllipse(*at, radius + 2, radius + 2);
        p.setBrush(selected ? QColor(Qt::white) : QColor::fromRgbF(0, 0, 0, 0.55f));
        p.setPen(QPen(Qt::white, 1.5));
        p.drawEllipse(*at, radius, radius);
        const QIcon icon = symbolIcon("eraser", selected ? QColor(Qt::black) : QColor(Qt::white));
        if (!icon.isNull()) {
            // Rounded outwards to whole points: around a centre at 100 the box runs from 94.5 to
            // 105.5, and the icon is painted from 94 to 106.
            const QRectF box(at->x() - 5.5, at->y() - 5.5, 11, 11);
            icon.paint(&p, box.toAlignedRect());
        }
    }

    // The ring is left out once a stroke has samples, as the stroke itself then shows the brush's
    // width.
    if (hover_ && stroke_.empty()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.6f), 3.2));  // the shadow, as a wider darker ring
        p.drawEllipse(*hover_, r, r);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.9f), 1.2));
        p.drawEllipse(*hover_, r, r);
    }
}

}  // namespace k58
