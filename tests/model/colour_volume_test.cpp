// The colour volume's model: its picture drawn one at a time, the gamut wall's hull and
// share, the lasso's choice and what is made of it, and matching to a reference photo.
#include "model_fixture.h"
#include "model/colour_model.h"
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_requests.h"
#include "model/core_calls_tab.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/masks_model.h"
#include "model/looks_calls.h"

#include <fstream>

#include <QColorSpace>
#include <QImage>

#include "colour/reference_match.h"
#include "engine/source_info.h"
#include "model/model_requests.h"

using namespace k58;
using namespace k58::test;

namespace {

class ColourVolumeTest : public ModelTest {
protected:
    // The settle comes last so that jobs started by opening the photo and changing the tab are
    // finished. Without it, renders() would count them and runNextWorker() could pick one of them
    // instead of the volume's job.
    ColourVolumeTest() {
        openFakePhoto();
        core_calls::setTab(*model, PanelTab::colour);
        scheduler.settle();
    }
    // A cloud of greys up the axis and one saturated red beyond sRGB.
    void giveCloud() {
        // Ten points in all: greys with lightness 0.1 to 0.9 and no colour, then the red. One
        // point in ten lies outside sRGB, which is where the share of 0.1 in the wall test comes
        // from.
        ColorCloud c;
        for (int i = 0; i < 9; ++i) c.after.push_back({0.1 + 0.1 * i, 0, 0});
        // Pure Display P3 red, written in sRGB primaries, has red above 1 and the other two below
        // 0, so it falls outside the sRGB wall while staying on the edge of the P3 one.
        c.after.push_back(CS::toOKLab(CS::p3ToSRGB * Vec3{1, 0, 0}));
        c.width = int(c.after.size());
        c.height = 1;
        c.before = c.after;
        // The per-point lists must stay as long as `after`: one packed colour and one input value
        // for every point, the red included.
        c.afterRGB.assign(c.after.size(), 0xFF808080u);
        for (std::size_t i = 0; i < c.after.size(); ++i) c.input.push_back({0.1 * double(i), 0.5, 0.5});
        core_calls::colourModel(*model).setCloud(c);
    }
    // The jobs waiting for a worker: only the volume's once the fixture has settled.
    int renders() const { return int(scheduler.pendingWorkers()); }
};

}  // namespace

