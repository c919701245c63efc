/*
 * Paints the tile by hand and sorts raw mouse input into a click or a strength drag. show() and
 * setStrength() store what paintEvent draws, along with the hover lift and the drag state. A press
 * records its position, a move past the threshold sets moved_ and may begin a drag, and the
 * release reads moved_ to tell the two apart. The strength itself lives outside the tile, behind
 * the get and set functions.
 */
#include "ui/controls/look_tile.h"

#include "ui/controls/control_maths.h"
#include "ui/controls/fonts.h"
#include "ui/controls/theme.h"
#include "ui/controls/plain_tip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QPainterPath>

#include <cmath>

namespace k58 {

LookTile::LookTile(const QString& name, QWidget* parent) : QWidget(parent), name_(name) {
    setAttribute(Qt::WA_Hover);
    setToolTip(plainTip(name_));
    setAccessibleName(name_);
}

bool LookTile::show(const QImage& image, bool selected, double aspect) {
    if (image.cacheKey() == imageKey_ && selected == selected_ && aspect == aspect_) return false;
    image_ = image;
    imageKey_ = image.cacheKey();
    selected_ = selected;
    aspect_ = aspect;
    update();
    return true;
}

void LookTile::setStrength(std::optional<Strength> strength) {
    strength_ = std::move(strength);
    QString tip = strength_ ? name_ + QStringLiteral(" \u00b7 drag sideways to set its strength") : name_;
    setToolTip(plainTip(tip));
}

void LookTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The margin of 3 on each side is room for what grows beyond the square: at a width of 110 the
    // side is 104, and a full lift of 1.03 adds about 1.6 at each edge.
    const double side = width() - 6.0;
    QRectF square(3, 3, side, side);
    p.save();
    if (lift_ > 0 && !selected_) {
        const double k = 1 + 0.03 * lift_;
        p.translate(square.center());
        p.scale(k, k);
        p.translate(-square.center());
    }
    QPainterPath clip;
    clip.addRoundedRect(square, 6, 6);
    QColor faint = Theme::fg();
    faint.setAlphaF(0.08);
    p.fillPath(clip, faint);
    if (!image_.isNull()) {
        p.save();
        p.setClipPath(clip);
        Rect f = LookTileMaths::thumbnailFrame({double(image_.width()), double(image_.height())}, side);
        p.drawImage(QRectF(square.left() + f.origin.x, square.top() + f.origin.y, f.size.width, f.size.height), image_);
        p.restore();
    }
    if (strength_ && dragStart_) {
        QString badge = QString::fromStdString(LookTileMaths::badge(strength_->get()));
        QFont bf = Fonts::p(13, FontWeight::bold);
        p.setFont(bf);
        QRectF b = QFontMetricsF(bf).boundingRect(badge).adjusted(-7, -3, 7, 3);
        b.moveCenter(square.center());
        QPainterPath pill;
        pill.addRoundedRect(b, 7, 7);
        p.fillPath(pill, QColor(0, 0, 0, 153));
        p.setPen(Qt::white);
        p.drawText(b, Qt::AlignCenter, badge);
    }
    // The ring fills that margin: its line lies 2.25 outside the square and half its 1.5 width
    // adds 0.75. A lift would push it past the widget's edge, so a selected tile is not scaled.
    if (selected_) {
        p.setPen(QPen(Theme::fg(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(square.adjusted(-2.25, -2.25, 2.25, 2.25), 8, 8);
    }
    p.restore();
    QFont nf = Fonts::p(11, selected_ ? FontWeight::bold : FontWeight::medium);
    p.setFont(nf);
    QColor nc = Theme::fg();
    nc.setAlphaF(selected_ ? 1 : 0.82);
    p.setPen(nc);
    QRectF nameRect(3, square.bottom() + 5, side, height() - square.bottom() - 8);
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignTop, QFontMetrics(nf).elidedText(name_, Qt::ElideRight, int(side)));
}

void LookTile::mousePressEvent(QMouseEvent* e) {
    press_ = e->position();
    moved_ = false;
    dragStart_.reset();
}

void LookTile::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    QPointF d = e->position() - press_;
    if (!moved_ && std::hypot(d.x(), d.y()) < LookTileMaths::dragStart) return;
    // Stays set until the release, so a drag that returns to its starting point is still not a
    // click.
    moved_ = true;
    if (!strength_ || !LookTileMaths::sideways(d.x(), d.y())) return;
    // The callback runs before the starting value is read and while dragging() is still false. A
    // look that is not selected starts from 100.
    if (!dragStart_) {
        if (onStrengthDragBegan) onStrengthDragBegan();
        dragStart_ = selected_ ? strength_->get() : 100.0;
    }
    // d is the whole distance since the press, so each move recomputes from the fixed start
    // instead of adding to the last result.
    strength_->set(LookTileMaths::strength(*dragStart_, d.x()));
    update();
}

void LookTile::mouseReleaseEvent(QMouseEvent*) {
    // moved_ is read before it is cleared, and action comes last so that it finds the drag already
    // over.
    bool click = !moved_;
    dragStart_.reset();
    moved_ = false;
    update();
    if (click && action) action();
}

void LookTile::animateLift(bool up) {
    if (!liftAnimation_) {
        liftAnimation_ = new QVariantAnimation(this);
        liftAnimation_->setDuration(150);
        liftAnimation_->setEasingCurve(QEasingCurve::OutQuad);
        connect(liftAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            lift_ = v.toDouble();
            update();
        });
    }
    // Starting from the present lift_ lets a pointer that leaves halfway reverse the motion
    // without a jump.
    liftAnimation_->stop();
    liftAnimation_->setStartValue(lift_);
    liftAnimation_->setEndValue(up ? 1.0 : 0.0);
    liftAnimation_->start();
}

void LookTile::enterEvent(QEnterEvent*) {
    hovering_ = true;
    animateLift(true);
    if (onHoverChange) onHoverChange(true);
}

void LookTile::leaveEvent(QEvent*) {
    hovering_ = false;
    animateLift(false);
    if (onHoverChange) onHoverChange(false);
}

}  // namespace k58
