/*
 * Presents a ValueSlider to assistive technology as a single slider element. Once installed, the
 * factory is asked by Qt for an object's accessible interface and answers for value sliders.
 * Title, shown text, value and range are read straight from the slider, while changes go through
 * its nudge in steps of 2 up or down.
 */
#include "ui/controls/slider_accessible.h"

#include "ui/controls/value_slider.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace k58 {

namespace {

class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(ValueSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {
        addControllingSignal(QStringLiteral("destroyed()"));
    }
    ValueSlider* slider() const { return static_cast<ValueSlider*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return slider()->title();
        if (t == QAccessible::Value) return QString::fromStdString(slider()->shown());
        return QAccessibleWidget::text(t);
    }
    // One element: the inline field and the rest of the face are not children of their own.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast has to come before the pointer turns into void*: with two base classes, the
        // value interface sits at another address than the object's first base.
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QStringList actionNames() const override {
        return {increaseAction(), decreaseAction()};
    }
    void doAction(const QString& name) override {
        if (name == increaseAction()) slider()->nudge(2);
        else if (name == decreaseAction()) slider()->nudge(-2);
        else QAccessibleWidget::doAction(name);
    }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant&) override {}  // only nudges adjust it, through the model
    QVariant maximumValue() const override { return slider()->range().upper; }
    QVariant minimumValue() const override { return slider()->range().lower; }
    // The same 2 % that one action moves: 4 for a range of -100 to 100.
    QVariant minimumStepSize() const override { return (slider()->range().span()) * 0.02; }
};

}  // namespace

QAccessibleInterface* sliderAccessible(const QString&, QObject* object) {
    if (auto* s = qobject_cast<ValueSlider*>(object)) return new SliderAccessible(s);
    // Null tells Qt that this factory does not serve the object, so others can be tried.
    return nullptr;
}

void installSliderAccessible() {
    // A local static is initialised once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&sliderAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace k58
