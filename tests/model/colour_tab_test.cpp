// The Colour tab's model: its target, reset, skin evening, scope and tab upkeep; pins; hue
// curves, harmony and look layers; and the colour cloud's runs.
#include "model_fixture.h"
#include "model/colour_model.h"
#include "model/edit_model.h"
#include "model/core_calls.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_requests.h"
#include "model/core_calls_rendering.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_tab.h"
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
#include "engine/source_info.h"
#include "model/model_requests.h"

using namespace k58;
using namespace k58::test;

namespace colour_tab_test {
namespace {

// Polar to Cartesian: l passes through, c is the distance from grey and h the hue in degrees.
// labOf(0.6, 0.12, 40) gives about {0.6, 0.092, 0.077}. The tests state colours this way so that a
// hue or chroma they expect back can be read off the arguments.
Vec3 labOf(double l, double c, double h) {
    const double r = h * std::numbers::pi / 180;
    return {l, c * std::cos(r), c * std::sin(r)};
}

// Opens a fake photo before each test, so there is an edit to write to. The fake photo has no
// display base: a test that needs a real cloud calls giveDisplayBase or giveColourfulPhoto, while
// one that only needs known colours hands in cloudOf.
class ColourTabTest : public ModelTest {
protected:
    ColourTabTest() { openFakePhoto(); }

    // Two mask layers on the open edit, committed.
    std::vector<Uuid> addLayers() {
        // The settings are copied, changed and set back whole. The ids returned are those the new
        // masks got from resize, in the order of the masks, so ids[1] is the layer at index 1.
        EditSettings s = core_calls::settings(*model);
        s.masks.resize(2);
        s.masks[0].name = "Sky";
        s.masks[1].name = "Face";
        core_calls::setSettings(*model, s);
        // Committed here so that the new layers are not left as a pending change, which a later
        // step would record along with its own.
        core_calls::editModel(*model).commit();
        return {s.masks[0].id, s.masks[1].id};
    }
    // Tests compare this with an earlier reading instead of a fixed number, since the setup may
    // have recorded steps already.
    std::size_t undoSteps() const { return core_calls::undoStack(*model).size(); }
    // A cloud of one row, one sample for each colour given. The input is the same mid grey
    // throughout and after stays unset, so a test using it can depend on nothing but before.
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
        // Reads cloud() without a check, so a cloud must exist when this is called. The camera and
        // the before/after choice are the model's current ones, so the result stands for the state
        // at the moment of the call, not for that of the last frame.
        const auto pic = VolumeRenderer::render(*core_calls::colourModel(*model).cloud(), core_calls::colourModel(*model).volumeCamera(), core_calls::colourModel(*model).showBeforeCloud(), 600, 600,
                                                nullptr, nullptr);
        // No picture from the renderer becomes a null image.
        if (!pic) return {};
        QImage image(pic->width, pic->height, QImage::Format_RGBA8888_Premultiplied);
        // Copied row by row, so the image's own row stride holds whatever it is. The source rows
        // lie close together, four bytes to a pixel.
        for (int y = 0; y < pic->height; ++y)
            std::memcpy(image.scanLine(y), pic->pixels.data() + std::size_t(y) * std::size_t(pic->width),
                        std::size_t(pic->width) * 4);
        // This only labels the pixels as Display P3; setColorSpace converts nothing.
        image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        return image;
    }
    // A photo of many colours, the base the cloud is read from.
    void giveColourfulPhoto() {
        // Dividing by 63 and 42, one less than each side, makes the ramps reach both ends: red
        // runs from 0 to 1 across, green from 0 to 1 downwards, and blue falls from 0.5 to 0
        // across. The last pixel is (1, 1, 0). The spread of colours gives a pin something to move
        // and the volume something to show.
        const Extent e{64, 43};
        std::vector<float> rgba;
        for (int y = 0; y < e.height; ++y)
            for (int x = 0; x < e.width; ++x)
                rgba.insert(rgba.end(), {float(x) / 63, float(y) / 42, 0.5f * (1 - float(x) / 63), 1});
        // The proxy is set first because giveDisplayBase takes its image from it.
        core_calls::setProxy(*model, std::make_shared<const Image>(Image::fromPixels(e, std::move(rgba))));
        giveDisplayBase();
    }
    // A picture to sample: a base the cloud can be read from.
    void giveDisplayBase() {
        DisplayBase base;
        // The base shares the proxy's image, so a proxy must be set before. A test that swaps the
        // photo has to call this again.
        base.image = core_calls::proxy(*model);
        core_calls::setDisplayBase(*model, base);
    }
    // The Colour tab shown without commit timers, and one pin placed and settled: the pin as
    // a drag of it starts from.
    std::pair<Uuid, ColorPin> pinToDrag() {
        core_calls::setTab(*model, PanelTab::colour);
        // Left on when this returns, so that a later settle does not run into a commit. The tests
        // that call this set it back to false at their end.
        core_calls::setApplyingHistory(*model, true);
        // Finishes the cloud that showing the tab starts, so the pin's own render and cloud begin
        // from rest. The second settle does the same for the drag that follows.
        scheduler.settle();
        const Uuid id = core_calls::colourModel(*model).addPin(labOf(0.6, 0.1, 40), std::nullopt);
        scheduler.settle();
        EXPECT_TRUE(core_calls::colourModel(*model).cloud());
        // Takes the pin at index 0, so the target must have had no pins before. The copy matters:
        // dragPin measures from the pin as it was at the press, and the model's own pin changes
        // with each step.
        return {id, core_calls::colourModel(*model).targetColour().pins.at(0)};
    }
};

// Two clearly coloured families at hues 40 and 200. The first is also the larger, with a share of
// 0.6 against 0.3, so hue 40 is the key hue the harmony test expects. The spread is what the
// palette pin test turns into widths.
std::vector<PaletteColor> chromaticPalette() {
    std::vector<PaletteColor> out;
    for (double h : {40.0, 200.0}) {
        PaletteColor p;
        // The same colour in both forms; they have to agree, since a reader may take either.
        p.lab = labOf(0.6, 0.12, h);
        p.lch = {0.6, 0.12, h};
        p.share = h < 100 ? 0.6 : 0.3;
        p.spread = {0.05, 0.02, 10};
        out.push_back(p);
    }
    return out;
}

}  // namespace

