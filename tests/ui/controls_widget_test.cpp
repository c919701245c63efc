/*
 * Drives slider, button, section, sheet and layout widgets with hand-built mouse events, emitted
 * signals and direct calls, then checks both what the widget shows and what reached the model.
 * Tests on the fixture get a fresh model over a store in a temporary folder; bindings carry a
 * widget's write into the model and the model's new value back to the widget. The free-standing
 * tests at the end need no such model, or must destroy one midway. The tips preference is held by
 * a process-wide object rather than by the fixture, so tests that touch it set it to off again
 * before they end.
 */
#include "model/core_calls_history.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_requests.h"
#include "model/model_requests.h"
#include "model/core_calls_window_shown.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model/core_calls.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_window.h"
#include "model_fixture.h"
#include "model/video_calls.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/find_control_field.h"
#include "ui/controls/fine_slider.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/panel_section.h"
#include "ui/controls/save_look_sheet.h"
#include "ui/controls/section_rules.h"
#include "ui/controls/value_slider.h"
#include "ui/controls/video_lut_sheet.h"
#include "ui/inspector/tab_panels.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QImage>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace k58::test {
namespace controls_widget_test {
namespace {

// Delivers one event synchronously, so its effects can be checked on the next line. The event's
// own button is the left one even for moves; `held` is the set still down after the event, which
// is why a release has to pass NoButton while presses and drags keep the default.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held = Qt::LeftButton,
           Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, keys);
    QCoreApplication::sendEvent(w, &e);
}
void click(QWidget* w, QPoint at) {
    mouse(w, QEvent::MouseButtonPress, at);
    mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Member order carries the lifetimes: the folder exists before the store that names a file in it,
// and the store and scheduler before the model that holds pointers to them. Destruction runs the
// other way, so the model goes while its store is still there.
class ControlWidgets : public ::testing::Test {
protected:
    // This body runs after the members are built, so the model is made before the application is
    // ensured; widgets are created only in test bodies, by which time the application exists.
    ControlWidgets() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) {
        ensureApplication();
    }
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    // Bound by dereferencing the owner, so it must stay declared after `modelOwner`.
    ModelState& model = *modelOwner;
};

TEST_F(ControlWidgets, SliderReadsAndWritesItsEditField) {
    auto exposure = std::make_unique<ValueSlider>("Exposure", ValueRange{-4, 4}, 0);
    auto grain = std::make_unique<ValueSlider>("Grain", ValueRange{0, 100}, 18);
    bindEdit(model, exposure.get(), &EditSettings::exposure);
    bindEdit(model, grain.get(), &EditSettings::grain);
    EXPECT_EQ(grain->value(), 18);

    // The update count is static, shared by the sliders, so it is cleared after binding. A count
    // of 1 below then shows that only one of the two bound sliders was refreshed by the write.
    ValueSlider::clearUpdates();
    EditSettings s = core_calls::settings(model);
    s.exposure = 1.5;
    core_calls::setSettings(model, s);
    EXPECT_EQ(exposure->value(), 1.5);
    // The text is rounded to a whole number with a sign, while value() keeps the exact 1.5.
    EXPECT_EQ(exposure->shown(), "+2");
    EXPECT_EQ(ValueSlider::updates(), 1);  // the grain slider was left alone

    // A film field written while film is off switches film on in the same write.
    ASSERT_FALSE(core_calls::settings(model).filmOn);
    // Goes through the slider's write path: 18 + 10 = 28 lands in the model together with the film
    // switch.
    grain->nudge(10);
    EXPECT_EQ(core_calls::settings(model).grain, 28);
    EXPECT_TRUE(core_calls::settings(model).filmOn);
    // An exposure write leaves film as it is; an equal write changes nothing.
    s = core_calls::settings(model);
    // Film is put back to off first; otherwise the reset from 1.5 to 0 could not show that an
    // exposure write leaves the switch alone.
    s.filmOn = false;
    core_calls::setSettings(model, s);
    exposure->reset();
    EXPECT_EQ(core_calls::settings(model).exposure, 0);
    EXPECT_FALSE(core_calls::settings(model).filmOn);
    // Counted once exposure is already 0, so the next reset writes an equal value and must add no
    // undo step.
    int undo = int(core_calls::undoStack(model).size());
    exposure->reset();
    EXPECT_EQ(int(core_calls::undoStack(model).size()), undo);
}

