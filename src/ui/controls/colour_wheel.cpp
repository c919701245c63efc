/*
 * Draws a hue and amount wheel and turns pointer positions into its value. Painting and picking
 * share one centre and radius and leave the conversion to ColourWheelMaths, so the two agree on
 * scale. A value set through showWheel is only shown, while a press, drag or double-click stores
 * the value first and then hands it to the write callback, if there is one.
 */
#include "ui/controls/colour_wheel.h"

#include "ui/controls/control_maths.h"
#include "ui/controls/fonts.h"
#include "ui/controls/theme.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace k58 {

ColourWheel::ColourWheel(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setAccessibleName(title);
}

bool ColourWheel::showWheel(const GradeWheel& w) {
    if (w == wheel_) return false;
    wheel_ = w;
    setAccessibleDescription(QString::fromStdString(ColourWheelMaths::accessibilityValue(w)));
    update();
    return true;
}

// The 36 points kept free hold the two text lines, which end at 2r + 36. At 120 by 150 the radius
// is min(120, 114) / 2 = 57.
double ColourWheel::radius() const { return std::min(double(width()), height() - 36.0) / 2; }
QPointF ColourWheel::centre() const { return {width() / 2.0, radius()}; }

void ColourWheel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = radius();
    const QPointF c = centre();
    // Qt's conical gradient runs counter-clockwise: mirror the stops so hue θ sits at screen
    // angle θ clockwise from the right.
    QConicalGradient ring(c, 0);
    for (int i = 0; i <= 12; ++i) {
        double hue = i * 30.0;
        ring.setColorAt(i == 0 ? 0.0 : 1.0 - i / 12.0, QColor::fromHsvF(std::fmod(hue, 360.0) / 360.0, 0.72, 0.92));
    }
    // The loop puts red at stop 0 only and its highest stop is 11/12, so this one closes the ring
    // without a seam.
    ring.setColorAt(1.0, QColor::fromHsvF(0, 0.72, 0.92));
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(c, r, r);
    QRadialGradient wash(c, r);
    QColor seg = Theme::seg(), clear = seg;
    clear.setAlphaF(0);
    wash.setColorAt(0, seg);
    wash.setColorAt(1, clear);
    p.setBrush(wash);
    p.drawEllipse(c, r, r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::line2(), 1));
    p.drawEllipse(c, r - 0.5, r - 0.5);
    Point puck = ColourWheelMaths::puck(wheel_, r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 128));
    p.drawEllipse(c + QPointF(puck.x, puck.y), 7, 7);
    p.setBrush(Qt::white);
    p.drawEllipse(c + QPointF(puck.x, puck.y), 6, 6);
    p.setPen(Theme::fg());
    p.setFont(Fonts::p(11.5, FontWeight::semibold));
    p.drawText(QRectF(0, 2 * r + 4, width(), 16), Qt::AlignHCenter, title_);
    p.setPen(Theme::dim());
    p.setFont(Fonts::p(11));
    p.drawText(QRectF(0, 2 * r + 20, width(), 16), Qt::AlignHCenter,
               QString::fromStdString(ColourWheelMaths::readout(wheel_)));
}

void ColourWheel::writeAt(QPointF at) {
    QPointF d = at - centre();
    GradeWheel w = ColourWheelMaths::fromPoint({d.x(), d.y()}, radius());
    wheel_ = w;
    update();
    if (write_) write_(w);
}

void ColourWheel::mousePressEvent(QMouseEvent* e) {
    QPointF d = e->position() - centre();
    // Decided once per press: a drag begun outside the circle stays ignored when it enters, and
    // one begun inside goes on past the rim, where the amount is held at 100.
    tracking_ = std::hypot(d.x(), d.y()) <= radius();  // the corners of the square take nothing
    if (tracking_) writeAt(e->position());
}

void ColourWheel::mouseMoveEvent(QMouseEvent* e) {
    if (tracking_ && (e->buttons() & Qt::LeftButton)) writeAt(e->position());
}

void ColourWheel::mouseDoubleClickEvent(QMouseEvent*) {
    wheel_ = {};
    update();
    if (write_) write_({});
}

}  // namespace k58
