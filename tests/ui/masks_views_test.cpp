// The Masks tab, the layer and part editors, the range bar and the mask overlay driven through
// their widgets against a model: what each shows, and that each reads and writes the model.
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "model/colour_model.h"
#include "engine/source_info.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_requests.h"
#include "model/model_requests.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/panel_section.h"
#include "ui/controls/value_slider.h"
#include "ui/masks/layer_editor.h"
#include "ui/photo/overlays/mask_overlay.h"
#include "ui/masks/mask_symbols.h"
#include "ui/masks/masks_tab.h"
#include "ui/masks/part_editor.h"
#include "ui/masks/range_bar.h"
#include "ui/inspector/tab_panels.h"
#include "model_fixture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

namespace k58::test {
namespace masks_views_test {
namespace {

using K = MaskPart::Kind;

// Sends a mouse event straight to `w` and returns once its handlers have run. The position picks
// no receiver, so `at` is in the widget's own coordinates. Left is named as the button for every
// type, moves included, and `buttons` says what is held: LeftButton for a press or drag, NoButton
// for a release or a hover.
void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Lets the widgets catch up with the model. Widgets dropped with deleteLater() are gone
// afterwards, so a pointer kept across this call is good only if its widget was not rebuilt.
void settle() {
    // Several rounds, since handling one posted event may post another.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    // processEvents() leaves deferred deletions queued here, with no event loop running. Without
    // this line findChild() would still find widgets that are due to go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Finds descendants of `root`, which must not be null, that are not hidden relative to it; `root`
// itself need not be on screen. With the default name, objects of any name match.
template <class W>
std::vector<W*> visible(QWidget* root, const QString& name = {}) {
    std::vector<W*> out;
    for (W* w : root->findChildren<W*>(name))
        if (w->isVisibleTo(root)) out.push_back(w);
    return out;
}

// Separators are left out, so an index into this list matches one into `menu->actions()` only
// where no separator comes before it.
QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) out << a->text();
    return out;
}

// Each test gets a fresh model holding a 6000 × 4000 still. Tests change the model through its own
// calls or through widget events, then run settle() before looking at widgets that may have been
// rebuilt.
class MasksViews : public ::testing::Test {
protected:
    MasksViews() {
        // Qt needs its application object before the first widget is made. The widgets come later,
        // in the test bodies or as members of a derived fixture, so this is early enough.
        ensureApplication();
        photo(6000, 4000);
    }
    // May be called again in the middle of a test to swap the still for a video or back; the
    // layers are not touched here.
    void photo(double w, double h, bool video = false) {
        SourceInfo info;
        info.pixelSize = {w, h};
        info.isVideo = video;
        core_calls::setInfo(m(), info);
        core_calls::setHasPhoto(m(), true);
    }
    ModelState& m() { return t.model; }
    // Tests compare this depth before and after an action: equal means no undo step was made, one
    // more means exactly one.
    std::size_t steps() { return core_calls::undoStack(m()).size(); }
    MaskLayer& layerAt(std::size_t i) { return const_cast<MaskLayer&>(core_calls::settings(m()).masks[i]); }
    TestModel t;
};

TEST_F(MasksViews, TheGridOffersTheKindsThePhotoCanUseAndAClickAddsALayer) {
    MasksTab tab(m());
    tab.resize(330, 900);
    tab.show();
    settle();
    // Looks the grid up and counts afresh on each call, so it holds even if the cells were
    // replaced in between.
    auto cells = [&] { return visible<QAbstractButton>(tab.findChild<QWidget*>("kindGrid")).size(); };
    EXPECT_EQ(cells(), 9u);
    EXPECT_EQ(tab.layerEditor(), nullptr);
    EXPECT_FALSE(tab.findChild<QWidget*>("layerList")->isVisibleTo(&tab));
    // Only the presence of a depth mask matters here: it brings one more kind, from nine cells to
    // ten.
    core_calls::masksModel(m()).setDepthMask(std::make_shared<const Image>(Image::constant({8, 8}, 0.5f, 0.5f, 0.5f)));
    settle();
    EXPECT_EQ(cells(), 10u);
    // The test leaves the depth mask set, yet the count drops from ten to four: for a video the
    // set of kinds is cut down whatever else is there.
    photo(1920, 1080, true);
    settle();
    EXPECT_EQ(cells(), 4u);

    // Back to a still, because the sky cell clicked next is not among the kinds a video gets.
    photo(6000, 4000);
    settle();
    tab.findChild<QAbstractButton*>("kind-sky")->click();
    settle();
    ASSERT_EQ(core_calls::settings(m()).masks.size(), 1u);
    EXPECT_EQ(core_calls::settings(m()).masks[0].name, "Sky");
    ASSERT_NE(tab.layerEditor(), nullptr);
    EXPECT_EQ(tab.layerEditor()->layer().id, core_calls::settings(m()).masks[0].id);
    EXPECT_TRUE(tab.findChild<QWidget*>("layerList")->isVisibleTo(&tab));
}

TEST_F(MasksViews, TheInspectorShowsTheTabWholeInEitherLayout) {
    for (bool spread : {false, true}) {
        // The panel is made without a parent, so the unique_ptr owns it and deletes it on each
        // pass. The cast checks that the panel is the tab itself, not a wrapper around it.
        std::unique_ptr<QWidget> panel(makeTabPanel(m(), InspectorTab::masks, spread));
        EXPECT_NE(dynamic_cast<MasksTab*>(panel.get()), nullptr) << spread;
    }
}

TEST_F(MasksViews, RowsSummariseTheirLayerAndOfferItsOperations) {
    core_calls::masksModel(m()).addMask(K::sky);
    core_calls::masksModel(m()).addMask(K::radial);
    MasksTab tab(m());
    tab.resize(330, 900);
    tab.show();
    settle();
    auto rows = visible<QWidget>(&tab, "layerRow");
    ASSERT_EQ(rows.size(), 2u);
    auto summary = rows[0]->findChild<QLabel*>("layerSummary");
    EXPECT_EQ(summary->text(), QString::fromUtf8("-0.50 EV \u00B7 sat +15"));

    // A copy of the id, which goes on naming the layer whatever happens to the list of masks.
    const Uuid sky = core_calls::settings(m()).masks[0].id;
    // A slider drag on the layer changes its summary text, not the rows.
    core_calls::masksModel(m()).updateMask(sky, false, [](MaskLayer& l) { l.adjust.exposure = 1; });
    settle();
    // Comparing pointers shows that the row was kept and not rebuilt. `summary`, fetched before
    // the change, can be read below for the same reason.
    EXPECT_EQ(visible<QWidget>(&tab, "layerRow")[0], rows[0]);
    EXPECT_EQ(summary->text(), QString::fromUtf8("+1.00 EV \u00B7 sat +15"));

    EXPECT_EQ(titles(tab.layerMenu(sky)),
              (QStringList{"Duplicate", "Invert Mask", "Move Up", "Move Down", QString::fromUtf8("Delete \u201CSky\u201D")}));
    core_calls::masksModel(m()).invertMask(sky);
    // Read before settle(): the menu takes its wording from the model at the time of the call, not
    // from the row.
    EXPECT_EQ(titles(tab.layerMenu(sky))[1], "Don't Invert");
    settle();
    // Fetched again, so the checks that follow do not depend on whether inverting rebuilt the
    // rows.
    rows = visible<QWidget>(&tab, "layerRow");
    EXPECT_EQ(rows[0]->findChild<QLabel*>("layerSummary")->text(),
              QString::fromUtf8("inverted \u00B7 +1.00 EV \u00B7 sat +15"));

    // A press on the row selects it; the eye hides the layer.
    send(rows[0], QEvent::MouseButtonPress, {150, 10}, Qt::LeftButton);
    EXPECT_EQ(core_calls::masksModel(m()).selectedMaskID(), sky);
    EXPECT_EQ(tab.layerEditor()->layer().id, sky);
    rows[0]->findChild<QAbstractButton*>("layerEye")->click();
    EXPECT_FALSE(core_calls::settings(m()).masks[0].enabled);
    settle();
    // The cast is unchecked and relies on "layerEye" being a SymbolButton. The row is looked up
    // again after settle() in case hiding the layer replaced it.
    auto* eye = static_cast<SymbolButton*>(visible<QWidget>(&tab, "layerRow")[0]->findChild<QAbstractButton*>("layerEye"));
    EXPECT_EQ(eye->symbol(), "eye.slash");
    EXPECT_EQ(eye->toolTip(), "Show this layer");
}

TEST_F(MasksViews, TheEarlierControlsShowWhileUsedAndGoWithTheBrush) {
    // One value in use is enough to bring up both sliders, the untouched "Subject light" included.
    core_calls::editModel(m()).apply([](EditSettings& s) { s.backgroundLight = 20; });
    MasksTab tab(m());
    tab.resize(330, 900);
    tab.show();
    settle();
    QStringList shown;
    for (ValueSlider* s : visible<ValueSlider>(&tab)) shown << s->title();
    EXPECT_EQ(shown, (QStringList{"Subject light", "Background light"}));
    EXPECT_EQ(visible<ValueSlider>(&tab)[1]->shown(), "+0.30 EV");

    // The light goes back to 0 in the same edit that adds a stroke, so the brush alone now keeps
    // the block alive and removing it must take the block away.
    core_calls::editModel(m()).apply([](EditSettings& s) {
        s.backgroundLight = 0;
        s.brush.strokes.push_back({{{0.5, 0.5}}, 0.05, false});
    });
    settle();
    auto* remove = tab.findChild<QAbstractButton*>("removeEarlierBrush");
    ASSERT_NE(remove, nullptr);
    remove->click();
    settle();
    EXPECT_TRUE(core_calls::settings(m()).brush.strokes.empty());
    // findChild() also returns hidden widgets, so null means that the block was destroyed and not
    // merely hidden.
    EXPECT_EQ(tab.findChild<QWidget*>("earlierEdits"), nullptr);
}

TEST_F(MasksViews, ChipsShowModeInvertAndSelectTheirPart) {
    core_calls::masksModel(m()).addMask(K::linear);
    core_calls::masksModel(m()).addPart(K::brush, MaskPart::Mode::subtract);
    LayerEditor editor(m(), core_calls::settings(m()).masks[0]);
    editor.resize(330, 1200);
    editor.show();
    settle();
    // The chips come in the order of the layer's parts: 0 is the linear gradient, 1 the
    // subtracting brush.
    auto chips = editor.findChildren<QWidget*>("partChip");
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0]->findChild<QAbstractButton*>("modeMenu"), nullptr);  // the first part has no mode
    auto* mode = chips[1]->findChild<QAbstractButton*>("modeMenu");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->toolTip(), "Subtract: change how this part combines with the ones above");

    const Uuid linear = core_calls::settings(m()).masks[0].parts[0].id;
    const std::size_t before = steps();
    // No settle() runs from here to the last press, so no deferred deletion can take the chips
    // gathered above.
    chips[0]->findChild<QAbstractButton*>("invertPart")->click();
    EXPECT_TRUE(core_calls::settings(m()).masks[0].parts[0].invert);
    EXPECT_EQ(steps(), before + 1);

    send(chips[0], QEvent::MouseButtonPress, {100, 10}, Qt::LeftButton);
    EXPECT_EQ(core_calls::masksModel(m()).selectedPartID(), linear);
    // Painting follows the kind of part chosen: the gradient's chip leaves it off, the brush's
    // chip below turns it on.
    EXPECT_FALSE(core_calls::masksModel(m()).maskPainting());
    send(chips[1], QEvent::MouseButtonPress, {100, 10}, Qt::LeftButton);
    EXPECT_TRUE(core_calls::masksModel(m()).maskPainting());
    EXPECT_EQ(core_calls::masksModel(m()).selectedMaskID(), core_calls::settings(m()).masks[0].id);  // a chip never changes the layer
}

