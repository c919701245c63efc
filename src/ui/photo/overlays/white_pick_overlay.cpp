#include "ui/photo/overlays/white_pick_overlay.h"

#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "ui/controls/binding.h"
#include "ui/photo/overlays/brush_overlay.h"
#include "ui/photo/photo_stage.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace k58 {

WhitePickOverlay::WhitePickOverlay(ModelState& model, PhotoStage* stage) : QWidget(stage), model_(model), stage_(stage) {
    setObjectName("whitePick");
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setAccessibleName("White balance: click something that should be neutral");
    hide();
    stage->installEventFilter(this);
    auto& binder = ModelBinder::of(model);
    for (ModelState::Prop p : {ModelState::Prop::pickingWhite, ModelState::Prop::cropMode, ModelState::Prop::compare,
                             ModelState::Prop::display})
        binder.watch(this, p, [this] { follow(); });
    connect(stage, &PhotoArea::pictureChanged, this, [this] { follow(); });
}

void WhitePickOverlay::follow() {
    const bool on = model_.pickingWhite() && !model_.cropMode() && !model_.compare();
    const QRect r = stage_->photoRect().toAlignedRect();
    if (on && !r.isEmpty()) {
        setGeometry(r);
        if (isHidden()) show();
        raise();
    } else if (!isHidden()) {
        hover_.reset();
        hide();
    }
}

bool WhitePickOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stage_ && event->type() == QEvent::Resize) follow();
    return QWidget::eventFilter(watched, event);
}

void WhitePickOverlay::pickAt(QPointF at) {
    const Point unit = brushNormalised({at.x(), at.y()}, Rect{{0, 0}, {double(width()), double(height())}});
    if (auto source = model_.masksModel().sourcePoint(unit)) model_.editModel().pickWhiteBalance(*source);
}

void WhitePickOverlay::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pickAt(e->position());
}

void WhitePickOverlay::mouseMoveEvent(QMouseEvent* e) {
    hover_ = e->position();
    update();
}

void WhitePickOverlay::leaveEvent(QEvent*) {
    hover_.reset();
    update();
}

void WhitePickOverlay::paintEvent(QPaintEvent*) {
    if (!hover_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(hover_->x() - 7, hover_->y() - 7, 14, 14);
    // A soft dark edge keeps the white ring visible on light parts of the photo.
    p.setPen(QPen(QColor(0, 0, 0, 130), 3.5));
    p.drawEllipse(ring);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawEllipse(ring);
}

}  // namespace k58
