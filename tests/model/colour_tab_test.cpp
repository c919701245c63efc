// The Colour tab's model: its target, reset, skin evening, scope and tab upkeep; pins; hue
// curves, harmony and look layers; and the colour cloud's runs.
#include "model_fixture.h"
#include "model/colour_model.h"
#include "model/edit_model.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/library_model_calls.h"
#include "model/core_ids_rendering.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <set>

#include <QColorSpace>
#include <QImage>

#include "colour/volume_renderer.h"
#include "engine/cubes.h"

using namespace k58;
using namespace k58::test;

namespace colour_tab_test {
namespace {

Vec3 labOf(double l, double c, double h) {
    const double r = h * std::numbers::pi / 180;
    return {l, c * std::cos(r), c * std::sin(r)};
}

class ColourTabTest : public ModelTest {
protected:
    ColourTabTest() { openFakePhoto(); }

    // Two mask layers on the open edit, committed.
    std::vector<Uuid> addLayers() {
        EditSettings s = model->settings();
        s.masks.resize(2);
        s.masks[0].name = "Sky";
        s.masks[1].name = "Face";
        model->setSettings(s);
        model->editModel().commit();
        return {s.masks[0].id, s.masks[1].id};
    }
    std::size_t undoSteps() const { return model->undoStack().size(); }
    ColorCloud cloudOf(const std::vector<Vec3>& before) {
        ColorCloud c;
        c.width = int(before.size());
        c.height = 1;
        c.input.assign(before.size(), Vec3{0.5, 0.5, 0.5});
        c.before = before;
        return c;
    }
    // The volume as a drawing made now from the model's cloud and view gives it (300 × 300
    // points at scale 2), in the model's picture format.
    QImage volumeNow() const {
        const auto pic = VolumeRenderer::render(*model->colourModel().cloud(), model->colourModel().volumeCamera(), model->colourModel().showBeforeCloud(), 600, 600,
                                                nullptr, nullptr);
        if (!pic) return {};
        QImage image(pic->width, pic->height, QImage::Format_RGBA8888_Premultiplied);
        for (int y = 0; y < pic->height; ++y)
            std::memcpy(image.scanLine(y), pic->pixels.data() + std::size_t(y) * std::size_t(pic->width),
                        std::size_t(pic->width) * 4);
        image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        return image;
    }
    // A photo of many colours, the base the cloud is read from.
    void giveColourfulPhoto() {
        const Extent e{64, 43};
        std::vector<float> rgba;
        for (int y = 0; y < e.height; ++y)
            for (int x = 0; x < e.width; ++x)
                rgba.insert(rgba.end(), {float(x) / 63, float(y) / 42, 0.5f * (1 - float(x) / 63), 1});
        model->setProxy(std::make_shared<const Image>(Image::fromPixels(e, std::move(rgba))));
        giveDisplayBase();
    }
    // A picture to sample: a base the cloud can be read from.
    void giveDisplayBase() {
        DisplayBase base;
        base.image = model->proxy();
        model->setDisplayBase(base);
    }
    // The Colour tab shown without commit timers, and one pin placed and settled: the pin as
    // a drag of it starts from.
    std::pair<Uuid, ColorPin> pinToDrag() {
        model->setTab(PanelTab::colour);
        model->setApplyingHistory(true);
        scheduler.settle();
        const Uuid id = model->colourModel().addPin(labOf(0.6, 0.1, 40), std::nullopt);
        scheduler.settle();
        EXPECT_TRUE(model->colourModel().cloud());
        return {id, model->colourModel().targetColour().pins.at(0)};
    }
};

std::vector<PaletteColor> chromaticPalette() {
    std::vector<PaletteColor> out;
    for (double h : {40.0, 200.0}) {
        PaletteColor p;
        p.lab = labOf(0.6, 0.12, h);
        p.lch = {0.6, 0.12, h};
        p.share = h < 100 ? 0.6 : 0.3;
        p.spread = {0.05, 0.02, 10};
        out.push_back(p);
    }
    return out;
}

}  // namespace

TEST_F(ColourTabTest, TheTargetIsTheMainGradeOrOneLayer) {
    auto ids = addLayers();
    ColorEdit c;
    c.skinEven = 30;
    model->colourModel().setTargetColour(c);
    EXPECT_EQ(model->settings().colour.skinEven, 30);

    model->colourModel().setColourTarget(ids[1]);
    EXPECT_EQ(model->colourModel().colourTargetIndex(), 1);
    c.skinEven = 70;
    model->colourModel().setTargetColour(c);
    EXPECT_EQ(model->settings().masks[1].adjust.colour.skinEven, 70);
    EXPECT_EQ(model->settings().masks[0].adjust.colour.skinEven, 0);
    EXPECT_EQ(model->settings().colour.skinEven, 30);

    // Without the layer the main grade stands in, and the target keeps its id.
    EditSettings s = model->settings();
    s.masks.pop_back();
    model->setSettings(s);
    EXPECT_FALSE(model->colourModel().colourTargetIndex());
    EXPECT_EQ(model->colourModel().targetColour().skinEven, 30);
    EXPECT_EQ(model->colourModel().colourTarget(), ids[1]);
}

TEST_F(ColourTabTest, ChangingTheTargetClearsTheSelectedAndSoloPins) {
    auto ids = addLayers();
    model->colourModel().setColourTarget(ids[0]);
    Uuid pin = Uuid::random();
    model->colourModel().setSelectedPinID(pin);
    model->colourModel().setSoloPinID(pin);
    model->colourModel().setColourTarget(ids[0]);
    EXPECT_EQ(model->colourModel().selectedPinID(), pin);
    EXPECT_EQ(model->colourModel().soloPinID(), pin);
    model->colourModel().setColourTarget(std::nullopt);
    EXPECT_FALSE(model->colourModel().selectedPinID());
    EXPECT_FALSE(model->colourModel().soloPinID());
}

TEST_F(ColourTabTest, ApplyTargetIsAnUndoStepOfItsOwn) {
    const std::size_t before = undoSteps();
    EditSettings s = model->settings();
    s.exposure = 0.5;
    model->setSettings(s);  // not committed yet
    model->colourModel().applyTarget([](ColorEdit& c) { c.smoothing = 20; });
    EXPECT_EQ(undoSteps(), before + 2);
    model->editModel().undo();
    EXPECT_EQ(model->settings().colour.smoothing, 0);
    EXPECT_EQ(model->settings().exposure, 0.5);
}

TEST_F(ColourTabTest, ResettingALayerKeepsTheMainGrade) {
    auto ids = addLayers();
    model->colourModel().addPin(labOf(0.5, 0.1, 30), std::nullopt);
    model->colourModel().setColourTarget(ids[1]);
    Uuid pin = model->colourModel().addPin(labOf(0.7, 0.1, 200), std::nullopt);
    model->colourModel().updatePin(pin, [](ColorPin& p) { p.dH = 20; });
    model->colourModel().updateHarmony(true, [](Harmony& h) { h.keyHue = 10; });
    model->colourModel().setSoloPinID(pin);
    model->colourModel().setShowRange(true);
    model->colourModel().resetColour();
    EXPECT_EQ(model->settings().masks[1].adjust.colour, ColorEdit{});
    EXPECT_EQ(model->settings().colour.pins.size(), 1u);
    EXPECT_FALSE(model->colourModel().soloPinID());
    EXPECT_FALSE(model->colourModel().selectedPinID());
    EXPECT_FALSE(model->colourModel().showRange());
}

TEST_F(ColourTabTest, SkinEveningEstimatesTheSkinOnlyWhenTurnedOn) {
    std::vector<Vec3> skin(300, Vec3{0.6, 0.002, 0.002});
    for (int i = 0; i < 300; ++i) skin.push_back(labOf(0.55 + 0.2 * (i % 5) / 5, 0.06 + 0.04 * (i % 3) / 3, 48));
    struct Case {
        const char* what;
        std::vector<Vec3> before;
        double from, to;
        bool estimated;
    };
    const std::vector<Case> cases{
        {"turning on with skin in the photo", skin, 0, 40, true},
        {"already on", skin, 20, 40, false},
        {"staying off", skin, 0, 0, false},
        {"a photo of greys", std::vector<Vec3>(500, Vec3{0.5, 0.01, 0}), 0, 40, false},
    };
    for (const auto& k : cases) {
        ColorEdit start;
        start.skinEven = k.from;
        model->colourModel().setTargetColour(start);
        model->colourModel().setCloud(cloudOf(k.before));
        model->colourModel().setSkinEven(k.to);
        const ColorEdit& c = model->colourModel().targetColour();
        EXPECT_EQ(c.skinEven, k.to) << k.what;
        if (k.estimated) {
            EXPECT_NEAR(c.skinHue, 48, 1) << k.what;
            EXPECT_GT(c.skinChroma, 0.06) << k.what;
        } else {
            EXPECT_EQ(c.skinHue, 58) << k.what;
            EXPECT_EQ(c.skinChroma, 0.075) << k.what;
        }
    }
}

TEST_F(ColourTabTest, ChoosingTheShownScopeAgainRendersNothing) {
    const int renders = model->requests().render;
    model->colourModel().setScope(ScopeKind::histogram);
    EXPECT_EQ(model->requests().render, renders);
    model->colourModel().setScope(ScopeKind::parade);
    EXPECT_EQ(model->scopeKind(), ScopeKind::parade);
    EXPECT_EQ(model->requests().render, renders + 1);
}

TEST_F(ColourTabTest, LeavingTheColourTabTidiesItsState) {
    model->setTab(PanelTab::colour);
    model->colourModel().setVolumeExpanded(true);
    model->colourModel().setShowRange(true);
    model->colourModel().setLassoMode(true);
    model->colourModel().setLassoIndices(std::vector<int>{1, 2});
    model->colourModel().setHoverCloudIndex(3);
    model->colourModel().setHoverSampleIndex(4);
    model->setPreviewSettings(EditSettings{});
    model->setTab(PanelTab::edit);
    EXPECT_FALSE(model->colourModel().volumeExpanded());
    EXPECT_FALSE(model->colourModel().showRange());
    EXPECT_FALSE(model->colourModel().lassoMode());
    EXPECT_FALSE(model->colourModel().lassoIndices());
    EXPECT_FALSE(model->colourModel().hoverCloudIndex());
    EXPECT_FALSE(model->colourModel().hoverSampleIndex());
    EXPECT_FALSE(model->previewSettings());

    // Entering it from the Masks tab redraws without the mask and keeps a hover preview.
    model->setTab(PanelTab::masks);
    model->setPreviewSettings(EditSettings{});
    const int renders = model->requests().render, thumbs = model->requests().snapshotThumbs;
    model->setTab(PanelTab::colour);
    EXPECT_GT(model->requests().render, renders);
    EXPECT_GT(model->requests().snapshotThumbs, thumbs);
    EXPECT_TRUE(model->previewSettings());
}

TEST_F(ColourTabTest, PinsAreReusedSelectedAndRemoved) {
    const Uuid a = model->colourModel().addPin(labOf(0.5, 0.1, 30), std::nullopt);
    const std::size_t steps = undoSteps();
    EXPECT_EQ(model->colourModel().addPin(labOf(0.505, 0.1, 30), std::nullopt), a);  // within 0.012: reused, no step
    EXPECT_EQ(undoSteps(), steps);
    const Uuid b = model->colourModel().addPin(labOf(0.52, 0.1, 30), std::nullopt);  // 0.02 away: new
    const Uuid c = model->colourModel().addPin(labOf(0.6, 0.1, 250), std::nullopt);
    EXPECT_NE(a, b);
    EXPECT_EQ(model->colourModel().targetColour().pins.size(), 3u);
    EXPECT_EQ(model->colourModel().selectedPinID(), c);

    // An unselected, soloed pin: the solo goes, the selection stays.
    model->colourModel().setSoloPinID(a);
    model->colourModel().deletePin(a);
    EXPECT_FALSE(model->colourModel().soloPinID());
    EXPECT_EQ(model->colourModel().selectedPinID(), c);
    // The selected one: the last pin left is selected.
    model->colourModel().setSelectedPinID(b);
    model->colourModel().setShowRange(true);
    model->colourModel().deletePin();
    EXPECT_EQ(model->colourModel().selectedPinID(), c);
    EXPECT_TRUE(model->colourModel().showRange());
    model->colourModel().deletePin();
    EXPECT_FALSE(model->colourModel().selectedPinID());
    EXPECT_FALSE(model->colourModel().showRange());
    EXPECT_TRUE(model->colourModel().targetColour().pins.empty());

    // Unknown ids change nothing.
    const EditSettings s = model->settings();
    model->colourModel().updatePin(Uuid::random(), [](ColorPin& p) { p.dH = 10; });
    model->colourModel().deletePin();
    EXPECT_EQ(model->settings(), s);
}

TEST_F(ColourTabTest, PinChangesAreHeldAndDragsRecordOneStep) {
    const Uuid id = model->colourModel().addPin(labOf(0.5, 0.3, 30), std::nullopt);
    const std::size_t steps = undoSteps();
    const ColorPin start = model->colourModel().targetColour().pins[0];
    model->colourModel().setPinTool(PinTool::move);
    for (double dx : {100.0, 300.0, 500.0}) model->colourModel().dragPin(id, start, dx, 200);
    EXPECT_DOUBLE_EQ(model->colourModel().targetColour().pins[0].dH, 180);
    EXPECT_NEAR(model->colourModel().targetColour().pins[0].dC, 0.07, 1e-12);
    model->colourModel().dragPin(id, start, 100, 0);
    EXPECT_DOUBLE_EQ(model->colourModel().targetColour().pins[0].dH, 40);
    EXPECT_EQ(undoSteps(), steps);  // the debounced commit records the drag
    scheduler.advance(EditModel::commitDelay);
    EXPECT_EQ(undoSteps(), steps + 1);
}

TEST_F(ColourTabTest, ArrowKeysGoToTheFirstThingThatTakesThem) {
    std::vector<QUrl> more{photoURL("b.jpg"), photoURL("c.jpg"), photoURL("d.jpg"), photoURL("e.jpg"),
                           photoURL("f.jpg"), photoURL("g.jpg"), photoURL("h.jpg")};
    struct Case {
        const char* what;
        bool crop, colourTab, pin, grid;
        int dx, dy;
        bool big;
        double cropX, cropY, dH;
        int steps;  // photos stepped (sign: direction), from the fifth photo
    };
    const Case cases[] = {
        {"crop up at the top stays", true, true, true, false, 0, 1, false, 0.1, 0, 0, 0},
        {"crop right with shift", true, false, false, false, 1, 0, true, 0.12, 0, 0, 0},
        {"colour tab nudges the pin", false, true, true, false, -1, 0, false, 0.1, 0, -1, 0},
        {"colour tab without a pin steps photos", false, true, false, false, 1, 0, false, 0.1, 0, 0, 1},
        {"shift elsewhere does nothing", false, false, true, false, 1, 0, true, 0.1, 0, 0, 0},
        {"grid up is one row back", false, false, false, true, 0, 1, false, 0.1, 0, 0, -5},
        {"grid with shift does nothing", false, false, false, true, 0, 1, true, 0.1, 0, 0, 0},
    };
    for (const auto& k : cases) {
        openFakePhoto({6000, 4000}, false, more);
        model->setCurrentIndex(5);
        EditSettings s = model->settings();
        s.crop.rect = Rect{{0.1, 0}, {0.8, 0.5}};
        s.colour.pins.clear();
        model->setSettings(s);
        model->editModel().commit();
        model->colourModel().setSelectedPinID(std::nullopt);
        model->setCropMode(k.crop);
        model->setTab(k.colourTab ? PanelTab::colour : PanelTab::edit);
        library_model_calls::setGridMode(*model, k.grid);
        library_model_calls::setGridColumns(*model, 5);
        if (k.pin) model->colourModel().addPin(labOf(0.5, 0.1, 30), std::nullopt);
        const int index = *model->currentIndex();
        model->colourModel().arrowKey(k.dx, k.dy, k.big);
        if (k.steps == 0) {  // a step opens another photo with its own edit
            EXPECT_NEAR(model->settings().crop.rect.origin.x, k.cropX, 1e-12) << k.what;
            EXPECT_NEAR(model->settings().crop.rect.origin.y, k.cropY, 1e-12) << k.what;
        }
        if (k.pin) { EXPECT_DOUBLE_EQ(model->settings().colour.pins[0].dH, k.dH) << k.what; }
        EXPECT_EQ(*model->currentIndex() - index, k.steps) << k.what;
    }
}

TEST_F(ColourTabTest, PalettePinsTakeTheFamilysReach) {
    model->colourModel().setColorPalette(chromaticPalette());
    model->colourModel().addPinFromPalette(7);
    EXPECT_TRUE(model->colourModel().targetColour().pins.empty());
    model->colourModel().addPinFromPalette(0);
    ASSERT_EQ(model->colourModel().targetColour().pins.size(), 1u);
    const ColorPin& p = model->colourModel().targetColour().pins[0];
    EXPECT_DOUBLE_EQ(p.hueWidth, 18);
    EXPECT_DOUBLE_EQ(p.chromaWidth, 0.048);
    EXPECT_DOUBLE_EQ(p.lightWidth, 0.12);
    EXPECT_NEAR(p.h, 40, 1e-9);
    // Near a pin already there (0.02 away) it is selected, not added.
    model->colourModel().setSelectedPinID(std::nullopt);
    model->colourModel().addPinFromPalette(0);
    EXPECT_EQ(model->colourModel().targetColour().pins.size(), 1u);
    EXPECT_EQ(model->colourModel().selectedPinID(), p.id);
}

TEST_F(ColourTabTest, HarmonyTakesItsKeyHueOnlyWhenSwitchedOn) {
    auto ids = addLayers();
    model->colourModel().setColourTarget(ids[0]);
    model->colourModel().setColorPalette(chromaticPalette());
    model->colourModel().updateHarmony(true, [](Harmony& h) { h.scheme = HarmonyScheme::triadic; });
    const Harmony& h = model->settings().colour.harmony;
    EXPECT_NEAR(h.keyHue, 40, 1e-9);
    EXPECT_FALSE(h.shifts.empty());
    EXPECT_EQ(model->settings().masks[0].adjust.colour.harmony, Harmony{});

    model->colourModel().updateHarmony(false, [](Harmony& h) { h.keyHue = 100; });
    model->colourModel().updateHarmony(true, [](Harmony& h) { h.scheme = HarmonyScheme::analogous; });
    EXPECT_EQ(model->settings().colour.harmony.keyHue, 100);
    model->colourModel().updateHarmony(true, [](Harmony& h) { h.scheme = HarmonyScheme::none; });
    EXPECT_TRUE(model->settings().colour.harmony.shifts.empty());
    EXPECT_EQ(model->settings().colour.harmony.keyHue, 100);

    // An empty palette keeps the key hue.
    model->colourModel().setColorPalette({});
    model->colourModel().updateHarmony(true, [](Harmony& h) { h.scheme = HarmonyScheme::split; });
    EXPECT_EQ(model->settings().colour.harmony.keyHue, 100);
    EXPECT_TRUE(model->settings().colour.harmony.shifts.empty());
}

TEST_F(ColourTabTest, HueCurvesFollowTheTargetAndLayersTheMainGrade) {
    auto ids = addLayers();
    model->colourModel().setColourTarget(ids[1]);
    model->colourModel().setHueCurve(HueCurveKind::hueSat, {{0.2, 0.1}, {0.6, -0.2}});
    EXPECT_EQ(model->settings().masks[1].adjust.colour.curves.hueSat.size(), 2u);
    EXPECT_TRUE(model->settings().colour.curves.hueSat.empty());

    model->colourModel().addLayer("warm");
    model->colourModel().addLayer("warm");
    const auto& layers = model->settings().colour.layers;
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_NE(layers[0].id, layers[1].id);
    EXPECT_EQ(layers[1].amount, 50);
    const Uuid second = layers[1].id;
    model->colourModel().removeLayer(layers[0].id);
    ASSERT_EQ(model->settings().colour.layers.size(), 1u);
    EXPECT_EQ(model->settings().colour.layers[0].id, second);
    EXPECT_TRUE(model->settings().masks[1].adjust.colour.layers.empty());
}

TEST_F(ColourTabTest, TheCloudRunsOnceAtATimeAndReusesItsInput) {
    giveDisplayBase();
    model->setTab(PanelTab::colour);
    model->colourModel().refreshCloud();  // while the first run works
    model->colourModel().refreshCloud();
    EXPECT_EQ(model->colourModel().cloudProgress(), 0.04);
    ASSERT_TRUE(scheduler.runNextWorker());
    scheduler.runPosted();
    ASSERT_TRUE(model->colourModel().cloud());
    EXPECT_GT(model->colourModel().cloud()->width, 1);
    EXPECT_EQ(model->colourModel().cloud()->after.size(), model->colourModel().cloud()->input.size());
    EXPECT_EQ(model->colourModel().cloudVersion(), 1);
    EXPECT_FALSE(model->colourModel().cloudProgress());
    // The requests that came meanwhile make one more run, which reuses the input.
    scheduler.settle();
    EXPECT_EQ(model->colourModel().cloudVersion(), 2);

    // Grain leaves the input as it was: no progress shown.
    EditSettings s = model->settings();
    s.grain = 60;
    model->setSettings(s);
    model->colourModel().refreshCloud();
    EXPECT_FALSE(model->colourModel().cloudProgress());
    scheduler.settle();

    // Off the Colour tab nothing starts.
    model->setTab(PanelTab::edit);
    const int version = model->colourModel().cloudVersion();
    model->colourModel().refreshCloud();
    scheduler.settle();
    EXPECT_EQ(model->colourModel().cloudVersion(), version);
}

TEST_F(ColourTabTest, ACloudForAPhotoNoLongerOpenIsDroppedButTheNextRequestRuns) {
    giveDisplayBase();
    model->setTab(PanelTab::colour);
    model->colourModel().refreshCloud();
    // Another photo opens while the run works; a request for it arrives meanwhile.
    const SourceInfo info = *model->info();
    const ImageRef proxy = model->proxy();
    model->photosModel().load(photoURL("other.jpg"), EditSettings{});
    model->setInfo(info);
    model->setProxy(proxy);
    giveDisplayBase();
    model->colourModel().refreshCloud();
    ASSERT_TRUE(scheduler.runNextWorker());
    scheduler.runPosted();
    EXPECT_FALSE(model->colourModel().cloud());
    EXPECT_EQ(model->colourModel().cloudVersion(), 0);
    // The pending request started a run for the new photo.
    for (int i = 0; i < 10 && !model->colourModel().cloud(); ++i) {
        scheduler.runNextWorker();
        scheduler.runPosted();
    }
    EXPECT_TRUE(model->colourModel().cloud());
}

TEST_F(ColourTabTest, AnotherPhotoStartsWithoutTheLastOnesColours) {
    model->colourModel().setCloud(cloudOf({{0.5, 0.1, 0}}));
    model->colourModel().setColorPalette(chromaticPalette());
    model->colourModel().setPaletteNow({{0.5, 0, 0}});
    model->colourModel().setSelectedPinID(Uuid::random());
    model->colourModel().setShowRange(true);
    model->colourModel().setCloudPreKey(model->settings().colorKey());
    model->colourModel().setHueCurveKind(HueCurveKind::lumSat);
    model->photosModel().load(photoURL("other.jpg"), EditSettings{});
    EXPECT_FALSE(model->colourModel().cloud());
    EXPECT_TRUE(model->colourModel().colorPalette().empty());
    EXPECT_TRUE(model->colourModel().paletteNow().empty());
    EXPECT_FALSE(model->colourModel().selectedPinID());
    EXPECT_FALSE(model->colourModel().showRange());
    EXPECT_FALSE(model->colourModel().cloudPreKey());
    EXPECT_EQ(model->colourModel().hueCurveKind(), HueCurveKind::lumSat);
}

TEST_F(ColourTabTest, OverlaysFindThePictureInTheirView) {
    struct Case {
        const char* what;
        bool letterbox, cropMode;
        Rect crop;
        Rect want;
    };
    const Case cases[] = {
        {"no letterbox: the whole view", false, false, {{0.25, 0}, {0.5, 1}}, {{0, 0}, {600, 400}}},
        {"letterboxed half-width crop", true, false, {{0.25, 0}, {0.5, 1}}, {{150, 0}, {300, 400}}},
        {"letterboxed while cropping", true, true, {{0.25, 0}, {0.5, 1}}, {{0, 0}, {600, 400}}},
    };
    for (const auto& k : cases) {
        EditSettings s = model->settings();
        s.crop.letterbox = k.letterbox;
        s.crop.rect = k.crop;
        model->setSettings(s);
        model->setCropMode(k.cropMode);
        EXPECT_EQ(model->renderModel().pictureFrame({600, 400}), k.want) << k.what;
    }
    model->setCropMode(false);
    EditSettings s = model->settings();
    s.crop = CropSettings{};
    model->setSettings(s);
    EXPECT_EQ(model->renderModel().viewPointFromSource({0.3, 0.7}), (std::optional<Point>(Point{0.3, 0.7})));
    model->setInfo(std::nullopt);
    EXPECT_FALSE(model->renderModel().viewPointFromSource({0.3, 0.7}));
}

// A pin drag's new cubes start the cloud while the render still makes its picture (a worker
// already waits for the cloud when the picture is shown), and the shown picture starts no
// second run for the same cubes.
TEST_F(ColourTabTest, APinDragsCloudStartsFromTheRendersCubesAndRunsOnce) {
    giveDisplayBase();
    const std::pair<Uuid, ColorPin> pin = pinToDrag();
    const Uuid id = pin.first;
    const ColorPin atPress = pin.second;
    ASSERT_TRUE(model->colourModel().cloud());
    std::optional<std::size_t> waitingWhenShown;
    QObject::connect(model.get(), &ModelState::renderingChanged, [&](ModelState::Prop p) {
        if (p == core::renderCount) waitingWhenShown = scheduler.pendingWorkers();
    });
    const int version = model->colourModel().cloudVersion();
    model->colourModel().dragPin(id, atPress, 0, 30);
    ASSERT_TRUE(scheduler.runNextWorker());  // the render
    scheduler.runPosted();
    ASSERT_TRUE(waitingWhenShown);
    EXPECT_EQ(*waitingWhenShown, 1u) << "the cloud's run waits beside the shown picture";
    scheduler.settle();
    EXPECT_EQ(model->colourModel().cloudVersion(), version + 1);
    // Its colours are those of the shown render's cubes.
    const auto early = model->colourModel().cloud()->after;
    model->colourModel().refreshCloud();
    scheduler.settle();
    EXPECT_EQ(model->colourModel().cloud()->after, early);
    // A change of light bakes no new cubes: its shown picture still has the cloud redone.
    const int before = model->colourModel().cloudVersion();
    EditSettings brighter = model->settings();
    brighter.exposure += 0.5;
    model->setSettings(brighter);
    scheduler.settle();
    EXPECT_EQ(model->colourModel().cloudVersion(), before + 1);
    model->setApplyingHistory(false);
}

// Each step of a held pin drag shows its volume frame together with its cloud, drawn from
// those colours; the drag ends on the frame the settled state draws.
TEST_F(ColourTabTest, APinDragsVolumeFramesComeWithTheirCloudsAndEndSettled) {
    giveColourfulPhoto();
    const std::pair<Uuid, ColorPin> pin = pinToDrag();
    const Uuid id = pin.first;
    const ColorPin atPress = pin.second;
    ASSERT_TRUE(model->colourModel().cloud());
    model->setSliderHeld(true);
    for (int step = 1; step <= 3; ++step) {
        const int frames = model->colourModel().volumeGPUFrames(), version = model->colourModel().cloudVersion();
        model->colourModel().dragPin(id, atPress, 0, 25.0 * step);
        while (model->colourModel().cloudVersion() == version && (scheduler.runNextWorker() || scheduler.runPosted())) {
        }
        ASSERT_EQ(model->colourModel().cloudVersion(), version + 1) << step;
        EXPECT_EQ(model->colourModel().volumeGPUFrames(), frames + 1) << "the frame arrives with its cloud, step " << step;
        const QImage now = volumeNow();
        EXPECT_TRUE(model->colourModel().volumeImage() == now) << "drawn from the step's colours, step " << step;
    }
    model->setSliderHeld(false);
    scheduler.settle();
    const auto lastAfter = model->colourModel().cloud()->after;
    const QImage last = model->colourModel().volumeImage();
    ASSERT_FALSE(last.isNull());
    // The settled state made afresh gives the same colours and the same frame.
    model->colourModel().refreshCloud();
    scheduler.settle();
    EXPECT_EQ(model->colourModel().cloud()->after, lastAfter);
    EXPECT_TRUE(model->colourModel().volumeImage() == last);
    EXPECT_TRUE(last == volumeNow());
    model->setApplyingHistory(false);
}

// A drag's runs remake only the colours whose cube cell changed, and keep the volume's
// drawing between frames; the colours still are the cube's, and each frame, converted for the
// screen as the window does, is the whole picture converted.
TEST_F(ColourTabTest, ADragsKeptColoursAndDrawingMatchOnesMadeAfresh) {
    giveColourfulPhoto();
    // Pixel by pixel into the painter's format, with the green turned round and a mark.
    const auto convert = [](const QImage& image) {
        QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < out.height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x) row[x] ^= (row[x] >> 24) << 8 & 0xFF00u;
        }
        out.setColorSpace(QColorSpace());
        out.setText("screen", "yes");
        return out;
    };
    model->colourModel().setVolumeConversion(convert);
    const std::pair<Uuid, ColorPin> pin = pinToDrag();
    model->setSliderHeld(true);
    for (int step = 1; step <= 4; ++step) {
        model->colourModel().dragPin(pin.first, pin.second, 0, 20.0 * step);
        scheduler.settle();
        ASSERT_TRUE(model->colourModel().cloud());
        const ColorCloud& cloud = *model->colourModel().cloud();
        const Cubes cubes = model->renderModel().cubes();
        ASSERT_TRUE(cubes.full);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < cloud.input.size(); ++i) {
            const Vec3 rgb = ColorCloud::lookup(cloud.input[i], cubes.full->values.get());
            differ += !(cloud.after[i] == ColorCloud::labFast(rgb)) || cloud.afterRGB[i] != ColorCloud::pack(rgb);
        }
        EXPECT_EQ(differ, 0u) << "step " << step;
        const QImage shown = model->colourModel().volumeImage();
        EXPECT_EQ(shown.text("screen"), "yes");
        EXPECT_TRUE(shown == convert(volumeNow())) << "step " << step;
    }
    model->setSliderHeld(false);
    scheduler.settle();
    EXPECT_TRUE(model->colourModel().volumeImage() == convert(volumeNow()));
    model->setApplyingHistory(false);
}

