/*
 * Shows the reference photo fitted into a rounded area above its name, and takes the click that
 * places a match point on it. The model holds the photo, its image and the match session; a change
 * in them leads to refresh() or to a repaint. imageRect() is the one link between picture and
 * widget: the painting, the markers and the click all go through it. Points are fractions of the
 * picture's width and height, so they hold at any pane size.
 */
#include "ui/window/reference_pane.h"

#include "ui/controls/box_layout.h"
#include "ui/photo/overlays/match_pick_overlay.h"

#include "model/core_calls_compare.h"
#include "model/core_ids_photo_view.h"
#include "model/match_model.h"
#include "model/match_session.h"
#include "model/snapshots_calls.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/spinner.h"
#include "ui/controls/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace k58 {

ReferencePane::ReferencePane(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = columnLayout(this, {16, 16, 8, 16}, 8);
    // Pushes the header row to the bottom; the picture is painted into the space left free and is
    // no widget.
    column->addStretch(1);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    name_ = new QLabel(this);
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(Fonts::p(11.5, FontWeight::semibold));
    header->addWidget(name_, 1);
    close_ = new GlassButton("Close", ButtonLook::glass, this);
    close_->setCompact(true);
    connect(close_, &QAbstractButton::clicked, this, [this] { snapshots_calls::setReference(model_, std::nullopt); });
    header->addWidget(close_);
    column->addLayout(header);
    spinner_ = new Spinner(Spinner::Size::small, this);
    namespace P = core;
    for (CoreProp p : {P::referencePhoto, P::referenceImage})
        ModelBinder::of(model_).watch(this, p, [this] { refresh(); });
    // The match points' markers, and a cross cursor while the reference click is awaited.
    ModelBinder::of(model_).watch(this, snapshots_calls::matchSessionRow(), [this] {
        const auto& session = snapshots_calls::matchSession(model_);
        setCursor(session && session->pendingPhoto ? Qt::CrossCursor : Qt::ArrowCursor);
        update();
    });
    refresh();
}

QSize ReferencePane::sizeHint() const { return {480, 400}; }

// A pane of 480 by 400 leaves an area of 456 by 332. The numbers repeat the margins and spacing
// given to the column layout and must change with them.
QRectF ReferencePane::areaRect() const {
    // Above the header row: the pane's margins, the header (about 28) and the spacing.
    return QRectF(rect()).adjusted(16, 16, -8, -16 - 28 - 8);
}

QRectF ReferencePane::imageRect() const {
    const QImage& image = core_calls::referenceImage(model_);
    const QRectF area = areaRect().adjusted(10, 10, -10, -10);
    if (image.isNull() || area.isEmpty()) return {};
    // Small pictures are enlarged as well. In an area of 456 by 332 a picture of 3000 by 2000
    // becomes about 436 by 291.
    QSizeF fitted = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
    QRectF r(QPointF(0, 0), fitted);
    r.moveCenter(area.center());
    return r;
}

void ReferencePane::refresh() {
    const auto& photo = core_calls::referencePhoto(model_);
    name_->setText("Reference: " + (photo ? QUrl(*photo).adjusted(QUrl::RemoveFragment).fileName() : QString()));
    // Turns while a photo is chosen but its image has not arrived.
    spinner_->setVisible(photo && core_calls::referenceImage(model_).isNull());
    QSize s = spinner_->sizeHint();
    spinner_->setGeometry(QRect(areaRect().center().toPoint() - QPoint(s.width() / 2, s.height() / 2), s));
    update();
}

void ReferencePane::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    refresh();
}

void ReferencePane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath area;
    area.addRoundedRect(areaRect(), 10, 10);
    p.fillPath(area, QColor(0, 0, 0, 38));
    const QRectF image = imageRect();
    if (image.isEmpty()) return;
    p.save();
    p.setClipPath(area);
    // Six faint shapes, from 12 points wider on each side down to 2 and all shifted 10 down,
    // overlap so that the shade deepens towards the picture.
    for (int i = 6; i > 0; --i) {  // the soft shadow under the picture
        QPainterPath shadow;
        shadow.addRoundedRect(image.adjusted(-i * 2, -i * 2 + 10, i * 2, i * 2 + 10), 6 + i * 2, 6 + i * 2);
        p.fillPath(shadow, QColor(0, 0, 0, 10));
    }
    QPainterPath clip;
    clip.addRoundedRect(image, 6, 6);
    p.setClipPath(clip, Qt::IntersectClip);
    p.drawImage(image, core_calls::referenceImage(model_));
    // Drops the clip before the markers, so one at the picture's edge is drawn whole.
    p.restore();
    if (const auto& session = snapshots_calls::matchSession(model_)) {
        int n = 0;
        for (const auto& point : session->points)
            paintMatchMarker(p, image.topLeft() + QPointF(point.ref.x * image.width(), point.ref.y * image.height()), ++n,
                             false);
    }
}

void ReferencePane::mousePressEvent(QMouseEvent* e) {
    const auto& session = snapshots_calls::matchSession(model_);
    const QRectF image = imageRect();
    // Outside a pending match, or beside the picture, the press goes to QWidget, which lets it
    // pass on to the parent.
    if (!session || !session->pendingPhoto || image.isEmpty() || !image.contains(e->position())) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QPointF at = e->position() - image.topLeft();
    // The reverse of the markers' placing: a click 109 points into a picture 436 wide gives x =
    // 0.25.
    core_calls::matchModel(model_).matchRefClick({at.x() / std::max(1.0, image.width()), at.y() / std::max(1.0, image.height())});
}

}  // namespace k58