// Setting the cloud starts no drawing by itself, so the counts here begin with the explicit
// request.
TEST_F(ColourVolumeTest, OneDrawingAtATimeAndOneMoreForEveryRequestMeanwhile) {
    giveCloud();
    core_calls::colourModel(*model).requestVolumeRender();
    EXPECT_EQ(renders(), 1);
    // Each camera change asks for a new picture while the first job still waits. The five requests
    // fold into one follow-up instead of queueing five jobs.
    for (int i = 0; i < 5; ++i) {
        VolumeCamera c = core_calls::colourModel(*model).volumeCamera();
        c.yaw += 0.1;
        core_calls::colourModel(*model).setVolumeCamera(c);
    }
    EXPECT_EQ(renders(), 1);
    // The worker makes the picture and the posted step hands it to the model. Only after both is
    // the image there and the follow-up drawing queued.
    ASSERT_TRUE(scheduler.runNextWorker());
    scheduler.runPosted();
    EXPECT_FALSE(core_calls::colourModel(*model).volumeImage().isNull());
    EXPECT_EQ(core_calls::colourModel(*model).volumeImage().size(), QSize(600, 600));  // 300 × 300 points at scale 2
    EXPECT_EQ(core_calls::colourModel(*model).volumeImage().colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(renders(), 1);  // the one further drawing, with the last camera
    scheduler.settle();
    EXPECT_EQ(renders(), 0);
    // Six requests, one direct and five from the camera, cost two frames: the one under way and
    // the one that catches up.
    EXPECT_EQ(core_calls::colourModel(*model).volumeGPUFrames(), 2);
    // The window's conversion into the screen's colours runs with the drawing.
    core_calls::colourModel(*model).setVolumeConversion([](const QImage& image) {
        QImage out = image;
        out.setText("screen", "yes");
        return out;
    });
    // The text tag put on by the conversion can be read from the published image, which shows that
    // the converted copy is what the model keeps and not the raw drawing.
    core_calls::colourModel(*model).requestVolumeRender();
    scheduler.settle();
    EXPECT_EQ(core_calls::colourModel(*model).volumeImage().text("screen"), "yes");
}

// Each request is refused for its own reason: no cloud, the GPU view being active, another tab
// being shown. Removing the reason afterwards must not bring the request back, so the cloud
// arrives and the GPU view is switched off with nothing else asked.
TEST_F(ColourVolumeTest, RequestsThatCannotDrawAreNotRemembered) {
    core_calls::colourModel(*model).requestVolumeRender();  // no cloud
    giveCloud();
    core_calls::colourModel(*model).setVolumeGPUActive(true);
    core_calls::colourModel(*model).requestVolumeRender();
    core_calls::colourModel(*model).setVolumeGPUActive(false);
    core_calls::setTab(*model, PanelTab::edit);
    core_calls::colourModel(*model).requestVolumeRender();
    // Nothing has been settled since the first request, so a drawing started by any of the three
    // would still be waiting here.
    EXPECT_EQ(renders(), 0);
    EXPECT_TRUE(core_calls::colourModel(*model).volumeImage().isNull());
}

TEST_F(ColourVolumeTest, ViewSizesAreTakenOnlyWhenUsableAndNew) {
    giveCloud();
    // A width of 10 is refused and one of 11 is taken further down, so a side must be greater than
    // 10. A refused size leaves the old 300 × 300 in place and starts no drawing.
    core_calls::colourModel(*model).setVolumeSize({10, 400});
    EXPECT_EQ(core_calls::colourModel(*model).volumeSize(), (Size{300, 300}));
    EXPECT_EQ(renders(), 0);
    core_calls::colourModel(*model).setVolumeSize({300, 200});
    core_calls::colourModel(*model).setVolumeSize({300, 200});
    EXPECT_EQ(renders(), 1);
    scheduler.settle();
    // Two pixels for each point: a view of 300 × 200 gives a picture of 600 × 400.
    EXPECT_EQ(core_calls::colourModel(*model).volumeImage().size(), QSize(600, 400));
    core_calls::colourModel(*model).setVolumeSize({11, 400});
    EXPECT_EQ(core_calls::colourModel(*model).volumeSize(), (Size{11, 400}));
}

TEST_F(ColourVolumeTest, OnlyTheLastChosenWallIsPublishedWithItsShare) {
    giveCloud();
    // Both hulls are built by workers, so after these two calls two results are on their way and
    // neither wall has a hull yet.
    core_calls::colourModel(*model).setGamutWall(GamutWall::displayP3);
    core_calls::colourModel(*model).setGamutWall(GamutWall::sRGB);
    EXPECT_FALSE(core_calls::colourModel(*model).gamutHull());
    // Read before either hull arrives. The stale hull must leave the version alone and the wanted
    // one raises it once, hence version + 1 below.
    const int version = core_calls::colourModel(*model).cloudVersion();
    ASSERT_TRUE(scheduler.runNextWorker());  // the Display P3 hull, now stale
    scheduler.runPosted();
    EXPECT_FALSE(core_calls::colourModel(*model).gamutHull());
    scheduler.settle();
    ASSERT_TRUE(core_calls::colourModel(*model).gamutHull());
    // The identity matrix tells the sRGB hull from the Display P3 one, whose space cannot be
    // reached from sRGB without a real conversion.
    EXPECT_TRUE(core_calls::colourModel(*model).gamutHull()->toSpace == Mat3::identity());
    EXPECT_EQ(core_calls::colourModel(*model).cloudVersion(), version + 1);
    ASSERT_TRUE(core_calls::colourModel(*model).gamutOutside());
    EXPECT_DOUBLE_EQ(*core_calls::colourModel(*model).gamutOutside(), 0.1);  // the one P3 red of ten
    // Taking the wall away clears the hull and the share at once, with no worker to wait for.
    core_calls::colourModel(*model).setGamutWall(GamutWall::none);
    EXPECT_FALSE(core_calls::colourModel(*model).gamutHull());
    EXPECT_FALSE(core_calls::colourModel(*model).gamutOutside());
}

TEST_F(ColourVolumeTest, ThePrintWallWithoutAProfileSaysSo) {
    giveCloud();
    core_calls::colourModel(*model).setGamutWall(GamutWall::print);
    scheduler.settle();
    // The choice of wall is kept although no hull can be built for it; the toast tells the user
    // what is needed.
    EXPECT_EQ(core_calls::colourModel(*model).gamutWall(), GamutWall::print);
    EXPECT_FALSE(core_calls::colourModel(*model).gamutHull());
    EXPECT_EQ(core_calls::toast(*model), "Choose a print profile in soft proofing (S) first.");
    // The path is taken from the stored proof settings when asked for, so writing the setting is
    // enough. The profile itself is not opened by this check.
    defaults->set("proof.settings", std::string(R"({"profilePath":"/tmp/printer.icc"})"));
    EXPECT_EQ(core_calls::renderModel(*model).proofProfilePath(), std::filesystem::path("/tmp/printer.icc"));
    // Settings that do not parse give no path: the call neither throws nor falls back on the path
    // stored a moment ago.
    defaults->set("proof.settings", std::string("{damaged"));
    EXPECT_FALSE(core_calls::renderModel(*model).proofProfilePath());
}

TEST_F(ColourVolumeTest, TheLassoChoosesPinsAndMasks) {
    giveCloud();
    // The default camera over 300 × 300 points matches the model's own view size, so a lasso along
    // 0 and 300 runs round the whole view.
    const VolumeProjection p(VolumeCamera{}, {300, 300});
    core_calls::colourModel(*model).lassoSelect({{0, 0}, {300, 0}}, p);  // too few points: nothing
    EXPECT_FALSE(core_calls::colourModel(*model).lassoIndices());
    // The counter is read before the choice so that the rise below can be put down to the lasso:
    // choosing colours also asks for the photo to be rendered again.
    const int before = core_calls::requests(*model).render;
    core_calls::colourModel(*model).lassoSelect({{0, 0}, {300, 0}, {300, 300}, {0, 300}}, p);
    ASSERT_TRUE(core_calls::colourModel(*model).lassoIndices());
    // The square round the view takes in all ten points of the cloud, greys and red alike.
    EXPECT_EQ(core_calls::colourModel(*model).lassoIndices()->size(), 10u);
    ASSERT_TRUE(core_calls::colourModel(*model).lassoRange());
    // The range is a cube with 33 steps a side and four values at each node: 4 × 35,937 = 143,748
    // numbers.
    EXPECT_EQ(core_calls::colourModel(*model).lassoRange()->size(), 4u * 33 * 33 * 33);
    EXPECT_GT(core_calls::requests(*model).render, before);
    // A shape round nothing clears the choice.
    core_calls::colourModel(*model).lassoSelect({{0, 0}, {1, 0}, {1, 1}}, p);
    EXPECT_FALSE(core_calls::colourModel(*model).lassoIndices());
    EXPECT_FALSE(core_calls::colourModel(*model).lassoRange());

    core_calls::colourModel(*model).lassoSelect({{0, 0}, {300, 0}, {300, 300}, {0, 300}}, p);
    // Counted after the lasso, so the growth checked below comes from the pin and not from
    // choosing the colours.
    const std::size_t steps = core_calls::undoStack(*model).size();
    core_calls::colourModel(*model).pinLasso();
    ASSERT_EQ(core_calls::colourModel(*model).targetColour().pins.size(), 1u);
    EXPECT_EQ(core_calls::colourModel(*model).selectedPinID(), core_calls::colourModel(*model).targetColour().pins[0].id);
    EXPECT_FALSE(core_calls::colourModel(*model).lassoIndices());
    EXPECT_GT(core_calls::undoStack(*model).size(), steps);
    EXPECT_EQ(core_calls::toast(*model), "Pinned the chosen colours: drag the pin to change them");
    // Pinning used up the choice, so a second call has nothing to work on and must not add an
    // empty pin.
    core_calls::colourModel(*model).pinLasso();  // nothing chosen now
    EXPECT_EQ(core_calls::colourModel(*model).targetColour().pins.size(), 1u);

    // The lasso has to be drawn again, because making the pin cleared it. Making the mask clears
    // it in the same way.
    core_calls::colourModel(*model).lassoSelect({{0, 0}, {300, 0}, {300, 300}, {0, 300}}, p);
    core_calls::colourModel(*model).maskLasso();
    ASSERT_EQ(core_calls::settings(*model).masks.size(), 1u);
    const MaskLayer& layer = core_calls::settings(*model).masks[0];
    EXPECT_EQ(layer.name, "Chosen colours");
    ASSERT_EQ(layer.parts.size(), 1u);
    EXPECT_EQ(layer.parts[0].kind, MaskPart::Kind::colour);
    // The new layer is selected and the masks tab comes forward, so the user lands on what was
    // just made.
    EXPECT_EQ(core_calls::masksModel(*model).selectedMaskID(), layer.id);
    EXPECT_EQ(core_calls::tab(*model), PanelTab::masks);
    EXPECT_FALSE(core_calls::colourModel(*model).lassoIndices());
}

TEST_F(ColourVolumeTest, ThePinOfALassoGoesToTheTargetLayer) {
    giveCloud();
    EditSettings s = core_calls::settings(*model);
    s.masks.resize(1);
    core_calls::setSettings(*model, s);
    core_calls::editModel(*model).commit();
    // The target is named by the layer's id, so the layer has to be in the model's settings before
    // this call.
    core_calls::colourModel(*model).setColourTarget(s.masks[0].id);
    core_calls::colourModel(*model).lassoSelect({{0, 0}, {300, 0}, {300, 300}, {0, 300}}, VolumeProjection(VolumeCamera{}, {300, 300}));
    core_calls::colourModel(*model).pinLasso();
    // The pin goes into the layer's own adjustments and the photo's global colour settings stay
    // without one.
    EXPECT_TRUE(core_calls::settings(*model).colour.pins.empty());
    EXPECT_EQ(core_calls::settings(*model).masks[0].adjust.colour.pins.size(), 1u);
}

TEST_F(ColourVolumeTest, AReferenceThatCannotBeReadChangesNothing) {
    const auto bad = dir.path() / "noise.jpg";
    std::ofstream(bad) << "not a picture at all";
    // A match that works switches to the colour tab, so starting from the edit tab makes it
    // visible that a failed one leaves the tab alone. It also keeps volume drawings out of the job
    // count.
    core_calls::setTab(*model, PanelTab::edit);
    core_calls::matchModel(*model).matchReference(QUrl::fromLocalFile(QString::fromStdString(bad.string())));
    // The call returns before the file has been read; the failure is not known until the worker
    // has run.
    EXPECT_TRUE(looks_calls::matching(*model));
    core_calls::matchModel(*model).matchReference(QUrl::fromLocalFile("/elsewhere.jpg"));  // one at a time
    EXPECT_EQ(renders(), 1);
    scheduler.settle();
    EXPECT_FALSE(looks_calls::matching(*model));
    EXPECT_EQ(core_calls::toast(*model), "Couldn't read that photo.");
    EXPECT_FALSE(core_calls::colourModel(*model).referenceCloud());
    EXPECT_EQ(core_calls::tab(*model), PanelTab::edit);
}

TEST_F(ColourVolumeTest, AMatchReplacesEarlierMatchPinsAndNeverReachesAnotherPhoto) {
    QImage ref(64, 48, QImage::Format_RGB32);
    ref.fill(QColor(230, 120, 40));
    // The upper 24 rows stay orange and the lower 24 become a dark blue, which gives the match two
    // clearly different colours to find. PNG keeps them exactly as written.
    for (int y = 24; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ref.setPixel(x, y, qRgb(20, 90, 120));
    const QString file = QString::fromStdString((dir.path() / "ref.png").string());
    ASSERT_TRUE(ref.save(file));
    EditSettings s = core_calls::settings(*model);
    ColorPin old, mine;
    old.name = "Match 1";
    mine.name = "Skin";
    // One pin bears the name a match gives and the other a user's name. The match may replace the
    // first but has to keep the second.
    s.colour.pins = {old, mine};
    core_calls::setSettings(*model, s);
    core_calls::editModel(*model).commit();

    core_calls::matchModel(*model).matchReference(QUrl::fromLocalFile(file));
    scheduler.settle();
    ASSERT_TRUE(core_calls::colourModel(*model).referenceCloud());
    EXPECT_EQ(core_calls::colourModel(*model).referenceCloud()->name, "ref.png");
    const auto& pins = core_calls::settings(*model).colour.pins;
    ASSERT_GE(pins.size(), 1u);
    // "Skin" was second and is now first: the old match pin is gone and new ones are added behind
    // it, numbered from 1 again, so pins[1] is "Match 1".
    EXPECT_EQ(pins[0].name, "Skin");
    for (std::size_t i = 1; i < pins.size(); ++i) EXPECT_EQ(pins[i].name, "Match " + std::to_string(i));
    ASSERT_TRUE(core_calls::toast(*model));
    // Finding the text at position 0 means that the message starts with it; what follows depends
    // on the match.
    EXPECT_EQ(core_calls::toast(*model)->rfind("Matched with ", 0), 0u);
    EXPECT_EQ(core_calls::tab(*model), PanelTab::colour);

    // A match that finishes after another photo opened is dropped.
    core_calls::matchModel(*model).matchReference(QUrl::fromLocalFile(file));
    // Copied before the load and put back after it, so that missing facts about the photo cannot
    // be the reason the late match is dropped. What has changed is the open photo.
    const SourceInfo info = *core_calls::info(*model);
    core_calls::photosModel(*model).load(photoURL("other.jpg"), EditSettings{});
    core_calls::setInfo(*model, info);
    scheduler.settle();
    EXPECT_FALSE(looks_calls::matching(*model));
    // The other photo was loaded with default settings, so any pin here would have come from the
    // match started on the earlier one.
    EXPECT_TRUE(core_calls::settings(*model).colour.pins.empty());
}

TEST_F(ColourVolumeTest, TheReferenceIsDrawnOnlyWhileShown) {
    ColorCloud c;
    // The photo's one point is nearly white, well away from the middle of the side view. Whatever
    // appears in the middle must therefore come from the reference's grey.
    c.after = {{0.95, 0, 0}};
    c.afterRGB = {0xFFFFFFFFu};
    c.input = {{0.9, 0.9, 0.9}};
    c.width = c.height = 1;
    core_calls::colourModel(*model).setCloud(c);
    ReferenceCloud ref;
    ref.name = "ref.jpg";
    ref.labs = {{0.5, 0, 0}};
    ref.rgb = {0xFFFFFFFFu};
    core_calls::colourModel(*model).setReferenceCloud(ref);
    core_calls::colourModel(*model).setShowReference(false);
    scheduler.settle();
    // Side view: mid grey lands in the middle of the 600 × 600 picture.
    VolumeCamera side;
    side.mode = VolumeMode::side;
    core_calls::colourModel(*model).setVolumeCamera(side);
    scheduler.settle();
    // Alpha 0 means nothing was drawn there: the hidden reference leaves the picture's clear
    // background.
    EXPECT_EQ(qAlpha(core_calls::colourModel(*model).volumeImage().pixel(300, 300)), 0);
    core_calls::colourModel(*model).setShowReference(true);
    scheduler.settle();
    // The reference's point is drawn partly see-through, at 150 of 255, although its colour was
    // given as opaque.
    EXPECT_EQ(qAlpha(core_calls::colourModel(*model).volumeImage().pixel(300, 300)), 150);
}

TEST_F(ColourVolumeTest, AHullForAnEarlierChoiceOfTheSameWallIsDropped) {
    // Choosing the print wall again after another printer profile was chosen must not let
    // the hull of the old profile through: every choice outdates the hulls still building.
    giveCloud();
    core_calls::colourModel(*model).setGamutWall(GamutWall::sRGB);
    // Both jobs are for the same wall, so comparing the wall of a finished hull with the chosen
    // one would let the first through. The order of the choices has to decide.
    core_calls::colourModel(*model).setGamutWall(GamutWall::sRGB);
    ASSERT_TRUE(scheduler.runNextWorker());
    scheduler.runPosted();
    EXPECT_FALSE(core_calls::colourModel(*model).gamutHull());
    scheduler.settle();
    EXPECT_TRUE(core_calls::colourModel(*model).gamutHull());
}
