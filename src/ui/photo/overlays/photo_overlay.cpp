/*
 * Keeps a child widget laid over its host and in step with the model, and turns Qt mouse events
 * into one left-button gesture. Watched model rows, picture changes and host resizes all lead to
 * follow(), which places, arranges and shows the overlay, or ends the gesture and hides it.
 * pressedAt_ is the gesture's state: the press sets it, a drag or a release is reported only while
 * it is set, and it is dropped when the overlay goes down.
 */
#include "ui/photo/overlays/photo_overlay.h"

#include "model/masks_calls.h"
#include "model/render_model.h"
#include "ui/controls/binding.h"
#include "ui/photo/photo_stage.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

namespace k58 {

Point normalisedIn(Point at, const Rect& r) {
    // The result is not clamped: in a rectangle that starts at x 20 and is 200 wide, 70 gives 0.25
    // and 0 gives -0.1.
    return {(at.x - r.origin.x) / std::max(r.size.width, 1.0), (at.y - r.origin.y) / std::max(r.size.height, 1.0)};
}

PhotoOverlay::PhotoOverlay(ModelState& model, QWidget* host, Layout layout, std::function<QRectF()> picture)
    : QWidget(host),
      model_(model),
      host_(host),
      stage_(qobject_cast<PhotoStage*>(host)),
      layout_(layout),
      picture_(std::move(picture)) {
    hide();
    host->installEventFilter(this);
}

void PhotoOverlay::followOn(std::initializer_list<ModelRow> props) {
    auto& binder = ModelBinder::of(model_);
    for (ModelRow p : props) binder.watch(this, p, [this] { follow(); });
}

void PhotoOverlay::repaintOn(std::initializer_list<ModelRow> props) {
    auto& binder = ModelBinder::of(model_);
    for (ModelRow p : props) binder.watch(this, p, [this] { update(); });
}

void PhotoOverlay::followPicture() {
    if (auto* area = qobject_cast<PhotoArea*>(host_)) connect(area, &PhotoArea::pictureChanged, this, [this] { follow(); });
}

QRect PhotoOverlay::placement() const {
    if (layout_.cover == Cover::host) return host_->rect();
    const QRectF picture = picture_ ? picture_() : stage_ ? stage_->photoRect() : QRectF();
    const QRect r = picture.toAlignedRect();
    // Tested before the margin is added, which would otherwise give an empty picture a real size.
    if (r.isEmpty()) return {};
    return r.adjusted(-layout_.margin, -layout_.margin, layout_.margin, layout_.margin);
}

void PhotoOverlay::follow() {
    const QRect r = placement();
    if (wanted() && !r.isEmpty()) {
        if (geometry() != r) setGeometry(r);
        arrange();
        // isHidden() tells the overlay's own state even while the host is off screen, where
        // isVisible() would be false.
        if (isHidden()) show();
        raise();
        update();
    } else if (!isHidden()) {
        // dismiss() can still read pressedAt(). Once that is dropped, a later release is not
        // reported, so a subclass has to end its gesture in dismiss().
        dismiss();
        pressedAt_.reset();
        hide();
    }
}

bool PhotoOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ &&
        (event->type() == QEvent::Resize || (layout_.followsShow && event->type() == QEvent::Show)))
        follow();
    return QWidget::eventFilter(watched, event);
}

Rect PhotoOverlay::pictureBox() const {
    QRectF r;
    if (layout_.cover == Cover::host) r = picture_ ? picture_() : stage_ ? stage_->photoRect() : QRectF();
    if (r.isEmpty()) r = QRectF(rect());
    return {{r.x(), r.y()}, {r.width(), r.height()}};
}

Rect PhotoOverlay::pictureFrame() const {
    const Rect box = pictureBox();
    // The render knows only the box's size, so the frame is shifted by the box's origin: with a
    // box at x 40, a frame from -100 lands at -60.
    const Rect f = core_calls::renderModel(model_).pictureFrame(box.size);
    return {{f.origin.x + box.origin.x, f.origin.y + box.origin.y}, f.size};
}

std::optional<Point> PhotoOverlay::sourceAt(QPointF at, const Rect& r) const {
    return masks_calls::sourcePoint(model_, unitIn(at, r));
}

std::optional<QPointF> PhotoOverlay::viewAt(Point source, const Rect& r) const {
    const auto unit = core_calls::renderModel(model_).viewPointFromSource(source);
    if (!unit) return std::nullopt;
    return placeIn(*unit, r);
}

void PhotoOverlay::hovered(QPointF at) {
    hover_ = at;
    update();
}

void PhotoOverlay::left() {
    if (!hover_) return;
    hover_.reset();
    update();
}

void PhotoOverlay::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        // Without ignore() the event stays accepted and does not go on to the host.
        if (layout_.passesOtherButtons) e->ignore();
        return;
    }
    pressedAt_ = e->position();
    pressed(*pressedAt_);
}

void PhotoOverlay::mouseMoveEvent(QMouseEvent* e) {
    if (pressedAt_ && (e->buttons() & Qt::LeftButton)) dragged(*pressedAt_, e->position());
    else hovered(e->position());
}

void PhotoOverlay::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressedAt_) return;
    const QPointF start = *pressedAt_;
    // Dropped first, so pressedAt() is already empty when released() runs.
    pressedAt_.reset();
    released(start, e->position(), e->modifiers());
}

void PhotoOverlay::leaveEvent(QEvent*) { left(); }

}  // namespace k58