// Writes through setTargetColour with a different value for each target, then checks the other
// places too, so that a write to the wrong grade or the wrong layer shows.
TEST_F(ColourTabTest, TheTargetIsTheMainGradeOrOneLayer) {
    auto ids = addLayers();
    ColorEdit c;
    c.skinEven = 30;
    core_calls::colourModel(*model).setTargetColour(c);
    EXPECT_EQ(core_calls::settings(*model).colour.skinEven, 30);

    core_calls::colourModel(*model).setColourTarget(ids[1]);
    EXPECT_EQ(core_calls::colourModel(*model).colourTargetIndex(), 1);
    c.skinEven = 70;
    core_calls::colourModel(*model).setTargetColour(c);
    EXPECT_EQ(core_calls::settings(*model).masks[1].adjust.colour.skinEven, 70);
    // The neighbouring layer and the main grade keep their values: 0 and 30, while layer 1 has 70.
    EXPECT_EQ(core_calls::settings(*model).masks[0].adjust.colour.skinEven, 0);
    EXPECT_EQ(core_calls::settings(*model).colour.skinEven, 30);

    // Without the layer the main grade stands in, and the target keeps its id.
    EditSettings s = core_calls::settings(*model);
    // Removes the last mask, which is the current target, behind the colour model's back. Reads
    // must then fall back to the main grade's 30 instead of indexing past the masks.
    s.masks.pop_back();
    core_calls::setSettings(*model, s);
    EXPECT_FALSE(core_calls::colourModel(*model).colourTargetIndex());
    EXPECT_EQ(core_calls::colourModel(*model).targetColour().skinEven, 30);
    EXPECT_EQ(core_calls::colourModel(*model).colourTarget(), ids[1]);
}

TEST_F(ColourTabTest, ChangingTheTargetClearsTheSelectedAndSoloPins) {
    auto ids = addLayers();
    core_calls::colourModel(*model).setColourTarget(ids[0]);
    // No pin has this id. The setters take it as given, which lets the test look at the selection
    // alone.
    Uuid pin = Uuid::random();
    core_calls::colourModel(*model).setSelectedPinID(pin);
    core_calls::colourModel(*model).setSoloPinID(pin);
    // Setting the target it already has is no change, so both ids must survive. A reset on every
    // call would lose the selection whenever the same target is chosen again.
    core_calls::colourModel(*model).setColourTarget(ids[0]);
    EXPECT_EQ(core_calls::colourModel(*model).selectedPinID(), pin);
    EXPECT_EQ(core_calls::colourModel(*model).soloPinID(), pin);
    core_calls::colourModel(*model).setColourTarget(std::nullopt);
    EXPECT_FALSE(core_calls::colourModel(*model).selectedPinID());
    EXPECT_FALSE(core_calls::colourModel(*model).soloPinID());
}

// A pending change from elsewhere must not be merged into the step that applyTarget records, or
// undoing it would take back more than the colour change.
TEST_F(ColourTabTest, ApplyTargetIsAnUndoStepOfItsOwn) {
    const std::size_t before = undoSteps();
    EditSettings s = core_calls::settings(*model);
    s.exposure = 0.5;
    core_calls::setSettings(*model, s);  // not committed yet
    core_calls::colourModel(*model).applyTarget([](ColorEdit& c) { c.smoothing = 20; });
    // Two steps: first the pending exposure, then the smoothing. One undo therefore returns
    // smoothing to 0 and leaves exposure at 0.5.
    EXPECT_EQ(undoSteps(), before + 2);
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model).colour.smoothing, 0);
    EXPECT_EQ(core_calls::settings(*model).exposure, 0.5);
}

TEST_F(ColourTabTest, ResettingALayerKeepsTheMainGrade) {
    auto ids = addLayers();
    // Placed while the main grade is the target, so this pin belongs to it and must outlive the
    // layer's reset. The next pin goes to the layer.
    core_calls::colourModel(*model).addPin(labOf(0.5, 0.1, 30), std::nullopt);
    core_calls::colourModel(*model).setColourTarget(ids[1]);
    Uuid pin = core_calls::colourModel(*model).addPin(labOf(0.7, 0.1, 200), std::nullopt);
    core_calls::colourModel(*model).updatePin(pin, [](ColorPin& p) { p.dH = 20; });
    // Harmony is kept on the main grade even while a layer is the target, as the harmony test
    // below checks, so this does not put anything on the layer.
    core_calls::colourModel(*model).updateHarmony(true, [](Harmony& h) { h.keyHue = 10; });
    core_calls::colourModel(*model).setSoloPinID(pin);
    core_calls::colourModel(*model).setShowRange(true);
    core_calls::colourModel(*model).resetColour();
    // Compared with a default ColorEdit, so a field that the reset leaves behind fails here
    // whichever it is. The pin view state has to go as well, because the pin it refers to is gone.
    EXPECT_EQ(core_calls::settings(*model).masks[1].adjust.colour, ColorEdit{});
    EXPECT_EQ(core_calls::settings(*model).colour.pins.size(), 1u);
    EXPECT_FALSE(core_calls::colourModel(*model).soloPinID());
    EXPECT_FALSE(core_calls::colourModel(*model).selectedPinID());
    EXPECT_FALSE(core_calls::colourModel(*model).showRange());
}

