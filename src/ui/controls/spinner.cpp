/*
 * Draws twelve spokes around the centre and turns them with a timer that runs from the show event
 * to the hide event. The timer just advances step_ and asks for a repaint; paintEvent works out
 * each spoke's opacity from step_.
 */
#include "ui/controls/spinner.h"

#include "ui/controls/theme.h"

#include <QPainter>

#include <cmath>

namespace k58 {

Spinner::Spinner(Size size, QWidget* parent) : QWidget(parent), side_(int(size)) {
    setFixedSize(side_, side_);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Twelve steps of 83 ms make a full turn in about a second.
    timer_.setInterval(83);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
}

QSize Spinner::sizeHint() const { return {side_, side_}; }

void Spinner::showEvent(QShowEvent*) { timer_.start(); }
void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const double r = side_ / 2.0;
    QColor c = Theme::fg();
    for (int i = 0; i < 12; ++i) {
        // The spoke at the step is the brightest; the ones behind it fade out.
        int age = (step_ - i + 12) % 12;
        // At step_ 0, spoke 11 has age 1 and alpha about 0.78; the oldest, age 11, still shows at
        // about 0.13.
        c.setAlphaF(float(1.0 - age / 13.0) * 0.85f);
        p.setPen(QPen(c, std::max(1.5, side_ / 11.0), Qt::SolidLine, Qt::RoundCap));
        // Spoke 0 points up and the angle grows clockwise, so spoke 3 points right.
        double a = i * M_PI / 6;
        p.drawLine(QPointF(std::sin(a) * r * 0.45, -std::cos(a) * r * 0.45),
                   QPointF(std::sin(a) * r * 0.9, -std::cos(a) * r * 0.9));
    }
}

}  // namespace k58