// A write walks only the bindings of its row: each row's bindings are called once for each
// write of it, and the bindings of other rows are neither called nor visited.
TEST_F(ControlWidgets, AWriteReachesOnlyTheBindingsOfItsRow) {
    ModelBinder& binder = ModelBinder::of(model);
    struct Row {
        ModelRow row;
        const char* name;
        int bindings;
        std::function<void()> write;
    };
    // A feature model's rows count from 0 as the core's do: isPlaying shares its number with
    // currentIndex, and each must reach only its own table's bindings.
    const ModelRow playing = video_calls::isPlayingRow();
    // A precondition of the test: if the two numbers drifted apart, a binder that mixed up the
    // tables would no longer be caught by these rows.
    ASSERT_EQ(playing.index, std::uint16_t(core::currentIndex));
    // The boolean rows write the opposite of their present value, so those writes are real changes
    // whatever state the model starts in.
    const Row rows[] = {
        {core::showClipping, "showClipping", 3, [this] { core_calls::setShowClipping(model, !core_calls::showClipping(model)); }},
        {core::showUI, "showUI", 1, [this] { core_calls::setShowUI(model, !core_calls::showUI(model)); }},
        {core::showingFindControl, "showingFindControl", 2,
         [this] { core_calls::setShowingFindControl(model, !core_calls::showingFindControl(model)); }},
        {core::currentIndex, "currentIndex", 1, [this] { core_calls::setCurrentIndex(model, std::nullopt); }},
        {playing, "isPlaying", 2, [this] { video_calls::setIsPlaying(model, !video_calls::isPlaying(model)); }},
    };
    QObject owner;
    std::map<int, int> calls;  // by the row's place in `rows`
    int total = 0;
    for (int at = 0; at < int(std::size(rows)); ++at) {
        total += rows[at].bindings;
        // watch() calls the binding once straight away as well as on later writes, hence the
        // counts checked right after this loop. `at` is captured by value because the loop
        // variable moves on, `calls` by reference so that the lambdas share one tally.
        for (int i = 0; i < rows[at].bindings; ++i) binder.watch(&owner, rows[at].row, [&calls, at] { ++calls[at]; });
    }
    for (int at = 0; at < int(std::size(rows)); ++at)
        EXPECT_EQ(calls[at], rows[at].bindings) << "each binding reads its row at once";
    for (int at = 0; at < int(std::size(rows)); ++at) {
        SCOPED_TRACE(rows[at].name);
        // Drops the calls made at registration and the zero entries that indexing can create. The
        // whole-map comparison below then fails if another row's binding runs, since that would
        // add a second key.
        calls.clear();
        // visited() is a running total, so only the difference across the write means anything. It
        // catches bindings that are walked past without being called, which the call map cannot
        // see.
        const std::size_t visited = binder.visited();
        rows[at].write();
        EXPECT_EQ(calls, (std::map<int, int>{{at, rows[at].bindings}}));
        EXPECT_EQ(binder.visited() - visited, std::size_t(rows[at].bindings)) << "no other row's binding is walked";
    }
    {
        QObject gone;
        // Place 1 is showUI, which already has one binding under `owner`. This second one runs
        // once on registration, and its owner is destroyed at the end of the block.
        binder.watch(&gone, core::showUI, [&calls] { ++calls[1]; });
    }
    calls.clear();
    core_calls::setShowUI(model, !core_calls::showUI(model));
    EXPECT_EQ(calls[1], 1) << "a gone owner's binding is not called";
    // The total is 3 + 1 + 2 + 1 + 2 = 9, so the dead owner's binding has been removed from the
    // binder and not merely skipped.
    EXPECT_EQ(binder.bindingCount(), std::size_t(total));
}