TEST_F(ColourTabTest, SkinEveningEstimatesTheSkinOnlyWhenTurnedOn) {
    // Half the samples are near-greys with a chroma of about 0.003, which the estimate has to
    // leave out. The other half are at hue 48 with chromas of 0.06, 0.073 and 0.087 and lightness
    // from 0.55 to 0.71. Averaging in the greys would pull the chroma down to about 0.04, below
    // the 0.06 checked for.
    std::vector<Vec3> skin(300, Vec3{0.6, 0.002, 0.002});
    for (int i = 0; i < 300; ++i) skin.push_back(labOf(0.55 + 0.2 * (i % 5) / 5, 0.06 + 0.04 * (i % 3) / 3, 48));
    struct Case {
        const char* what;
        std::vector<Vec3> before;
        double from, to;
        bool estimated;
    };
    // Of these, only the step from 0 to a positive amount with skin in the cloud may write skinHue
    // and skinChroma. Moving an amount that is already on must not replace values the user may
    // have set.
    const std::vector<Case> cases{
        {"turning on with skin in the photo", skin, 0, 40, true},
        {"already on", skin, 20, 40, false},
        {"staying off", skin, 0, 0, false},
        {"a photo of greys", std::vector<Vec3>(500, Vec3{0.5, 0.01, 0}), 0, 40, false},
    };
    for (const auto& k : cases) {
        // A fresh edit for each case, so that an estimate from the case before cannot pass for one
        // made now.
        ColorEdit start;
        start.skinEven = k.from;
        core_calls::colourModel(*model).setTargetColour(start);
        // The cloud must be in place before setSkinEven, which estimates from its before colours
        // at the moment of the call.
        core_calls::colourModel(*model).setCloud(cloudOf(k.before));
        core_calls::colourModel(*model).setSkinEven(k.to);
        const ColorEdit& c = core_calls::colourModel(*model).targetColour();
        EXPECT_EQ(c.skinEven, k.to) << k.what;
        if (k.estimated) {
            EXPECT_NEAR(c.skinHue, 48, 1) << k.what;
            EXPECT_GT(c.skinChroma, 0.06) << k.what;
        } else {
            // The values a new ColorEdit starts with: without an estimate they stay as they were,
            // though the amount itself is still taken.
            EXPECT_EQ(c.skinHue, 58) << k.what;
            EXPECT_EQ(c.skinChroma, 0.075) << k.what;
        }
    }
}

TEST_F(ColourTabTest, ChoosingTheShownScopeAgainRendersNothing) {
    const int renders = core_calls::requests(*model).render;
    // The histogram is the scope shown at the start, so this changes nothing and must not ask for
    // a render. The parade then asks for exactly one.
    core_calls::colourModel(*model).setScope(ScopeKind::histogram);
    EXPECT_EQ(core_calls::requests(*model).render, renders);
    core_calls::colourModel(*model).setScope(ScopeKind::parade);
    EXPECT_EQ(core_calls::scopeKind(*model), ScopeKind::parade);
    EXPECT_EQ(core_calls::requests(*model).render, renders + 1);
}

// Sets each piece of the tab's passing state, leaves, and expects it gone: state left behind would
// act on a tab that has no controls to end it.
TEST_F(ColourTabTest, LeavingTheColourTabTidiesItsState) {
    core_calls::setTab(*model, PanelTab::colour);
    core_calls::colourModel(*model).setVolumeExpanded(true);
    core_calls::colourModel(*model).setShowRange(true);
    core_calls::colourModel(*model).setLassoMode(true);
    core_calls::colourModel(*model).setLassoIndices(std::vector<int>{1, 2});
    core_calls::colourModel(*model).setHoverCloudIndex(3);
    core_calls::colourModel(*model).setHoverSampleIndex(4);
    // A hover preview shows settings that are not the edit's own. Leaving the tab has to drop it,
    // or the picture would go on showing them.
    core_calls::setPreviewSettings(*model, EditSettings{});
    core_calls::setTab(*model, PanelTab::edit);
    EXPECT_FALSE(core_calls::colourModel(*model).volumeExpanded());
    EXPECT_FALSE(core_calls::colourModel(*model).showRange());
    EXPECT_FALSE(core_calls::colourModel(*model).lassoMode());
    EXPECT_FALSE(core_calls::colourModel(*model).lassoIndices());
    EXPECT_FALSE(core_calls::colourModel(*model).hoverCloudIndex());
    EXPECT_FALSE(core_calls::colourModel(*model).hoverSampleIndex());
    EXPECT_FALSE(core_calls::previewSettings(*model));

    // Entering it from the Masks tab redraws without the mask and keeps a hover preview.
    core_calls::setTab(*model, PanelTab::masks);
    // Set while on the Masks tab, so that what is tested is the way into the Colour tab, not the
    // way out of it.
    core_calls::setPreviewSettings(*model, EditSettings{});
    const int renders = core_calls::requests(*model).render, thumbs = core_calls::requests(*model).snapshotThumbs;
    core_calls::setTab(*model, PanelTab::colour);
    // The test asks for more requests than before, not for an exact number, so a tab change may
    // ask more than once.
    EXPECT_GT(core_calls::requests(*model).render, renders);
    EXPECT_GT(core_calls::requests(*model).snapshotThumbs, thumbs);
    EXPECT_TRUE(core_calls::previewSettings(*model));
}

// Follows one set of pins through adding, reuse and removal. The colours lie on either side of the
// reuse distance: 0.005 from the first is the same pin, 0.02 is another.
TEST_F(ColourTabTest, PinsAreReusedSelectedAndRemoved) {
    const Uuid a = core_calls::colourModel(*model).addPin(labOf(0.5, 0.1, 30), std::nullopt);
    const std::size_t steps = undoSteps();
    EXPECT_EQ(core_calls::colourModel(*model).addPin(labOf(0.505, 0.1, 30), std::nullopt), a);  // within 0.012: reused, no step
    EXPECT_EQ(undoSteps(), steps);
    const Uuid b = core_calls::colourModel(*model).addPin(labOf(0.52, 0.1, 30), std::nullopt);  // 0.02 away: new
    const Uuid c = core_calls::colourModel(*model).addPin(labOf(0.6, 0.1, 250), std::nullopt);
    EXPECT_NE(a, b);
    EXPECT_EQ(core_calls::colourModel(*model).targetColour().pins.size(), 3u);
    // Adding a pin selects it, so the last one added is the selection from here on.
    EXPECT_EQ(core_calls::colourModel(*model).selectedPinID(), c);

    // An unselected, soloed pin: the solo goes, the selection stays.
    core_calls::colourModel(*model).setSoloPinID(a);
    core_calls::colourModel(*model).deletePin(a);
    EXPECT_FALSE(core_calls::colourModel(*model).soloPinID());
    EXPECT_EQ(core_calls::colourModel(*model).selectedPinID(), c);
    // The selected one: the last pin left is selected.
    core_calls::colourModel(*model).setSelectedPinID(b);
    core_calls::colourModel(*model).setShowRange(true);
    core_calls::colourModel(*model).deletePin();
    EXPECT_EQ(core_calls::colourModel(*model).selectedPinID(), c);
    EXPECT_TRUE(core_calls::colourModel(*model).showRange());
    core_calls::colourModel(*model).deletePin();
    EXPECT_FALSE(core_calls::colourModel(*model).selectedPinID());
    EXPECT_FALSE(core_calls::colourModel(*model).showRange());
    EXPECT_TRUE(core_calls::colourModel(*model).targetColour().pins.empty());

    // Unknown ids change nothing.
    const EditSettings s = core_calls::settings(*model);
    core_calls::colourModel(*model).updatePin(Uuid::random(), [](ColorPin& p) { p.dH = 10; });
    // Nothing is selected by now, so the call without an id has nothing to remove. Whole settings
    // are compared to catch any stray write.
    core_calls::colourModel(*model).deletePin();
    EXPECT_EQ(core_calls::settings(*model), s);
}

