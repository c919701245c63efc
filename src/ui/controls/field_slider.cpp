/*
 * Builds the sliders that edit recipe fields, from a row of the field table or from a pinned
 * control. Both builders pick a text function, create the ValueSlider with its range and default,
 * bind it to the field through bindEdit and attach the quick menu. Text functions that need the
 * model hold a ModelHandle and test it before each use, since they run long after the builder has
 * returned.
 */
#include "ui/controls/field_slider.h"

#include "engine/source_info.h"
#include "model/core_calls_edit_derived.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_info.h"
#include "model/core_ids_photos.h"
#include "model/model_handle.h"
#include "ui/controls/binding.h"
#include "ui/controls/quick_menu.h"
#include "ui/controls/panel_rules.h"
#include "ui/controls/quick_control.h"

#include <QPointer>

namespace k58 {

ValueSlider::Format panelFormat(ModelState& model, FieldFormat format) {
    ModelHandle m(model);
    switch (format) {
        case FieldFormat::plain: return panel_format::plain;
        case FieldFormat::signed_: return signedText;
        case FieldFormat::ev: return panel_format::ev;
        case FieldFormat::percent: return panel_format::percent;
        case FieldFormat::boxSpeed: return panel_format::boxSpeed;
        // The slider's number is ignored here: the label is worked out from the model, and is
        // empty when the handle no longer gives one.
        case FieldFormat::temperature: return [m](double) { return m ? core_calls::temperatureLabel(*m) : std::string(); };
        case FieldFormat::noise:
            // The flag is true only when the model and its photo info are there and the photo is
            // RAW; in the other cases the text is the non-RAW one.
            return [m](double v) { return panel_format::noise(v, m && core_calls::info(*m) && core_calls::info(*m)->isRAW); };
        case FieldFormat::points: return panel_format::points;
        case FieldFormat::grade: return panel_format::grade;
        case FieldFormat::paperTone: return panel_format::paperTone;
        case FieldFormat::halationColour: return panel_format::halationColour;
        case FieldFormat::falloff: return panel_format::falloff;
        case FieldFormat::shift: return panel_format::shift;
        case FieldFormat::degrees: return [](double v) { return panel_format::plain(v) + "\u00B0"; };
    }
    // Reached only by a value outside the cases above, as each of them returns.
    return signedText;
}

ValueSlider* editSlider(ModelState& model, SliderName name, QWidget* parent) {
    const FieldSlider& f = *fieldSlider(name.name);  // the name was checked as it was compiled
    // The label is passed with its length, so it need not end in a null character.
    auto* slider = new ValueSlider(QString::fromUtf8(f.label.data(), int(f.label.size())), ValueRange{f.lower, f.upper},
                                   f.defaultValue, panelFormat(model, f.format), false, parent);
    bindEdit(model, slider, f.field);
    if (!f.quickTitle.empty()) addQuickMenu(slider, model, std::string(f.name));
    // These two texts can change while the number stays the same, so a change of core::info shows
    // the field's current setting again. The lambda keeps its own copy of the member pointer to
    // read that setting.
    if (f.format == FieldFormat::temperature || f.format == FieldFormat::noise) {
        ModelHandle m(model);
        auto field = f.field;
        ModelBinder::of(model).watch(slider, core::info, [m, slider, field] {
            if (m) slider->showValue(core_calls::settings(*m).*field);
        });
    }
    return slider;
}

ValueSlider* quickSlider(ModelState& model, const QuickControl& control, const QString& title, bool large,
                         QWidget* parent) {
    ValueSlider::Format format;
    ModelHandle m(model);
    if (control.style == ValueStyle::temperature)
        format = [m](double) { return m ? core_calls::temperatureLabel(*m) : std::string(); };
    else
        format = [style = control.style](double v) { return formatValue(style, v); };
    auto* slider = new ValueSlider(title, ValueRange{control.lower, control.upper}, control.defaultValue,
                                   std::move(format), large, parent);
    bindEdit(model, slider, control.field);
    addQuickMenu(slider, model, control.key);
    return slider;
}

}  // namespace k58
