// The colour volume's model: its picture drawn one at a time, the gamut wall's hull and
// share, the lasso's choice and what is made of it, and matching to a reference photo.
#include "model_fixture.h"
#include "model/colour_model.h"
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/masks_model.h"
#include "model/looks_calls.h"

#include <fstream>

#include <QColorSpace>
#include <QImage>

#include "colour/reference_match.h"

using namespace k58;
using namespace k58::test;

namespace {

class ColourVolumeTest : public ModelTest {
protected:
    ColourVolumeTest() {
        openFakePhoto();
        model->setTab(PanelTab::colour);
        scheduler.settle();
    }
    // A cloud of greys up the axis and one saturated red beyond sRGB.
    void giveCloud() {
        ColorCloud c;
        for (int i = 0; i < 9; ++i) c.after.push_back({0.1 + 0.1 * i, 0, 0});
        c.after.push_back(CS::toOKLab(CS::p3ToSRGB * Vec3{1, 0, 0}));
        c.width = int(c.after.size());
        c.height = 1;
        c.before = c.after;
        c.afterRGB.assign(c.after.size(), 0xFF808080u);
        for (std::size_t i = 0; i < c.after.size(); ++i) c.input.push_back({0.1 * double(i), 0.5, 0.5});
        model->colourModel().setCloud(c);
    }
    // The jobs waiting for a worker: only the volume's once the fixture has settled.
    int renders() const { return int(scheduler.pendingWorkers()); }
};

}  // namespace