TEST_F(ColourTabTest, PinChangesAreHeldAndDragsRecordOneStep) {
    const Uuid id = core_calls::colourModel(*model).addPin(labOf(0.5, 0.3, 30), std::nullopt);
    const std::size_t steps = undoSteps();
    // The pin at the press. Each dragPin call gets this same copy with the whole distance moved
    // since then, not the distance since the last call.
    const ColorPin start = core_calls::colourModel(*model).targetColour().pins[0];
    core_calls::colourModel(*model).setPinTool(PinTool::move);
    // Sideways movement turns the hue by 0.4 degrees a point: 100 gives 40, 300 gives 120, and 500
    // would give 200 but is held at 180.
    for (double dx : {100.0, 300.0, 500.0}) core_calls::colourModel(*model).dragPin(id, start, dx, 200);
    EXPECT_DOUBLE_EQ(core_calls::colourModel(*model).targetColour().pins[0].dH, 180);
    EXPECT_NEAR(core_calls::colourModel(*model).targetColour().pins[0].dC, 0.07, 1e-12);
    // Coming back to 100 gives 40 again. Were the steps added up from the held value of 180, the
    // pin would not return to where the pointer is.
    core_calls::colourModel(*model).dragPin(id, start, 100, 0);
    EXPECT_DOUBLE_EQ(core_calls::colourModel(*model).targetColour().pins[0].dH, 40);
    EXPECT_EQ(undoSteps(), steps);  // the debounced commit records the drag
    // Moves the clock past the commit delay. The four drag calls then amount to a single step.
    scheduler.advance(EditModel::commitDelay);
    EXPECT_EQ(undoSteps(), steps + 1);
}

// The order tested is crop, then the selected pin on the Colour tab, then the photos, with the
// grid stepping by rows. Each case checks all the possible takers, so a key that acts on two of
// them fails.
TEST_F(ColourTabTest, ArrowKeysGoToTheFirstThingThatTakesThem) {
    std::vector<QUrl> more{photoURL("b.jpg"), photoURL("c.jpg"), photoURL("d.jpg"), photoURL("e.jpg"),
                           photoURL("f.jpg"), photoURL("g.jpg"), photoURL("h.jpg")};
    // dx is 1 for right and dy is 1 for up, and big stands for shift. cropX, cropY and dH are the
    // values expected afterwards, not changes: the crop starts at (0.1, 0) and a new pin at a dH
    // of 0.
    struct Case {
        const char* what;
        bool crop, colourTab, pin, grid;
        int dx, dy;
        bool big;
        double cropX, cropY, dH;
        int steps;  // photos stepped (sign: direction), from the fifth photo
    };
    // In the first row the tab and the pin could also take the key, but the crop comes first and
    // is already at the top, so nothing moves. With shift the crop moves by 0.02, from 0.1 to
    // 0.12. Up in a grid of 5 columns goes from photo 5 to photo 0.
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
        // Opened again for each case, because some cases step to another photo.
        openFakePhoto({6000, 4000}, false, more);
        // Far enough in for a whole row back, 5 - 5 = 0, and with room for a step forward.
        core_calls::setCurrentIndex(*model, 5);
        EditSettings s = core_calls::settings(*model);
        s.crop.rect = Rect{{0.1, 0}, {0.8, 0.5}};
        // Pins and selection are cleared so that a case without a pin really has none; the Colour
        // tab decides by it whether the key nudges or steps.
        s.colour.pins.clear();
        core_calls::setSettings(*model, s);
        core_calls::editModel(*model).commit();
        core_calls::colourModel(*model).setSelectedPinID(std::nullopt);
        core_calls::setCropMode(*model, k.crop);
        core_calls::setTab(*model, k.colourTab ? PanelTab::colour : PanelTab::edit);
        library_model_calls::setGridMode(*model, k.grid);
        library_model_calls::setGridColumns(*model, 5);
        // addPin also selects the pin, and the nudge needs that selection.
        if (k.pin) core_calls::colourModel(*model).addPin(labOf(0.5, 0.1, 30), std::nullopt);
        const int index = *core_calls::currentIndex(*model);
        core_calls::colourModel(*model).arrowKey(k.dx, k.dy, k.big);
        if (k.steps == 0) {  // a step opens another photo with its own edit
            EXPECT_NEAR(core_calls::settings(*model).crop.rect.origin.x, k.cropX, 1e-12) << k.what;
            EXPECT_NEAR(core_calls::settings(*model).crop.rect.origin.y, k.cropY, 1e-12) << k.what;
        }
        if (k.pin) { EXPECT_DOUBLE_EQ(core_calls::settings(*model).colour.pins[0].dH, k.dH) << k.what; }
        EXPECT_EQ(*core_calls::currentIndex(*model) - index, k.steps) << k.what;
    }
}

TEST_F(ColourTabTest, PalettePinsTakeTheFamilysReach) {
    core_calls::colourModel(*model).setColorPalette(chromaticPalette());
    // The palette has two entries, so index 7 is out of range and must be ignored.
    core_calls::colourModel(*model).addPinFromPalette(7);
    EXPECT_TRUE(core_calls::colourModel(*model).targetColour().pins.empty());
    core_calls::colourModel(*model).addPinFromPalette(0);
    ASSERT_EQ(core_calls::colourModel(*model).targetColour().pins.size(), 1u);
    const ColorPin& p = core_calls::colourModel(*model).targetColour().pins[0];
    // The entry's spread of 0.05 in lightness, 0.02 in chroma and 10 degrees in hue becomes widths
    // of 0.12, 0.048 and 18.
    EXPECT_DOUBLE_EQ(p.hueWidth, 18);
    EXPECT_DOUBLE_EQ(p.chromaWidth, 0.048);
    EXPECT_DOUBLE_EQ(p.lightWidth, 0.12);
    EXPECT_NEAR(p.h, 40, 1e-9);
    // Near a pin already there (0.02 away) it is selected, not added.
    core_calls::colourModel(*model).setSelectedPinID(std::nullopt);
    core_calls::colourModel(*model).addPinFromPalette(0);
    EXPECT_EQ(core_calls::colourModel(*model).targetColour().pins.size(), 1u);
    EXPECT_EQ(core_calls::colourModel(*model).selectedPinID(), p.id);
}

