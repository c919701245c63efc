/*
 * Builds the sliders from the table lab::extrasGroups returns and ties each one to a field of the
 * look's extras. The panel stores no values itself: a slider reads the builder's current stack and
 * writes through builder.change, and refresh brings the widgets back in line when watchLab reports
 * a change.
 */
#include "ui/lab/extras_panel.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/controls/glass_button.h"
#include "ui/controls/panel_rows.h"
#include "ui/lab/lab_controls.h"

namespace k58 {

ExtrasPanel::ExtrasPanel(LookBuilder& builder, QWidget* parent) : QWidget(parent), builder_(builder) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = labScrollArea(this);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = labparts::column(content, 14, 14);
    column->addWidget(labparts::text("A colour table holds colour only, so these are kept beside it. Choosing the look "
                                     "puts them on the photo, in Film, where they can be changed like any other "
                                     "setting. The photo here shows them.",
                                     11.5, ThemeColour::dim, content));
    for (const lab::ExtrasGroup& group : lab::extrasGroups()) {
        column->addWidget(labparts::eyebrow(group.heading, content));
        for (const lab::ExtrasSlider& s : group.sliders) {
            const std::string step = s.title;
            // A pointer to a member of the extras, copied so that the closures keep nothing of the
            // table row. It lets one loop body serve fields of different names.
            auto field = s.field;
            SliderSource source{.get = [&builder, field] { return builder.stack().extras.*field; },
                                .set = [&builder, field, step](double v) {
                                    // The edit captures v and field by reference, which holds only
                                    // as long as change runs it before returning.
                                    builder.change(step, [&](LookStack& st) { st.extras.*field = v; });
                                },
                                .held = holdOf(builder)};
            column->addWidget(sliders_.add(s.title, {0, 100}, s.defaultValue, lab::wholeText, source, content, s.help));
        }
    }
    clear_ = new GlassButton("Clear the Extras", ButtonLook::glass, content);
    clear_->setCompact(true);
    // Assigning a default LookExtras resets the fields in one named change, not one change per
    // slider.
    connect(clear_, &GlassButton::clicked, this,
            [this] { builder_.change("Clear extras", [](LookStack& s) { s.extras = LookExtras{}; }); });
    column->addWidget(clear_, 0, Qt::AlignLeft);
    column->addStretch(1);
    scroll->setWidget(content);
    watchLab(this, builder, [this] { refresh(); });
}

void ExtrasPanel::refresh() {
    sliders_.refresh();
    clear_->setVisible(lab::hasExtras(builder_.stack().extras));
}

}  // namespace k58