TEST_F(MasksViews, TheAddMenuOffersKindsByPhotoAndEachInThreeModes) {
    core_calls::masksModel(m()).addMask(K::radial);
    LayerEditor editor(m(), core_calls::settings(m()).masks[0]);
    QMenu* menu = editor.addMenu();
    // actions() counts separators too, so nine entries for the nine kinds also means that there
    // are none.
    EXPECT_EQ(menu->actions().size(), 9);
    EXPECT_EQ(titles(menu->actions()[0]->menu()), (QStringList{"Add", "Subtract", "Intersect"}));
    photo(1920, 1080, true);
    // The menu is asked for again after the photo changes, as its kinds are those that fit the
    // photo at the time of the call.
    menu = editor.addMenu();
    EXPECT_EQ(titles(menu), (QStringList{"Linear gradient", "Radial gradient", "Colour range", "Luminance range"}));
    // Entry 2 of the video menu is "Colour range" and entry 2 of its submenu is "Intersect", which
    // gives the kind and mode checked below.
    menu->actions()[2]->menu()->actions()[2]->trigger();
    ASSERT_EQ(core_calls::settings(m()).masks[0].parts.size(), 2u);
    EXPECT_EQ(core_calls::settings(m()).masks[0].parts[1].kind, K::colour);
    EXPECT_EQ(core_calls::settings(m()).masks[0].parts[1].mode, MaskPart::Mode::intersect);
}

