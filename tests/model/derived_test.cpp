// Derived state, menu flags, the edited-sections command, the toast, brush input and the
// view toggles.
#include "change_log.h"
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "library/photo_item.h"
#include "model/model_state.h"
#include "model/render_model.h"
#include "model/video_model.h"
#include "model/colour_model.h"
#include "model/looks_model.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_messages.h"

#include <cmath>
#include <limits>

using namespace k58;
using namespace k58::test;
using namespace std::chrono_literals;
using P = ModelState::Prop;

namespace derived_test {
namespace {

class DerivedTest : public ModelTest {};

}  // namespace

TEST_F(DerivedTest, CurrentURLAndLookLookups) {
    makeModel();
    EXPECT_FALSE(model->currentURL());
    openFakePhoto();
    EXPECT_EQ(model->currentURL(), model->photos()[0].url);
    model->setCurrentIndex(int(model->photos().size()));
    EXPECT_FALSE(model->currentURL()) << "an index past the end is no photo";
    model->setCurrentIndex(-1);
    EXPECT_FALSE(model->currentURL());
    EXPECT_FALSE(model->look(std::nullopt));
    EXPECT_FALSE(model->look("nothing like it"));
    EXPECT_EQ(model->look("cool")->name, "Cool");
    // The change is made on a copy of Warm that keeps its id. Looks are found by id, so the copy
    // given to setEditingBase hides the listed Warm, while cool still comes from the list.
    Look base = *model->look("warm");
    base.name = "Editing";
    model->looksModel().setEditingBase(base);
    EXPECT_EQ(model->look("warm")->name, "Editing") << "the look being edited answers first";
    EXPECT_EQ(model->look("cool")->name, "Cool");
}

// An odd number of quarter turns swaps width and height; two turns give the first size back. With
// no photo open the size is a default Size.
TEST_F(DerivedTest, FrameSizeFollowsTheQuarterTurns) {
    makeModel();
    EXPECT_EQ(model->frameSize(), Size());
    openFakePhoto({6000, 4000});
    EXPECT_EQ(model->frameSize(), (Size{6000, 4000}));
    model->editModel().apply([](EditSettings& s) { s.crop.quarterTurns = 1; });
    EXPECT_EQ(model->frameSize(), (Size{4000, 6000}));
    model->editModel().apply([](EditSettings& s) { s.crop.quarterTurns = 2; });
    EXPECT_EQ(model->frameSize(), (Size{6000, 4000}));
    EXPECT_FALSE(model->proxyDecoded()) << "a JPEG's proxy key is not a raw decode";
}

// A raw photo shows kelvin, and the rows fit the as-shot value times (1 + temp / 100): 5000
// becomes 5050 at temp 1 and 10000 at temp 100. Other photos show the slider value itself.
TEST_F(DerivedTest, TemperatureLabels) {
    struct Case {
        bool raw;
        double temp;
        double asShot;
        const char* label;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The sign follows the unrounded value, so 0.4 reads +0 while an exact 0 has no sign. A NaN,
    // or a temp as far out as 1e6, puts a dash in place of the number.
    const std::vector<Case> cases{
        {true, 0, 5000, "5000 K"},   {true, 100, 5000, "10000 K"}, {true, 1, 5000, "5050 K"},
        {false, 12.4, 0, "+12"},     {false, 0.4, 0, "+0"},        {false, -3, 0, "-3"},
        {false, 0, 0, "0"},          {true, nan, 5000, "– K"},     {true, 1e6, 5000, "– K"},
    };
    makeModel();
    EXPECT_EQ(model->temperatureLabel(), "") << "no photo";
    for (const auto& c : cases) {
        openFakePhoto({600, 400}, c.raw);
        SourceInfo info = *model->info();
        info.asShotKelvin = c.asShot;
        model->setInfo(info);
        // setSettings leaves the change uncommitted. A commit replaces non-finite values with
        // their defaults, so going through one would hide the NaN from the label.
        EditSettings s = model->settings();
        s.temp = c.temp;
        model->setSettings(s);
        EXPECT_EQ(model->temperatureLabel(), c.label) << c.temp;
    }
}

// A look counts as shaped once warmth leaves 0 or strength leaves 100. The grading hue of 120 set
// first stays in the edit to the end and never counts by itself.
TEST_F(DerivedTest, LookShapingAndMenuFlags) {
    makeModel();
    openFakePhoto();
    EXPECT_FALSE(model->lookIsShaped());
    ChangeLog log(*model);
    model->editModel().apply([](EditSettings& s) { s.gradeMidtones.hue = 120; });
    EXPECT_FALSE(model->lookIsShaped()) << "a wheel's hue alone shapes nothing";
    EXPECT_FALSE(model->menuFlags().lookExportable) << "no look and nothing shaped";
    EXPECT_EQ(log.count(core::menuFlags), 0);
    model->editModel().apply([](EditSettings& s) { s.warmth = 10; });
    EXPECT_TRUE(model->lookIsShaped());
    EXPECT_TRUE(model->menuFlags().lookExportable) << "a shaped recipe can be exported";
    EXPECT_TRUE(model->lookPick().shaped);
    model->editModel().apply([](EditSettings& s) {
        s.warmth = 0;
        s.strength = 80;
    });
    EXPECT_TRUE(model->lookIsShaped()) << "any change of the strength";
    model->editModel().apply([](EditSettings& s) {
        s.strength = 100;
        s.lookID = "cool";
    });
    // With warmth and strength back at 0 and 100 nothing is shaped, so the export flag now rests
    // on the chosen look alone. The one false flag is lookIsMine.
    EXPECT_EQ(model->menuFlags(), (MenuFlags{true, true, false}));
    EXPECT_EQ(model->lookPick(), (LookPick{"cool", 100, false}));
    // A list without the chosen look turns the flags at once.
    auto looks = model->looksModel().looks();
    // The entry dropped here must be cool. The edit still holds its id, but no look answers to it
    // and nothing is shaped, so there is nothing to export.
    looks.pop_back();
    model->looksModel().setLooks(looks);
    EXPECT_FALSE(model->menuFlags().lookExportable);
    Look mine = looks[0];
    mine.id = "my-12345678";
    mine.isMine = true;
    looks.push_back(mine);
    model->looksModel().setLooks(looks);
    model->editModel().apply([](EditSettings& s) { s.lookID = "my-12345678"; });
    EXPECT_TRUE(model->menuFlags().lookIsMine);
    // One pin with default contents already counts as a colour change. Removing it restores the
    // flag, which therefore reflects the present edit and not whether something was once touched.
    model->editModel().apply([](EditSettings& s) { s.colour.pins.push_back(ColorPin{}); });
    EXPECT_FALSE(model->menuFlags().colourIsDefault);
    model->editModel().apply([](EditSettings& s) { s.colour.pins.clear(); });
    EXPECT_TRUE(model->menuFlags().colourIsDefault);
    model->editModel().apply([](EditSettings& s) { s.filmOn = true; });
    EXPECT_TRUE(model->filmIsOn());
}

// A section is changed when one of its fields differs from the default, not when it is non-zero:
// grain 0 counts as a change, and writing 18 takes the section out again.
TEST_F(DerivedTest, ChangedSectionsAndOpeningTheEditedOnes) {
    makeModel();
    openFakePhoto();
    EXPECT_TRUE(model->changedSections().empty());
    model->editModel().apply([](EditSettings& s) {
        s.exposure = 0.5;
        s.grain = 0;
        s.caRed = 3;  // not a field of "lens"
    });
    EXPECT_EQ(model->changedSections(), (SectionSet{"light", "grain"}));
    model->editModel().apply([](EditSettings& s) { s.grain = 18; });
    model->setTab(PanelTab::film);
    // openEditedSections touches just the keys of the current tab. Nothing in Film differs from
    // its default now, so glow and grain close and a message appears.
    model->setEditSections({"light", "glow", "grain", "pins"});
    model->openEditedSections();
    EXPECT_EQ(model->editSections(), (SectionSet{"light", "pins"})) << "the film sections close, the rest stay";
    EXPECT_EQ(model->toast(), "Nothing changed in Film yet");
    model->setTab(PanelTab::edit);
    // On the edit tab the same call closes color, which is unchanged, and opens light because
    // exposure is 0.5. The earlier toast is still there because no simulated time has passed.
    model->setEditSections({"color"});
    model->openEditedSections();
    EXPECT_EQ(model->editSections(), SectionSet{"light"});
    EXPECT_EQ(model->toast(), "Nothing changed in Film yet") << "something changed: no new toast";
    EXPECT_EQ(ModelState::sectionKeys().size(), 18u);
    EXPECT_EQ(ModelState::adjustSectionKeys().size(), 11u);
}

// Each message starts the 3.5 s anew. The first would end at 3.5 s, but the second arrives at 2 s,
// so it is still shown at 5.499 s and gone at 5.5 s.
TEST_F(DerivedTest, AToastStays3Point5SecondsAfterTheLastMessage) {
    makeModel();
    model->showToast("first");
    scheduler.advance(2s);
    model->showToast("second");
    scheduler.advance(3499ms);
    EXPECT_EQ(model->toast(), "second") << "the first message's timer does not clear the second";
    scheduler.advance(1ms);
    EXPECT_FALSE(model->toast());
}

// The last argument of brushPaint says whether the dab begins a stroke. Beginning needs an open
// photo and brush mode, and continuing needs a stroke already begun; otherwise the edit stays
// untouched.
TEST_F(DerivedTest, BrushStrokesKeepTheirSpacingAndNeedTheBrush) {
    makeModel();
    model->masksModel().setBrushMode(true);
    model->masksModel().brushPaint({0.5, 0.5}, true);
    EXPECT_TRUE(model->settings().brush.strokes.empty()) << "no photo open: nothing";
    openFakePhoto();
    model->masksModel().setBrushMode(false);
    model->masksModel().brushPaint({0.5, 0.5}, true);
    EXPECT_TRUE(model->settings().brush.strokes.empty()) << "outside brush mode: nothing";
    EXPECT_FALSE(model->canUndo());
    model->masksModel().setBrushMode(true);
    model->masksModel().brushPaint({0.5, 0.5}, false);
    EXPECT_TRUE(model->settings().brush.strokes.empty()) << "continuing without a stroke";
    model->masksModel().setBrushSize(10);
    model->masksModel().setBrushErase(true);
    model->masksModel().brushPaint({0.5, 0.5}, true);
    // The stroke keeps the radius 0.1 it got at size 10, but the gap between dabs uses the new
    // size. A move of 0.029 from the last point falls short of 0.03, and a move of 0.03 is just
    // enough.
    model->masksModel().setBrushSize(20);  // the spacing follows the current size: 0.03
    ChangeLog log(*model);
    model->masksModel().brushPaint({0.5, 0.529}, false);
    EXPECT_EQ(log.count(core::settings), 0) << "a dab too close is dropped without a write";
    model->masksModel().brushPaint({0.5, 0.53}, false);
    ASSERT_EQ(model->settings().brush.strokes.size(), 1u);
    const auto& stroke = model->settings().brush.strokes[0];
    EXPECT_EQ(stroke.points.size(), 2u);
    EXPECT_EQ(stroke.radius, 0.1) << "the size when the stroke began";
    EXPECT_TRUE(stroke.erase);
    // Dabs write the edit without committing it, so the whole stroke waits for the 450 ms debounce
    // and is undone as one.
    scheduler.advance(450ms);
    EXPECT_EQ(model->undoStack().size(), 1u) << "the stroke becomes one undo step when painting pauses";
}

TEST_F(DerivedTest, TheScrollWheelSizesTheActiveBrush) {
    struct Case {
        BrushScroll event;
        bool consumed;
        double factor;
        const char* what;
    };
    // The event holds the horizontal and vertical deltas, then precise, momentum and inverted. The
    // factor is exp(delta × 0.004) for precise input and exp(delta × 0.06) for notches: size 6
    // becomes about 6.24 after 10 precise units and about 6.76 after two notches. The last two
    // rows return true with the size unchanged, so consumed does not imply resized.
    const std::vector<Case> cases{
        {{0, 10, true, false, false}, true, std::exp(10 * 0.004), "precise"},
        {{0, 2, false, false, false}, true, std::exp(2 * 0.06), "wheel notches"},
        {{0, 10, true, false, true}, true, std::exp(-10 * 0.004), "inverted"},
        {{0, 10, true, true, false}, true, 1, "momentum is swallowed"},
        {{10, 10, true, false, false}, true, 1, "not mostly vertical"},
    };
    makeModel();
    for (const auto& c : cases) {
        // The rows share one model, so without this each would scale the size left by the row
        // before it.
        model->masksModel().setBrushMode(true);
        model->masksModel().setBrushSize(6);
        EXPECT_EQ(model->masksModel().scrollBrushSize(c.event), c.consumed) << c.what;
        EXPECT_NEAR(model->masksModel().brushSize(), 6 * c.factor, 1e-9) << c.what;
    }
    model->masksModel().setBrushMode(false);
    EXPECT_FALSE(model->masksModel().scrollBrushSize({0, 10, true})) << "no brush paints: not consumed";
    model->masksModel().setBrushMode(true);
    model->masksModel().setBrushSize(29);
    model->masksModel().scrollBrushSize({0, 1000, false});
    EXPECT_EQ(model->masksModel().brushSize(), MasksModel::brushMax);
    model->masksModel().setBrushSize(6);
    // Equal steps cancel in the exponent: exp(0.2) takes 6 to about 7.33 and exp(-0.2) takes it
    // back. Adding and removing a fifth of the current size would end at 5.76.
    model->masksModel().scrollBrushSize({0, 50, true});
    model->masksModel().scrollBrushSize({0, -50, true});
    EXPECT_NEAR(model->masksModel().brushSize(), 6, 1e-12) << "up and down by the same amount returns";
}

TEST_F(DerivedTest, WhichToolTakesADragOnThePhoto) {
    makeModel();
    openFakePhoto();
    MaskLayer layer;
    layer.parts = {MaskPart(MaskPart::Kind::brush), MaskPart(MaskPart::Kind::sky), MaskPart(MaskPart::Kind::radial)};
    // The edit receives a copy of the layer, and the local ids then select its parts, so copying
    // has to keep ids.
    model->editModel().apply([&](EditSettings& s) { s.masks = {layer}; });
    model->setTab(PanelTab::masks);
    model->masksModel().setSelectedMaskID(layer.id);
    model->masksModel().setSelectedPartID(layer.parts[0].id);
    EXPECT_FALSE(model->masksModel().photoToolTakesDrags()) << "a brush part until painting is on";
    EXPECT_FALSE(model->masksModel().brushPainting());
    // Selecting a brush part is not enough; this switch makes it take drags. It also sends the
    // scroll wheel to maskBrushSize, which starts at 5, and leaves brushSize at 6.
    model->masksModel().setMaskPainting(true);
    EXPECT_TRUE(model->masksModel().photoToolTakesDrags());
    EXPECT_TRUE(model->masksModel().brushPainting());
    model->masksModel().scrollBrushSize({0, 10, true});
    EXPECT_NE(model->masksModel().maskBrushSize(), 5) << "the mask brush is sized";
    EXPECT_EQ(model->masksModel().brushSize(), 6);
    model->masksModel().setSelectedPartID(layer.parts[1].id);
    EXPECT_FALSE(model->masksModel().photoToolTakesDrags()) << "a sky part never";
    model->masksModel().setSelectedPartID(layer.parts[2].id);
    EXPECT_TRUE(model->masksModel().photoToolTakesDrags());
    // Retouch mode outranks the selected radial part, which took the drag a moment ago.
    model->masksModel().setRetouchMode(true);
    EXPECT_FALSE(model->masksModel().photoToolTakesDrags()) << "retouching in the Masks tab pans";
    model->masksModel().setRetouchRemove(true);
    EXPECT_TRUE(model->masksModel().photoToolTakesDrags()) << "unless removals are painted";
}

TEST_F(DerivedTest, PointsAndTheBrushCursor) {
    makeModel();
    // Without a photo there is no frame to scale to, and the radius is 10. With one, size 6 means
    // 0.06 of the 6000 px side, shown at 600 / 6000: 360 × 0.1 = 36.
    EXPECT_EQ(model->masksModel().brushRadius(1000), 10);
    EXPECT_FALSE(model->masksModel().sourcePoint({0.5, 0.5}));
    openFakePhoto({6000, 4000});
    EXPECT_NEAR(model->masksModel().brushRadius(600), 6000 * 0.06 * 600 / 6000, 1e-9);
    auto centre = model->masksModel().sourcePoint({0.5, 0.5});
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 0.5, 1e-9);
    EXPECT_NEAR(centre->y, 0.5, 1e-9);
    // A point may lie slightly outside the frame: 0.05 beyond an edge still maps, 0.2 beyond does
    // not. Like a NaN, that gives no point, so callers must test the result.
    EXPECT_TRUE(model->masksModel().sourcePoint({1.05, -0.05}));
    EXPECT_FALSE(model->masksModel().sourcePoint({1.2, 0.5}));
    EXPECT_FALSE(model->masksModel().sourcePoint({std::nan(""), 0.5}));
    // Through a quarter turn and a mirror, the view's top-left is the source's bottom-left.
    model->editModel().apply([](EditSettings& s) {
        s.crop.quarterTurns = 1;
        s.crop.flipped = true;
    });
    auto corner = model->masksModel().sourcePoint({0, 0});
    ASSERT_TRUE(corner);
    EXPECT_NEAR(corner->x, 1, 1e-9);
    EXPECT_NEAR(corner->y, 1, 1e-9);
}

TEST_F(DerivedTest, ZoomCropAndClippingToggles) {
    makeModel();
    openFakePhoto({6000, 4000});
    model->setZoomViewport({1500, 1000});
    EXPECT_EQ(model->renderModel().fitZoomScale(), 0.25);
    model->setCropMode(true);
    model->renderModel().toggleZoom(std::nullopt);
    EXPECT_EQ(model->zoom(), ZoomMode::actual);
    EXPECT_FALSE(model->cropMode()) << "zooming in leaves crop mode";
    EXPECT_EQ(model->zoomScale(), 1);
    EXPECT_EQ(model->zoomCenter(), (Point{0.5, 0.5}));
    model->renderModel().toggleZoom(Point{0.99, 0.01});
    EXPECT_EQ(model->zoom(), ZoomMode::fit);
    // At scale 1 the viewport covers 1500 of 6000 px across and 1000 of 4000 down. The centre must
    // stay half of that from the edges, 0.125 both ways, so 0.99 becomes 0.875 and 0.01 becomes
    // 0.125.
    model->renderModel().toggleZoom(Point{0.99, 0.01});
    EXPECT_NEAR(model->zoomCenter().x, 1 - 750.0 / 6000, 1e-12) << "the centre is clamped into the frame";
    EXPECT_NEAR(model->zoomCenter().y, 500.0 / 4000, 1e-12);
    model->setCompare(true);
    model->renderModel().toggleCrop();
    EXPECT_TRUE(model->cropMode());
    EXPECT_EQ(model->zoom(), ZoomMode::fit);
    EXPECT_FALSE(model->compare()) << "crop mode ends a comparison";
    // The last argument is the wanted scale. It is held between 1.05 times the fit scale, here
    // 0.2625, and 8.
    model->renderModel().enterZoom({0.5, 0.5}, {0, 0}, 0.1);
    EXPECT_NEAR(model->zoomScale(), 1.05 * 0.25, 1e-12) << "at least a little more than fitted";
    model->renderModel().enterZoom({0.5, 0.5}, {0, 0}, 20);
    EXPECT_EQ(model->zoomScale(), 8);
    model->setIsOfflineCopy(true);
    // enterZoom left the view zoomed, and a toggle from there would end at fit anyway, so the
    // refusal could not be seen.
    model->setZoom(ZoomMode::fit);
    model->renderModel().toggleZoom(std::nullopt);
    EXPECT_EQ(model->zoom(), ZoomMode::fit);
    EXPECT_EQ(model->toast(), "100% needs the original (its drive isn't connected)");
    model->renderModel().enterZoom({0.5, 0.5}, {0, 0}, 2);
    EXPECT_EQ(model->toast(), "Zooming in needs the original (its drive isn't connected)");
    int renders = model->requests().render;
    // Read before setZoom, so the one zoom render expected below covers both the switch to actual
    // and the clipping toggle.
    int zooms = model->requests().zoomRender;
    model->setZoom(ZoomMode::actual);
    model->renderModel().toggleClipping();
    EXPECT_TRUE(model->showClipping());
    EXPECT_EQ(model->requests().render, renders + 1);
    EXPECT_EQ(model->requests().zoomRender, zooms + 1);
}

// The last time a seek can reach is one frame before the end: 10 - 1 / 25 = 9.96. Lower seeks stop
// at 0.
TEST_F(DerivedTest, StepsThroughAPausedClipStayInsideIt) {
    makeModel();
    openFakePhoto();
    SourceInfo clip = *model->info();
    clip.isVideo = true;
    clip.fps = 25;
    clip.duration = 10;
    model->setInfo(clip);
    model->videoModel().seekVideo(12);
    EXPECT_DOUBLE_EQ(model->videoModel().videoTime(), 9.96);
    model->videoModel().seekVideo(-1);
    EXPECT_EQ(model->videoModel().videoTime(), 0);
    model->videoModel().seekVideo(2);
    model->videoModel().stepFrame(1);
    EXPECT_DOUBLE_EQ(model->videoModel().videoTime(), 2.04);
    clip.fps = 0;
    model->setInfo(clip);
    model->videoModel().stepFrame(1);
    EXPECT_DOUBLE_EQ(model->videoModel().videoTime(), 3.04) << "a clip without a frame rate steps whole seconds";
    // Three seeks and two steps, the clamped ones included, make one request each; the setInfo
    // calls add none.
    EXPECT_EQ(model->requests().videoFrame, 5);
}

// The handlers of view state that ask for renders.
TEST_F(DerivedTest, ViewStateWritesAskForRendersOnlyWhenTheyShouldChange) {
    struct Case {
        const char* what;
        std::function<void(ModelState&)> setup;
        std::function<void(ModelState&)> write;
        int renders;
        int volumes;
    };
    auto id = Uuid::random();
    // Setters differ on an equal value. Bypass, mask selection, colour target and volume camera
    // ask for nothing, while writing compare as on again, or the reference as shown again, asks
    // once more. Adding or removing an equality check changes these counts.
    const std::vector<Case> cases{
        {"compare on, original", [](auto&) {}, [](auto& m) { m.setCompare(true); }, 0, 0},
        {"compare on, without colour", [](auto& m) { m.setCompareMode(CompareMode::withoutColour); },
         [](auto& m) { m.setCompare(true); }, 1, 0},
        {"compare rewritten on", [](auto& m) { m.setCompareMode(CompareMode::withoutMasks); },
         [](auto& m) { m.setCompare(true); m.setCompare(true); }, 2, 0},
        {"compare off", [](auto& m) { m.setCompareMode(CompareMode::snapshot); }, [](auto& m) { m.setCompare(false); },
         0, 0},
        {"mask selection, overlay off", [](auto& m) { m.masksModel().setShowMaskOverlay(false); },
         [&](auto& m) { m.masksModel().setSelectedMaskID(id); }, 0, 0},
        {"mask selection, overlay on", [](auto&) {}, [&](auto& m) { m.masksModel().setSelectedMaskID(id); }, 1, 0},
        {"the same mask again", [&](auto& m) { m.masksModel().setSelectedMaskID(id); }, [&](auto& m) { m.masksModel().setSelectedMaskID(id); }, 0,
         0},
        {"dust level, dust view on", [](auto& m) { m.setShowDust(true); }, [](auto& m) { m.setDustLevel(50); }, 1, 0},
        {"dust level, dust view off", [](auto&) {}, [](auto& m) { m.setDustLevel(70); }, 0, 0},
        {"bypass changed", [](auto&) {}, [](auto& m) { m.setBypassed({"light"}); }, 1, 0},
        {"bypass equal", [](auto& m) { m.setBypassed({"light"}); }, [](auto& m) { m.setBypassed({"light"}); }, 0, 0},
        {"viewport", [](auto&) {}, [](auto& m) { m.setZoomViewport({800, 600}); }, 1, 0},
        {"colour target with a pin soloed and ranged",
         [&](auto& m) {
             // Writing the target clears both the selected and the soloed pin, as the end of this
             // test checks. With the range shown, the row expects two renders from that single
             // write.
             m.colourModel().setShowRange(true);
             m.colourModel().setSelectedPinID(id);
             m.colourModel().setSoloPinID(id);
         },
         [&](auto& m) { m.colourModel().setColourTarget(id); }, 2, 0},
        {"colour target unchanged", [](auto&) {}, [](auto& m) { m.colourModel().setColourTarget(std::nullopt); }, 0, 0},
        {"pin selection, range off", [](auto&) {}, [&](auto& m) { m.colourModel().setSelectedPinID(id); }, 0, 0},
        {"volume slice hue", [](auto&) {},
         [](auto& m) {
             VolumeCamera c = m.colourModel().volumeCamera();
             c.sliceHue = 90;
             m.colourModel().setVolumeCamera(c);
         },
         0, 1},
        {"volume camera equal", [](auto&) {}, [](auto& m) { m.colourModel().setVolumeCamera(m.colourModel().volumeCamera()); }, 0, 0},
        {"reference shown, rewritten", [](auto&) {}, [](auto& m) { m.colourModel().setShowReference(true); }, 0, 1},
    };
    for (const auto& c : cases) {
        // Each row gets its own store before its model is made, so nothing saved by one row is the
        // starting state of another. The row name becomes the file name, so names must differ and
        // hold no path separator.
        defaults = std::make_unique<DefaultsStore>(dir / (std::string(c.what) + ".json"));
        makeModel();
        c.setup(*model);
        // A copy taken after setup, because setup may ask for renders of its own.
        ModelRequests before = model->requests();
        c.write(*model);
        EXPECT_EQ(model->requests().render - before.render, c.renders) << c.what;
        EXPECT_EQ(model->requests().volumeRender - before.volumeRender, c.volumes) << c.what;
    }
    makeModel();
    model->colourModel().setShowRange(true);
    model->colourModel().setSelectedPinID(id);
    model->colourModel().setSoloPinID(id);
    model->colourModel().setColourTarget(id);
    EXPECT_FALSE(model->colourModel().selectedPinID());
    EXPECT_FALSE(model->colourModel().soloPinID());
    model->setZoom(ZoomMode::actual);
    // Read once the view is already zoomed, so just the two brush writes are counted.
    int zooms = model->requests().zoomRender;
    model->masksModel().setBrushMode(true);
    model->masksModel().setBrushMode(true);
    EXPECT_EQ(model->requests().zoomRender, zooms + 1) << "the brush switch redraws the zoomed view once";
}
}  // namespace derived_test
