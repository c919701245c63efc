#pragma once
// The slider under the pointer and the two application-wide monitors that move it without
// a click: the left and right arrow keys (1 %, 10 % with Shift) and a sideways trackpad
// scroll (1 % per 6 points, 5 % with Shift). Every other event passes untouched.
#include <QObject>
#include <QPointer>

#include "ui/controls/slider_maths.h"

namespace k58 {

class ValueSlider;

class SliderNudge : public QObject {
    Q_OBJECT
public:
    static SliderNudge& shared();
    // Registers the hovered slider (none clears); with `ifCurrent`, only when that slider is
    // the registered one.
    void hover(ValueSlider* slider, ValueSlider* ifCurrent = nullptr);
    ValueSlider* current() const { return current_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void install();
    QPointer<ValueSlider> current_;
    ScrollNudge scroll_;
    bool installed_ = false;
};

}  // namespace k58