TEST_F(ControlWidgets, TypedValuesAndTheTape) {
    ValueSlider slider("Contrast", ValueRange{-100, 100}, 0);
    bindEdit(model, &slider, &EditSettings::contrast);
    slider.resize(212, 44);
    slider.show();
    // The cases run in order on one slider and depend on each other: 999 is clamped to 100, a
    // typographic minus is read as a sign, "abc" cannot be parsed and so keeps the -40 of the case
    // before, and a comma serves as the decimal mark.
    struct {
        const char* typed;
        double expected;
    } cases[] = {{"999", 100}, {"\u221240", -40}, {"abc", -40}, {"12,5", 12.5}};
    for (auto c : cases) {
        // Committing ends the editing, so the field is opened and fetched anew for each case
        // rather than kept across them.
        slider.openField();
        auto* field = slider.field();
        ASSERT_NE(field, nullptr);
        field->setText(QString::fromUtf8(c.typed));
        slider.commitField();
        EXPECT_FALSE(slider.editing());
        EXPECT_DOUBLE_EQ(core_calls::settings(model).contrast, c.expected) << c.typed;
    }
    slider.openField();
    slider.field()->setText("50");
    slider.cancelField();  // Escape keeps the value
    EXPECT_DOUBLE_EQ(core_calls::settings(model).contrast, 12.5);

    // The drag anchors where it starts (after a point of travel); 10 points more on a
    // −100…100 slider with 200 usable points move it by 10.
    mouse(&slider, QEvent::MouseButtonPress, QPoint(100, 34));
    // This first move only sets the anchor at x = 101, so the value stays at 12.5. The next move
    // is measured from there, not from the press: 111 - 101 = 10 points, and 12.5 + 10 = 22.5.
    mouse(&slider, QEvent::MouseMove, QPoint(101, 34));
    EXPECT_NEAR(core_calls::settings(model).contrast, 12.5, 1e-9);
    mouse(&slider, QEvent::MouseMove, QPoint(111, 34));
    EXPECT_NEAR(core_calls::settings(model).contrast, 22.5, 1e-9);
    EXPECT_TRUE(core_calls::sliderHeld(model)) << "the model is told of the drag";
    mouse(&slider, QEvent::MouseButtonRelease, QPoint(111, 34), Qt::NoButton);
    EXPECT_FALSE(core_calls::sliderHeld(model));
    // A double-click resets the slider, taking 22.5 back to 0, the default it was built with.
    mouse(&slider, QEvent::MouseButtonDblClick, QPoint(100, 34));
    EXPECT_EQ(core_calls::settings(model).contrast, 0);
}

// The ruler has 200 usable points for 90 degrees, 0.45 degrees a point, so 30 points give 13.5 and
// a tenth of that is 1.35.
TEST_F(ControlWidgets, HoldingShiftOrAltMakesADragTenTimesFiner) {
    // 30 points along a 90-degree Straighten ruler 212 points wide: 13.5 degrees plainly, a tenth with a modifier.
    struct {
        Qt::KeyboardModifiers keys;
        double expected;
    } cases[] = {{Qt::NoModifier, 13.5}, {Qt::ShiftModifier, 1.35}, {Qt::AltModifier, 1.35}};
    for (auto c : cases) {
        double angle = 0;
        ValueSlider slider("Straighten", ValueRange{-45, 45}, 0);
        // With no model bound, the source is a reader and a writer over a local. The writer also
        // calls showValue, so the slider's display follows what was stored. `angle` is declared
        // before the slider because both lambdas refer to it.
        slider.setSource({[&] { return angle; }, [&](double v) { angle = v; slider.showValue(v); }});
        slider.resize(212, 44);
        slider.show();
        mouse(&slider, QEvent::MouseButtonPress, QPoint(100, 34), Qt::LeftButton, c.keys);
        // The one-point move uses up the anchoring travel; the 30 points that count run from 101
        // to 131. The modifier is passed on every event of the drag.
        mouse(&slider, QEvent::MouseMove, QPoint(101, 34), Qt::LeftButton, c.keys);
        mouse(&slider, QEvent::MouseMove, QPoint(131, 34), Qt::LeftButton, c.keys);
        mouse(&slider, QEvent::MouseButtonRelease, QPoint(131, 34), Qt::NoButton, c.keys);
        EXPECT_NEAR(angle, c.expected, 1e-9) << int(c.keys);
        // The tooltip tells how.
        EXPECT_TRUE(slider.toolTip().contains("Shift")) << slider.toolTip().toStdString();
        EXPECT_TRUE(slider.toolTip().contains("fine")) << slider.toolTip().toStdString();
    }
}

