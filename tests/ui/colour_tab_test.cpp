// The Colour tab driven through its widgets against a model: the target picker and the
// sections it hides, the pin rows' buttons, the pin inspector's range and sliders, the
// precise slider's typing and resets, the curve editor, layer cards and the palette's wait.
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model/core_calls.h"
#include "model_fixture.h"
#include "model/colour_model.h"
#include "model/edit_model.h"
#include "ui/controls/binding.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/colour/colour_sections.h"
#include "ui/colour/colour_tab.h"
#include "ui/colour/hue_curve_editor.h"
#include "ui/colour/pin_inspector.h"
#include "ui/colour/pin_list.h"
#include "ui/colour/precise_slider.h"
#include "ui/inspector/tab_panels.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/panel_section.h"
#include "ui/controls/value_slider.h"
#include "ui/controls/spinner.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

namespace k58::test {
namespace colour_tab_test {
namespace {

// The position is in the widget's own coordinates. buttons is the set held after the event, so a
// release passes NoButton. sendEvent delivers before it returns, so a test can check the outcome
// on the next line.
void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void click(QWidget* w, QPointF at) {
    send(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Holds a model with a photo flagged as open and the five sections used here expanded. Tests
// change state either through the model or through widget events, then check the other side.
class ColourTabView : public ::testing::Test {
protected:
    ColourTabView() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) {
        ensureApplication();
        core_calls::setHasPhoto(model, true);
        core_calls::setEditSections(model, {"pins", "curves", "palette", "layers", "snapshots"});
    }
    // Three pins on the main grade, committed.
    void addPins() {
        // The commit closes the edit, so tests that count undo steps start from a settled state
        // and see only what their own clicks add.
        EditSettings s = core_calls::settings(model);
        for (double h : {30.0, 140.0, 250.0}) s.colour.pins.push_back(ColorPin::at({0.6, 0.1, h}));
        core_calls::setSettings(model, s);
        core_calls::editModel(model).commit();
    }
    // Reads the model again on each call, so a check after an edit sees the new list.
    const std::vector<ColorPin>& pins() const { return core_calls::settings(model).colour.pins; }
    std::size_t steps() const { return core_calls::undoStack(model).size(); }
    // Gives the section a size, shows it and runs pending events, so that geometry is settled
    // before positions are worked out. Returns the first child of type W, or null if there is
    // none. Some tests call it only for the layout and ignore the result.
    template <class W>
    W* shown(QWidget* root) {
        root->resize(320, 2400);
        root->show();
        QCoreApplication::processEvents();
        return root->findChild<W*>();
    }

    // The order matters: members are built from top to bottom, the defaults need the folder, and
    // the model is given pointers to the scheduler and the defaults. Destruction runs in reverse,
    // so the model goes before the things it points to.
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    ModelState& model = *modelOwner;
};

// isVisibleTo asks whether the widget would show if root did, so this works on a tab that was
// never put on screen. A null widget counts as hidden.
bool visibleIn(QWidget* w, QWidget* root) { return w && w->isVisibleTo(root); }

TEST_F(ColourTabView, ThePickerAndTheMainGradeSectionsFollowTheLayerTheTargetNames) {
    ColourTab tab(model, true);
    auto* palette = tab.section("palette");
    auto* layers = tab.section("layers");
    ASSERT_TRUE(palette && layers && tab.section("pins") && tab.section("curves") && tab.section("snapshots"));
    EXPECT_FALSE(visibleIn(tab.targetPicker(), &tab)) << "no mask layers, no picker";
    EXPECT_TRUE(visibleIn(palette, &tab));

    // One mask layer is enough to bring up the picker. The checks follow the write with no event
    // processing between them, so the tab has to update within the setSettings call.
    EditSettings s = core_calls::settings(model);
    s.masks.resize(1);
    s.masks[0].name = "Sky";
    core_calls::setSettings(model, s);
    EXPECT_TRUE(visibleIn(tab.targetPicker(), &tab));
    EXPECT_EQ(tab.targetMenu()->text(), "The whole photo");
    // With a layer as the target, the sections that belong to the main grade alone, palette and
    // layers, have to go.
    core_calls::colourModel(model).setColourTarget(s.masks[0].id);
    EXPECT_EQ(tab.targetMenu()->text(), "Inside \u201CSky\u201D");
    EXPECT_FALSE(visibleIn(palette, &tab));
    EXPECT_FALSE(visibleIn(layers, &tab));

    // The same target on an edit without that layer hides nothing, and the picker stays so
    // the target can be cleared.
    core_calls::setSettings(model, EditSettings{});
    EXPECT_TRUE(visibleIn(palette, &tab));
    EXPECT_TRUE(visibleIn(layers, &tab));
    EXPECT_TRUE(visibleIn(tab.targetPicker(), &tab));
    EXPECT_EQ(tab.targetMenu()->text(), "The whole photo");
}

TEST_F(ColourTabView, TheInspectorShowsTheColourTabSpreadOrNot) {
    for (bool spread : {false, true}) {
        for (bool expanded : {false, true}) {
            core_calls::colourModel(model).setVolumeExpanded(expanded);
            std::unique_ptr<QWidget> panel(makeTabPanel(model, InspectorTab::colour, spread));
            ASSERT_TRUE(panel);
            // The panel may be the tab itself or a container around it, depending on the layout,
            // so both are tried.
            auto* tab = qobject_cast<ColourTab*>(panel.get()) ? static_cast<ColourTab*>(panel.get())
                                                              : panel->findChild<ColourTab*>();
            ASSERT_TRUE(tab) << spread << expanded;
            // The notice stands in the volume's place while the volume is beside the photo.
            bool notice = false;
            // The label must have this exact text and be visible within the tab; one that exists
            // but is hidden does not count. The result has to follow expanded alone, the same for
            // both values of spread.
            for (auto* l : tab->findChildren<QLabel*>())
                notice |= l->text() == "The colour space is beside the photo." && l->isVisibleTo(tab);
            EXPECT_EQ(notice, expanded) << spread;
        }
    }
}

TEST_F(ColourTabView, SectionsOpenAndCloseThroughTheSharedSet) {
    // "light" is not one of this tab's sections checked here. It is in the set to show that
    // closing "pins" takes out only its own name and leaves other entries alone.
    core_calls::setEditSections(model, {"light", "pins"});
    ColourTab tab(model, false);
    EXPECT_TRUE(tab.section("pins")->state().open);
    EXPECT_FALSE(tab.section("curves")->state().open);
    // The signal is emitted directly in place of a click on the section's header.
    Q_EMIT tab.section("pins")->openToggled(false);
    EXPECT_EQ(core_calls::editSections(model), (SectionSet{"light"}));
}

TEST_F(ColourTabView, PinRowButtonsSelectSoloSwitchAndRemove) {
    addPins();
    PinList list(model);
    // The list is never shown, so it is sized by hand to give the row and button rectangles real
    // geometry.
    list.resize(300, list.sizeHint().height());
    const std::size_t before = steps();

    // The tap lands 80 points left of the row's centre, on the part of the row that selects.
    click(&list, list.rowRect(1).center() - QPointF(80, 0));
    EXPECT_EQ(core_calls::colourModel(model).selectedPinID(), pins()[1].id);
    click(&list, list.rowRect(1).center() - QPointF(80, 0));
    EXPECT_EQ(core_calls::colourModel(model).selectedPinID(), pins()[1].id) << "a second tap keeps the selection";

    // Solo belongs to one pin at a time: pin 2 takes it, a click on pin 0 moves it there, and a
    // second click on pin 0 clears it.
    click(&list, list.partRect(2, PinList::Part::solo).center());
    EXPECT_EQ(core_calls::colourModel(model).soloPinID(), pins()[2].id);
    click(&list, list.partRect(0, PinList::Part::solo).center());
    EXPECT_EQ(core_calls::colourModel(model).soloPinID(), pins()[0].id);
    click(&list, list.partRect(0, PinList::Part::solo).center());
    EXPECT_EQ(core_calls::colourModel(model).soloPinID(), std::nullopt);
    EXPECT_EQ(steps(), before) << "selection and solo are no edits";

    // Unlike selection and solo, switching a pin off changes the edit, so it has to add exactly
    // one undo step.
    click(&list, list.partRect(0, PinList::Part::onOff).center());
    EXPECT_FALSE(pins()[0].enabled);
    EXPECT_EQ(steps(), before + 1);

    // The id is copied first, because index 2 no longer exists after the removal.
    const Uuid gone = pins()[2].id;
    click(&list, list.partRect(2, PinList::Part::remove).center());
    ASSERT_EQ(pins().size(), 2u);
    EXPECT_NE(pins()[1].id, gone);
}

TEST_F(ColourTabView, TheInspectorShowsTheWidthsOfItsRangeAndARangeChangeIsOneStep) {
    addPins();
    // Selecting before the section is built means that the inspector is there from the start.
    core_calls::colourModel(model).setSelectedPinID(pins()[0].id);
    PinsSection section(model);
    auto* inspector = shown<PinInspector>(&section);
    ASSERT_TRUE(inspector);
    EXPECT_EQ(inspector->pin(), pins()[0].id);
    struct Case {
        int range;
        std::array<bool, 4> shows;  // hue, saturation, lightness width; softness
    } cases[] = {{0, {true, true, true, true}},
                 {1, {true, false, false, true}},
                 {2, {false, false, true, true}},
                 {3, {false, false, false, false}}};
    for (const auto& c : cases) {
        // Taken again for each case, so each click is judged on the steps it adds itself.
        const std::size_t before = steps();
        GlassSegmented* range = inspector->rangeChoice();
        // The control has four equal segments and the click aims at the middle of one: at a width
        // of 200, range 2 is hit at 50 × 2.5 = 125.
        const double w = range->width() / 4.0;
        click(range, QPointF(w * (c.range + 0.5), range->height() / 2.0));
        EXPECT_EQ(int(pins()[0].range), c.range);
        // Each later case moves the pin to a range other than the one before it, and only such a
        // change has to add a step.
        if (c.range != 0) { EXPECT_EQ(steps(), before + 1) << c.range; }
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(inspector->widths()[i]->isVisibleTo(inspector), c.shows[i]) << c.range << " " << i;
    }

    // Shown values are stored divided by their scale; a name writes without a step.
    inspector->moves()[1]->write(7);
    EXPECT_NEAR(pins()[0].dC, 0.07, 1e-12);
    inspector->moves()[2]->write(-12.5);
    EXPECT_NEAR(pins()[0].dL, -0.125, 1e-12);
    const std::size_t before = steps();
    // setText does not emit textEdited, which Qt keeps for typing by the user, so the signal is
    // sent by hand.
    inspector->nameField()->setText("Skin");
    Q_EMIT inspector->nameField()->textEdited("Skin");
    EXPECT_EQ(pins()[0].name, "Skin");
    EXPECT_EQ(steps(), before);

    // Another selection brings another inspector; none once the pin is gone.
    core_calls::colourModel(model).setSelectedPinID(pins()[1].id);
    // The section changes inspectors with the selection, so from here on it is asked for the
    // current one; the earlier pointer belonged to the first pin.
    QCoreApplication::processEvents();
    ASSERT_TRUE(section.inspector());
    EXPECT_EQ(section.inspector()->pin(), pins()[1].id);
    // Deleting the selected pin must leave another one selected, and the inspector has to follow
    // to that pin.
    core_calls::colourModel(model).deletePin(pins()[1].id);
    ASSERT_TRUE(core_calls::colourModel(model).selectedPinID() && section.inspector());
    EXPECT_EQ(section.inspector()->pin(), *core_calls::colourModel(model).selectedPinID());
    // A fresh random id stands for a selection left over from pins that are not in this edit.
    core_calls::colourModel(model).setSelectedPinID(Uuid::random());
    EXPECT_FALSE(section.inspector()) << "an id naming no pin of the target shows no inspector";
}

TEST_F(ColourTabView, PreciseSliderTypesInTheRangeAndResetsOnADoubleClick) {
    double stored = 30;
    PreciseSlider slider("Contrast", -100, 100, 0, 0, "", nullptr);
    // The slider keeps no value of its own to test against: it reads and writes stored through
    // these two functions, while holdOf(model) is what marks the model as held during a drag.
    slider.setSource({[&] { return stored; }, [&](double v) { stored = v; }, holdOf(model)});
    slider.resize(200, 44);
    // 500 is outside the range and has to be stored as the upper end, 100. setText does not finish
    // an edit, so editingFinished is emitted by hand.
    slider.field()->setText("500");
    Q_EMIT slider.field()->editingFinished();
    EXPECT_EQ(stored, 100);
    // The double click goes to the title, and brings back the default of 0.
    send(&slider, QEvent::MouseButtonDblClick, slider.titleRect().center(), Qt::LeftButton);
    EXPECT_EQ(stored, 0);
    // A press on the track near the default lands on it exactly.
    send(&slider, QEvent::MouseButtonPress, QPointF(101.5, slider.trackRect().center().y()), Qt::LeftButton);
    // On a track 200 wide covering -100 to 100, position 101.5 would be 1.5, which is close enough
    // to the default to become 0.
    EXPECT_EQ(stored, 0);
    send(&slider, QEvent::MouseMove, QPointF(20, slider.trackRect().center().y()), Qt::LeftButton);
    // Position 20 is 20 units above the lower end, so -80. It is far from the default and is
    // stored unsnapped.
    EXPECT_NEAR(stored, -80, 1e-9);
    EXPECT_TRUE(core_calls::sliderHeld(model)) << "the preview takes its quick path during the drag";
    send(&slider, QEvent::MouseButtonRelease, QPointF(20, slider.trackRect().center().y()), Qt::NoButton);
    EXPECT_FALSE(core_calls::sliderHeld(model));
}

TEST_F(ColourTabView, TheCurveEditorFollowsTheKindAndAClickWritesTheTargetsCurve) {
    CurvesSection section(model);
    auto* editor = shown<HueCurveEditor>(&section);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->kind(), HueCurveKind::hueHue);
    // A new kind brings a new editor, so the pointer is fetched again from the section after
    // events have run.
    core_calls::colourModel(model).setHueCurveKind(HueCurveKind::hueSat);
    QCoreApplication::processEvents();
    ASSERT_TRUE(section.editor());
    EXPECT_EQ(section.editor()->kind(), HueCurveKind::hueSat);
    HueCurveEditor* e = section.editor();
    // The bottom 14 points of the editor are not part of the plot, so this is the middle of the
    // plot, on its zero line.
    const QPointF at(e->width() / 2.0, (e->height() - 14) / 2.0);
    send(e, QEvent::MouseButtonPress, at, Qt::LeftButton);
    // An empty curve gains its eight anchors along with the clicked point, which makes nine.
    EXPECT_EQ(core_calls::settings(model).colour.curves.hueSat.size(), 9u) << "the anchors and the new point";
    // The new point still lies on the flat curve after the press; moving it 30 points up is what
    // bends the curve. The hold has to last from the drag to the release.
    send(e, QEvent::MouseMove, at - QPointF(0, 30), Qt::LeftButton);
    EXPECT_TRUE(core_calls::sliderHeld(model));
    send(e, QEvent::MouseButtonRelease, at - QPointF(0, 30), Qt::NoButton);
    EXPECT_FALSE(core_calls::sliderHeld(model));
    EXPECT_FALSE(HueCurves::isFlat(core_calls::settings(model).colour.curves.hueSat));
    // Only the curve of the kind being shown may be written.
    EXPECT_TRUE(core_calls::settings(model).colour.curves.hueHue.empty());
}

TEST_F(ColourTabView, ALayerOfAMissingLookStillShowsItsStrength) {
    EditSettings s = core_calls::settings(model);
    LUTLayer layer;
    // No look has this id, so the layer cannot be matched to one. Its row must still appear, with
    // the strength rounded from 37.6 to 38%.
    layer.lookID = "gone";
    layer.amount = 37.6;
    s.colour.layers.push_back(layer);
    core_calls::setSettings(model, s);
    LayersSection section(model);
    shown<QWidget>(&section);
    bool missing = false;
    for (auto* l : section.findChildren<QLabel*>()) missing |= l->text() == "Missing look";
    EXPECT_TRUE(missing);
    auto* strength = section.findChild<ValueSlider*>();
    ASSERT_TRUE(strength);
    EXPECT_EQ(strength->shown(), "38%");
}

TEST_F(ColourTabView, ThePaletteWaitsWithASpinnerUntilItIsRead) {
    PaletteSection section(model);
    auto* spinner = shown<Spinner>(&section);
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isVisibleTo(&section));
    PaletteColor c;
    c.lch = {0.6, 0.1, 40};
    c.share = 1;
    // Setting a palette is what ends the wait: the spinner has to hide within this call, without
    // event processing.
    core_calls::colourModel(model).setColorPalette({c});
    EXPECT_FALSE(spinner->isVisibleTo(&section));
}

TEST_F(ColourTabView, TheReferenceLineHidesShowsAndRemovesTheReference) {
    PaletteSection section(model);
    shown<QWidget>(&section);
    // Compares the whole text, so it finds a button only while that is its current label.
    auto button = [&](const QString& text) -> QPushButton* {
        for (auto* b : section.findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    };
    // The pointer is kept because the same button turns into "Show" after a click, when a search
    // for "Hide" would no longer find it. The line's widgets exist even without a reference; they
    // are only hidden.
    QPushButton* hide = button("Hide");
    ASSERT_TRUE(hide);
    EXPECT_FALSE(hide->isVisibleTo(&section)) << "no reference, no line";
    ReferenceCloud reference;
    reference.name = "film still.jpg";
    core_calls::colourModel(model).setReferenceCloud(reference);
    EXPECT_TRUE(hide->isVisibleTo(&section));
    hide->click();
    // Hiding changes only whether the reference is shown. The cloud itself stays until Remove
    // clears it, and then the whole line goes.
    EXPECT_FALSE(core_calls::colourModel(model).showReference());
    EXPECT_EQ(hide->text(), "Show");
    hide->click();
    EXPECT_TRUE(core_calls::colourModel(model).showReference());
    button("Remove")->click();
    EXPECT_FALSE(core_calls::colourModel(model).referenceCloud());
    EXPECT_FALSE(hide->isVisibleTo(&section));
}

}  // namespace
}  // namespace colour_tab_test
}  // namespace k58::test
