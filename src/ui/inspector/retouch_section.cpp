/*
 * Gives the user the controls for healing, cloning, softening and removing parts of a photo. The
 * free functions turn the masks model's brush settings and the edit's spots and removals into a
 * mode, a panel, a button face and slider values, and write the user's changes back. When a spot
 * is selected its own values are shown in place of the brush's, and size, feather and mode changes
 * go to both. The section builds its widgets once and passes clicks and slider moves to the model;
 * a single refresh, run on each watched change, then sets the widgets from it.
 */
#include "ui/inspector/retouch_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "model/core_calls_edit_fields.h"
#include "model/core_calls_photo_view.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photo_view.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "ui/commands/commands.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/value_slider.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/panel_rules.h"
#include "ui/controls/theme.h"

namespace k58 {

namespace retouch_section {

namespace {

// The selected spot's place in the edit; none when nothing valid is selected.
std::optional<std::size_t> selectedIndex(const ModelState& m) {
    // The selection is kept as an id, not a place, so it is looked up afresh each time. With spots
    // a, b and c and b selected the result is 1; an id that is not in the list gives none, never a
    // place out of range.
    if (!core_calls::masksModel(m).selectedSpot()) return std::nullopt;
    const auto& spots = core_calls::setting::spots(m);
    for (std::size_t i = 0; i < spots.size(); ++i)
        if (spots[i].id == *core_calls::masksModel(m).selectedSpot()) return i;
    return std::nullopt;
}

// Changes one spot by copying the list, altering the copy and storing it whole. With no valid
// selection it does nothing, so the setters below can call it without checking first.
void writeSelected(ModelState& m, const std::function<void(RetouchSpot&)>& change) {
    const auto i = selectedIndex(m);
    if (!i) return;
    auto spots = core_calls::setting::spots(m);
    change(spots[*i]);
    core_calls::setting::setSpots(m, std::move(spots));
}

// The menu's command of that id, run when this build has it and it is enabled.
bool runCommand(ModelState& m, std::string_view id) {
    // An unknown or disabled command gives false and has no effect. The check is made at the
    // moment of the call, so a button need not follow the command's state.
    const Command* c = findCommand(id);
    const MenuState state{m, nullptr};
    if (!c || !c->enabledIn(state)) return false;
    c->action(state);
    return true;
}

// Asks whether this build has the command at all, not whether it can run now. That answer suits
// the choices made once, while the section is being built.
bool commandBuilt(std::string_view id) {
    const Command* c = findCommand(id);
    return c && c->built && c->action;
}

}  // namespace

// Remove comes first, then the selected spot, then the brush. Soften is tested before heal because
// chooseMode sets both flags for it; the other way round, a softening spot would read as Heal.
int mode(const ModelState& m) {
    if (core_calls::masksModel(m).retouchRemove()) return remove;
    if (auto spot = core_calls::masksModel(m).selectedSpotValue()) return spot->soften ? soften : spot->heal ? heal : clone;
    return core_calls::masksModel(m).retouchSoften() ? soften : core_calls::masksModel(m).retouchHeal() ? heal : clone;
}

// The two flags together hold three modes: Heal sets heal alone, Soften sets heal and soften,
// Clone sets neither. The brush and a selected spot use the same scheme.
void chooseMode(ModelState& m, int v) {
    // Removing is started by its menu command, so that command's own enabled test applies. The
    // brush flags are left as they were.
    if (v == remove) {
        runCommand(m, "photo.removeObjects");
        return;
    }
    // Remove has to be off for the new choice to show, since mode() and panel() look at it before
    // anything else. The selected removal goes with it, as its panel is about to close.
    core_calls::masksModel(m).setRetouchRemove(false);
    core_calls::masksModel(m).setSelectedRemoval(std::nullopt);
    core_calls::masksModel(m).setRetouchHeal(v != clone);
    core_calls::masksModel(m).setRetouchSoften(v == soften);
    // The brush flags alone would not be enough: mode() reads a selected spot before them, so the
    // picker would jump back to that spot's old mode.
    const auto i = selectedIndex(m);
    if (!i) return;
    // Both flags go into one change. The place found above is used inside it, so the list of spots
    // must not be altered in between.
    core_calls::editModel(m).apply([&](EditSettings& e) {
        e.spots[*i].heal = v != clone;
        e.spots[*i].soften = v == soften;
    });
}

// A spot stores its radius as a fraction, while the brush size is kept in the slider's own
// percent: a radius of 0.015 reads as 1.5.
double size(const ModelState& m) {
    if (auto spot = core_calls::masksModel(m).selectedSpotValue()) return spot->radius * 100;
    return core_calls::masksModel(m).retouchSize();
}

// The brush takes the value even when a spot is selected, so the next spot starts at the size last
// chosen. Setting 4 gives the brush 4 and the selected spot a radius of 0.04.
void setSize(ModelState& m, double s) {
    core_calls::masksModel(m).setRetouchSize(s);
    writeSelected(m, [s](RetouchSpot& spot) { spot.radius = s / 100; });
}

// Same rule as for the size: 0.5 in a spot is 50 on the slider, and the brush already holds 50.
double feather(const ModelState& m) {
    if (auto spot = core_calls::masksModel(m).selectedSpotValue()) return spot->feather * 100;
    return core_calls::masksModel(m).retouchFeather();
}

void setFeather(ModelState& m, double f) {
    core_calls::masksModel(m).setRetouchFeather(f);
    writeSelected(m, [f](RetouchSpot& spot) { spot.feather = f / 100; });
}

// There is no brush opacity to fall back on, so without a selected spot there is no value. The
// section uses that to hide the controls that belong to a spot.
std::optional<double> opacity(const ModelState& m) {
    if (auto spot = core_calls::masksModel(m).selectedSpotValue()) return spot->opacity * 100;
    return std::nullopt;
}

void setOpacity(ModelState& m, double o) {
    writeSelected(m, [o](RetouchSpot& spot) { spot.opacity = o / 100; });
}

// Remove wins even over spots already in the edit. Otherwise the heal panel stays while there are
// spots, also with the tool off, so they can still be selected and changed.
Panel panel(const ModelState& m) {
    if (core_calls::masksModel(m).retouchRemove()) return Panel::removal;
    if (core_calls::masksModel(m).retouchMode() || !core_calls::setting::spots(m).empty()) return Panel::heal;
    return Panel::none;
}

ToolFace toolFace(const ModelState& m) {
    const QString help = core_calls::masksModel(m).retouchRemove()
                             ? commandTip("photo.retouch", QStringLiteral("Paint over something to remove it"))
                             : commandTip("photo.retouch", QStringLiteral("Click a blemish or dust spot to heal it; drag out "
                                                                          "to choose the source yourself"));
    // An active tool shows Done whatever its kind, so this test comes before the one for Remove.
    // The help was chosen apart from it and still tells the two kinds apart.
    if (core_calls::masksModel(m).retouchMode()) return {QStringLiteral("Done"), "checkmark", help, true};
    if (core_calls::masksModel(m).retouchRemove()) return {QStringLiteral("Remove"), "eraser", help, false};
    return {QStringLiteral("Heal spots"), "bandage", help, false};
}

bool resetOffered(const ModelState& m) { return !core_calls::setting::spots(m).empty() || !core_calls::setting::removals(m).empty(); }

void reset(ModelState& m) {
    // Spots and removals are cleared in one change, so they go together.
    core_calls::editModel(m).apply([](EditSettings& e) {
        e.spots.clear();
        e.removals.clear();
    });
    // The selections live in the masks model, outside the edit, and would otherwise go on naming
    // entries that are gone.
    core_calls::masksModel(m).setSelectedSpot(std::nullopt);
    core_calls::masksModel(m).setSelectedRemoval(std::nullopt);
}

QString spotHint(std::size_t n) {
    if (n == 0) return QStringLiteral("Click a spot to heal it. Drag out from a spot to choose where it's taken from.");
    return QString("%1 spot%2. Drag a spot or its dashed source to move it; Alt-click to remove; [ and ] change the size.")
        .arg(qulonglong(n))
        .arg(n == 1 ? "" : "s");
}

QString removalHint(std::size_t n) {
    if (n == 0)
        return QStringLiteral(
            "Paint over something to remove it. Cover all of it, with a little of the background around it.");
    return QString("%1 removal%2. Click a pin to see its area; Alt-click to put it back; [ and ] change the brush.")
        .arg(qulonglong(n))
        .arg(n == 1 ? "" : "s");
}

std::string sizeText(double v) {
    char buf[32];
    // The doubled sign prints one percent sign: 1.5 becomes "1.5 %" and 12 becomes "12.0 %".
    // snprintf cuts a longer text to the buffer instead of writing past it.
    std::snprintf(buf, sizeof buf, "%.1f %%", v);
    return buf;
}

std::string wholeText(double v) {
    const double r = std::round(v);  // halves away from zero
    // Turning a value that is not a number, or an infinite one, into an integer is undefined in
    // C++, so such a value is shown as 0.
    return std::to_string(static_cast<long long>(std::isfinite(r) ? r : 0));
}

std::string percentText(double v) { return wholeText(v) + " %"; }

}  // namespace retouch_section

namespace {

namespace rs = retouch_section;

GlassButton* compactButton(const QString& title, const char* symbol, const QString& help, QWidget* parent) {
    auto* b = new GlassButton(title, ButtonLook::glass, parent);
    b->setCompact(true);
    b->setIcon(symbolIcon(symbol, Theme::soft()));
    b->setToolTip(help);
    return b;
}

// Joins a slider to a pair of functions that read and write the model. It sets up no watch of its
// own: the section's refresh must call showValue, or the slider misses changes made elsewhere.
ValueSlider* slider(ModelState& model, const char* title, ValueRange range, double def, ValueSlider::Format format,
                    std::function<double(const ModelState&)> read, std::function<void(ModelState&, double)> write,
                    QWidget* parent) {
    auto* s = new ValueSlider(title, range, def, std::move(format), false, parent);
    ModelHandle m(model);
    s->setSource({[m, read] { return m ? read(*m) : 0.0; },
                  [m, write](double v) {
                      if (m) write(*m, v);
                  },
                  holdOf(model)});
    return s;
}

}  // namespace

RetouchSection::RetouchSection(ModelState& model, QWidget* parent) : PanelSection(sectionHeading("retouch"), "retouch", parent) {
    setObjectName("retouch");
    ModelHandle m(model);
    setChangedShown(false);
    setResetOffered([m] { return m && rs::resetOffered(*m); });
    bindToModel(model, false, [m] {
        if (m) rs::reset(*m);
    });

    // Remove is offered once this build paints removals.
    std::vector<QString> modes{"Heal", "Clone", "Soften"};
    // The picker's positions are passed straight to chooseMode and come back from mode(), so the
    // order of the titles must match the mode constants. Remove is added last, which leaves the
    // other positions the same with or without it.
    if (rs::commandBuilt("photo.removeObjects")) modes.push_back("Remove");
    auto* picker = new GlassSegmented(modes, 28, 12, this);
    picker->setObjectName("retouchMode");
    picker->setToolTip(
        "Heal blends a spot into its surroundings; Clone copies exactly; Soften: brush over a crease or fold to even it "
        "out, keeping the fabric's texture; Remove: paint over something and it's rebuilt from what's around it");
    picker->setWrite([m](int v) {
        if (m) rs::chooseMode(*m, v);
    });
    content()->addWidget(picker);

    auto* tools = new QWidget(this);
    auto* toolRow = rowLayout(tools, {0, 0, 0, 0}, 8);
    auto* tool = new GlassButton("Heal spots", ButtonLook::glass, tools);
    tool->setObjectName("retouchTool");
    tool->setCompact(true);
    connect(tool, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::masksModel(*m).toggleRetouch();
    });
    auto* lint = compactButton("Find lint and dust\u2026", "sparkle.magnifyingglass",
                               "Specks of lint, hair and dust on the product, to approve one by one and heal", tools);
    lint->setObjectName("findLint");
    // Decided once, from the build alone. Whether the command can run on the present photo is
    // tested by runCommand at the click.
    lint->setEnabled(rs::commandBuilt("studio.lint"));
    connect(lint, &QAbstractButton::clicked, this, [m] {
        if (m) rs::runCommand(*m, "studio.lint");
    });
    toolRow->addWidget(tool);
    toolRow->addWidget(lint);
    toolRow->addStretch(1);
    content()->addWidget(tools);

