// The Edit and Film tabs driven through their widgets against a model: every row reaches its
// field, sliders never commit, choices, check boxes, switches and resets are one undo step
// each, and the section headers follow.
#include "engine/source_info.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/render_model.h"
#include "model/masks_calls.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/colour/precise_slider.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/panel_section.h"
#include "ui/controls/value_slider.h"
#include "ui/inspector/edit_tab.h"
#include "ui/inspector/film_tab.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/panel_rules.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <memory>

namespace k58::test {
namespace inspector_tabs_test {
namespace {

// Looks a setting up by name so that a table row can carry its field as text. Only doubles are
// compared; a misspelled name, or one that belongs to a field of another type, leaves NaN, which
// equals nothing and so fails the caller's EXPECT_DOUBLE_EQ.
double fieldOf(const EditSettings& s, std::string_view name) {
    double out = std::nan("");
    EditSettings::visitFields(s, [&](std::string_view n, const auto& v) {
        // The visitor is instantiated for each field type, so the type test has to be resolved at
        // compile time: with a plain if, a curve or a list of mixer bands would also have to be
        // assignable to a double. The decay strips the const reference that the parameter adds.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, double>)
            if (n == name) out = v;
    });
    return out;
}

// Sends a press and a release straight to the widget, so both are handled before the call returns
// and no event loop is needed. The point is in the widget's own coordinates. The release reports
// no buttons held, because the left one is already up by then.
void click(QWidget* w, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// The fixture owns one model and leaves building the tab to each test, because some need the photo
// set before the tab exists and others need to see an existing tab follow a change.
class InspectorTabs : public ::testing::Test {
protected:
    InspectorTabs() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) {
        ensureApplication();
        SectionSet all;
        for (const auto& id : core_calls::sectionKeys()) all.insert(id);
        // The quick section is added by hand on top of the listed keys, since the tests also look
        // into that section.
        all.insert("quick");
        core_calls::setEditSections(model, all);
    }
    // The as-shot temperature is 5000 K for raw and other photos alike, so when a row changes its
    // text between the two calls, only the raw flag can have caused it.
    void photo(bool raw) {
        SourceInfo info;
        info.isRAW = raw;
        info.asShotKelvin = 5000;
        core_calls::setInfo(model, info);
    }
    template <class Tab>
    void show(Tab& tab) {
        // The great height gives the long column of sections room at once. The events are then
        // processed so that the layout has run before a test works out a click position from a
        // widget's width.
        tab.resize(330, 6000);
        tab.show();
        QCoreApplication::processEvents();
    }
    PanelSection* section(QWidget& tab, const std::string& id) {
        // A section's object name is the same id that the model uses for changed and bypassed
        // sections, so one string serves both lookups. The result is null when the tab has no such
        // section.
        return tab.findChild<PanelSection*>(QString::fromStdString(id));
    }
    // Titles are unique only within a section: the Film tab has an "Amount" under grain, lab and
    // print. The search is therefore narrowed to the section first. A missing section or title
    // gives null, which callers must check before typing.
    ValueSlider* slider(QWidget& tab, const std::string& id, const QString& title) {
        PanelSection* s = section(tab, id);
        if (!s) return nullptr;
        for (ValueSlider* v : s->findChildren<ValueSlider*>())
            if (v->title() == title) return v;
        return nullptr;
    }
    // Types a value into the slider's field, as a person would.
    static void type(ValueSlider* v, const QString& text) {
        // The order is fixed: the field is opened, then filled, then committed, since the commit
        // takes what stands in the field. The commit here is that of the text field; it adds no
        // undo step by itself.
        v->openField();
        v->field()->setText(text);
        v->commitField();
    }
    // Tests compare this count with one taken just before the action, so steps left by the setup
    // do not matter.
    std::size_t steps() const { return core_calls::undoStack(model).size(); }

    // The declaration order carries the construction. The defaults need the directory, the model
    // takes pointers to the scheduler and the defaults, and the reference binds to the finished
    // model. Destruction runs the other way, so the model goes before the things it points to.
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    ModelState& model = *modelOwner;
};

// One slider and its round trip: the text typed, the number stored and the label shown. The last
// two are kept apart because labels round: 37.6 typed for Blending is stored as 37.6 and shown as
// "38".
struct SliderRow {
    const char* section;
    const char* title;
    const char* field;
    const char* typed;
    double expected;
    const char* shown;
};

TEST_F(InspectorTabs, EveryEditSliderReachesItsFieldWithoutCommitting) {
    // Without the raw flag, Temperature reads as a plain signed number, "+37"; for a raw photo the
    // same row would read in kelvin.
    photo(false);
    EditTab tab(model, PanelPart::all);
    show(tab);
    // Each typed value has to differ from the field's default, or the commit further down would
    // have no change to record. Noise reduction at 0.3 shows "0" and not "Off", because the word
    // stands for exactly zero.
    const SliderRow rows[] = {
        {"light", "Exposure", "exposure", "-1.25", -1.25, "-1.25 EV"},
        {"light", "Contrast", "contrast", "40", 40, "+40"},
        {"light", "Highlights", "highlights", "-30", -30, "-30"},
        {"light", "Shadows", "shadows", "25", 25, "+25"},
        {"light", "Whites", "whites", "5", 5, "+5"},
        {"light", "Blacks", "blacks", "-5", -5, "-5"},
        {"color", "Temperature", "temp", "37", 37, "+37"},
        {"color", "Tint", "tint", "-12", -12, "-12"},
        {"color", "Vibrance", "vibrance", "20", 20, "+20"},
        {"color", "Saturation", "saturation", "-20", -20, "-20"},
        {"presence", "Texture", "texture", "10", 10, "+10"},
        {"presence", "Clarity", "clarity", "15", 15, "+15"},
        {"presence", "Dehaze", "dehaze", "8", 8, "+8"},
        {"vignette", "Amount", "postVignette", "-20", -20, "-20"},
        {"vignette", "Midpoint", "vignetteMidpoint", "75", 75, "75"},
        {"vignette", "Roundness", "vignetteRoundness", "20", 20, "+20"},
        {"vignette", "Feather", "vignetteFeather", "30", 30, "30"},
        {"grading", "Balance", "gradeBalance", "1", 1, "+1"},
        {"grading", "Blending", "gradeBlending", "37.6", 37.6, "38"},
        {"detail", "Sharpening", "sharpening", "60", 60, "60"},
        {"detail", "Noise reduction", "noiseReduction", "0.3", 0.3, "0"},
        {"lens", "Purple fringe", "defringePurple", "40", 40, "40"},
        {"lens", "Green fringe", "defringeGreen", "30", 30, "30"},
    };
    for (const SliderRow& r : rows) {
        SCOPED_TRACE(r.title);
        ValueSlider* v = slider(tab, r.section, r.title);
        // Ends the test on a missing row, since the next calls dereference the pointer.
        ASSERT_NE(v, nullptr);
        std::size_t before = steps();
        type(v, r.typed);
        EXPECT_DOUBLE_EQ(fieldOf(core_calls::settings(model), r.field), r.expected);
        EXPECT_EQ(v->shown(), r.shown);
        EXPECT_EQ(steps(), before);  // a slider leaves the commit to the model's debounce
        // Committing by hand closes this row's edit, so the next row starts with nothing pending
        // and its own count begins clean.
        core_calls::editModel(model).commit();
        EXPECT_EQ(steps(), before + 1);
        EXPECT_TRUE(core_calls::changedSections(model).count(r.section));
        // The change is checked twice: the line above asks the model, this one asks the header,
        // which has to have been refreshed from it.
        EXPECT_TRUE(section(tab, r.section)->state().changed);
    }
}

TEST_F(InspectorTabs, EditResetsAreOneStepAndWriteTheirDefaults) {
    photo(false);
    EditTab tab(model, PanelPart::all);
    show(tab);
    // Moves at least one field in each section of the table below, so that each of them has
    // something to reset.
    EditSettings s = core_calls::settings(model);
    s.exposure = 1;
    s.temp = 20;
    s.texture = 5;
    s.postVignette = 30;
    s.vignetteMidpoint = 80;
    // Only the red channel is bent, with its middle lifted from 0.5 to 0.7, so the curve reset has
    // to reach beyond the channel the tab opens on.
    s.curve.red = {{0, 0}, {0.5, 0.7}, {1, 1}};
    s.gradeShadows = {200, 40};
    s.gradeBlending = 10;
    s.mixer[3].lum = 20;
    s.removeCA = true;
    s.caRed = 3;
    s.lensCorrection = false;
    s.useLensProfile = false;
    s.clarity = 9;
    core_calls::setSettings(model, s);
    // Without this commit the settings above would still be pending, and the first reset would add
    // a step for them besides its own, giving two where one is expected.
    core_calls::editModel(model).commit();
    // Band 5 is not the band that was edited, which is 3. The reset therefore has to clear a band
    // that is not on view, and the choice of band can be checked afterwards.
    tab.setBand(5);
    const std::pair<const char*, std::function<bool(const EditSettings&)>> resets[] = {
        {"light", [](const EditSettings& e) { return e.exposure == 0; }},
        {"color", [](const EditSettings& e) { return e.temp == 0; }},
        {"presence", [](const EditSettings& e) { return e.texture == 0 && e.clarity == 0; }},
        {"vignette", [](const EditSettings& e) { return e.postVignette == 0 && e.vignetteMidpoint == 50; }},
        {"curve", [](const EditSettings& e) { return e.curve.isNeutral(); }},
        {"grading", [](const EditSettings& e) { return e.gradeShadows == GradeWheel{} && e.gradeBlending == 50; }},
        {"mixer", [](const EditSettings& e) { return e.mixer == MixerBand::defaultMixer(); }},
        {"lens",
         [](const EditSettings& e) { return e.lensCorrection && !e.removeCA && e.caRed == 0 && !e.useLensProfile; }},
    };
    for (const auto& [id, check] : resets) {
        SCOPED_TRACE(id);
        PanelSection* sec = section(tab, id);
        ASSERT_NE(sec, nullptr);
        EXPECT_TRUE(sec->state().showsReset());
        std::size_t before = steps();
        // The signal is emitted directly in place of a click on the reset button. The connected
        // handler runs inside the emit, so the model can be read on the next line.
        Q_EMIT sec->resetClicked();
        EXPECT_TRUE(check(core_calls::settings(model)));
        EXPECT_EQ(steps(), before + 1);
        // The lens section may still count as changed after its reset, so this holds for the other
        // seven only. The id is wrapped in a std::string because comparing it with the literal as
        // it stands would compare two pointers.
        EXPECT_FALSE(core_calls::changedSections(model).count(id) && std::string(id) != "lens");
    }
    EXPECT_EQ(tab.band(), 5);  // the mixer reset keeps the chosen band
    // Detail is absent from the table above because its header offers no reset.
    EXPECT_FALSE(section(tab, "detail")->state().hasReset);
}

TEST_F(InspectorTabs, ResetRightAfterADragLeavesTwoSteps) {
    photo(false);
    EditTab tab(model, PanelPart::all);
    show(tab);
    type(slider(tab, "light", "Contrast"), "30");
    // Counted after the typing, which has added no step yet. The reset first closes the pending
    // contrast edit and then records itself, so a count of n becomes n + 2 and the value 30 stays
    // reachable by undo.
    std::size_t before = steps();
    Q_EMIT section(tab, "light")->resetClicked();
    EXPECT_EQ(steps(), before + 2);
}

TEST_F(InspectorTabs, BypassSwitchesTheSectionOffOnlyInThePreview) {
    photo(false);
    EditTab tab(model, PanelPart::all);
    show(tab);
    EditSettings s = core_calls::settings(model);
    s.sharpening = 60;
    s.postVignette = 30;
    // The feather is set as well, to show how little a bypass touches: in the render settings the
    // vignette amount drops from 30 to 0 while the feather stays at 70.
    s.vignetteFeather = 70;
    core_calls::setSettings(model, s);
    Q_EMIT section(tab, "detail")->bypassToggled(true);
    Q_EMIT section(tab, "vignette")->bypassToggled(true);
    EXPECT_EQ(core_calls::bypassed(model), (SectionSet{"detail", "vignette"}));
    EXPECT_EQ(core_calls::renderModel(model).renderSettings().sharpening, 0);
    EXPECT_EQ(core_calls::renderModel(model).renderSettings().postVignette, 0);
    EXPECT_EQ(core_calls::renderModel(model).renderSettings().vignetteFeather, 70);
    // The edit itself keeps its 60; only the settings handed to the renderer are altered, so
    // lifting the bypass has nothing to restore.
    EXPECT_EQ(core_calls::settings(model).sharpening, 60);
    // The state is dereferenced before it is tested, so this section must carry a bypass value at
    // all.
    EXPECT_TRUE(*section(tab, "detail")->state().bypassed);
}

TEST_F(InspectorTabs, RowsFollowThePhotoAndTheEdit) {
    // The tab is built before a photo is described, and the row pointers taken here are used to
    // the end. The rows have to refresh in place; a tab that rebuilt them would leave these
    // pointers dangling.
    EditTab tab(model, PanelPart::all);
    show(tab);
    auto* noise = slider(tab, "detail", "Noise reduction");
    auto* temp = slider(tab, "color", "Temperature");
    auto* correction = section(tab, "lens")->findChild<QCheckBox*>();
    ASSERT_NE(correction, nullptr);
    EXPECT_EQ(noise->shown(), "Off");
    EXPECT_EQ(temp->shown(), "");
    photo(true);
    EXPECT_EQ(noise->shown(), "Auto");
    EXPECT_EQ(temp->shown(), "5000 K");
    // Asks whether the box would show if the tab did, so the answer depends on the row's own state
    // and not on the window being on screen.
    EXPECT_TRUE(correction->isVisibleTo(&tab));
    // Temperature is relative to the as-shot value: 0 reads as the 5000 K of the photo, and 100,
    // the value typed here, reads as 10000 K.
    type(temp, "100");
    EXPECT_EQ(temp->shown(), "10000 K");
    photo(false);
    EXPECT_FALSE(correction->isVisibleTo(&tab));

    auto* red = slider(tab, "lens", "Red / cyan");
    EXPECT_FALSE(red->isVisibleTo(&tab));
    QCheckBox* ca = nullptr;
    // The lens section holds more than one check box, so this one is found by its text; the plain
    // findChild above takes the first it meets.
    for (auto* b : section(tab, "lens")->findChildren<QCheckBox*>())
        if (b->text() == "Remove chromatic aberration") ca = b;
    ASSERT_NE(ca, nullptr);
    // Closes the temperature edit typed above, so that it cannot be counted with the check box
    // below.
    core_calls::editModel(model).commit();
    std::size_t before = steps();
    ca->setChecked(true);  // nothing to measure yet: it stays off
    EXPECT_FALSE(ca->isChecked());
    EXPECT_EQ(steps(), before);
    // A flat image of 80 by 60 pixels, four floats each, all 0.4. It gives the measurement
    // something to read but no edges, so the box stays on and the toast says why no fringing was
    // measured.
    core_calls::setProxy(model, std::make_shared<const Image>(Image::fromPixels({80, 60}, std::vector<float>(80 * 60 * 4, 0.4f))));
    ca->setChecked(true);
    EXPECT_TRUE(core_calls::settings(model).removeCA);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(core_calls::toast(model), "Not enough edges near the corners to measure colour fringing");
    EXPECT_TRUE(red->isVisibleTo(&tab));
    type(red, "2.5");
    EXPECT_EQ(red->shown(), "+2.5");
    ca->setChecked(false);
    EXPECT_FALSE(red->isVisibleTo(&tab));
    // Switching the correction off hides the red row but keeps its 2.5, so switching it on again
    // can take up the same value.
    EXPECT_EQ(core_calls::settings(model).caRed, 2.5);
}

TEST_F(InspectorTabs, QuickSectionFollowsThePins) {
    EditTab tab(model, PanelPart::all);
    show(tab);
    EXPECT_FALSE(section(tab, "quick")->isVisibleTo(&tab));
    core_calls::editModel(model).toggleQuick("exposure");
    // The middle key names no control and is skipped, so three keys give two rows. The rows follow
    // the order of the keys, which is why the first is Exposure.
    core_calls::setQuickKeys(model, {"exposure", "noSuchControl", "grain"});
    ASSERT_TRUE(section(tab, "quick")->isVisibleTo(&tab));
    auto sliders = section(tab, "quick")->findChildren<ValueSlider*>();
    ASSERT_EQ(sliders.size(), 2);
    EXPECT_EQ(sliders[0]->title(), "Exposure");
    EXPECT_EQ(sliders[0]->shown(), "+0.00 EV");
    type(sliders[0], "1");
    EXPECT_EQ(slider(tab, "light", "Exposure")->value(), 1);  // both bind the one field
}

TEST_F(InspectorTabs, CurveAndMixerWriteOnlyTheirPart) {
    EditTab tab(model, PanelPart::all);
    show(tab);
    auto* picker = section(tab, "curve")->findChild<GlassSegmented*>();
    ASSERT_NE(picker, nullptr);
    // The picker has four segments of equal width, so 1.5 quarters of the width is the middle of
    // the second one: at 300 pixels, x is 112.5. That segment is the red channel.
    click(picker, QPointF(picker->width() * 1.5 / 4, picker->height() / 2.0));
    EXPECT_EQ(tab.channel(), CurveChannel::red);

    tab.setBand(3);
    type(slider(tab, "mixer", "Luminance"), "20");
    EXPECT_EQ(core_calls::settings(model).mixer[3].lum, 20);
    EXPECT_EQ(core_calls::settings(model).mixer[0].lum, 0);
    // The same sliders serve all bands. Going back to band 0 has to reload them, or Luminance
    // would still show the 20 written to band 3.
    tab.setBand(0);
    EXPECT_EQ(slider(tab, "mixer", "Luminance")->value(), 0);

    // A recipe with fewer bands is completed when a band is written.
    EditSettings s = core_calls::settings(model);
    s.mixer.resize(2);
    core_calls::setSettings(model, s);
    tab.setBand(6);
    // Band 6 does not exist in a recipe cut to two bands. Reading it has to give 0 and not run
    // past the end; only the write below fills the list up to eight.
    EXPECT_EQ(slider(tab, "mixer", "Hue")->value(), 0);
    type(slider(tab, "mixer", "Hue"), "-10");
    // Stops here if the list is too short, because the next line indexes band 6.
    ASSERT_EQ(core_calls::settings(model).mixer.size(), 8u);
    EXPECT_EQ(core_calls::settings(model).mixer[6].hue, -10);
}

TEST_F(InspectorTabs, FilmSlidersTurnFilmOnAndChoicesAreOneStep) {
    FilmTab tab(model, PanelPart::all, true);
    show(tab);
    const SliderRow rows[] = {
        {"fexposure", "Rated at", "filmExposure", "-2", -2, "\u22122.0"},
        {"grain", "Amount", "grain", "40", 40, "40"},
        {"grain", "Follows density", "grainDensity", "10", 10, "10"},
        {"glow", "Halation colour", "halationHue", "14.9", 14.9, "Amber"},
        {"glow", "Falloff", "halationFalloff", "85.5", 85.5, "Long"},
        {"glow", "Vignette", "vignette", "35", 35, "35"},
        {"filmcolour", "Density", "density", "30", 30, "30"},
        {"lab", "Push / pull", "push", "1", 1, "+1.0"},
        {"lab", "Expired", "expired", "20", 20, "20"},
        {"print", "Paper tone", "paperTone", "-10", -10, "Cool 10"},
        {"print", "Shadows grade", "shadowGrade", "-1", -1, "00"},
        {"print", "Red", "printerRed", "-3", -3, "\u22123"},
        {"dust", "Scratches", "scratches", "15", 15, "15"},
    };
    for (const SliderRow& r : rows) {
        SCOPED_TRACE(r.title);
        // Film is switched off again before each row, so that finding it on afterwards can only
        // come from this slider. No commit follows, and the step count is taken after the change.
        core_calls::editModel(model).apply([](EditSettings& s) { s.filmOn = false; });
        ValueSlider* v = slider(tab, r.section, r.title);
        ASSERT_NE(v, nullptr);
        std::size_t before = steps();
        type(v, r.typed);
        EXPECT_DOUBLE_EQ(fieldOf(core_calls::settings(model), r.field), r.expected);
        EXPECT_EQ(v->shown(), r.shown);
        EXPECT_TRUE(core_calls::settings(model).filmOn);
        EXPECT_EQ(steps(), before);
        EXPECT_EQ(tab.filmOpacity(), 1);
    }

    // One tap on a segmented control and the setting it must leave behind. A predicate is used
    // because the fields have different enum types, and one is a bool.
    struct ChoiceRow {
        const char* section;
        int row;    // which choice row of the section
        int index;  // the segment tapped
        std::function<bool(const EditSettings&)> check;
    };
    const ChoiceRow choices[] = {
        {"fexposure", 0, 1, [](const EditSettings& e) { return e.format == FilmFormat::f120; }},
        {"grain", 0, 3, [](const EditSettings& e) { return e.grainType == GrainType::coarse; }},
        {"filmcolour", 0, 2, [](const EditSettings& e) { return e.dye == DyeResponse::slide; }},
        {"lab", 0, 1, [](const EditSettings& e) { return e.crossProcess == CrossProcess::slideAsNegative; }},
        {"lab", 1, 3, [](const EditSettings& e) { return e.scanner == Scanner::flat; }},
        {"print", 0, 3, [](const EditSettings& e) { return e.paper == Paper::glossy; }},
        {"print", 1, 2, [](const EditSettings& e) { return e.toning == Toning::sepia; }},
        {"dust", 0, 1, [](const EditSettings& e) { return !e.dustLight; }},
    };
    for (const ChoiceRow& c : choices) {
        SCOPED_TRACE(std::string(c.section) + " " + std::to_string(c.row));
        core_calls::editModel(model).apply([](EditSettings& s) { s.filmOn = false; });
        // The switching off is committed first; otherwise it would still be pending when the
        // segment is tapped, and the tap could not be counted as exactly one step.
        core_calls::editModel(model).commit();
        // Qt returns the children in the order they were added to their parent, so the row number
        // in the table depends on the order in which the section builds its choices.
        auto rowsOf = section(tab, c.section)->findChildren<GlassSegmented*>();
        ASSERT_GT(rowsOf.size(), std::size_t(c.row));
        GlassSegmented* g = rowsOf[c.row];
        ASSERT_TRUE(g->isVisibleTo(&tab));
        std::size_t before = steps();
        int n = int(g->items().size());
        // Aims at the middle of the segment: for index 3 of 4 that is 3.5 / 4, or 0.875 of the
        // width.
        click(g, QPointF(g->width() * (c.index + 0.5) / n, g->height() / 2.0));
        EXPECT_TRUE(c.check(core_calls::settings(model)));
        EXPECT_TRUE(core_calls::settings(model).filmOn);
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(g->selected(), c.index);
    }
}

TEST_F(InspectorTabs, FilmRowsShowWhileTheEditCallsForThem) {
    FilmTab tab(model, PanelPart::all, true);
    show(tab);
    auto* shift = slider(tab, "filmcolour", "Stock shift");
    auto* amount = slider(tab, "lab", "Amount");
    auto* toning = slider(tab, "print", "Amount");
    HueSlider* shadows = nullptr;
    // Hue sliders are a separate type that the title lookup does not cover, so this one is found
    // by its accessible name.
    for (HueSlider* h : section(tab, "print")->findChildren<HueSlider*>())
        if (h->accessibleName() == "Shadows") shadows = h;
    ASSERT_TRUE(shift && amount && toning && shadows);
    EXPECT_FALSE(shift->isVisibleTo(&tab));
    EXPECT_FALSE(amount->isVisibleTo(&tab));
    EXPECT_FALSE(toning->isVisibleTo(&tab));
    auto* stock = section(tab, "filmcolour")->findChild<QComboBox*>();
    ASSERT_NE(stock, nullptr);
    int cine = stock->findText("Cine 500T");
    std::size_t before = steps();
    // Emitting activated stands for a person's choice in the list. Setting the current index from
    // code would not do, as Qt does not emit activated for that.
    stock->activated(cine);
    EXPECT_EQ(core_calls::settings(model).stock, FilmStock::cine500T);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_TRUE(shift->isVisibleTo(&tab));
    // Nothing was typed into this row: choosing the stock is what leaves the shift at 60.
    EXPECT_EQ(shift->value(), 60);
    stock->activated(stock->findText("Colour"));  // a heading chooses nothing
    EXPECT_EQ(core_calls::settings(model).stock, FilmStock::cine500T);

    core_calls::editModel(model).apply([](EditSettings& s) { s.toning = Toning::split; s.crossProcess = CrossProcess::negativeAsSlide; });
    EXPECT_TRUE(toning->isVisibleTo(&tab));
    EXPECT_TRUE(shadows->isVisibleTo(&tab));
    EXPECT_TRUE(amount->isVisibleTo(&tab));
    // Gold toning hides the split hue, and film goes off here so that the write below has to turn
    // it on.
    core_calls::editModel(model).apply([](EditSettings& s) { s.toning = Toning::gold; s.filmOn = false; });
    EXPECT_FALSE(shadows->isVisibleTo(&tab));
    // The split hues are no film keys, yet they turn film on.
    core_calls::editModel(model).apply([](EditSettings& s) { s.toning = Toning::split; });
    shadows->write(200);
    EXPECT_EQ(core_calls::settings(model).toneShadowHue, 200);
    EXPECT_EQ(shadows->hue(), 200);
    EXPECT_TRUE(core_calls::settings(model).filmOn);
}

TEST_F(InspectorTabs, FilmSwitchAndResetFilm) {
    FilmTab tab(model, PanelPart::all, true);
    show(tab);
    auto* sw = tab.findChild<FilmSwitch*>();
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->status()->text(), "Off. Turn it on, or move any control below.");
    // While film is off the controls are dimmed to 0.45 but still work; once it is on the opacity
    // is 1.
    EXPECT_DOUBLE_EQ(tab.filmOpacity(), 0.45);
    std::size_t before = steps();
    sw->toggle()->click();
    EXPECT_TRUE(core_calls::settings(model).filmOn);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(sw->status()->text(), "Grain, glow, film colour and print are on.");

