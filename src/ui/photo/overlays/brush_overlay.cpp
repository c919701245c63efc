#include "ui/photo/overlays/brush_overlay.h"

#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "ui/controls/binding.h"
#include "ui/photo/photo_stage.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace k58 {

Point brushNormalised(Point at, const Rect& r) {
    return {(at.x - r.origin.x) / std::max(r.size.width, 1.0), (at.y - r.origin.y) / std::max(r.size.height, 1.0)};
}

BrushOverlay::BrushOverlay(ModelState& model, PhotoStage* stage) : QWidget(stage), model_(model), stage_(stage) {
    setObjectName("brushOverlay");
    setMouseTracking(true);
    setAccessibleName("Brush: drag on the photo to paint");
    stage->installEventFilter(this);
    auto& binder = ModelBinder::of(model);
    for (ModelState::Prop p : {ModelState::Prop::brushMode, ModelState::Prop::cropMode, ModelState::Prop::compare})
        binder.watch(this, p, [this] { follow(); });
    binder.watch(this, ModelState::Prop::brushErase, [this] { update(); });
    binder.watch(this, ModelState::Prop::brushSize, [this] { update(); });
}

void BrushOverlay::follow() {
    bool on = model_.brushMode() && !model_.cropMode() && !model_.compare();
    if (on) {
        setGeometry(stage_->rect());
        if (isHidden()) show();
        raise();
    } else if (!isHidden()) {
        hide();
        hover_.reset();
        painting_ = false;
    }
}

bool BrushOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stage_ && event->type() == QEvent::Resize) follow();
    return QWidget::eventFilter(watched, event);
}

Rect BrushOverlay::picture() const {
    QRectF r = stage_->photoRect();
    if (r.isEmpty()) r = QRectF(rect());
    return {{r.x(), r.y()}, {r.width(), r.height()}};
}

double BrushOverlay::ringRadius() const { return std::max(model_.masksModel().brushRadius(picture().size.width), 2.0); }

void BrushOverlay::paintAt(QPointF at) {
    hover_ = at;
    update();
    Point u = brushNormalised({at.x(), at.y()}, picture());
    if (auto p = model_.masksModel().sourcePoint(u)) model_.masksModel().brushPaint(*p, !painting_);
    painting_ = true;
}

void BrushOverlay::paintEvent(QPaintEvent*) {
    if (!hover_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = ringRadius();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.6f), 3.5));  // the shadow, as a wider darker stroke
    p.drawEllipse(*hover_, r, r);
    p.setPen(QPen(model_.brushErase() ? QColor(255, 149, 0) : QColor(Qt::white), 1.5));
    p.drawEllipse(*hover_, r, r);
}

void BrushOverlay::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    paintAt(e->position());
}

void BrushOverlay::mouseMoveEvent(QMouseEvent* e) {
    if (pressed_) {
        paintAt(e->position());
        return;
    }
    hover_ = e->position();
    update();
}

void BrushOverlay::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = false;
    endStroke();
}

void BrushOverlay::leaveEvent(QEvent*) {
    hover_.reset();
    update();
}

}  // namespace k58

namespace k58 {

FilmBasePickOverlay::FilmBasePickOverlay(ModelState& model, PhotoStage* stage)
    : QWidget(stage), model_(model), stage_(stage) {
    setObjectName("filmBasePick");
    setCursor(Qt::CrossCursor);
    stage->installEventFilter(this);
    auto& binder = ModelBinder::of(model);
    for (ModelState::Prop p : {ModelState::Prop::pickingFilmBase, ModelState::Prop::cropMode, ModelState::Prop::compare,
                             ModelState::Prop::display})
        binder.watch(this, p, [this] { follow(); });
    connect(stage, &PhotoArea::pictureChanged, this, [this] { follow(); });
}

void FilmBasePickOverlay::follow() {
    bool on = model_.pickingFilmBase() && !model_.cropMode() && !model_.compare();
    QRect r = stage_->photoRect().toAlignedRect();
    if (on && !r.isEmpty()) {
        setGeometry(r);
        if (isHidden()) show();
        raise();
    } else if (!isHidden()) {
        hide();
    }
}

bool FilmBasePickOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stage_ && event->type() == QEvent::Resize) follow();
    return QWidget::eventFilter(watched, event);
}

void FilmBasePickOverlay::pickAt(QPointF at) {
    model_.editModel().pickFilmBase({at.x() / std::max(1.0, double(width())), at.y() / std::max(1.0, double(height()))});
}

void FilmBasePickOverlay::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pickAt(e->position());
}

}  // namespace k58