    // The removal panel.
    auto* removal = tabColumn(this);
    removal->setObjectName("removalPanel");
    static_cast<QVBoxLayout*>(removal->layout())->setSpacing(8);
    // Shares the brush size with the heal panel but writes the brush alone. It does not go through
    // rs::setSize, which would also resize a selected spot.
    auto* brushSlider = slider(
        model, "Brush size", {0.2, 12}, 4, rs::sizeText, [](const ModelState& a) { return core_calls::masksModel(a).retouchSize(); },
        [](ModelState& a, double v) { core_calls::masksModel(a).setRetouchSize(v); }, removal);
    brushSlider->setObjectName("removalBrushSize");
    removal->layout()->addWidget(brushSlider);
    auto* deleteRemoval = compactButton("Delete this removal", "trash",
                                        "Put back what was there (or Alt-click its pin on the photo)", removal);
    deleteRemoval->setObjectName("deleteRemoval");
    connect(deleteRemoval, &QAbstractButton::clicked, this, [m] {
        // Acts on whatever is selected at the click; the test comes first because an empty
        // selection has no id to read.
        if (m && core_calls::masksModel(*m).selectedRemoval()) core_calls::masksModel(*m).deleteRemoval(*core_calls::masksModel(*m).selectedRemoval());
    });
    removal->layout()->addWidget(deleteRemoval);
    auto* removalNote = rowNote(QString(), removal);
    removalNote->setFont(Fonts::p(11));
    removal->layout()->addWidget(removalNote);
    content()->addWidget(removal);