TEST_F(ControlWidgets, PlainSlidersDragTenTimesFinerWithShiftToo) {
    // 40 points of drag from the handle over a 0…1000 range, plainly and with Shift.
    const Qt::KeyboardModifiers keys[] = {Qt::NoModifier, Qt::ShiftModifier};
    int moved[2] = {};
    for (int k = 0; k < 2; ++k) {
        FineSlider slider(Qt::Horizontal);
        slider.setRange(0, 1000);
        slider.setValue(500);
        slider.resize(300, 24);
        slider.show();
        // The style option is filled in by hand because QSlider's own initStyleOption is
        // protected. Its range and position must match the slider's, or the style would report the
        // handle somewhere else.
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.orientation = Qt::Horizontal;
        option.minimum = 0;
        option.maximum = 1000;
        option.sliderPosition = option.sliderValue = 500;
        const QPoint handle = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).center();
        mouse(&slider, QEvent::MouseButtonPress, handle, Qt::LeftButton, keys[k]);
        // Confirms the press took hold of the handle; a press on the groove would make the moves
        // below measure something else.
        ASSERT_TRUE(slider.isSliderDown());
        mouse(&slider, QEvent::MouseMove, handle + QPoint(40, 0), Qt::LeftButton, keys[k]);
        mouse(&slider, QEvent::MouseButtonRelease, handle + QPoint(40, 0), Qt::NoButton, keys[k]);
        moved[k] = slider.value() - 500;
        EXPECT_TRUE(slider.toolTip().contains("Shift")) << slider.toolTip().toStdString();
    }
    // The exact distance depends on the style's handle width, so only a lower bound is set: 40 of
    // 300 points is about 133 of 1000, and more once the handle narrows the travel.
    EXPECT_GT(moved[0], 100);
    // Values are whole numbers, so a tenth is matched to within 1: a plain drag of 140 would allow
    // 13 to 15.
    EXPECT_NEAR(moved[1], moved[0] / 10.0, 1.0);
}

TEST_F(ControlWidgets, ASolidGlassButtonIsWideEnoughForItsHeavierTitle) {
    for (bool compact : {true, false}) {
        GlassButton b("Apply to Photo");
        b.setCompact(compact);
        const int plain = b.sizeHint().width();
        b.setProminent(true);
        // Measures the title in the semibold face at the size used for this form, 12 compact and
        // 13 otherwise. The width hint must hold that text with at least 8 points over, and must
        // not shrink when the button turns prominent.
        const QFont face = Fonts::p(compact ? 12 : 13, FontWeight::semibold);
        EXPECT_GE(b.sizeHint().width() - 8, QFontMetrics(face).horizontalAdvance(b.text())) << compact;
        EXPECT_GE(b.sizeHint().width(), plain);
    }
}

