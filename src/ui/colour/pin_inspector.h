#pragma once
// The panel of the selected pin: its name and range kind, the five moves, the widths and
// softness of the range, the range view switch, its colours in numbers and a key hint.
// Every change goes through the model's pin update by the pin's id.
#include <QWidget>

#include "platform/uuid.h"
#include "ui/controls/card.h"
#include "ui/controls/value_slider.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace k58 {

class ModelState;
class GlassSegmented;
class PreciseSlider;
class ValueSlider;

class PinInspector : public Card {
    Q_OBJECT
public:
    PinInspector(ModelState& model, const Uuid& pin, QWidget* parent = nullptr);
    const Uuid& pin() const { return pin_; }
    // Reads the pin again: name, range, which widths show, the readout and every slider.
    void refresh();
    QLineEdit* nameField() const { return name_; }
    GlassSegmented* rangeChoice() const { return range_; }
    const std::vector<PreciseSlider*>& moves() const { return moves_; }
    const std::vector<ValueSlider*>& widths() const { return widths_; }
    QLabel* readout() const { return readout_; }

private:
    ModelState& model_;
    Uuid pin_;
    QLineEdit* name_;
    GlassSegmented* range_;
    std::vector<PreciseSlider*> moves_;
    std::vector<ValueSlider*> widths_;
    std::vector<SliderSource> widthSources_;
    QCheckBox* showRange_;
    QLabel* readout_;
};

}  // namespace k58