// A drag's volume frames are pictures of their own: one still held keeps its pixels while
// later frames are drawn, also when the pictures are handed out in turn.
TEST_F(ColourTabTest, AVolumeFrameStillHeldKeepsItsPixelsWhileLaterOnesAreDrawn) {
    giveColourfulPhoto();
    model->colourModel().setVolumeConversion([](const QImage& image) {
        QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        out.setColorSpace(QColorSpace());
        return out;
    });
    const std::pair<Uuid, ColorPin> pin = pinToDrag();
    std::vector<std::pair<QImage, QImage>> held;  // a frame as handed out, and a copy of its pixels
    model->setSliderHeld(true);
    for (int step = 1; step <= 6; ++step) {
        model->colourModel().dragPin(pin.first, pin.second, 0, 25.0 * step);
        scheduler.settle();
        const QImage shown = model->colourModel().volumeImage();
        ASSERT_FALSE(shown.isNull()) << "step " << step;
        // Every other frame let go at once: its picture may be written again.
        if (step % 2 == 0) held.push_back({shown, shown.copy()});
    }
    model->setSliderHeld(false);
    scheduler.settle();
    for (std::size_t k = 0; k < held.size(); ++k) EXPECT_TRUE(held[k].first == held[k].second) << "frame " << k;
    EXPECT_FALSE(held.front().first == held.back().first) << "the drag changed the picture";
    model->setApplyingHistory(false);
}

