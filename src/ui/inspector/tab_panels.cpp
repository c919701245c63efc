/*
 * Builds the widget for one inspector tab, as a single panel or, when spread is set, as two
 * columns of equal stretch. It first points the shared panel finder at this model's defaults
 * store, then switches on the tab. The result has no parent, so the caller takes ownership of it.
 * A tab value that the switch does not name gives null.
 */
#include "ui/inspector/tab_panels.h"

#include "model/colour_calls.h"
#include "model/core_calls.h"
#include "model/core_services.h"
#include "platform/defaults_store.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/panel_find.h"
#include "ui/colour/colour_space_caption.h"
#include "ui/colour/colour_tab.h"
#include "ui/colour/colour_volume_slot.h"
#include "ui/inspector/edit_tab.h"
#include "ui/inspector/film_tab.h"
#include "ui/masks/masks_tab.h"

#include <QHBoxLayout>
#include <QVBoxLayout>


namespace k58 {

namespace {

// The row owns both halves, so deleting it deletes them. Top alignment keeps the shorter half
// level with the taller one instead of centred beside it.
QWidget* halves(QWidget* first, QWidget* second, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = rowLayout(row, {0, 0, 0, 0}, 24);
    layout->addWidget(first, 1, Qt::AlignTop);
    layout->addWidget(second, 1, Qt::AlignTop);
    first->setParent(row);
    second->setParent(row);
    return row;
}

}  // namespace

QWidget* makeTabPanel(ModelState& model, InspectorTab tab, bool spread) {
    // Panel tips follow the model's "showPanelTips". A model can end before the process (a
    // test's): its store is forgotten with it, not kept as a dangling reference.
    PanelFind& find = PanelFind::shared();
    // Compared by address, and before useDefaults changes the finder's store. Building several
    // panels in turn for one model therefore connects to its destroyed signal once, not once per
    // panel.
    const bool another = &find.defaults() != &core_calls::defaults(model);
    find.useDefaults(core_calls::defaults(model));
    if (another)
        QObject::connect(core_calls::object(model), &QObject::destroyed, &find,
                         [&find, store = &core_calls::defaults(model)] { find.forgetDefaults(*store); });
    switch (tab) {
        case InspectorTab::adjust:
            if (!spread) return new EditTab(model, PanelPart::all);
            return halves(new EditTab(model, PanelPart::first), new EditTab(model, PanelPart::second), nullptr);
        case InspectorTab::film: {
            // The whole tab passes true; the halves pass false and share the one FilmSwitch placed
            // above them.
            if (!spread) return new FilmTab(model, PanelPart::all, true);
            auto* panel = new QWidget;
            auto* column = columnLayout(panel, {0, 0, 0, 0}, 0);
            column->addWidget(new FilmSwitch(model, panel));
            column->addWidget(halves(new FilmTab(model, PanelPart::first, false),
                                     new FilmTab(model, PanelPart::second, false), panel));
            return panel;
        }
        case InspectorTab::colour: {
            // Spread, the volume stands beside the tab unless it is beside the photo already.
            if (spread && !colour_calls::volumeExpanded(model)) {
                auto* side = new QWidget;
                auto* column = columnLayout(side, {0, 0, 0, 0}, 8);
                if (QWidget* volume = makeColourVolume(model, false, side)) {
                    column->addWidget(new ColourSpaceCaption(model, side));
                    column->addWidget(volume);
                    return halves(side, new ColourTab(model, false), nullptr);
                }
                // No volume could be made. The side widget has no parent yet, so it has to be
                // deleted by hand before falling through to the plain tab.
                delete side;
            }
            // Reached when not spread, when the volume is already expanded, or when no volume
            // could be made.
            return new ColourTab(model, true);
        }
        case InspectorTab::masks: return new MasksTab(model);
    }
    return nullptr;
}

}  // namespace k58