TEST_F(MasksViews, NamesSectionsAndSlidersWriteTheLayer) {
    core_calls::masksModel(m()).addMask(K::radial);
    // Set before the editor is built, which takes from the model which sections start open.
    core_calls::setEditSections(m(), {"masklight", "maskcurve"});
    LayerEditor editor(m(), core_calls::settings(m()).masks[0]);
    editor.resize(330, 1600);
    editor.show();
    settle();
    std::vector<std::string> open;
    for (PanelSection* s : editor.findChildren<PanelSection*>())
        if (s->state().open) open.push_back(s->anchor());
    EXPECT_EQ(open, (std::vector<std::string>{"masklight", "maskcurve"}));
    // Emits the section's own signal in place of a click on its header; the editor's handler then
    // takes the section out of the model's set.
    Q_EMIT editor.findChild<PanelSection*>("masklight")->openToggled(false);
    EXPECT_EQ(core_calls::editSections(m()), (SectionSet{"maskcurve"}));

    const std::size_t before = steps();
    QLineEdit* name = editor.nameField();
    for (const char* typed : {"S", "Sp", "Spot"}) {
        name->setText(typed);
        // QLineEdit::setText() does not emit textEdited, so the test emits it by hand, once for
        // each state of the typed text.
        Q_EMIT name->textEdited(typed);
    }
    EXPECT_EQ(core_calls::settings(m()).masks[0].name, "Spot");
    EXPECT_EQ(steps(), before);  // the debounce makes the step

    auto* exposure = editor.findChild<ValueSlider*>("Exposure");
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(exposure->shown(), "+0.40 EV");
    // A new radial layer starts at +0.40 EV, but reset goes to the neutral 0 and not back to that
    // starting value.
    exposure->reset();
    EXPECT_EQ(core_calls::settings(m()).masks[0].adjust.exposure, 0);
    auto* opacity = editor.findChild<ValueSlider*>("Opacity");
    EXPECT_EQ(opacity->shown(), "100%");

    EXPECT_EQ(editor.findChild<QLabel*>("pinsLine")->text(), "Pin colours inside this mask");
    editor.findChild<QAbstractButton*>("openInColour")->click();
    EXPECT_EQ(core_calls::colourModel(m()).colourTarget(), core_calls::settings(m()).masks[0].id);
    EXPECT_EQ(core_calls::tab(m()), PanelTab::colour);

    // The layer removed while its editor is still up: it reads 0 and writes nothing.
    core_calls::masksModel(m()).removeMask(core_calls::settings(m()).masks[0].id);
    settle();
    // `opacity` is still the slider found before the removal, so the editor has to outlive its
    // layer without reading a mask that is gone.
    EXPECT_EQ(opacity->value(), 0);
    opacity->nudge(10);
    EXPECT_TRUE(core_calls::settings(m()).masks.empty());
}

