/*
 * Paints the target's colour pins over the picture and turns presses, drags and hovering into
 * calls on the colour model. A press selects a pin or adds one, and dragging_ then holds its id
 * with a copy of the pin as it was at that moment. Each move sends that copy with the whole offset
 * from the press. The first move also raises the model's slider-held flag, which released() or
 * dismiss() must lower again. Pins are found and drawn through pinPositions(), while new pins and
 * hovering go through pictureFrame().
 */
#include "ui/photo/overlays/pin_overlay.h"

#include "model/core_calls.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_tab.h"
#include "model/colour_model.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_rendering.h"
#include "model/core_ids_window.h"
#include "model/model_row_type.h"
#include "model/render_model.h"
#include "model/video_calls.h"
#include "model/masks_calls.h"
#include "ui/colour/colour_view_rules.h"
#include "ui/photo/photo_stage.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace k58 {

PinOverlay::PinOverlay(ModelState& model, PhotoStage* stage) : PhotoOverlay(model, stage, {}) {
    setObjectName("pinOverlay");
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setAccessibleName("Photo: click to pin a colour, then drag to change it");
    namespace P = core;
    // Every value that wanted() reads has to be in this list; a condition added there but not here
    // would leave the overlay up or down until something else runs follow().
    followOn({P::tab, masks_calls::brushModeRow(), masks_calls::retouchModeRow(), P::cropMode, P::compare, video_calls::isPlayingRow(), masks_calls::pickingWhiteRow(),
              masks_calls::pickingFilmBaseRow(), P::display});
    repaintOn({P::settings, ColourProp::selectedPinID, ColourProp::colourTarget, ColourProp::hoverSampleIndex, ColourProp::cloud, P::info});
    followPicture();
}

bool PinOverlay::wanted() const {
    const ModelState& m = model_;
    return core_calls::tab(m) == PanelTab::colour && !masks_calls::brushMode(m) && !masks_calls::retouchMode(m) && !core_calls::cropMode(m) && !core_calls::compare(m) &&
           !video_calls::isPlaying(m) && !masks_calls::pickingWhite(m) && !masks_calls::pickingFilmBase(m);
}

void PinOverlay::dismiss() {
    // When the overlay goes down in mid-drag, released() is not called any more, so the held flag
    // has to be lowered here or it would stay raised.
    if (dragging_) core_calls::setSliderHeld(model_, false);
    dragging_.reset();
    if (core_calls::colourModel(model_).hoverCloudIndex()) core_calls::colourModel(model_).setHoverCloudIndex(std::nullopt);
}

std::vector<std::optional<Point>> PinOverlay::pinPositions() const {
    std::vector<std::optional<Point>> out;
    const Size size{double(width()), double(height())};
    // A pin that is not shown still takes its slot, so an index into this list is also an index
    // into the pins; hit() and paintEvent() rely on that.
    for (const auto& pin : core_calls::colourModel(model_).targetColour().pins) out.push_back(pinViewPosition(model_, pin, size));
    return out;
}

std::optional<ColorPin> PinOverlay::hit(QPointF at) const {
    auto i = hitPin(pinPositions(), {at.x(), at.y()});
    if (!i) return std::nullopt;
    return core_calls::colourModel(model_).targetColour().pins[std::size_t(*i)];
}

void PinOverlay::paintEvent(QPaintEvent*) {
    Painter p(this);
    const auto& pins = core_calls::colourModel(model_).targetColour().pins;
    const auto positions = pinPositions();
    for (std::size_t i = 0; i < pins.size(); ++i) {
        if (!positions[i]) continue;
        const ColorPin& pin = pins[i];
        const QPointF at(positions[i]->x, positions[i]->y);
        const bool selected = core_calls::colourModel(model_).selectedPinID() == pin.id;
        if (auto arrow = pinArrow(pin)) {
            // The arrow's y counts upwards and the widget's downwards: from a pin at (100, 100) an
            // arrow of (12, 8) ends at (112, 92).
            const QPointF end(at.x() + arrow->x, at.y() - arrow->y);
            QPen dashed(QColor(255, 255, 255, selected ? 230 : 153), 1.5, Qt::CustomDashLine, Qt::FlatCap,
                        Qt::MiterJoin);
            // Qt measures dashes in pen widths, so dividing by the width of 1.5 gives dashes of 5
            // points and gaps of 4.
            dashed.setDashPattern({5 / 1.5, 4 / 1.5});
            p.setPen(dashed);
            p.drawLine(at, end);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(end, 4, 4);
        }
        const double ring = selected ? 11 : 9;
        // The ring's shadow: a soft dark band under it.
        p.setBrush(Qt::NoBrush);
        // From the widest and faintest band to the narrowest and darkest: 8.5, 6.5 and 4.5 points
        // wide, with an alpha of about 38, 51 and 76.
        for (int k = 3; k >= 1; --k) {
            p.setPen(QPen(QColor(0, 0, 0, int(0.6 * 255 / (k + 1))), 2.5 + 2 * k));
            p.drawEllipse(at, ring, ring);
        }
        p.setPen(QPen(Qt::white, 2.5));
        p.drawEllipse(at, ring, ring);
        p.setPen(Qt::NoPen);
        p.setBrush(displayColour(pin.target()));
        p.drawEllipse(at, 5, 5);
        if (selected) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(255, 255, 255, 115), 1.5));
            p.drawEllipse(at, 18, 18);
        }
    }
    const auto hover = core_calls::colourModel(model_).hoverSampleIndex();
    const auto& cloud = core_calls::colourModel(model_).cloud();
    // The index and the cloud are separate values in the model, so an index outside the present
    // cloud draws nothing instead of reading past its end.
    if (hover && cloud && *hover >= 0 && std::size_t(*hover) < cloud->after.size()) {
        const Point unit = cloud->point(*hover);
        const Rect f = pictureFrame();
        const QPointF at(f.origin.x + unit.x * f.size.width, f.origin.y + unit.y * f.size.height);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 2));
        p.drawEllipse(at, 8, 8);
        p.setPen(QPen(QColor(255, 255, 255, 128), 2));
        p.drawEllipse(at, 16, 16);
    }
}

