/*
 * Puts a caption label and a compact button in one row. A click only flips volumeExpanded in the
 * colour model; the button's text follows a watch on that flag, so a change made elsewhere also
 * reaches it.
 */
#include "ui/colour/colour_space_caption.h"
#include "ui/commands/commands.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/pane_motion.h"

#include "model/colour_model.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "ui/controls/binding.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/panel_find.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace k58 {

ColourSpaceCaption::ColourSpaceCaption(ModelState& model, QWidget* parent) : QWidget(parent) {
    auto* row = rowLayout(this, {0, 0, 0, 0}, 8);
    row->addWidget(panelText(PanelText::eyebrow, "Colour space \u00B7 3D", this));
    row->addStretch(1);
    auto* button = new GlassButton("Beside photo", ButtonLook::glass, this);
    button->setCompact(true);
    button->setToolTip(commandTip("colour.colourSpace", QStringLiteral("Show the colour space large, beside the photo")));
    ModelHandle m(model);
    connect(button, &QAbstractButton::clicked, this, [m] {
        // The flag is read inside the animated change, so the value written is the opposite of the
        // one held at that moment.
        if (m) withAnimation(250, [m] { core_calls::colourModel(*m).setVolumeExpanded(!core_calls::colourModel(*m).volumeExpanded()); });
    });
    // The text names what the next click does, not the present state.
    ModelBinder::of(model).watch(button, ColourProp::volumeExpanded, [m, button] {
        if (m) button->setText(core_calls::colourModel(*m).volumeExpanded() ? "Back in panel" : "Beside photo");
    });
    row->addWidget(button);
}

}  // namespace k58
