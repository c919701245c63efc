#include "ui/photo/overlays/brush_overlay.h"

#include "model/edit_model.h"
#include "model/masks_model.h"
#include "ui/photo/photo_stage.h"

#include <algorithm>

namespace k58 {

BrushOverlay::BrushOverlay(ModelState& model, PhotoStage* stage) : PhotoOverlay(model, stage, {.cover = Cover::host}) {
    setObjectName("brushOverlay");
    setMouseTracking(true);
    setAccessibleName("Brush: drag on the photo to paint");
    using P = ModelState::Prop;
    followOn({MasksProp::brushMode, P::cropMode, P::compare});
    repaintOn({MasksProp::brushErase, MasksProp::brushSize});
}

bool BrushOverlay::wanted() const { return model_.masksModel().brushMode() && !model_.cropMode() && !model_.compare(); }

void BrushOverlay::dismiss() {
    hover_.reset();
    painting_ = false;
}

double BrushOverlay::ringRadius() const { return std::max(model_.masksModel().brushRadius(pictureBox().size.width), 2.0); }

void BrushOverlay::paintAt(QPointF at) {
    hover_ = at;
    update();
    if (auto p = sourceAt(at, pictureBox())) model_.masksModel().brushPaint(*p, !painting_);
    painting_ = true;
}

void BrushOverlay::paintEvent(QPaintEvent*) {
    if (!hover_) return;
    Painter p(this);
    const double r = ringRadius();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.6f), 3.5));  // the shadow, as a wider darker stroke
    p.drawEllipse(*hover_, r, r);
    p.setPen(QPen(model_.masksModel().brushErase() ? QColor(255, 149, 0) : QColor(Qt::white), 1.5));
    p.drawEllipse(*hover_, r, r);
}

FilmBasePickOverlay::FilmBasePickOverlay(ModelState& model, PhotoStage* stage) : PhotoOverlay(model, stage, {}) {
    setObjectName("filmBasePick");
    setCursor(Qt::CrossCursor);
    using P = ModelState::Prop;
    followOn({MasksProp::pickingFilmBase, P::cropMode, P::compare, P::display});
    followPicture();
}

bool FilmBasePickOverlay::wanted() const {
    return model_.masksModel().pickingFilmBase() && !model_.cropMode() && !model_.compare();
}

void FilmBasePickOverlay::pickAt(QPointF at) { model_.editModel().pickFilmBase(unitIn(at, {{0, 0}, viewSize()})); }

}  // namespace k58
