#pragma once
// The editor box of the selected mask part, inside the layer editor: by the part's kind its
// sliders, chips, buttons and the one-line texts that explain it or say that a found mask is
// missing. Sliders and range bars write the part with no undo step of their own (the edit's
// debounce makes one); buttons and chips are one undo step each.
#include <QAbstractButton>
#include <QWidget>

#include "edit/mask_layer.h"
#include "ui/controls/value_slider.h"

namespace k58 {

class ModelState;

// The layer editor's small toggle button: the title on a rounded fill, solid while on.
class MaskChip : public QAbstractButton {
    Q_OBJECT
public:
    MaskChip(const QString& title, bool on, QWidget* parent = nullptr);
    bool on() const { return on_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool on_;
};

// A value slider over any source, shown again after every write of the edit.
ValueSlider* maskSlider(ModelState& model, const QString& title, ValueRange range, double defaultValue,
                        ValueSlider::Format format, SliderSource source, QWidget* parent);

class PartEditor : public QWidget {
    Q_OBJECT
public:
    PartEditor(ModelState& model, const MaskPart& part, QWidget* parent = nullptr);
    const MaskPart& part() const { return part_; }

private:
    void addSliders();
    ModelState& model_;
    MaskPart part_;
};

}  // namespace k58