TEST_F(ColourTabTest, HarmonyTakesItsKeyHueOnlyWhenSwitchedOn) {
    auto ids = addLayers();
    core_calls::colourModel(*model).setColourTarget(ids[0]);
    core_calls::colourModel(*model).setColorPalette(chromaticPalette());
    // Going from no scheme to a scheme takes the key hue from the palette: 40, the hue of its
    // largest entry. The layer is the target here, yet its harmony stays at the default.
    core_calls::colourModel(*model).updateHarmony(true, [](Harmony& h) { h.scheme = HarmonyScheme::triadic; });
    const Harmony& h = core_calls::settings(*model).colour.harmony;
    EXPECT_NEAR(h.keyHue, 40, 1e-9);
    EXPECT_FALSE(h.shifts.empty());
    EXPECT_EQ(core_calls::settings(*model).masks[0].adjust.colour.harmony, Harmony{});

    // A key hue set by hand. Changing from triadic to analogous afterwards is no switching on, so
    // 100 must stay instead of going back to the palette's 40.
    core_calls::colourModel(*model).updateHarmony(false, [](Harmony& h) { h.keyHue = 100; });
    core_calls::colourModel(*model).updateHarmony(true, [](Harmony& h) { h.scheme = HarmonyScheme::analogous; });
    EXPECT_EQ(core_calls::settings(*model).colour.harmony.keyHue, 100);
    // Switching off clears the shifts but keeps the key hue.
    core_calls::colourModel(*model).updateHarmony(true, [](Harmony& h) { h.scheme = HarmonyScheme::none; });
    EXPECT_TRUE(core_calls::settings(*model).colour.harmony.shifts.empty());
    EXPECT_EQ(core_calls::settings(*model).colour.harmony.keyHue, 100);

    // An empty palette keeps the key hue.
    core_calls::colourModel(*model).setColorPalette({});
    // This does switch harmony on, but there is no palette to take a hue from or to work out
    // shifts for, so 100 stays and the shifts are empty.
    core_calls::colourModel(*model).updateHarmony(true, [](Harmony& h) { h.scheme = HarmonyScheme::split; });
    EXPECT_EQ(core_calls::settings(*model).colour.harmony.keyHue, 100);
    EXPECT_TRUE(core_calls::settings(*model).colour.harmony.shifts.empty());
}

TEST_F(ColourTabTest, HueCurvesFollowTheTargetAndLayersTheMainGrade) {
    auto ids = addLayers();
    core_calls::colourModel(*model).setColourTarget(ids[1]);
    // Hue curves belong to the target, so they land on mask 1. The look layers added next go to
    // the main grade though the target is still that mask.
    core_calls::colourModel(*model).setHueCurve(HueCurveKind::hueSat, {{0.2, 0.1}, {0.6, -0.2}});
    EXPECT_EQ(core_calls::settings(*model).masks[1].adjust.colour.curves.hueSat.size(), 2u);
    EXPECT_TRUE(core_calls::settings(*model).colour.curves.hueSat.empty());

    core_calls::colourModel(*model).addLayer("warm");
    // The same look twice makes two entries. They need ids of their own, or removing one could not
    // tell it from the other.
    core_calls::colourModel(*model).addLayer("warm");
    const auto& layers = core_calls::settings(*model).colour.layers;
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_NE(layers[0].id, layers[1].id);
    EXPECT_EQ(layers[1].amount, 50);
    // Copied before the removal, because layers refers to the model's own list, where the entry
    // moves from index 1 to index 0.
    const Uuid second = layers[1].id;
    core_calls::colourModel(*model).removeLayer(layers[0].id);
    ASSERT_EQ(core_calls::settings(*model).colour.layers.size(), 1u);
    EXPECT_EQ(core_calls::settings(*model).colour.layers[0].id, second);
    EXPECT_TRUE(core_calls::settings(*model).masks[1].adjust.colour.layers.empty());
}

TEST_F(ColourTabTest, TheCloudRunsOnceAtATimeAndReusesItsInput) {
    giveDisplayBase();
    // Showing the tab starts the first run. The two requests after it find that run unfinished, so
    // they must neither start another beside it nor be lost.
    core_calls::setTab(*model, PanelTab::colour);
    core_calls::colourModel(*model).refreshCloud();  // while the first run works
    core_calls::colourModel(*model).refreshCloud();
    // The progress a run shows at its start when it has to make its input.
    EXPECT_EQ(core_calls::colourModel(*model).cloudProgress(), 0.04);
    // A worker does the run, and its result reaches the model when the posted calls are run.
    // Taking the two one at a time lets the test look at the state between the first run and the
    // next.
    ASSERT_TRUE(scheduler.runNextWorker());
    scheduler.runPosted();
    ASSERT_TRUE(core_calls::colourModel(*model).cloud());
    EXPECT_GT(core_calls::colourModel(*model).cloud()->width, 1);
    EXPECT_EQ(core_calls::colourModel(*model).cloud()->after.size(), core_calls::colourModel(*model).cloud()->input.size());
    EXPECT_EQ(core_calls::colourModel(*model).cloudVersion(), 1);
    EXPECT_FALSE(core_calls::colourModel(*model).cloudProgress());
    // The requests that came meanwhile make one more run, which reuses the input.
    scheduler.settle();
    // Version 2, not 3: the two waiting requests were joined into one run.
    EXPECT_EQ(core_calls::colourModel(*model).cloudVersion(), 2);

    // Grain leaves the input as it was: no progress shown.
    EditSettings s = core_calls::settings(*model);
    s.grain = 60;
    core_calls::setSettings(*model, s);
    core_calls::colourModel(*model).refreshCloud();
    EXPECT_FALSE(core_calls::colourModel(*model).cloudProgress());
    scheduler.settle();

    // Off the Colour tab nothing starts.
    core_calls::setTab(*model, PanelTab::edit);
    const int version = core_calls::colourModel(*model).cloudVersion();
    core_calls::colourModel(*model).refreshCloud();
    scheduler.settle();
    EXPECT_EQ(core_calls::colourModel(*model).cloudVersion(), version);
}