    // The heal panel.
    auto* heal = tabColumn(this);
    heal->setObjectName("healPanel");
    static_cast<QVBoxLayout*>(heal->layout())->setSpacing(8);
    // The range is in percent, so 0.2 to 12 on the slider is a spot radius of 0.002 to 0.12.
    auto* sizeSlider = slider(model, "Size", {0.2, 12}, 1.5, rs::sizeText, rs::size, rs::setSize, heal);
    auto* featherSlider = slider(model, "Feather", {0, 100}, 50, rs::wholeText, rs::feather, rs::setFeather, heal);
    heal->layout()->addWidget(sizeSlider);
    heal->layout()->addWidget(featherSlider);
    auto* selected = tabColumn(heal);
    selected->setObjectName("selectedSpot");
    static_cast<QVBoxLayout*>(selected->layout())->setSpacing(8);
    auto* opacitySlider = slider(
        model, "Opacity", {0, 100}, 100, rs::percentText,
        [](const ModelState& a) { return rs::opacity(a).value_or(100); }, rs::setOpacity, selected);
    selected->layout()->addWidget(opacitySlider);
    auto* spotRow = new QWidget(selected);
    auto* spotButtons = rowLayout(spotRow, {0, 0, 0, 0}, 8);
    auto* refind = compactButton("Find a source", "scope", "Look for the best patch to take this spot from", spotRow);
    refind->setObjectName("findSource");
    auto* removeSpot = compactButton("Remove", "trash", "Remove this spot (or Alt-click it on the photo)", spotRow);
    removeSpot->setObjectName("removeSpot");
    connect(refind, &QAbstractButton::clicked, this, [m] {
        // Takes the id from the spot selected at the moment of the click, so the button never
        // needs to be told of a new selection.
        if (m && core_calls::masksModel(*m).selectedSpotValue()) core_calls::masksModel(*m).refindSource(core_calls::masksModel(*m).selectedSpotValue()->id);
    });
    connect(removeSpot, &QAbstractButton::clicked, this, [m] {
        if (m && core_calls::masksModel(*m).selectedSpotValue()) core_calls::masksModel(*m).removeSpot(core_calls::masksModel(*m).selectedSpotValue()->id);
    });
    spotButtons->addStretch(1);
    spotButtons->addWidget(refind);
    spotButtons->addWidget(removeSpot);
    spotButtons->addStretch(1);
    selected->layout()->addWidget(spotRow);
    heal->layout()->addWidget(selected);