TEST_F(MasksViews, ThePartEditorIsTheSelectedPartsAndFollowsIt) {
    core_calls::masksModel(m()).addMask(K::brush);
    MasksTab tab(m());
    tab.resize(330, 1600);
    core_calls::setEditSections(m(), {"maskparts"});
    tab.show();
    settle();
    // Fetched on every call because the editors come and go with the selection; null when there is
    // no layer or no selected part.
    auto editor = [&] { return tab.layerEditor() ? tab.layerEditor()->partEditor() : nullptr; };
    ASSERT_NE(editor(), nullptr);
    auto* paint = editor()->findChild<GlassButton*>("paintButton");
    EXPECT_EQ(paint->text(), "Done");  // adding a brush layer starts painting
    core_calls::masksModel(m()).setMaskPainting(false);
    EXPECT_EQ(paint->text(), "Paint");
    EXPECT_EQ(editor()->findChild<QWidget*>("clearStrokes"), nullptr);

    core_calls::masksModel(m()).setMaskPainting(true);
    core_calls::masksModel(m()).maskPaint({0.5, 0.5}, true);
    // Without this commit the stroke could still be pending when `before` is taken, and the single
    // step expected from the clear would not be certain.
    core_calls::editModel(m()).commit();  // the stroke's own step, as the end of its drag makes it
    settle();
    auto* clear = editor()->findChild<QAbstractButton*>("clearStrokes");
    ASSERT_NE(clear, nullptr);
    const std::size_t before = steps();
    clear->click();
    EXPECT_TRUE(core_calls::settings(m()).masks[0].parts[0].strokes.empty());
    EXPECT_EQ(steps(), before + 1);
    settle();
    EXPECT_EQ(editor()->findChild<QWidget*>("clearStrokes"), nullptr);

    // The Size slider's default is a 5 % brush; it is no undo step.
    auto* size = editor()->findChildren<ValueSlider*>()[0];
    EXPECT_EQ(size->title(), "Size");
    core_calls::masksModel(m()).setMaskBrushSize(12);
    // From 12 back to 5. The count checked below is still `before + 1`, the one step being the
    // clear's.
    size->reset();
    EXPECT_NEAR(core_calls::masksModel(m()).maskBrushSize(), 5, 1e-9);
    EXPECT_EQ(steps(), before + 1);

    // No part selected: the Mask section goes from the add menu straight to Feather.
    core_calls::masksModel(m()).setSelectedPartID(std::nullopt);
    settle();
    EXPECT_EQ(editor(), nullptr);
    // The box is hidden but still exists, unlike the part editor that was in it.
    EXPECT_FALSE(tab.findChild<QWidget*>("partEditorBox")->isVisibleTo(&tab));
}