TEST_F(ColourTabTest, ACloudForAPhotoNoLongerOpenIsDroppedButTheNextRequestRuns) {
    giveDisplayBase();
    core_calls::setTab(*model, PanelTab::colour);
    core_calls::colourModel(*model).refreshCloud();
    // Another photo opens while the run works; a request for it arrives meanwhile.
    const SourceInfo info = *core_calls::info(*model);
    const ImageRef proxy = core_calls::proxy(*model);
    core_calls::photosModel(*model).load(photoURL("other.jpg"), EditSettings{});
    core_calls::setInfo(*model, info);
    core_calls::setProxy(*model, proxy);
    giveDisplayBase();
    // Asked for while the first photo's run still occupies the cloud, so it has to wait. Dropping
    // the old result must not drop this request with it.
    core_calls::colourModel(*model).refreshCloud();
    ASSERT_TRUE(scheduler.runNextWorker());
    scheduler.runPosted();
    // The old run has finished, but its photo is no longer the open one: no cloud is set and the
    // version stays at 0.
    EXPECT_FALSE(core_calls::colourModel(*model).cloud());
    EXPECT_EQ(core_calls::colourModel(*model).cloudVersion(), 0);
    // The pending request started a run for the new photo.
    for (int i = 0; i < 10 && !core_calls::colourModel(*model).cloud(); ++i) {
        scheduler.runNextWorker();
        scheduler.runPosted();
    }
    EXPECT_TRUE(core_calls::colourModel(*model).cloud());
}

// Fills what belongs to one photo, loads another and expects it empty. Colours or a pin selection
// carried over would describe a picture that is no longer shown.
TEST_F(ColourTabTest, AnotherPhotoStartsWithoutTheLastOnesColours) {
    core_calls::colourModel(*model).setCloud(cloudOf({{0.5, 0.1, 0}}));
    core_calls::colourModel(*model).setColorPalette(chromaticPalette());
    core_calls::colourModel(*model).setPaletteNow({{0.5, 0, 0}});
    core_calls::colourModel(*model).setSelectedPinID(Uuid::random());
    core_calls::colourModel(*model).setShowRange(true);
    core_calls::colourModel(*model).setCloudPreKey(core_calls::settings(*model).colorKey());
    core_calls::colourModel(*model).setHueCurveKind(HueCurveKind::lumSat);
    core_calls::photosModel(*model).load(photoURL("other.jpg"), EditSettings{});
    EXPECT_FALSE(core_calls::colourModel(*model).cloud());
    EXPECT_TRUE(core_calls::colourModel(*model).colorPalette().empty());
    EXPECT_TRUE(core_calls::colourModel(*model).paletteNow().empty());
    EXPECT_FALSE(core_calls::colourModel(*model).selectedPinID());
    EXPECT_FALSE(core_calls::colourModel(*model).showRange());
    EXPECT_FALSE(core_calls::colourModel(*model).cloudPreKey());
    // Which hue curve is shown is a choice of view, not of the photo, so it stays.
    EXPECT_EQ(core_calls::colourModel(*model).hueCurveKind(), HueCurveKind::lumSat);
}

TEST_F(ColourTabTest, OverlaysFindThePictureInTheirView) {
    struct Case {
        const char* what;
        bool letterbox, cropMode;
        Rect crop;
        Rect want;
    };
    // The crop keeps the middle half of the width and the full height. In a view of 600 by 400 the
    // letterboxed picture is 300 wide and starts at 150. In crop mode the whole view counts again,
    // letterbox or not.
    const Case cases[] = {
        {"no letterbox: the whole view", false, false, {{0.25, 0}, {0.5, 1}}, {{0, 0}, {600, 400}}},
        {"letterboxed half-width crop", true, false, {{0.25, 0}, {0.5, 1}}, {{150, 0}, {300, 400}}},
        {"letterboxed while cropping", true, true, {{0.25, 0}, {0.5, 1}}, {{0, 0}, {600, 400}}},
    };
    for (const auto& k : cases) {
        EditSettings s = core_calls::settings(*model);
        s.crop.letterbox = k.letterbox;
        s.crop.rect = k.crop;
        core_calls::setSettings(*model, s);
        core_calls::setCropMode(*model, k.cropMode);
        EXPECT_EQ(core_calls::renderModel(*model).pictureFrame({600, 400}), k.want) << k.what;
    }
    // Crop mode and the crop are undone first. With neither, a point of the source lies at the
    // same fraction of the view; without the photo's info there is no answer at all.
    core_calls::setCropMode(*model, false);
    EditSettings s = core_calls::settings(*model);
    s.crop = CropSettings{};
    core_calls::setSettings(*model, s);
    EXPECT_EQ(core_calls::renderModel(*model).viewPointFromSource({0.3, 0.7}), (std::optional<Point>(Point{0.3, 0.7})));
    core_calls::setInfo(*model, std::nullopt);
    EXPECT_FALSE(core_calls::renderModel(*model).viewPointFromSource({0.3, 0.7}));
}

