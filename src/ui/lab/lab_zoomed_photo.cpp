/*
 * Draws the part of the picture the Lab rendered and turns drags, two-finger scrolls and
 * double-clicks into calls on the Lab. Pans are measured in the widget's points and passed on in
 * screen pixels. A zoom change from the Lab leads to refresh, which sets the spinner and asks for
 * a repaint. The widget stores no pan position: each paint works out the placement from the Lab's
 * current centre.
 */
#include "ui/lab/lab_zoomed_photo.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWheelEvent>

#include "looks/look_builder.h"
#include "ui/controls/spinner.h"
#include "ui/photo/screen_colour.h"
#include "ui/controls/theme.h"

namespace k58 {

LabZoomedPhoto::LabZoomedPhoto(LookBuilder& lab, QWidget* parent) : QWidget(parent), lab_(lab) {
    setObjectName("labZoomedPhoto");
    setCursor(Qt::OpenHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    spinner_ = new Spinner(Spinner::Size::small, this);
    connect(&lab_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        if (c == LookBuilder::Change::zoom) refresh();
    });
    // Another screen may have another pixel scale, so the same size in points can cover a
    // different number of pixels and has to be reported again.
    onScreenChanged(this, [this] {
        setViewport(size());
        refresh();
    });
    refresh();
}

double LabZoomedPhoto::screenScale() const {
    const QScreen* s = screen();
    return s ? s->devicePixelRatio() : 2;
}

void LabZoomedPhoto::setViewport(QSizeF points) {
    // The Lab keeps the centre inside the picture and renders the part in view.
    lab_.setZoomViewport(zoomViewportFor(points, screenScale()));
}

QRectF LabZoomedPhoto::imagePlacement() const {
    return zoomImagePlacement(size(), lab_.zoomImageRect(), lab_.zoomCenter(), lab_.fullSize(), screenScale());
}

// isVisibleTo leaves out whether this widget is itself on screen, so the answer holds while the
// Lab is hidden.
bool LabZoomedPhoto::spinning() const { return spinner_->isVisibleTo(this); }

void LabZoomedPhoto::refresh() {
    // The spinner also turns over an existing picture while the next one is being prepared.
    spinner_->setVisible(lab_.zoomImage().isNull() || lab_.preparingZoom());
    const QSize hint = spinner_->sizeHint();
    spinner_->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    update();
}

void LabZoomedPhoto::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    p.setClipPath(clip);
    p.fillRect(rect(), Theme::stage());
    const QImage& image = lab_.zoomImage();
    if (image.isNull()) return;
    // Picture pixel for screen pixel, without smoothing.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(imagePlacement(), inScreenColours(image, this));
}

void LabZoomedPhoto::resizeEvent(QResizeEvent*) {
    setViewport(size());
    refresh();
}

void LabZoomedPhoto::showEvent(QShowEvent*) { setViewport(size()); }

void LabZoomedPhoto::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) drag_.press(e->position());
}

void LabZoomedPhoto::mouseMoveEvent(QMouseEvent* e) {
    if (const std::optional<QSizeF> d = drag_.move(e->position())) {
        // At scale 2, a drag of 10 by 5 points pans 20 by 10 picture pixels.
        const double s = screenScale();
        lab_.pan(QSizeF(d->width() * s, d->height() * s));
    }
}

void LabZoomedPhoto::mouseReleaseEvent(QMouseEvent*) { drag_.release(); }

void LabZoomedPhoto::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Qt sends the double-click in place of a second press, so any drag is ended here before the
    // view changes.
    drag_.release();
    lab_.toggleZoom();
}

void LabZoomedPhoto::wheelEvent(QWheelEvent* e) {
    const std::optional<QSizeF> d = trackpadPan(*e);
    if (!d) {
        // A wheel event that is no trackpad pan is left for the parent widget.
        e->ignore();
        return;
    }
    const double s = screenScale();
    lab_.pan(QSizeF(d->width() * s, d->height() * s));
    e->accept();
}

}  // namespace k58
