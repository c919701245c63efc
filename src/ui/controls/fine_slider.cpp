/*
 * Replaces QSlider's handle drag with one measured from an anchor: the slider position, pointer
 * position and fineness at the grab. The press sets the anchor, moves work out the value from it,
 * and the release drops it. Presses and moves that do not hold the handle are left to QSlider.
 */
#include "ui/controls/fine_slider.h"

#include "ui/controls/value_slider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace k58 {

FineSlider::FineSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) { setHelp({}); }

void FineSlider::setHelp(const QString& help) {
    const QString fine = QStringLiteral("hold Shift or Alt while dragging for fine steps");
    // An empty help gives the hint alone with a capital first letter; otherwise the hint follows
    // the help after a dot.
    setToolTip(help.isEmpty() ? fine.left(1).toUpper() + fine.mid(1) : help + QStringLiteral(" \u00b7 ") + fine);
}

void FineSlider::mousePressEvent(QMouseEvent* event) {
    anchor_.reset();
    // QSlider decides whether the handle was hit, so isSliderDown is meaningful only after this
    // call.
    QSlider::mousePressEvent(event);
    // Grabbing the handle anchors the drag where it was grabbed.
    if (isSliderDown())
        anchor_ = Anchor{double(sliderPosition()),
                         orientation() == Qt::Horizontal ? event->position().x() : -event->position().y(),
                         fineDragHeld(event->modifiers())};
}

void FineSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!isSliderDown() || !(event->buttons() & Qt::LeftButton)) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    const bool horizontal = orientation() == Qt::Horizontal;
    const bool fine = fineDragHeld(event->modifiers());
    // Up is more on an upright slider.
    const double pos = horizontal ? event->position().x() : -event->position().y();
    // A new anchor starts at the current position, so the offset is 0 at the moment the key
    // changes.
    if (!anchor_ || anchor_->fine != fine) anchor_ = Anchor{double(sliderPosition()), pos, fine};
    QStyleOptionSlider option;
    initStyleOption(&option);
    const int handle = style()->pixelMetric(QStyle::PM_SliderLength, &option, this);
    const double travel = std::max(1, (horizontal ? width() : height()) - handle);
    // On a range of 0 to 100, 220 points wide with a 20-point handle, the travel is 200 and each
    // point is worth 0.5, or 0.05 when fine. The lower limit of 1 on the travel avoids dividing by
    // zero on a slider no longer than its handle.
    const double perPoint = double(maximum() - minimum()) / travel * (fine ? 0.1 : 1);
    // Counting from the anchor, not the last position, lets fine moves of less than one step add
    // up instead of being rounded away.
    const double v = std::clamp(anchor_->value + (pos - anchor_->pos) * perPoint, double(minimum()), double(maximum()));
    setSliderPosition(int(std::lround(v)));
}

void FineSlider::mouseReleaseEvent(QMouseEvent* event) {
    anchor_.reset();
    QSlider::mouseReleaseEvent(event);
}

}  // namespace k58