    auto* dustRow = new QWidget(heal);
    auto* dustLayout = rowLayout(dustRow, {0, 0, 0, 0}, 8);
    auto* dustSwitch = new SwitchToggle(dustRow);
    dustSwitch->setObjectName("showDust");
    const QString dustHelp = "Shows specks that stand out from their surroundings, so sensor dust is easy to find";
    dustSwitch->setToolTip(dustHelp);
    auto* dustTitle = new QLabel("Show dust", dustRow);
    dustTitle->setFont(Fonts::p(12.5));
    dustTitle->setToolTip(dustHelp);
    dustLayout->addWidget(dustTitle);
    dustLayout->addStretch(1);
    dustLayout->addWidget(dustSwitch);
    connect(dustSwitch, &QAbstractButton::toggled, this, [m](bool on) {
        // Dust is switched by hand only while the retouch tool is on. Comparing with the model
        // first means a switch that already agrees with it writes nothing.
        if (m && core_calls::masksModel(*m).retouchMode() && core_calls::showDust(*m) != on) core_calls::setShowDust(*m, on);
    });
    heal->layout()->addWidget(dustRow);
    auto* dustContrast = slider(
        model, "Dust contrast", {0, 100}, 50, rs::wholeText, [](const ModelState& a) { return core_calls::dustLevel(a); },
        [](ModelState& a, double v) { core_calls::setDustLevel(a, v); }, heal);
    dustContrast->setObjectName("dustContrast");
    heal->layout()->addWidget(dustContrast);
    auto* healNote = rowNote(QString(), heal);
    healNote->setFont(Fonts::p(11));
    heal->layout()->addWidget(healNote);
    content()->addWidget(heal);

