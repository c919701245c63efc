/*
 * Builds the Colour tab once, in the constructor, as one top-aligned column. After that nothing is
 * rebuilt except the target menu: watches on model rows show, hide and relabel the widgets. The
 * target picker writes the colour target to the model, and that choice decides which of the
 * sections below stay visible. The resets come from the view rules and reach the section headers
 * wrapped in a test of the model handle.
 */
#include "ui/colour/colour_tab.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/pane_motion.h"
#include "ui/commands/commands.h"

#include "engine/source_info.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_ids_edit.h"
#include "model/colour_model.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "ui/colour/colour_sections.h"
#include "ui/colour/colour_space_caption.h"
#include "ui/colour/colour_view_rules.h"
#include "ui/colour/colour_volume_slot.h"
#include "ui/controls/card.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/panel_section.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace k58 {

namespace {

// The notice in the volume's place while it is shown beside the photo.
class VolumeNotice : public Card {
public:
    // The button clears the same flag that keeps this card on show, so pressing it hides the
    // notice and, where the tab has a small volume, brings that back.
    VolumeNotice(ModelState& model, QWidget* parent) : Card(8, ThemeColour::pill, parent) {
        setEdge(ThemeColour::line2);
        auto* row = rowLayout(this, {12, 12, 12, 12}, 10);
        auto* icon = new QLabel(this);
        // The icon can come back null, and a text glyph then takes its place.
        QIcon cube = symbolIcon("cube.transparent", Theme::fg());
        if (!cube.isNull()) icon->setPixmap(cube.pixmap(16, 16));
        else icon->setText("\u25A7");
        row->addWidget(icon);
        auto* text = new QLabel("The colour space is beside the photo.", this);
        text->setTextFormat(Qt::PlainText);
        text->setFont(Fonts::p(12));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        auto* back = new GlassButton("Bring back", ButtonLook::glass, this);
        back->setCompact(true);
        ModelHandle m(model);
        connect(back, &QAbstractButton::clicked, this, [m] {
            // Writes false instead of flipping the flag, so a second click during the animation
            // does not send the volume out again.
            if (m) withAnimation(250, [m] { core_calls::colourModel(*m).setVolumeExpanded(false); });
        });
        row->addWidget(back);
    }
};

}  // namespace