TEST_F(MasksViews, ABrushStrokeRebuildsNoEditor) {
    core_calls::masksModel(m()).addMask(K::brush);
    MasksTab tab(m());
    tab.resize(330, 1600);
    tab.show();
    settle();
    // `true` begins a stroke and `false` extends it. The pointers below are taken only after this
    // first stroke, since it does change the editor.
    core_calls::masksModel(m()).maskPaint({0.2, 0.5}, true);  // the first stroke brings "Clear strokes"
    settle();
    LayerEditor* editor = tab.layerEditor();
    PartEditor* part = editor->partEditor();
    auto rows = visible<QWidget>(&tab, "layerRow");
    // Runs 19 times, with x from 0.22 to 0.58; with the opening point that makes the 20 points
    // checked below.
    for (int i = 1; i < 20; ++i) core_calls::masksModel(m()).maskPaint({0.2 + 0.02 * i, 0.5}, false);
    settle();
    EXPECT_EQ(core_calls::masksModel(m()).selectedPart()->strokes[0].points.size(), 20u);
    EXPECT_EQ(tab.layerEditor(), editor);
    EXPECT_EQ(editor->partEditor(), part);
    EXPECT_EQ(visible<QWidget>(&tab, "layerRow"), rows);
}

TEST_F(MasksViews, SubjectChipsChooseInstancesOneStepEach) {
    core_calls::masksModel(m()).addMask(K::subject);
    // Three references to one shared image: only the number of instances matters.
    std::vector<ImageRef> found(3, std::make_shared<const Image>(Image::constant({4, 4}, 1, 1, 1)));
    core_calls::masksModel(m()).setSubjectInstances(found);
    const MaskPart part = core_calls::settings(m()).masks[0].parts[0];
    core_calls::masksModel(m()).updatePart(part.id, true, [](MaskPart& p) { p.instances = {2}; });
    PartEditor editor(m(), *core_calls::masksModel(m()).selectedPart());
    auto chips = editor.findChildren<MaskChip*>();
    // One "All" chip and one for each instance, so instance i sits at chip i + 1: `{2}` lights
    // chip 3.
    ASSERT_EQ(chips.size(), 4u);
    EXPECT_EQ(chips[0]->text(), "All");
    EXPECT_TRUE(chips[3]->on());
    EXPECT_FALSE(chips[1]->on());
    const std::size_t before = steps();
    chips[1]->click();
    // The new instance 0 comes before 2, so the list is kept in ascending order and not in order
    // of clicks.
    EXPECT_EQ(core_calls::settings(m()).masks[0].parts[0].instances, (std::vector<int>{0, 2}));
    EXPECT_EQ(steps(), before + 1);
    chips[0]->click();
    // An empty list is how "All" is stored.
    EXPECT_TRUE(core_calls::settings(m()).masks[0].parts[0].instances.empty());
}