    // Sets the whole section from the model, whichever value changed, so it does not matter which
    // watch fired or in what order. The widgets are held as plain pointers, which works because
    // they are children of the section the watches are tied to.
    auto refresh = [m, picker, tool, removal, brushSlider, deleteRemoval, removalNote, heal, sizeSlider, featherSlider, selected,
                    opacitySlider, dustRow, dustSwitch, dustContrast, healNote, this] {
        if (!m) return;
        picker->setSelected(rs::mode(*m));
        const rs::ToolFace face = rs::toolFace(*m);
        tool->setText(face.title);
        // The button is solid either way (prominent or active): its symbol takes the text's colour.
        tool->setIcon(symbolIcon(face.symbol, buttonPaint(ButtonLook::glass, true, true, true, false, false).text));
        tool->setToolTip(face.help);
        tool->setProminent(!face.active);
        tool->setActive(face.active);
        // At most one of the two panels is visible; with neither a tool in use nor a spot in the
        // edit, both are hidden.
        const rs::Panel shown = rs::panel(*m);
        removal->setVisible(shown == rs::Panel::removal);
        heal->setVisible(shown == rs::Panel::heal);
        const auto& removals = core_calls::setting::removals(*m);
        // The button needs a selected removal that is also in this edit's list; an id left over
        // from elsewhere does not show it. The first test guards the search, which reads the id.
        deleteRemoval->setVisible(core_calls::masksModel(*m).selectedRemoval() &&
                                  std::any_of(removals.begin(), removals.end(),
                                              [&](const RemoveRegion& r) { return r.id == *core_calls::masksModel(*m).selectedRemoval(); }));
        removalNote->setText(rs::removalHint(removals.size()));
        brushSlider->showValue(core_calls::masksModel(*m).retouchSize());
        sizeSlider->showValue(rs::size(*m));
        featherSlider->showValue(rs::feather(*m));
        const auto op = rs::opacity(*m);
        // An opacity exists only for a selected spot, so it decides for the whole group: the
        // slider, Find a source and Remove. The slider is left alone while the group is hidden.
        selected->setVisible(op.has_value());
        if (op) opacitySlider->showValue(*op);
        {
            // Moving the switch to the model's value must not count as a click, so its signal is
            // held back while it is set.
            QSignalBlocker quiet(dustSwitch);
            dustSwitch->setChecked(core_calls::showDust(*m));
        }
        dustSwitch->setEnabled(core_calls::masksModel(*m).retouchMode());
        // Disabling the row as well greys the title along with the switch.
        dustRow->setEnabled(core_calls::masksModel(*m).retouchMode());
        dustContrast->setVisible(core_calls::showDust(*m));
        dustContrast->showValue(core_calls::dustLevel(*m));
        healNote->setText(rs::spotHint(core_calls::setting::spots(*m).size()));
        // Reset is offered according to the spots and removals, so the header is brought up to
        // date with the rest.
        refreshHeader();
    };
    auto& binder = ModelBinder::of(model);
    // Holds the model values that refresh and its helpers depend on. If refresh starts to read
    // another one, its row belongs here too, or the widgets show an old value until something else
    // changes.
    for (ModelRow p : ModelRows{core::settings, MasksProp::retouchMode, MasksProp::retouchRemove,
                             MasksProp::retouchHeal, MasksProp::retouchSoften, MasksProp::retouchSize,
                             MasksProp::retouchFeather, MasksProp::selectedSpot,
                             MasksProp::selectedRemoval, core::showDust, core::dustLevel})
        binder.watch(this, p, refresh);
    // Sets the first state. Until then the notes are empty and neither panel has been hidden.
    refresh();
}

}  // namespace k58
