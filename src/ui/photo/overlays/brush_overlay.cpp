/*
 * Turns pointer input on the photo into model calls for two tools, brush strokes and the film base
 * pick. Both overlays step aside while cropping or comparing. The brush keeps only the pointer
 * position and whether a stroke is under way; the radius, the erase state and the painting itself
 * stay with the masks model.
 */
#include "ui/photo/overlays/brush_overlay.h"

#include "model/core_calls_view_mode.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_rendering.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "model/model_row_type.h"
#include "ui/photo/photo_stage.h"

#include <algorithm>

namespace k58 {

BrushOverlay::BrushOverlay(ModelState& model, PhotoStage* stage) : PhotoOverlay(model, stage, {.cover = Cover::host}) {
    setObjectName("brushOverlay");
    setMouseTracking(true);
    setAccessibleName("Brush: drag on the photo to paint");
    namespace P = core;
    followOn({MasksProp::brushMode, P::cropMode, P::compare});
    repaintOn({MasksProp::brushErase, MasksProp::brushSize});
}

bool BrushOverlay::wanted() const { return core_calls::masksModel(model_).brushMode() && !core_calls::cropMode(model_) && !core_calls::compare(model_); }

// Clearing painting_ makes the next dab open a new stroke instead of extending the one cut short.
void BrushOverlay::dismiss() {
    hover_.reset();
    painting_ = false;
}

double BrushOverlay::ringRadius() const { return std::max(core_calls::masksModel(model_).brushRadius(pictureBox().size.width), 2.0); }

// The ring moves even where sourceAt() finds no photo point; only the dab is skipped then. The
// flag handed to brushPaint() is true while no stroke is under way.
void BrushOverlay::paintAt(QPointF at) {
    hover_ = at;
    update();
    if (auto p = sourceAt(at, pictureBox())) core_calls::masksModel(model_).brushPaint(*p, !painting_);
    painting_ = true;
}

void BrushOverlay::paintEvent(QPaintEvent*) {
    if (!hover_) return;
    Painter p(this);
    const double r = ringRadius();
    p.setBrush(Qt::NoBrush);
    // At 3.5 against 1.5, the dark stroke shows 1 point on either side of the coloured one.
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.6f), 3.5));  // the shadow, as a wider darker stroke
    p.drawEllipse(*hover_, r, r);
    p.setPen(QPen(core_calls::masksModel(model_).brushErase() ? QColor(255, 149, 0) : QColor(Qt::white), 1.5));
    p.drawEllipse(*hover_, r, r);
}

FilmBasePickOverlay::FilmBasePickOverlay(ModelState& model, PhotoStage* stage) : PhotoOverlay(model, stage, {}) {
    setObjectName("filmBasePick");
    setCursor(Qt::CrossCursor);
    namespace P = core;
    followOn({MasksProp::pickingFilmBase, P::cropMode, P::compare, P::display});
    followPicture();
}

bool FilmBasePickOverlay::wanted() const {
    return core_calls::masksModel(model_).pickingFilmBase() && !core_calls::cropMode(model_) && !core_calls::compare(model_);
}

void FilmBasePickOverlay::pickAt(QPointF at) { core_calls::editModel(model_).pickFilmBase(unitIn(at, {{0, 0}, viewSize()})); }

}  // namespace k58
