/*
 * Moves the slider under the pointer by keys and trackpad, without a click. Sliders report pointer
 * entry, exit and hiding through hover(), which remembers one slider and puts a single filter on
 * the application. The filter then turns arrow presses and sideways scrolls into nudge() calls on
 * that slider.
 */
#include "ui/controls/slider_nudge.h"

#include "ui/controls/input_catchers.h"
#include "ui/controls/value_slider.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

#include <cmath>

namespace k58 {

SliderNudge& SliderNudge::shared() {
    static auto* nudge = new SliderNudge;  // lives with the process, as the monitors do
    return *nudge;
}

void SliderNudge::hover(ValueSlider* slider, ValueSlider* ifCurrent) {
    // A slider being hidden passes itself here, so it can't clear another slider that has
    // registered since.
    if (ifCurrent && current_ != ifCurrent) return;
    current_ = slider;
    scroll_.reset();
    install();
}

void SliderNudge::install() {
    if (installed_ || !qApp) return;
    installed_ = true;
    qApp->installEventFilter(this);
}

bool SliderNudge::eventFilter(QObject* watched, QEvent* event) {
    // An application filter sees the same input at the window and again at the widget; acting at
    // the window alone keeps one press from nudging twice.
    if (!current_ || !watched->isWindowType()) return false;
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() != Qt::Key_Left && k->key() != Qt::Key_Right) return false;
        if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        if (textHasFocus()) return false;
        double step = (k->modifiers() & Qt::ShiftModifier) ? 10 : 1;
        current_->nudge(k->key() == Qt::Key_Right ? step : -step);
        return true;
    }
    if (event->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(event);
        if (w->pixelDelta().isNull()) return false;
        double dx = w->pixelDelta().x(), dy = w->pixelDelta().y();
        // Movement 10 across and 6 down passes (10 > 9); 9 across and 6 down goes on as an
        // ordinary scroll.
        if (!(std::fabs(dx) > 1.5 * std::fabs(dy))) return false;
        double percent = scroll_.step(dx, w->inverted(), w->modifiers() & Qt::ShiftModifier);
        if (percent != 0) current_->nudge(percent);
        return true;
    }
    return false;
}

}  // namespace k58