TEST_F(ControlWidgets, SectionHeaderAndBypass) {
    SectionHeaderState s;
    s.open = true;
    s.hasReset = true;
    EXPECT_TRUE(s.showsReset());  // no bypass switch: Reset even when unchanged
    // `bypassed` has three states: unset means the section has no bypass switch, false means a
    // switch that is not engaged. Once there is a switch, Reset needs a changed section, and it
    // also needs an open one; the eye shows for a changed section even when closed.
    s.bypassed = false;
    EXPECT_FALSE(s.showsReset());
    EXPECT_FALSE(s.showsEye());
    s.changed = true;
    EXPECT_TRUE(s.showsReset() && s.showsEye());
    s.open = false;
    EXPECT_FALSE(s.showsReset());
    EXPECT_TRUE(s.showsEye());

    PanelSection section("Grain", "grain");
    // From here the signals are emitted by hand in place of clicks. Each goes to the model first,
    // under the key "grain", and the section's state is then read back to show that the change
    // returned to the widget.
    section.bindToModel(model, true, [this] { resetFilmSection(model, "grain"); });
    Q_EMIT section.openToggled(true);
    EXPECT_TRUE(core_calls::editSections(model).count("grain"));
    EXPECT_TRUE(section.state().open);
    Q_EMIT section.bypassToggled(true);
    EXPECT_TRUE(core_calls::bypassed(model).count("grain"));
    EXPECT_TRUE(*section.state().bypassed);
    // Taken after the first bypass, so that whatever render it asked for is already counted and
    // only the repeated call is measured.
    int renders = core_calls::requests(model).render;
    setBypassed(model, "grain", true);  // already off: no new set, no render
    EXPECT_EQ(core_calls::requests(model).render, renders);

    EditSettings e = core_calls::settings(model);
    e.grainSize = 70;
    core_calls::setSettings(model, e);
    EXPECT_TRUE(section.state().changed);
    // Runs the callback given to bindToModel, which restores the section's settings; the section
    // learns that it is unchanged again through its binding.
    Q_EMIT section.resetClicked();
    EXPECT_EQ(core_calls::settings(model).grainSize, EditSettings{}.grainSize);
    EXPECT_FALSE(section.state().changed);
}

// A section skips its own drawing for a paint of its body alone: every region still comes
// out as the whole section drawn, header, dot, bottom rule and all.
TEST_F(ControlWidgets, SectionPaintsOfPartsMatchTheWholeSection) {
    PanelSection section("Light", "light-paint");
    auto* row = new QWidget;
    row->setFixedHeight(40);
    section.content()->addWidget(row);
    section.setState({.open = true, .changed = true, .bypassed = false, .hasAuto = true, .hasReset = true});
    section.resize(300, 100);
    section.ensurePolished();
    // Read back rather than assumed, because a widget's minimum size can override the size asked
    // for. The bottom-edge rectangles below are placed from this actual height.
    const QSize size = section.size();
    auto drawn = [&](const QRegion& region) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A loud fill marks pixels that no paint touched: if a partial paint wrongly skips
        // something the whole paint draws, the magenta left there differs from the whole image.
        image.fill(QColor(255, 0, 255));
        section.render(&image, region.boundingRect().topLeft(), region);  // the region drawn where it lies
        return image;
    };
    const QImage whole = drawn(QRegion(section.rect()));
    const int h = size.height();
    struct Case {
        const char* name;
        QRect rect;
    };
    const std::vector<Case> cases = {
        {"the body alone", QRect(0, 40, 300, 30)},
        {"a strip of the header", QRect(10, 10, 200, 10)},
        {"across the header's foot", QRect(0, 30, 300, 20)},
        {"the bottom row", QRect(0, h - 1, 300, 1)},
        {"the row above it", QRect(0, h - 2, 300, 1)},
    };
    for (const Case& c : cases) {
        const QImage part = drawn(QRegion(c.rect));
        int differ = 0;
        // QRect's bottom() and right() are the last row and column inside the rectangle, so the
        // inclusive bounds cover it exactly. Pixels outside it are not compared, since the partial
        // paint was never asked for them.
        for (int y = c.rect.top(); y <= c.rect.bottom(); ++y)
            for (int x = c.rect.left(); x <= c.rect.right(); ++x) differ += part.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(differ, 0) << c.name;
    }
    // A glowing section draws over all of itself.
    struct Reach {
        QRect rect;
        bool glowing, draws;
    };
    // Pins the edges of the section's own drawing to the row: the header's share ends at y = 35
    // and 36 is body, while the last two rows belong to the foot and h - 3 does not. Glowing turns
    // the same body rectangle from skipped to drawn.
    for (const Reach& r : std::vector<Reach>{{QRect(0, 40, 300, 30), false, false},
                                             {QRect(0, 40, 300, 30), true, true},
                                             {QRect(0, 35, 300, 1), false, true},
                                             {QRect(0, 36, 300, 1), false, false},
                                             {QRect(0, h - 2, 300, 1), false, true},
                                             {QRect(0, h - 3, 300, 1), false, false}})
        EXPECT_EQ(sectionDrawsIn(QRegion(r.rect), size, r.glowing), r.draws) << r.rect.y() << " " << r.glowing;
}

