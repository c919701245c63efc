/*
 * Draws a ring at the hover point while white picking is on, and hands a pressed point to the edit
 * model as a source point. The pick happens on the press itself, without waiting for the release.
 */
#include "ui/photo/overlays/white_pick_overlay.h"

#include "model/core_calls_view_mode.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_rendering.h"
#include "model/edit_model.h"
#include "model/masks_calls.h"
#include "model/model_row_type.h"
#include "ui/photo/photo_stage.h"

namespace k58 {

WhitePickOverlay::WhitePickOverlay(ModelState& model, PhotoStage* stage) : PhotoOverlay(model, stage, {}) {
    setObjectName("whitePick");
    setCursor(Qt::CrossCursor);
    // Lets the ring follow the pointer with no button held.
    setMouseTracking(true);
    setAccessibleName("White balance: click something that should be neutral");
    namespace P = core;
    followOn({masks_calls::pickingWhiteRow(), P::cropMode, P::compare, P::display});
    followPicture();
}

bool WhitePickOverlay::wanted() const { return masks_calls::pickingWhite(model_) && !core_calls::cropMode(model_) && !core_calls::compare(model_); }

void WhitePickOverlay::pickAt(QPointF at) {
    // A point off the photo has no source point, so the click is ignored.
    if (auto source = sourceAt(at, {{0, 0}, viewSize()})) core_calls::editModel(model_).pickWhiteBalance(*source);
}

void WhitePickOverlay::paintEvent(QPaintEvent*) {
    if (!hover_) return;
    Painter p(this);
    // Centred on the pointer: at x 100 the ring spans 93 to 107.
    const QRectF ring(hover_->x() - 7, hover_->y() - 7, 14, 14);
    // A soft dark edge keeps the white ring visible on light parts of the photo.
    p.setPen(QPen(QColor(0, 0, 0, 130), 3.5));
    p.drawEllipse(ring);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawEllipse(ring);
}

}  // namespace k58
