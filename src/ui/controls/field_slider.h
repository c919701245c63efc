#pragma once
// Sliders over recipe numbers, made from the recipe's field table: the panels' rows, the
// pinned Quick rows and the dials. Every slider over a recipe field is made here, so a
// gesture all of them share is added in one place.
#include <QString>

#include "edit/field_info.h"
#include "ui/controls/value_slider.h"

class QWidget;

namespace k58 {

class ModelState;
struct QuickControl;

// The panels' text of a format; the temperature and noise texts read the model's photo.
ValueSlider::Format panelFormat(ModelState& model, FieldFormat format);

// A panel's slider over a field: the table's label, range, default and text, bound to the
// field (a film field written while film is off turns it on), pinnable when the field has a
// quick title. A text that depends on the photo is shown again when the photo changes.
ValueSlider* editSlider(ModelState& model, SliderName field, QWidget* parent);

// A pinned control's slider, titled `title`: the Quick section's rows and, large, the dials.
ValueSlider* quickSlider(ModelState& model, const QuickControl& control, const QString& title, bool large,
                         QWidget* parent);

}  // namespace k58
