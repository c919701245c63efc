/*
 * Turns a drag on a thin strip into column widths. The press notes only the pointer's place; the
 * drag starts with the first move of at least 1 point, which reads the current width, and the
 * release ends it. Each width is worked out from that start, not from the last one written, so
 * clamping adds up no error.
 */
#include "ui/controls/column_edge.h"

#include "ui/controls/theme.h"
#include "ui/controls/window_frame.h"

#include <QMouseEvent>
#include <QPainter>

namespace k58 {

ColumnEdge::ColumnEdge(std::function<double()> width, std::function<void(double)> setWidth, double lower, double upper,
                       bool columnOnLeft, QWidget* parent)
    : QWidget(parent), width_(std::move(width)), setWidth_(std::move(setWidth)), lower_(lower), upper_(upper),
      columnOnLeft_(columnOnLeft) {
    setFixedWidth(9);
    setCursor(Qt::SizeHorCursor);
    setToolTip("Drag to resize");
    setAttribute(Qt::WA_Hover);
}

void ColumnEdge::setRange(double lower, double upper, std::function<double()> width,
                          std::function<void(double)> setWidth) {
    lower_ = lower;
    upper_ = upper;
    width_ = std::move(width);
    setWidth_ = std::move(setWidth);
}

void ColumnEdge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(width() / 2, 0, 1, height()), (hover_ || start_) ? Theme::line2() : Theme::line());
}

void ColumnEdge::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void ColumnEdge::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

// Global, because the strip may move with the column it resizes, which would shift local positions
// under a still pointer.
void ColumnEdge::mousePressEvent(QMouseEvent* e) { pressX_ = e->globalPosition().x(); }

void ColumnEdge::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    double t = e->globalPosition().x() - pressX_;
    if (!start_) {
        if (std::abs(t) < 1) return;
        start_ = width_();
    }
    setWidth_(edgeDragWidth(*start_, t, lower_, upper_, columnOnLeft_));
    update();
}

void ColumnEdge::mouseReleaseEvent(QMouseEvent*) {
    start_.reset();
    update();
}

}  // namespace k58