TEST_F(ControlWidgets, SegmentedFindAndSheets) {
    GlassSegmented seg({"Fit", "100%"});
    int writes = 0, last = -1;
    seg.setWrite([&](int i) { ++writes, last = i; });
    seg.resize(200, 28);
    // setSelected reports whether the choice changed and does not call the write callback; the
    // count of 2 further down comes from the two clicks alone.
    EXPECT_TRUE(seg.setSelected(0));
    EXPECT_FALSE(seg.setSelected(0));
    // Two titles share 200 points, so x = 50 falls in segment 0, already chosen, and x = 150 in
    // segment 1.
    click(&seg, QPoint(50, 14));
    click(&seg, QPoint(150, 14));
    EXPECT_EQ(writes, 2);  // a tap on the chosen segment writes too
    EXPECT_EQ(last, 1);

    FindControlField find(model);
    find.field()->setText("zzz");
    EXPECT_EQ(find.message(), QString::fromUtf8("No control called \u201czzz\u201d"));
    find.field()->setText("expo");
    // Leaves the edit tab first, so that go() has a switch to make for the check below.
    core_calls::setTab(model, PanelTab::looks);
    find.go(find.results().at(0));
    EXPECT_EQ(core_calls::tab(model), PanelTab::edit);
    EXPECT_TRUE(core_calls::editSections(model).count("light"));
    // A clip's controls, by their names and by the words a video maker uses.
    for (const char* q : {"Gate weave", "Flicker", "Log footage", "clip"}) {
        find.field()->setText(QString::fromUtf8(q));
        ASSERT_FALSE(find.results().empty()) << q;
        EXPECT_TRUE(find.message().isEmpty()) << q;
        // "clip" is a search word, not the name of a control, so only the other three must come
        // first under their own names.
        if (std::string_view(q) != "clip") {
            EXPECT_EQ(find.results().at(0).name, q);
        }
        // Undoes the switch made by the pass before; without it the film tab would already be
        // showing and the check would pass with go() doing nothing.
        core_calls::setTab(model, PanelTab::edit);
        find.go(find.results().at(0));
        EXPECT_EQ(core_calls::tab(model), PanelTab::film) << q;
        EXPECT_TRUE(core_calls::editSections(model).count("footage")) << q;
    }
    // The arguments are the selected index, the step and the number of results. The selection
    // stops at both ends instead of wrapping, and an empty list gives 0.
    EXPECT_EQ(moveSelection(2, 1, 3), 2);
    EXPECT_EQ(moveSelection(0, 1, 0), 0);
    EXPECT_EQ(moveSelection(0, -1, 3), 0);

    EXPECT_EQ(defaultLookName(model), "My look");
    EXPECT_FALSE(lookNameUsable(" \t "));
    SaveLookSheet save(model);
    // A name of spaces alone counts as no name, so saving is disabled.
    save.nameField()->setText("  ");
    EXPECT_FALSE(save.saveButton()->isEnabled());

    std::optional<VideoLUTChoice> chosen;
    VideoLUTSheet luts(model, [&](VideoLUTChoice c) { chosen = c; });
    EXPECT_EQ(luts.choice().inputs.size(), 8u);
    EXPECT_EQ(luts.choice().size, 33);
    EXPECT_EQ(videoLUTInputs("vlog"), std::vector<LogProfile>{LogProfile::vlog});
    // Index 1 changes the size from the initial 33 to 65, which must come through in the choice
    // handed to the callback.
    luts.size()->setCurrentIndex(1);
    luts.chooseFolder();
    // Lets queued events run before `chosen` is checked, so the test does not rely on the callback
    // having come directly from chooseFolder().
    QCoreApplication::processEvents();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->size, 65);
    EXPECT_NE(videoLUTExplanation(model).find("your edit"), std::string::npos);
}