// A pin drag's new cubes start the cloud while the render still makes its picture (a worker
// already waits for the cloud when the picture is shown), and the shown picture starts no
// second run for the same cubes.
TEST_F(ColourTabTest, APinDragsCloudStartsFromTheRendersCubesAndRunsOnce) {
    giveDisplayBase();
    const std::pair<Uuid, ColorPin> pin = pinToDrag();
    const Uuid id = pin.first;
    const ColorPin atPress = pin.second;
    ASSERT_TRUE(core_calls::colourModel(*model).cloud());
    // Empty until a picture is shown, which tells a render that did not show one from a picture
    // shown with no worker waiting.
    std::optional<std::size_t> waitingWhenShown;
    // Called while the change is being announced, so the count is taken at the moment the picture
    // appears. Counting after runPosted returns could include a run that was queued later.
    core_calls::onChanged(*model, ChangeGroup::rendering, core_calls::object(*model), [&](CoreProp p) {
        if (p == core::renderCount) waitingWhenShown = scheduler.pendingWorkers();
    });
    const int version = core_calls::colourModel(*model).cloudVersion();
    core_calls::colourModel(*model).dragPin(id, atPress, 0, 30);
    ASSERT_TRUE(scheduler.runNextWorker());  // the render
    scheduler.runPosted();
    ASSERT_TRUE(waitingWhenShown);
    EXPECT_EQ(*waitingWhenShown, 1u) << "the cloud's run waits beside the shown picture";
    scheduler.settle();
    // One run for the whole step: the cubes from the render started it, and the shown picture with
    // the same cubes must not add a second.
    EXPECT_EQ(core_calls::colourModel(*model).cloudVersion(), version + 1);
    // Its colours are those of the shown render's cubes.
    const auto early = core_calls::colourModel(*model).cloud()->after;
    core_calls::colourModel(*model).refreshCloud();
    scheduler.settle();
    EXPECT_EQ(core_calls::colourModel(*model).cloud()->after, early);
    // A change of light bakes no new cubes: its shown picture still has the cloud redone.
    const int before = core_calls::colourModel(*model).cloudVersion();
    EditSettings brighter = core_calls::settings(*model);
    brighter.exposure += 0.5;
    core_calls::setSettings(*model, brighter);
    scheduler.settle();
    EXPECT_EQ(core_calls::colourModel(*model).cloudVersion(), before + 1);
    core_calls::setApplyingHistory(*model, false);
}

// Each step of a held pin drag shows its volume frame together with its cloud, drawn from
// those colours; the drag ends on the frame the settled state draws.
TEST_F(ColourTabTest, APinDragsVolumeFramesComeWithTheirCloudsAndEndSettled) {
    giveColourfulPhoto();
    const std::pair<Uuid, ColorPin> pin = pinToDrag();
    const Uuid id = pin.first;
    const ColorPin atPress = pin.second;
    ASSERT_TRUE(core_calls::colourModel(*model).cloud());
    core_calls::setSliderHeld(*model, true);
    for (int step = 1; step <= 3; ++step) {
        // Both counters are read before the step, so each check is about this step alone.
        const int frames = core_calls::colourModel(*model).volumeGPUFrames(), version = core_calls::colourModel(*model).cloudVersion();
        core_calls::colourModel(*model).dragPin(id, atPress, 0, 25.0 * step);
        // Runs one worker, or the posted calls when no worker waits, and stops as soon as a new
        // cloud has arrived. A settle would run on and hide a frame that came later than its
        // cloud. When nothing is left to run the loop ends too, and the check below reports it.
        while (core_calls::colourModel(*model).cloudVersion() == version && (scheduler.runNextWorker() || scheduler.runPosted())) {
        }
        ASSERT_EQ(core_calls::colourModel(*model).cloudVersion(), version + 1) << step;
        EXPECT_EQ(core_calls::colourModel(*model).volumeGPUFrames(), frames + 1) << "the frame arrives with its cloud, step " << step;
        const QImage now = volumeNow();
        EXPECT_TRUE(core_calls::colourModel(*model).volumeImage() == now) << "drawn from the step's colours, step " << step;
    }
    // Let go before the settle, so that the frame compared below is the one for a drag that has
    // ended.
    core_calls::setSliderHeld(*model, false);
    scheduler.settle();
    // Kept as copies, because the refresh below replaces both the cloud and the frame.
    const auto lastAfter = core_calls::colourModel(*model).cloud()->after;
    const QImage last = core_calls::colourModel(*model).volumeImage();
    ASSERT_FALSE(last.isNull());
    // The settled state made afresh gives the same colours and the same frame.
    core_calls::colourModel(*model).refreshCloud();
    scheduler.settle();
    EXPECT_EQ(core_calls::colourModel(*model).cloud()->after, lastAfter);
    EXPECT_TRUE(core_calls::colourModel(*model).volumeImage() == last);
    EXPECT_TRUE(last == volumeNow());
    core_calls::setApplyingHistory(*model, false);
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
            // Flips the green byte by the alpha: in an opaque pixel green 0x30 becomes 0xCF, and a
            // clear pixel stays as it is. Doing it twice brings the old green back, so a part
            // converted twice or left out differs from the whole picture converted once.
            for (int x = 0; x < out.width(); ++x) row[x] ^= (row[x] >> 24) << 8 & 0xFF00u;
        }
        out.setColorSpace(QColorSpace());
        // A mark in the image's text, checked on the shown frame to tell that it came through this
        // function.
        out.setText("screen", "yes");
        return out;
    };
    // Set before the pin is placed, so the frames the drag starts from are converted already.
    core_calls::colourModel(*model).setVolumeConversion(convert);
    const std::pair<Uuid, ColorPin> pin = pinToDrag();
    core_calls::setSliderHeld(*model, true);
    for (int step = 1; step <= 4; ++step) {
        core_calls::colourModel(*model).dragPin(pin.first, pin.second, 0, 20.0 * step);
        scheduler.settle();
        ASSERT_TRUE(core_calls::colourModel(*model).cloud());
        const ColorCloud& cloud = *core_calls::colourModel(*model).cloud();
        // The cubes of the render just settled, which the cloud's colours have to match.
        const Cubes cubes = core_calls::renderModel(*model).cubes();
        ASSERT_TRUE(cubes.full);
        // Differences are counted and checked once for each step, so a failure gives one number
        // instead of a message for each sample.
        std::size_t differ = 0;
        for (std::size_t i = 0; i < cloud.input.size(); ++i) {
            const Vec3 rgb = ColorCloud::lookup(cloud.input[i], cubes.full->values.get());
            // Both forms of a colour are checked without tolerance. A sample wrongly kept from the
            // last step would still hold the older cube's colour and be counted here.
            differ += !(cloud.after[i] == ColorCloud::labFast(rgb)) || cloud.afterRGB[i] != ColorCloud::pack(rgb);
        }
        EXPECT_EQ(differ, 0u) << "step " << step;
        const QImage shown = core_calls::colourModel(*model).volumeImage();
        EXPECT_EQ(shown.text("screen"), "yes");
        EXPECT_TRUE(shown == convert(volumeNow())) << "step " << step;
    }
    core_calls::setSliderHeld(*model, false);
    scheduler.settle();
    EXPECT_TRUE(core_calls::colourModel(*model).volumeImage() == convert(volumeNow()));
    core_calls::setApplyingHistory(*model, false);
}