// With a wall shown, a drag's share of colours outside it, counted from the last step's and
// the samples remade, is the share of the step's own colours counted afresh.
TEST_F(ColourTabTest, ADragsShareOutsideTheWallIsTheShareCountedAfresh) {
    giveColourfulPhoto();
    model->colourModel().setGamutWall(GamutWall::sRGB);
    const std::pair<Uuid, ColorPin> pin = pinToDrag();
    ASSERT_TRUE(model->colourModel().gamutHull());
    const auto countedAfresh = [&] {
        std::size_t outside = 0;
        for (const Vec3& c : model->colourModel().cloud()->after) outside += model->colourModel().gamutHull()->isOutside(c) ? 1 : 0;
        return double(outside) / double(model->colourModel().cloud()->after.size());
    };
    std::set<double> shares;
    model->setSliderHeld(true);
    for (int step = 1; step <= 4; ++step) {
        // Stronger and stronger: the pin pushes its colours out of sRGB.
        model->colourModel().dragPin(pin.first, pin.second, 0, 80.0 * step);
        scheduler.settle();
        ASSERT_TRUE(model->colourModel().cloud());
        ASSERT_TRUE(model->colourModel().gamutOutside()) << "step " << step;
        EXPECT_EQ(*model->colourModel().gamutOutside(), countedAfresh()) << "step " << step;
        shares.insert(*model->colourModel().gamutOutside());
    }
    model->setSliderHeld(false);
    EXPECT_GT(shares.size(), 1u) << "the drag moved colours across the wall";
    model->colourModel().setGamutWall(GamutWall::displayP3);
    scheduler.settle();
    model->colourModel().dragPin(pin.first, pin.second, 0, 10);
    scheduler.settle();
    ASSERT_TRUE(model->colourModel().gamutOutside());
    EXPECT_EQ(*model->colourModel().gamutOutside(), countedAfresh()) << "another wall";
    model->setApplyingHistory(false);
}