TEST_F(ControlWidgets, SliderIsOneAdjustableAccessibleElement) {
    ValueSlider slider("Tint", ValueRange{-100, 100}, 0);
    double value = 10;
    slider.setSource({[&value] { return value; }, [&value, &slider](double v) {
                          value = v;
                          slider.showValue(v);
                      }});
    slider.showValue(value);
    // Qt's accessibility cache owns the returned interface, so the test must not delete it.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Slider);
    EXPECT_EQ(a->text(QAccessible::Name), "Tint");
    EXPECT_EQ(a->text(QAccessible::Value), QString::fromStdString(slider.shown()));
    // The slider is presented as one element: assistive tools find no inner parts to step into.
    EXPECT_EQ(a->childCount(), 0);
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(value, 14);  // 2 % of a span of 200
    // Two steps down, because one would only return 14 to the starting 10; the second shows 10 - 4
    // = 6.
    a->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    a->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(value, 6);
    ASSERT_NE(a->valueInterface(), nullptr);
    EXPECT_EQ(a->valueInterface()->minimumValue().toDouble(), -100);
    EXPECT_EQ(a->valueInterface()->currentValue().toDouble(), 6);
}

TEST_F(ControlWidgets, PanelTipsFollowTheStoredPreference) {
    PanelFind& find = PanelFind::shared();
    // The preference is shared by the whole process, so it is put into a known state first instead
    // of trusting what ran before.
    find.setTipsShown(false);
    EXPECT_FALSE(panelTipsDefaults().boolean("showPanelTips").value_or(false));  // off unless set
    QWidget panel;
    QLabel* tip = panelText(PanelText::tip, "Drag sideways", &panel);
    QLabel* hint = panelText(PanelText::hint, "Applies to the whole photo", &panel);
    // isHidden() is used because the panel itself is never shown: isVisible() would be false for
    // both labels, whatever the preference. Hints are not governed by it and stay.
    EXPECT_TRUE(tip->isHidden());
    EXPECT_FALSE(hint->isHidden());
    find.setTipsShown(true);
    EXPECT_FALSE(tip->isHidden());
    EXPECT_EQ(panelTipsDefaults().boolean("showPanelTips"), true);
    // A later tip starts the way the preference stands.
    QLabel* later = panelText(PanelText::tip, "Hold Alt for fine steps", &panel);
    EXPECT_FALSE(later->isHidden());
    find.setTipsShown(false);
    EXPECT_TRUE(tip->isHidden());
    EXPECT_TRUE(later->isHidden());
}