TEST_F(ColourVolumeTest, OneDrawingAtATimeAndOneMoreForEveryRequestMeanwhile) {
    giveCloud();
    model->colourModel().requestVolumeRender();
    EXPECT_EQ(renders(), 1);
    for (int i = 0; i < 5; ++i) {
        VolumeCamera c = model->colourModel().volumeCamera();
        c.yaw += 0.1;
        model->colourModel().setVolumeCamera(c);
    }
    EXPECT_EQ(renders(), 1);
    ASSERT_TRUE(scheduler.runNextWorker());
    scheduler.runPosted();
    EXPECT_FALSE(model->colourModel().volumeImage().isNull());
    EXPECT_EQ(model->colourModel().volumeImage().size(), QSize(600, 600));  // 300 × 300 points at scale 2
    EXPECT_EQ(model->colourModel().volumeImage().colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(renders(), 1);  // the one further drawing, with the last camera
    scheduler.settle();
    EXPECT_EQ(renders(), 0);
    EXPECT_EQ(model->colourModel().volumeGPUFrames(), 2);
    // The window's conversion into the screen's colours runs with the drawing.
    model->colourModel().setVolumeConversion([](const QImage& image) {
        QImage out = image;
        out.setText("screen", "yes");
        return out;
    });
    model->colourModel().requestVolumeRender();
    scheduler.settle();
    EXPECT_EQ(model->colourModel().volumeImage().text("screen"), "yes");
}

TEST_F(ColourVolumeTest, RequestsThatCannotDrawAreNotRemembered) {
    model->colourModel().requestVolumeRender();  // no cloud
    giveCloud();
    model->colourModel().setVolumeGPUActive(true);
    model->colourModel().requestVolumeRender();
    model->colourModel().setVolumeGPUActive(false);
    model->setTab(PanelTab::edit);
    model->colourModel().requestVolumeRender();
    EXPECT_EQ(renders(), 0);
    EXPECT_TRUE(model->colourModel().volumeImage().isNull());
}

TEST_F(ColourVolumeTest, ViewSizesAreTakenOnlyWhenUsableAndNew) {
    giveCloud();
    model->colourModel().setVolumeSize({10, 400});
    EXPECT_EQ(model->colourModel().volumeSize(), (Size{300, 300}));
    EXPECT_EQ(renders(), 0);
    model->colourModel().setVolumeSize({300, 200});
    model->colourModel().setVolumeSize({300, 200});
    EXPECT_EQ(renders(), 1);
    scheduler.settle();
    EXPECT_EQ(model->colourModel().volumeImage().size(), QSize(600, 400));
    model->colourModel().setVolumeSize({11, 400});
    EXPECT_EQ(model->colourModel().volumeSize(), (Size{11, 400}));
}

TEST_F(ColourVolumeTest, OnlyTheLastChosenWallIsPublishedWithItsShare) {
    giveCloud();
    model->colourModel().setGamutWall(GamutWall::displayP3);
    model->colourModel().setGamutWall(GamutWall::sRGB);
    EXPECT_FALSE(model->colourModel().gamutHull());
    const int version = model->colourModel().cloudVersion();
    ASSERT_TRUE(scheduler.runNextWorker());  // the Display P3 hull, now stale
    scheduler.runPosted();
    EXPECT_FALSE(model->colourModel().gamutHull());
    scheduler.settle();
    ASSERT_TRUE(model->colourModel().gamutHull());
    EXPECT_TRUE(model->colourModel().gamutHull()->toSpace == Mat3::identity());
    EXPECT_EQ(model->colourModel().cloudVersion(), version + 1);
    ASSERT_TRUE(model->colourModel().gamutOutside());
    EXPECT_DOUBLE_EQ(*model->colourModel().gamutOutside(), 0.1);  // the one P3 red of ten
    model->colourModel().setGamutWall(GamutWall::none);
    EXPECT_FALSE(model->colourModel().gamutHull());
    EXPECT_FALSE(model->colourModel().gamutOutside());
}

TEST_F(ColourVolumeTest, ThePrintWallWithoutAProfileSaysSo) {
    giveCloud();
    model->colourModel().setGamutWall(GamutWall::print);
    scheduler.settle();
    EXPECT_EQ(model->colourModel().gamutWall(), GamutWall::print);
    EXPECT_FALSE(model->colourModel().gamutHull());
    EXPECT_EQ(model->toast(), "Choose a print profile in soft proofing (S) first.");
    defaults->set("proof.settings", std::string(R"({"profilePath":"/tmp/printer.icc"})"));
    EXPECT_EQ(model->renderModel().proofProfilePath(), std::filesystem::path("/tmp/printer.icc"));
    defaults->set("proof.settings", std::string("{damaged"));
    EXPECT_FALSE(model->renderModel().proofProfilePath());
}

TEST_F(ColourVolumeTest, TheLassoChoosesPinsAndMasks) {
    giveCloud();
    const VolumeProjection p(VolumeCamera{}, {300, 300});
    model->colourModel().lassoSelect({{0, 0}, {300, 0}}, p);  // too few points: nothing
    EXPECT_FALSE(model->colourModel().lassoIndices());
    const int before = model->requests().render;
    model->colourModel().lassoSelect({{0, 0}, {300, 0}, {300, 300}, {0, 300}}, p);
    ASSERT_TRUE(model->colourModel().lassoIndices());
    EXPECT_EQ(model->colourModel().lassoIndices()->size(), 10u);
    ASSERT_TRUE(model->colourModel().lassoRange());
    EXPECT_EQ(model->colourModel().lassoRange()->size(), 4u * 33 * 33 * 33);
    EXPECT_GT(model->requests().render, before);
    // A shape round nothing clears the choice.
    model->colourModel().lassoSelect({{0, 0}, {1, 0}, {1, 1}}, p);
    EXPECT_FALSE(model->colourModel().lassoIndices());
    EXPECT_FALSE(model->colourModel().lassoRange());

    model->colourModel().lassoSelect({{0, 0}, {300, 0}, {300, 300}, {0, 300}}, p);
    const std::size_t steps = model->undoStack().size();
    model->colourModel().pinLasso();
    ASSERT_EQ(model->colourModel().targetColour().pins.size(), 1u);
    EXPECT_EQ(model->colourModel().selectedPinID(), model->colourModel().targetColour().pins[0].id);
    EXPECT_FALSE(model->colourModel().lassoIndices());
    EXPECT_GT(model->undoStack().size(), steps);
    EXPECT_EQ(model->toast(), "Pinned the chosen colours: drag the pin to change them");
    model->colourModel().pinLasso();  // nothing chosen now
    EXPECT_EQ(model->colourModel().targetColour().pins.size(), 1u);

    model->colourModel().lassoSelect({{0, 0}, {300, 0}, {300, 300}, {0, 300}}, p);
    model->colourModel().maskLasso();
    ASSERT_EQ(model->settings().masks.size(), 1u);
    const MaskLayer& layer = model->settings().masks[0];
    EXPECT_EQ(layer.name, "Chosen colours");
    ASSERT_EQ(layer.parts.size(), 1u);
    EXPECT_EQ(layer.parts[0].kind, MaskPart::Kind::colour);
    EXPECT_EQ(model->masksModel().selectedMaskID(), layer.id);
    EXPECT_EQ(model->tab(), PanelTab::masks);
    EXPECT_FALSE(model->colourModel().lassoIndices());
}

TEST_F(ColourVolumeTest, ThePinOfALassoGoesToTheTargetLayer) {
    giveCloud();
    EditSettings s = model->settings();
    s.masks.resize(1);
    model->setSettings(s);
    model->editModel().commit();
    model->colourModel().setColourTarget(s.masks[0].id);
    model->colourModel().lassoSelect({{0, 0}, {300, 0}, {300, 300}, {0, 300}}, VolumeProjection(VolumeCamera{}, {300, 300}));
    model->colourModel().pinLasso();
    EXPECT_TRUE(model->settings().colour.pins.empty());
    EXPECT_EQ(model->settings().masks[0].adjust.colour.pins.size(), 1u);
}

TEST_F(ColourVolumeTest, AReferenceThatCannotBeReadChangesNothing) {
    const auto bad = dir.path() / "noise.jpg";
    std::ofstream(bad) << "not a picture at all";
    model->setTab(PanelTab::edit);
    model->matchModel().matchReference(QUrl::fromLocalFile(QString::fromStdString(bad.string())));
    EXPECT_TRUE(looks_calls::matching(*model));
    model->matchModel().matchReference(QUrl::fromLocalFile("/elsewhere.jpg"));  // one at a time
    EXPECT_EQ(renders(), 1);
    scheduler.settle();
    EXPECT_FALSE(looks_calls::matching(*model));
    EXPECT_EQ(model->toast(), "Couldn't read that photo.");
    EXPECT_FALSE(model->colourModel().referenceCloud());
    EXPECT_EQ(model->tab(), PanelTab::edit);
}

TEST_F(ColourVolumeTest, AMatchReplacesEarlierMatchPinsAndNeverReachesAnotherPhoto) {
    QImage ref(64, 48, QImage::Format_RGB32);
    ref.fill(QColor(230, 120, 40));
    for (int y = 24; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ref.setPixel(x, y, qRgb(20, 90, 120));
    const QString file = QString::fromStdString((dir.path() / "ref.png").string());
    ASSERT_TRUE(ref.save(file));
    EditSettings s = model->settings();
    ColorPin old, mine;
    old.name = "Match 1";
    mine.name = "Skin";
    s.colour.pins = {old, mine};
    model->setSettings(s);
    model->editModel().commit();

    model->matchModel().matchReference(QUrl::fromLocalFile(file));
    scheduler.settle();
    ASSERT_TRUE(model->colourModel().referenceCloud());
    EXPECT_EQ(model->colourModel().referenceCloud()->name, "ref.png");
    const auto& pins = model->settings().colour.pins;
    ASSERT_GE(pins.size(), 1u);
    EXPECT_EQ(pins[0].name, "Skin");
    for (std::size_t i = 1; i < pins.size(); ++i) EXPECT_EQ(pins[i].name, "Match " + std::to_string(i));
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->rfind("Matched with ", 0), 0u);
    EXPECT_EQ(model->tab(), PanelTab::colour);

    // A match that finishes after another photo opened is dropped.
    model->matchModel().matchReference(QUrl::fromLocalFile(file));
    const SourceInfo info = *model->info();
    model->photosModel().load(photoURL("other.jpg"), EditSettings{});
    model->setInfo(info);
    scheduler.settle();
    EXPECT_FALSE(looks_calls::matching(*model));
    EXPECT_TRUE(model->settings().colour.pins.empty());
}

TEST_F(ColourVolumeTest, TheReferenceIsDrawnOnlyWhileShown) {
    ColorCloud c;
    c.after = {{0.95, 0, 0}};
    c.afterRGB = {0xFFFFFFFFu};
    c.input = {{0.9, 0.9, 0.9}};
    c.width = c.height = 1;
    model->colourModel().setCloud(c);
    ReferenceCloud ref;
    ref.name = "ref.jpg";
    ref.labs = {{0.5, 0, 0}};
    ref.rgb = {0xFFFFFFFFu};
    model->colourModel().setReferenceCloud(ref);
    model->colourModel().setShowReference(false);
    scheduler.settle();
    // Side view: mid grey lands in the middle of the 600 × 600 picture.
    VolumeCamera side;
    side.mode = VolumeMode::side;
    model->colourModel().setVolumeCamera(side);
    scheduler.settle();
    EXPECT_EQ(qAlpha(model->colourModel().volumeImage().pixel(300, 300)), 0);
    model->colourModel().setShowReference(true);
    scheduler.settle();
    EXPECT_EQ(qAlpha(model->colourModel().volumeImage().pixel(300, 300)), 150);
}

TEST_F(ColourVolumeTest, AHullForAnEarlierChoiceOfTheSameWallIsDropped) {
    // Choosing the print wall again after another printer profile was chosen must not let
    // the hull of the old profile through: every choice outdates the hulls still building.
    giveCloud();
    model->colourModel().setGamutWall(GamutWall::sRGB);
    model->colourModel().setGamutWall(GamutWall::sRGB);
    ASSERT_TRUE(scheduler.runNextWorker());
    scheduler.runPosted();
    EXPECT_FALSE(model->colourModel().gamutHull());
    scheduler.settle();
    EXPECT_TRUE(model->colourModel().gamutHull());
}