// A turn of the volume while a pin's new colours are being made draws the old colours from
// the new side meanwhile, and ends on the new colours from the new side.
TEST_F(ColourTabTest, AVolumeTurnedWhileTheCloudIsMadeEndsOnBothChanges) {
    giveColourfulPhoto();
    model->setTab(PanelTab::colour);
    model->setApplyingHistory(true);
    scheduler.settle();
    const Uuid id = model->colourModel().addPin(labOf(0.6, 0.1, 40), std::nullopt);
    scheduler.settle();
    const ColorPin atPress = model->colourModel().targetColour().pins.at(0);
    const auto before = model->colourModel().cloud()->after;
    model->colourModel().dragPin(id, atPress, 0, 60);
    ASSERT_TRUE(scheduler.runNextWorker());  // the render, which hands its cubes to the cloud
    scheduler.runPosted();                   // the cloud's run waits
    VolumeCamera turned = model->colourModel().volumeCamera();
    turned.yaw += 0.4;
    model->colourModel().setVolumeCamera(turned);  // a drawing of the colours before the drag
    scheduler.settle();
    ASSERT_NE(model->colourModel().cloud()->after, before);
    EXPECT_TRUE(model->colourModel().volumeImage() == volumeNow());
    model->setApplyingHistory(false);
}
}  // namespace colour_tab_test