TEST_F(MasksViews, TheRangeBarDragsTheNearerEndThroughItsSources) {
    double low = 20, high = 80;
    // The bar holds no values of its own: it reads and writes these locals by reference, so they
    // are declared first and outlive it.
    RangeBar bar({[&] { return low; }, [&](double v) { low = v; }}, {[&] { return high; }, [&](double v) { high = v; }},
                 {Qt::black, Qt::white}, {"Black", "White"});
    bar.resize(200, bar.sizeHint().height());
    // The height is taken from barRect() so that the events land on the bar and not on the header
    // text.
    const double y = bar.barRect().center().y();
    EXPECT_EQ(bar.headerText(), QString::fromUtf8("20\u201380"));
    send(&bar, QEvent::MouseButtonPress, {150, y}, Qt::LeftButton);  // t = 75: the high end
    send(&bar, QEvent::MouseMove, {20, y}, Qt::LeftButton);          // kept past the low end
    // x = 20 of 200 stands for 10, below the low end at 20. The dragged end stops one unit above
    // it, at 21, and neither swaps with it nor pushes it.
    EXPECT_EQ(high, 21);
    EXPECT_EQ(low, 20);
    send(&bar, QEvent::MouseButtonRelease, {20, y}, Qt::NoButton);
    EXPECT_FALSE(bar.dragging());
    EXPECT_EQ(bar.headerText(), QString::fromUtf8("20\u201321"));
}