// A drag's volume frames are pictures of their own: one still held keeps its pixels while
// later frames are drawn, also when the pictures are handed out in turn.
TEST_F(ColourTabTest, AVolumeFrameStillHeldKeepsItsPixelsWhileLaterOnesAreDrawn) {
    giveColourfulPhoto();
    core_calls::colourModel(*model).setVolumeConversion([](const QImage& image) {
        QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        out.setColorSpace(QColorSpace());
        return out;
    });
    const std::pair<Uuid, ColorPin> pin = pinToDrag();
    // The second image comes from copy(), which has pixels of its own. A plain QImage copy would
    // share them with the first and could not show that they were overwritten.
    std::vector<std::pair<QImage, QImage>> held;  // a frame as handed out, and a copy of its pixels
    core_calls::setSliderHeld(*model, true);
    // Steps 2, 4 and 6 are held and the odd ones let go, so pictures still in use and pictures
    // free to be used again alternate.
    for (int step = 1; step <= 6; ++step) {
        core_calls::colourModel(*model).dragPin(pin.first, pin.second, 0, 25.0 * step);
        scheduler.settle();
        const QImage shown = core_calls::colourModel(*model).volumeImage();
        ASSERT_FALSE(shown.isNull()) << "step " << step;
        // Every other frame let go at once: its picture may be written again.
        if (step % 2 == 0) held.push_back({shown, shown.copy()});
    }
    core_calls::setSliderHeld(*model, false);
    scheduler.settle();
    for (std::size_t k = 0; k < held.size(); ++k) EXPECT_TRUE(held[k].first == held[k].second) << "frame " << k;
    // Guards the test itself: if the drag drew the same picture each time, an overwritten frame
    // would look untouched.
    EXPECT_FALSE(held.front().first == held.back().first) << "the drag changed the picture";
    core_calls::setApplyingHistory(*model, false);
}

// With a wall shown, a drag's share of colours outside it, counted from the last step's and
// the samples remade, is the share of the step's own colours counted afresh.
TEST_F(ColourTabTest, ADragsShareOutsideTheWallIsTheShareCountedAfresh) {
    giveColourfulPhoto();
    // Chosen before the drag, so each step has a share to work out from the step before.
    core_calls::colourModel(*model).setGamutWall(GamutWall::sRGB);
    const std::pair<Uuid, ColorPin> pin = pinToDrag();
    ASSERT_TRUE(core_calls::colourModel(*model).gamutHull());
    // Goes through all the cloud's colours with the model's current wall. It reads the model at
    // each call, so it also serves after the wall has changed.
    const auto countedAfresh = [&] {
        std::size_t outside = 0;
        for (const Vec3& c : core_calls::colourModel(*model).cloud()->after) outside += core_calls::colourModel(*model).gamutHull()->isOutside(c) ? 1 : 0;
        return double(outside) / double(core_calls::colourModel(*model).cloud()->after.size());
    };
    // Collects the different shares. With one value throughout, a count that was simply carried
    // over would pass, so the test asks for at least two.
    std::set<double> shares;
    core_calls::setSliderHeld(*model, true);
    for (int step = 1; step <= 4; ++step) {
        // Stronger and stronger: the pin pushes its colours out of sRGB.
        core_calls::colourModel(*model).dragPin(pin.first, pin.second, 0, 80.0 * step);
        scheduler.settle();
        ASSERT_TRUE(core_calls::colourModel(*model).cloud());
        ASSERT_TRUE(core_calls::colourModel(*model).gamutOutside()) << "step " << step;
        // An exact comparison: one sample counted wrongly is enough to fail.
        EXPECT_EQ(*core_calls::colourModel(*model).gamutOutside(), countedAfresh()) << "step " << step;
        shares.insert(*core_calls::colourModel(*model).gamutOutside());
    }
    core_calls::setSliderHeld(*model, false);
    EXPECT_GT(shares.size(), 1u) << "the drag moved colours across the wall";
    // The last count was made against the other wall and is no basis for this one. The small drag
    // afterwards checks that counting goes on correctly from the new wall's share.
    core_calls::colourModel(*model).setGamutWall(GamutWall::displayP3);
    scheduler.settle();
    core_calls::colourModel(*model).dragPin(pin.first, pin.second, 0, 10);
    scheduler.settle();
    ASSERT_TRUE(core_calls::colourModel(*model).gamutOutside());
    EXPECT_EQ(*core_calls::colourModel(*model).gamutOutside(), countedAfresh()) << "another wall";
    core_calls::setApplyingHistory(*model, false);
}

// A turn of the volume while a pin's new colours are being made draws the old colours from
// the new side meanwhile, and ends on the new colours from the new side.
TEST_F(ColourTabTest, AVolumeTurnedWhileTheCloudIsMadeEndsOnBothChanges) {
    giveColourfulPhoto();
    core_calls::setTab(*model, PanelTab::colour);
    core_calls::setApplyingHistory(*model, true);
    scheduler.settle();
    const Uuid id = core_calls::colourModel(*model).addPin(labOf(0.6, 0.1, 40), std::nullopt);
    scheduler.settle();
    const ColorPin atPress = core_calls::colourModel(*model).targetColour().pins.at(0);
    // A copy of the colours from before the drag, needed at the end to tell that the new ones did
    // arrive.
    const auto before = core_calls::colourModel(*model).cloud()->after;
    core_calls::colourModel(*model).dragPin(id, atPress, 0, 60);
    ASSERT_TRUE(scheduler.runNextWorker());  // the render, which hands its cubes to the cloud
    scheduler.runPosted();                   // the cloud's run waits
    // The turn comes between the render and the cloud's run, so two drawings are under way: old
    // colours with the new camera, and later the new colours. The one that ends last must have
    // both.
    VolumeCamera turned = core_calls::colourModel(*model).volumeCamera();
    turned.yaw += 0.4;
    core_calls::colourModel(*model).setVolumeCamera(turned);  // a drawing of the colours before the drag
    scheduler.settle();
    // Without this the comparison below could pass on the old colours, since volumeNow draws
    // whatever cloud the model holds.
    ASSERT_NE(core_calls::colourModel(*model).cloud()->after, before);
    EXPECT_TRUE(core_calls::colourModel(*model).volumeImage() == volumeNow());
    core_calls::setApplyingHistory(*model, false);
}
}  // namespace colour_tab_test