void PinOverlay::startDrag(QPointF at) {
    // An existing pin goes before a new one, so a press within reach of a pin never adds a second
    // one there.
    if (auto pin = hit(at)) {
        core_calls::colourModel(model_).setSelectedPinID(pin->id);
        dragging_.emplace(pin->id, *pin);
        return;
    }
    const Rect f = pictureFrame();
    // Guards the divisions below; written as a negation, it turns away a NaN size as well.
    if (!(f.size.width > 0 && f.size.height > 0)) return;
    const Point unit{(at.x() - f.origin.x) / f.size.width, (at.y() - f.origin.y) / f.size.height};
    if (unit.x < 0 || unit.x > 1 || unit.y < 0 || unit.y > 1) return;
    auto id = core_calls::colourModel(model_).addPinAtPicture(unit);
    if (!id) return;
    // Adding returns only the id, so the new pin is looked up to get the starting copy that the
    // drag needs.
    for (const auto& pin : core_calls::colourModel(model_).targetColour().pins)
        if (pin.id == *id) {
            dragging_.emplace(*id, pin);
            return;
        }
}

void PinOverlay::pressed(QPointF at) {
    dragging_.reset();
    startDrag(at);
}

void PinOverlay::dragged(QPointF start, QPointF at) {
    // A press that found nothing tries again from the same place.
    if (!dragging_) startDrag(start);
    if (dragging_) {
        // The preview takes its quicker path while a pin is dragged, as for a slider.
        core_calls::setSliderHeld(model_, true);
        // The offset is counted from the press, not from the last move, and goes with the pin's
        // starting copy, so moves do not add up. y is flipped to count upwards: from (200, 150) to
        // (230, 130) the pin gets 30 and 20.
        const QPointF d = at - start;
        core_calls::colourModel(model_).dragPin(dragging_->first, dragging_->second, d.x(), -d.y());
    }
}

// The hover is kept in the model, not in hover_, so the base is not called. The index stays empty
// outside the picture or without a cloud, which clears the last one.
void PinOverlay::hovered(QPointF at) {
    const Rect f = pictureFrame();
    std::optional<int> index;
    const bool inside = at.x() >= f.origin.x && at.x() <= f.origin.x + f.size.width && at.y() >= f.origin.y &&
                        at.y() <= f.origin.y + f.size.height;
    if (inside && core_calls::colourModel(model_).cloud() && f.size.width > 0 && f.size.height > 0)
        index = core_calls::colourModel(model_).cloud()->index({(at.x() - f.origin.x) / f.size.width, (at.y() - f.origin.y) / f.size.height});
    // Pointer moves come often; the model is written only when the index changes.
    if (core_calls::colourModel(model_).hoverCloudIndex() != index) core_calls::colourModel(model_).setHoverCloudIndex(index);
}

void PinOverlay::released(QPointF, QPointF, Qt::KeyboardModifiers) {
    // A click without a move has a pin here too, so the flag is then lowered without having been
    // raised.
    const bool dragged = dragging_.has_value();
    dragging_.reset();
    if (dragged) core_calls::setSliderHeld(model_, false);
}

void PinOverlay::left() {
    if (core_calls::colourModel(model_).hoverCloudIndex()) core_calls::colourModel(model_).setHoverCloudIndex(std::nullopt);
}

}  // namespace k58