// The base constructor runs before these members are made, so the application already exists when
// `host` is built. `host` is declared ahead of `overlay`, which is given its address, and so is
// also destroyed after it.
class MaskOverlayView : public MasksViews {
protected:
    MaskOverlayView() {
        host.resize(600, 400);
        core_calls::setTab(m(), PanelTab::masks);
    }
    // The overlay over a 600 × 400 view showing the whole 6000 × 4000 photo.
    QWidget host;
    // View and photo share the 3:2 shape, so a view point becomes a photo fraction by dividing x
    // by 600 and y by 400.
    MaskOverlay overlay{m(), &host, [] { return QRectF(0, 0, 600, 400); }};
    // One press, two moves and a release. While painting this leaves a stroke of three points: the
    // release adds none.
    void drag(QPointF from, QPointF to) {
        send(&overlay, QEvent::MouseButtonPress, from, Qt::LeftButton);
        const QPointF mid = (from + to) / 2;
        send(&overlay, QEvent::MouseMove, mid, Qt::LeftButton);
        send(&overlay, QEvent::MouseMove, to, Qt::LeftButton);
        send(&overlay, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
};

TEST_F(MaskOverlayView, ARadiusDragIsOneUndoStepAtItsEnd) {
    core_calls::masksModel(m()).addMask(K::radial);
    host.show();
    settle();
    ASSERT_TRUE(overlay.isVisible());
    // A copy, because the drag changes the selected part.
    const MaskPart start = *core_calls::masksModel(m()).selectedPart();
    const auto rx = overlay.viewOf(mask_view::ellipsePoint(start, 0, {6000, 4000}));
    ASSERT_TRUE(rx);
    const std::size_t before = steps();
    send(&overlay, QEvent::MouseButtonPress, {rx->x, rx->y}, Qt::LeftButton);
    send(&overlay, QEvent::MouseMove, {360, 200}, Qt::LeftButton);  // 0.1 of the width from the centre
    EXPECT_EQ(overlay.handle(), mask_view::Handle::rx);
    // The centre is at x = 300, so the pointer at 360 is 60 points away, and 60 / 600 = 0.1.
    EXPECT_NEAR(core_calls::masksModel(m()).selectedPart()->rx, 0.1, 1e-9);
    EXPECT_EQ(steps(), before);
    send(&overlay, QEvent::MouseButtonRelease, {360, 200}, Qt::NoButton);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_FALSE(overlay.handle());

    // Anywhere else moves the ellipse by the pointer's offset.
    drag({100, 100}, {130, 80});
    EXPECT_NEAR(core_calls::masksModel(m()).selectedPart()->center.x, 0.55, 1e-9);
    EXPECT_NEAR(core_calls::masksModel(m()).selectedPart()->center.y, 0.45, 1e-9);
}

TEST_F(MaskOverlayView, PaintingMakesOneStrokePerDragAndOnlyWhilePainting) {
    core_calls::masksModel(m()).addMask(K::brush);
    host.show();
    // Adding a brush layer starts painting, so it is switched off first to show that a drag then
    // draws nothing.
    core_calls::masksModel(m()).setMaskPainting(false);
    settle();
    drag({100, 100}, {300, 120});
    EXPECT_TRUE(core_calls::masksModel(m()).selectedPart()->strokes.empty());
    core_calls::masksModel(m()).setMaskPainting(true);
    settle();
    drag({100, 100}, {300, 120});
    drag({100, 300}, {300, 320});
    ASSERT_EQ(core_calls::masksModel(m()).selectedPart()->strokes.size(), 2u);
    EXPECT_EQ(core_calls::masksModel(m()).selectedPart()->strokes[0].points.size(), 3u);
    EXPECT_FALSE(core_calls::masksModel(m()).selectedPart()->strokes[0].erase);

    // The cursor follows the pointer and its repaint asks for no render.
    const int renders = core_calls::requests(m()).render, paints = overlay.paints();
    send(&overlay, QEvent::MouseMove, {200, 200}, Qt::NoButton);
    // repaint() paints at once, so the paint counter has moved by the next lines, where update()
    // would only have queued it.
    overlay.repaint();
    EXPECT_TRUE(overlay.showsCursor());
    EXPECT_GT(overlay.paints(), paints);
    EXPECT_EQ(core_calls::requests(m()).render, renders);
    core_calls::masksModel(m()).setMaskBrushSize(0.1);
    EXPECT_EQ(overlay.cursorRadius(), 2);  // never under 2 points
}

TEST_F(MaskOverlayView, AClickOnASubjectTogglesAnInstanceAndADragDoesNot) {
    core_calls::masksModel(m()).addMask(K::subject);
    host.show();
    settle();
    // Cleared so that a message found later can only come from the events below.
    core_calls::setToast(m(), std::nullopt);
    drag({100, 100}, {140, 100});
    EXPECT_FALSE(core_calls::toast(m()).has_value());  // moved 40 points: no pick
    send(&overlay, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    // The pointer slips by (2, 1) points between press and release, little enough to count still
    // as a click.
    send(&overlay, QEvent::MouseButtonRelease, {102, 101}, Qt::NoButton);
    EXPECT_EQ(core_calls::toast(m()), "No subject there.");  // picked, and nothing found under the pointer
}

TEST_F(MaskOverlayView, ShowsOnlyOnTheMasksTabWithAPartAndLetsOtherKindsThrough) {
    core_calls::masksModel(m()).addMask(K::sky);
    host.show();
    settle();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));  // a sky part has no handle
    core_calls::masksModel(m()).addMask(K::linear);
    // The new linear layer is now the selected one; its part has handles, so the overlay takes the
    // mouse again.
    settle();
    EXPECT_FALSE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    core_calls::setTab(m(), PanelTab::edit);
    settle();
    EXPECT_FALSE(overlay.isVisible());
}

}  // namespace
}  // namespace masks_views_test
}  // namespace k58::test