ColourTab::ColourTab(ModelState& model, bool showsVolume, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("colourTab");
    auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
    column->setAlignment(Qt::AlignTop);
    ModelHandle m(model);

    // The notice and the volume's holder are shown on opposite values of volumeExpanded, so they
    // take turns in the same place. The notice is made even when showsVolume is false.
    auto* notice = tabColumn(this);
    notice->layout()->addWidget(new VolumeNotice(model, notice));
    // addSpacing belongs to QBoxLayout, not QLayout, so the cast relies on tabColumn giving its
    // widget a vertical box layout.
    static_cast<QVBoxLayout*>(notice->layout())->addSpacing(6);
    column->addWidget(notice);
    showWhile(model, notice, ColourProp::volumeExpanded, [](const ModelState& a) { return core_calls::colourModel(a).volumeExpanded(); });
    if (showsVolume) {
        auto* holder = tabColumn(this);
        // makeColourVolume can return null. The holder is then deleted before it has joined the
        // column, so neither a caption nor a gap is left behind.
        if (QWidget* volume = makeColourVolume(model, false, holder)) {
            holder->layout()->addWidget(new ColourSpaceCaption(model, holder));
            static_cast<QVBoxLayout*>(holder->layout())->addSpacing(8);
            holder->layout()->addWidget(volume);
            static_cast<QVBoxLayout*>(holder->layout())->addSpacing(6);
            column->addWidget(holder);
            showWhile(model, holder, ColourProp::volumeExpanded,
                      [](const ModelState& a) { return !core_calls::colourModel(a).volumeExpanded(); });
        } else {
            delete holder;
        }
    }

    picker_ = new QWidget(this);
    picker_->setObjectName("colourTarget");
    auto* pickRow = rowLayout(picker_, {0, 0, 0, 6}, 8);
    auto* pickLabel = new QLabel("Pins and curves for", picker_);
    pickLabel->setTextFormat(Qt::PlainText);
    pickLabel->setFont(Fonts::p(12, FontWeight::medium));
    themeText(pickLabel, ThemeColour::soft);
    pickRow->addWidget(pickLabel);
    targetMenu_ = new QToolButton(picker_);
    targetMenu_->setPopupMode(QToolButton::InstantPopup);
    targetMenu_->setAutoRaise(true);
    targetMenu_->setFont(Fonts::p(12, FontWeight::semibold));
    // A narrow half of the spread layout clips a long layer name instead of
    // pushing the whole tab wider than its column.
    targetMenu_->setMinimumWidth(48);
    auto* menu = new QMenu(targetMenu_);
    // The menu is emptied and refilled each time it opens, so added, renamed and removed layers
    // show without a watch on the mask list. Clearing also deletes the old actions, and their
    // connections go with them.
    connect(menu, &QMenu::aboutToShow, menu, [m, menu] {
        menu->clear();
        if (!m) return;
        QObject::connect(menu->addAction("The whole photo"), &QAction::triggered, menu, [m] {
            if (m) core_calls::colourModel(*m).setColourTarget(std::nullopt);
        });
        menu->addSeparator();
        for (const auto& layer : core_calls::setting::masks(*m)) {
            QAction* a = menu->addAction(QString::fromStdString("Inside \u201C" + layer.name + "\u201D"));
            // The action keeps the layer's id, not its place in the list, so it still means the
            // same layer if the order changes.
            QObject::connect(a, &QAction::triggered, menu, [m, id = layer.id] {
                if (m) core_calls::colourModel(*m).setColourTarget(id);
            });
        }
    });
    targetMenu_->setMenu(menu);
    pickRow->addWidget(targetMenu_);
    pickRow->addStretch(1);
    column->addWidget(picker_);
    auto& binder = ModelBinder::of(model);
    // Both rows matter: the title joins the chosen target with a layer name, and either can change
    // alone. Comparing the text first spares the button an update when a change of settings leaves
    // the title as it was.
    for (ModelRow prop : ModelRows{core::settings, ColourProp::colourTarget}) {
        binder.watch(targetMenu_, prop, [this] {
            const QString now = QString::fromStdString(targetTitle(model_));
            if (targetMenu_->text() != now) {
                targetMenu_->setText(now);
                targetMenu_->setToolTip(now);
            }
        });
        showWhile(model, picker_, prop, [](const ModelState& a) { return colourTabParts(a).picker; });
    }

    // Turns a plain reset function into a callback that holds the handle by value and does nothing
    // once the handle tests false.
    auto reset = [m](void (*action)(ModelState&)) {
        return [m, action] {
            if (m) action(*m);
        };
    };
    auto* pins = tabSection(model, sectionHeading("pins"), "pins", false, reset(&resetPins), {}, this);
    pins->content()->addWidget(new PinsSection(model, pins));
    column->addWidget(pins);
    auto* curves = tabSection(model, sectionHeading("curves"), "curves", false, reset(&resetCurves), {}, this);
    curves->content()->addWidget(new CurvesSection(model, curves));
    column->addWidget(curves);
    auto* palette = tabSection(model, sectionHeading("palette"), "palette", false, reset(&resetHarmony), {}, this);
    palette->content()->addWidget(new PaletteSection(model, palette));
    column->addWidget(palette);
    auto* layers = tabSection(model, sectionHeading("layers"), "layers", false, reset(&resetLayers), {}, this);
    layers->content()->addWidget(new LayersSection(model, layers));
    column->addWidget(layers);
    // Palette and layer looks are hidden while a layer is the target, because their resets write
    // to the whole photo's colour whatever the target is.
    for (ModelRow prop : ModelRows{core::settings, ColourProp::colourTarget})
        for (QWidget* w : {static_cast<QWidget*>(palette), static_cast<QWidget*>(layers)})
            showWhile(model, w, prop, [](const ModelState& a) { return colourTabParts(a).mainGrade; });
    // This section only points elsewhere, so it gets an empty reset callback.
    auto* snapshots = tabSection(model, sectionHeading("snapshots"), "snapshots", false, {}, {}, this);
    snapshots->content()->addWidget(new SnapshotsNote(model, snapshots));
    column->addWidget(snapshots);

    column->addSpacing(18);
    auto* resetAll = new GlassButton(QString(), ButtonLook::ghost, this);
    bindButton(resetAll, "colour.reset", model);
    column->addWidget(resetAll);
}

// Searches the child widgets by Qt object name, so it depends on each section carrying its id,
// such as "pins", as that name. An unknown id gives null.
PanelSection* ColourTab::section(const std::string& id) const {
    return findChild<PanelSection*>(QString::fromStdString(id));
}

}  // namespace k58