// A model's panels hand the tips preference their model's store; when the model goes first
// (a test's, ahead of the process) the store it named must not be written through afterwards.
TEST(PanelTips, AGoneModelsStoreIsForgotten) {
    // Stands outside the fixture because the model and its store have to be destroyed partway
    // through the test.
    ensureApplication();
    const DefaultsStore* gone = nullptr;
    {
        TempDir dir;
        ManualScheduler scheduler;
        DefaultsStore store(dir / "defaults.json");
        OwnedModel modelOwner = makeModel(&scheduler, &store);
        ModelState& model = *modelOwner;
        // Building the panel is enough to hand the store over, so it is deleted at once, while its
        // model is still alive.
        delete makeTabPanel(model, InspectorTab::adjust, false);
        EXPECT_EQ(&PanelFind::shared().defaults(), &store);
        // Kept only as an address to compare with; after the block ends the store is destroyed and
        // this pointer must not be followed.
        gone = &store;
    }
    EXPECT_NE(&PanelFind::shared().defaults(), gone);
    PanelFind::shared().setTipsShown(true);  // written to the process's defaults
    EXPECT_TRUE(PanelFind::shared().tipsShown());
    PanelFind::shared().setTipsShown(false);
}

TEST(SegmentTitles, ShrinkToEightTenthsBeforeTheyAreCut) {
    ensureApplication();
    QFont font = Fonts::p(11);
    const QString title = QStringLiteral("Calibration");
    const int wide = QFontMetrics(font).horizontalAdvance(title);
    struct Case {
        const char* name;
        double room;  // as a share of the title's own width
        bool smaller, fits;
    };
    const Case cases[] = {
        {"room to spare", 1.2, false, true},
        {"a little short", 0.9, true, true},
        {"far too short", 0.5, true, false},
    };
    for (const Case& c : cases) {
        const int room = int(wide * c.room);
        // The font shrinks only as far as 0.8 of its size. A room of 0.9 of the title's width can
        // be met within that limit, while 0.5 cannot, so that title stays at the reduced size and
        // is cut.
        const QFont fitted = fittedTitleFont(font, title, room);
        EXPECT_EQ(fitted.pointSizeF() < font.pointSizeF(), c.smaller) << c.name;
        EXPECT_GE(fitted.pointSizeF(), 0.8 * font.pointSizeF() - 1e-9) << c.name;
        // elidedText returns the title unchanged when it fits, so comparing the two strings tells
        // whether it was cut.
        const QString shown = QFontMetrics(fitted).elidedText(title, Qt::ElideRight, room);
        EXPECT_EQ(shown == title, c.fits) << c.name << ": " << shown.toStdString();
    }
}

TEST(BoxLayouts, TakeTheirWidgetMarginsAndSpacingAsGiven) {
    ensureApplication();
    struct Case {
        const char* name;
        bool column, overWidget;
        QMargins margins;
        int spacing;
    };
    const Case cases[] = {
        {"a column over its widget", true, true, {22, 9, 14, 3}, 12},
        {"a row over its widget", false, true, {1, 2, 3, 4}, 0},
        {"a column to add to another layout", true, false, {0, 0, 0, 0}, 7},
        {"a row to add to another layout", false, false, {8, 6, 8, 6}, 4},
    };
    for (const Case& c : cases) {
        QWidget widget;
        QWidget* parent = c.overWidget ? &widget : nullptr;
        // The casts give both arms of the conditional one common type, so that a single pointer
        // serves for columns and rows.
        QBoxLayout* layout = c.column ? static_cast<QBoxLayout*>(columnLayout(parent, c.margins, c.spacing))
                                      : static_cast<QBoxLayout*>(rowLayout(parent, c.margins, c.spacing));
        // A layout set on a widget is deleted by that widget, so only a parentless one is owned
        // here. Holding both kinds would delete the first twice; holding neither would leak the
        // second.
        std::unique_ptr<QBoxLayout> loose(c.overWidget ? nullptr : layout);
        EXPECT_EQ(layout->direction(), c.column ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight) << c.name;
        EXPECT_EQ(widget.layout() == layout, c.overWidget) << c.name;
        EXPECT_EQ(layout->parentWidget(), parent) << c.name;
        EXPECT_EQ(layout->contentsMargins(), c.margins) << c.name;
        EXPECT_EQ(layout->spacing(), c.spacing) << c.name;
    }
}

}  // namespace
}  // namespace controls_widget_test
}  // namespace k58::test