    // Mixes three film settings with two that are not reset. Grain goes from 70 to 18, the format
    // from f45 to f35 and the shadow hue from 100 to 230, while exposure and gate weave keep their
    // values and film stays on.
    core_calls::editModel(model).apply([](EditSettings& s) {
        s.grain = 70;
        s.format = FilmFormat::f45;
        s.toneShadowHue = 100;
        s.exposure = 1;
        s.gateWeave = 20;
    });
    auto* reset = tab.findChild<QAbstractButton*>("resetFilm");
    ASSERT_NE(reset, nullptr);
    before = steps();
    reset->click();
    const EditSettings& e = core_calls::settings(model);
    EXPECT_EQ(e.grain, 18);
    EXPECT_EQ(e.format, FilmFormat::f35);
    EXPECT_EQ(e.toneShadowHue, 230);
    EXPECT_EQ(e.exposure, 1);
    EXPECT_EQ(e.gateWeave, 20);
    EXPECT_TRUE(e.filmOn);
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(InspectorTabs, FilmHalvesAndScanArea) {
    // Each half is searched for what it must hold and for what belongs to the other one: the
    // negative section is in the first, dust and the film reset in the second. With the last
    // argument false, the first half has no film switch.
    FilmTab first(model, PanelPart::first, false), second(model, PanelPart::second, false);
    EXPECT_EQ(first.findChild<QAbstractButton*>("resetFilm"), nullptr);
    EXPECT_EQ(first.findChild<FilmSwitch*>(), nullptr);
    EXPECT_NE(first.findChild<PanelSection*>("negative"), nullptr);
    EXPECT_EQ(second.findChild<PanelSection*>("negative"), nullptr);
    EXPECT_NE(second.findChild<QAbstractButton*>("resetFilm"), nullptr);
    EXPECT_EQ(second.findChild<PanelSection*>("grain"), nullptr);
    EXPECT_NE(second.findChild<PanelSection*>("dust"), nullptr);

    FilmTab tab(model, PanelPart::all, true);
    show(tab);
    PanelSection* footage = section(tab, "footage");
    PanelSection* negative = section(tab, "negative");
    EXPECT_FALSE(footage->isVisibleTo(&tab));
    EXPECT_TRUE(negative->isVisibleTo(&tab));
    SourceInfo clip;
    clip.isVideo = true;
    core_calls::setInfo(model, clip);
    // The photo is also marked as looking like a negative, so the negative section has a reason to
    // show. Being a video has to win: footage appears and negative goes.
    masks_calls::setLooksNegative(model, true);
    EXPECT_TRUE(footage->isVisibleTo(&tab));
    EXPECT_FALSE(negative->isVisibleTo(&tab));
    // Footage rows describe the clip, not a film look, so moving one must leave film off, unlike
    // the sliders of the other sections.
    type(slider(tab, "footage", "Gate weave"), "40.4");
    EXPECT_EQ(slider(tab, "footage", "Gate weave")->shown(), "40");
    EXPECT_FALSE(core_calls::settings(model).filmOn);
    auto* log = footage->findChild<QComboBox*>();
    // Closes the gate weave edit, so the log profile chosen next is counted alone.
    core_calls::editModel(model).commit();
    std::size_t before = steps();
    log->activated(2);
    EXPECT_EQ(core_calls::settings(model).logProfile, LogProfile::appleLog);
    EXPECT_FALSE(core_calls::settings(model).filmOn);
    EXPECT_EQ(steps(), before + 1);
    // Both footage fields have been edited by now, yet the header of this section does not mark
    // them as a change.
    EXPECT_FALSE(footage->state().changed);
}

TEST(PanelFormats, Texts) {
    using namespace panel_format;
    // Halves round away from zero, 17.5 to "18" and -0.5 to "-1", while -0.4 must read "0" without
    // a sign. Grades go to the nearest half, so 4.74 gives "4.5". The bounds of the worded labels
    // are inclusive: 15 and 80 are still numbers, 14.9 and 80.1 are words.
    const std::pair<std::string, std::string> cases[] = {
        {plain(17.5), "18"},           {plain(-0.5), "-1"},          {plain(-0.4), "0"},
        {points(0.4), "0"},            {points(0.5), "+1"},          {points(-12), "\u221212"},
        {points(-2.5), "\u22123"},     {grade(-1), "00"},            {grade(-0.5), "-0.5"},
        {grade(2), "2"},               {grade(2.3), "2.5"},          {grade(4.74), "4.5"},
        {boxSpeed(0.04), "Box speed"}, {boxSpeed(-0.04), "Box speed"}, {boxSpeed(0.05), "+0.1"},
        {boxSpeed(-2), "\u22122.0"},   {boxSpeed(3), "+3.0"},        {halationColour(14.9), "Amber"},
        {halationColour(15), "15"},    {halationColour(80), "80"},   {halationColour(80.1), "Red"},
        {falloff(85), "85"},           {falloff(85.5), "Long"},      {falloff(14), "Quick"},
        {paperTone(0), "0"},           {paperTone(25), "Warm 25"},   {paperTone(-10), "Cool 10"},
        {ev(0), "+0.00 EV"},           {ev(-1.25), "-1.25 EV"},      {shift(0), "+0.0"},
        {shift(-3), "-3.0"},           {noise(0, true), "Auto"},     {noise(0, false), "Off"},
        {noise(0.3, true), "0"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace inspector_tabs_test
}  // namespace k58::test

namespace k58::test {
namespace inspector_tabs_test {
namespace {

TEST(PanelTheme, LabelsFollowTheAppearance) {
    ensureApplication();
    applyAppearance(Appearance::light, false);
    QLabel label("Film");
    themeText(&label, ThemeColour::fg);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), Theme::resolve(ThemeColour::fg, false));
    // The label is not themed a second time. It has to pick up the dark colour from the change of
    // appearance alone.
    applyAppearance(Appearance::dark, false);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), Theme::resolve(ThemeColour::fg, true));
    // The appearance belongs to the application, not to this label, so it is put back for the
    // tests that run later in the same process.
    applyAppearance(Appearance::light, false);
}

}  // namespace
}  // namespace inspector_tabs_test
}  // namespace k58::test
