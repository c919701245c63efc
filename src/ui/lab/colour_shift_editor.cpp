/*
 * Offers three sliders for the parts of a layer's colour shift and a button that starts a new pick
 * on the photo. The sliders are kept in one set, so a single call brings them all up to date when
 * the Lab reports a change.
 */
#include "ui/lab/colour_shift_editor.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/controls/glass_button.h"
#include "ui/controls/icons.h"

namespace k58 {

namespace {
// A binding into the layer's shift: none reads as all 0; a write starts from a zero shift.
SliderSource shiftSource(const LayerAccess& layer, double ColourShift::*field) {
    // The member pointer lets one function serve all three sliders. Reading leaves a layer without
    // a shift as it is; only a write creates one.
    return layer.slider(
        "Colour shift", [field](const LookLayer& l) { return l.shift ? (*l.shift).*field : 0.0; },
        [field](LookLayer& l, double v) {
            // The whole shift is copied and one field replaced, so the other two keep their
            // values: setting hue to 20 on a shift with saturation 10 leaves the 10 in place.
            ColourShift s = l.shift.value_or(ColourShift{});
            s.*field = v;
            l.shift = s;
        },
        0);
}
}  // namespace

ColourShiftEditor::ColourShiftEditor(LayerAccess layer, QWidget* parent) : QWidget(parent), layer_(layer) {
    auto* column = labparts::column(this, 10);
    column->addWidget(labparts::eyebrow("Colour shift", this));
    column->addWidget(sliders_.add("Hue", {-180, 180}, 0, lab::degreesText, shiftSource(layer_, &ColourShift::hue), this,
                                   "Turns the colour round the colour circle"));
    column->addWidget(sliders_.add("Saturation", {-100, 100}, 0, lab::signedValueText,
                                   shiftSource(layer_, &ColourShift::saturation), this,
                                   "Richer or quieter: −100 takes the colour out, +100 doubles it"));
    column->addWidget(sliders_.add("Brightness", {-100, 100}, 0, lab::signedValueText,
                                   shiftSource(layer_, &ColourShift::lightness), this));
    pick_ = new GlassButton("Pick Again on the Photo", ButtonLook::glass, this);
    pick_->setCompact(true);
    labparts::themeIcon(pick_, "eyedropper.halffull", ThemeColour::fg);
    pick_->setToolTip("Click another colour on the photo: the layer's range follows it");
    // The layer's id is asked for at the click, and the pick is started for that layer only.
    connect(pick_, &GlassButton::clicked, this, [this] { layer_.builder().beginPick(layer_.id()); });
    column->addWidget(pick_, 0, Qt::AlignLeft);
    watchLab(this, layer_.builder(), [this] { sliders_.refresh(); });
}

}  // namespace k58
