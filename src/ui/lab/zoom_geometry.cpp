/*
 * Computes the zoomed view's viewport and photo placement, and turns pointer positions and scroll
 * events into pan distances; only the drag keeps state, from press to release.
 */
#include "ui/lab/zoom_geometry.h"

#include <algorithm>
#include <cmath>

namespace k58 {

QSizeF zoomViewportFor(QSizeF points, double scale) {
    return {std::max(scale * points.width(), zoomMinViewport), std::max(scale * points.height(), zoomMinViewport)};
}

QRectF zoomImagePlacement(QSizeF view, const QRect& imageRect, QPointF center, QSize fullSize, double scale) {
    const double s = scale > 0 ? scale : 1;
    const QSizeF size(imageRect.width() / s, imageRect.height() / s);
    const double mx = imageRect.x() + imageRect.width() / 2.0, my = imageRect.y() + imageRect.height() / 2.0;
    // The centre is a fraction of the full photo, and dividing pixels by the scale gives points:
    // at scale 2, a part whose middle lies 100 pixels right of the centre is drawn 50 points right
    // of the view's middle.
    const QPointF middle(view.width() / 2 + (mx - center.x() * fullSize.width()) / s,
                         view.height() / 2 + (my - center.y() * fullSize.height()) / s);
    return {middle.x() - size.width() / 2, middle.y() - size.height() / 2, size.width(), size.height()};
}

void ZoomDrag::press(QPointF at) {
    start_ = at;
    last_ = QSizeF(0, 0);
    panning_ = false;
}

std::optional<QSizeF> ZoomDrag::move(QPointF at) {
    if (!start_) return std::nullopt;
    const QPointF t = at - *start_;
    if (!panning_) {
        if (std::hypot(t.x(), t.y()) < zoomDragStart) return std::nullopt;
        // last_ is still zero here, so the first delta holds the whole translation: moves to 6, 12
        // and 15 points right give none, 12 and 3.
        panning_ = true;
    }
    const QSizeF delta(t.x() - last_.width(), t.y() - last_.height());
    last_ = QSizeF(t.x(), t.y());
    return delta;
}

void ZoomDrag::release() {
    start_.reset();
    last_ = QSizeF(0, 0);
    panning_ = false;
}

}  // namespace k58

#include <QInputDevice>
#include <QWheelEvent>

namespace k58 {

std::optional<QSizeF> trackpadPan(const QWheelEvent& e) {
    if (!e.pixelDelta().isNull()) return QSizeF(e.pixelDelta().x(), e.pixelDelta().y());
    const QInputDevice* device = e.device();
    if (device && device->type() == QInputDevice::DeviceType::TouchPad)
        return QSizeF(e.angleDelta().x() / 8.0, e.angleDelta().y() / 8.0);
    return std::nullopt;
}

}  // namespace k58
