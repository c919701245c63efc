// Mask layers on the app model: adding, changing by id, the list operations, the tools on
// the photo, and the upkeep of the found masks they need.
#include "model_fixture.h"

#include "colour/color_space.h"
#include "model/mask_ops.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "model/colour_model.h"
#include "model/model_state.h"

#include <cmath>

using namespace k58;
using namespace k58::test;
using Kind = MaskPart::Kind;
using Mode = MaskPart::Mode;

namespace mask_ops_test {
namespace {

std::vector<MaskLayer> named(std::initializer_list<const char*> names) {
    std::vector<MaskLayer> out;
    for (const char* n : names) {
        MaskLayer l;
        l.name = n;
        out.push_back(l);
    }
    return out;
}

class MaskModelTest : public ModelTest {
protected:
    const MaskLayer& layer(std::size_t i) const { return model->settings().masks.at(i); }
    std::size_t steps() const { return model->undoStack().size(); }
};

}  // namespace

TEST(MaskRules, NamesTakeTheLowestFreeNumber) {
    struct Row {
        std::vector<MaskLayer> layers;
        std::string expected;
    };
    const Row rows[] = {{{}, "Subject"},
                        {named({"Subject"}), "Subject 2"},
                        {named({"Subject", "Subject 2"}), "Subject 3"},
                        {named({"Subject", "Subject 3"}), "Subject 2"},
                        {named({"Subject 2", "Subject"}), "Subject 3"},
                        {named({"subject"}), "Subject"}};
    for (const Row& r : rows) EXPECT_EQ(mask_ops::uniqueName("Subject", r.layers), r.expected);
}

TEST(MaskRules, StartingAdjustmentsAndSmallRules) {
    struct Row {
        Kind kind;
        double exposure, saturation;
    };
    const Row rows[] = {{Kind::subject, 0.3, 0},  {Kind::people, 0.3, 0},  {Kind::background, -0.4, 0},
                        {Kind::sky, -0.5, 15},    {Kind::brush, 0, 0},     {Kind::linear, -0.5, 0},
                        {Kind::radial, 0.4, 0},   {Kind::colour, 0, 0},    {Kind::luminance, 0, 0},
                        {Kind::depth, 0, 0}};
    for (const Row& r : rows) {
        const LayerAdjust a = mask_ops::startingAdjust(r.kind);
        EXPECT_EQ(a.exposure, r.exposure) << int(r.kind);
        EXPECT_EQ(a.saturation, r.saturation) << int(r.kind);
    }
    EXPECT_FALSE(mask_ops::farEnough({0.5, 0.5}, {0.5074, 0.5}, 0.05));
    EXPECT_TRUE(mask_ops::farEnough({0.5, 0.5}, {0.5, 0.5075}, 0.05));
    EXPECT_NEAR(mask_ops::hueDegrees(0, -1), 270, 1e-9);
    EXPECT_EQ(mask_ops::toggledInstance({}, 2), (std::vector<int>{2}));
    EXPECT_EQ(mask_ops::toggledInstance({3, 1}, 2), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(mask_ops::toggledInstance({1, 2}, 2), (std::vector<int>{1}));
    EXPECT_EQ(mask_ops::strongestInstance({0.4f, std::nullopt}), std::nullopt);
    EXPECT_EQ(mask_ops::strongestInstance({0.5f, 0.9f, 0.9f}), 1);
}

TEST_F(MaskModelTest, AddingALayerNamesSelectsAndShowsIt) {
    openFakePhoto();
    model->setTab(PanelTab::edit);
    model->masksModel().addMask(Kind::subject);
    model->masksModel().addMask(Kind::subject);
    model->masksModel().addMask(Kind::brush);
    ASSERT_EQ(model->settings().masks.size(), 3u);
    EXPECT_EQ(layer(1).name, "Subject 2");
    EXPECT_EQ(layer(1).adjust.exposure, 0.3);
    EXPECT_EQ(steps(), 3u);
    EXPECT_EQ(model->tab(), PanelTab::masks);
    EXPECT_EQ(model->masksModel().selectedMaskID(), layer(2).id);
    EXPECT_EQ(model->masksModel().selectedPartID(), layer(2).parts[0].id);
    EXPECT_TRUE(model->masksModel().maskPainting());
    // A part added with subtract; without a selected layer the mode is not used.
    model->masksModel().addPart(Kind::sky, Mode::subtract);
    EXPECT_EQ(layer(2).parts.size(), 2u);
    EXPECT_EQ(layer(2).parts[1].mode, Mode::subtract);
    EXPECT_FALSE(model->masksModel().maskPainting());
    model->masksModel().setSelectedMaskID(std::nullopt);
    model->masksModel().addPart(Kind::radial, Mode::subtract);
    EXPECT_EQ(model->settings().masks.size(), 4u);
    EXPECT_EQ(layer(3).parts[0].mode, Mode::add);
}

TEST_F(MaskModelTest, AColourLayerTakesThePickedPinOrTheLastMainPin) {
    openFakePhoto();
    model->masksModel().addMask(Kind::colour);
    EXPECT_EQ(layer(0).parts[0].l, MaskPart(Kind::colour).l);
    EditSettings s = model->settings();
    ColorPin a, b;
    a.l = 0.3, a.c = 0.1, a.h = 20;
    b.l = 0.7, b.c = 0.05, b.h = 200;
    s.colour.pins = {a, b};
    model->setSettings(s);
    model->masksModel().addMask(Kind::colour);
    EXPECT_EQ(layer(1).parts[0].h, 200);
    model->colourModel().setSelectedPinID(a.id);
    model->masksModel().addMask(Kind::colour);
    EXPECT_EQ(layer(2).parts[0].h, 20);
    EXPECT_EQ(layer(2).parts[0].hueWidth, MaskPart(Kind::colour).hueWidth);
}

TEST_F(MaskModelTest, UpdatesByIdCommitOnlyWhenAsked) {
    openFakePhoto();
    model->masksModel().addMask(Kind::radial);
    model->masksModel().addMask(Kind::linear);
    const std::size_t before = steps();
    const Uuid other = layer(0).parts[0].id;  // a part of the layer not selected
    model->masksModel().updatePart(other, false, [](MaskPart& p) { p.rx = 0.4; });
    EXPECT_EQ(layer(0).parts[0].rx, 0.4);
    EXPECT_EQ(steps(), before);
    model->masksModel().updatePart(other, true, [](MaskPart& p) { p.invert = true; });
    EXPECT_EQ(steps(), before + 2);  // the pending change, then the toggle
    model->masksModel().updatePart(other, true, [](MaskPart&) {});
    EXPECT_EQ(steps(), before + 2);  // nothing changed: no step
    int ran = 0;
    model->masksModel().updateMask(Uuid::random(), true, [&](MaskLayer&) { ++ran; });
    model->masksModel().updatePart(Uuid::random(), true, [&](MaskPart&) { ++ran; });
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(steps(), before + 2);
}

TEST_F(MaskModelTest, ListOperationsKeepTheSelectionOnSomethingThatExists) {
    openFakePhoto();
    for (Kind k : {Kind::sky, Kind::radial, Kind::linear}) model->masksModel().addMask(k);
    const Uuid first = layer(0).id, second = layer(1).id, third = layer(2).id;
    model->masksModel().setSelectedMaskID(first);
    model->masksModel().setMaskPainting(true);
    model->masksModel().removeMask(first);
    EXPECT_EQ(model->masksModel().selectedMaskID(), third);
    EXPECT_EQ(model->masksModel().selectedPartID(), layer(1).parts[0].id);
    EXPECT_FALSE(model->masksModel().maskPainting());

    // Duplicate: right below, new ids, " copy", selected.
    model->masksModel().duplicateMask(second);
    ASSERT_EQ(model->settings().masks.size(), 3u);
    EXPECT_EQ(layer(1).name, "Radial gradient copy");
    EXPECT_NE(layer(1).id, second);
    EXPECT_NE(layer(1).parts[0].id, layer(0).parts[0].id);
    EXPECT_EQ(model->masksModel().selectedMaskID(), layer(1).id);

    // Moving the first by +5 swaps it with the last; moving the last down does nothing.
    const std::size_t before = steps();
    model->masksModel().moveMask(layer(2).id, 1);
    EXPECT_EQ(steps(), before);
    model->masksModel().moveMask(second, 5);
    EXPECT_EQ(layer(2).id, second);
    EXPECT_EQ(layer(0).id, third);
    EXPECT_EQ(steps(), before + 1);

    model->masksModel().invertMask(second);
    model->masksModel().invertMask(second);
    EXPECT_FALSE(layer(2).invert);
    EXPECT_EQ(steps(), before + 3);

    // A part: the last one takes its layer along; the selected one moves to the first part.
    model->masksModel().setSelectedMaskID(third);
    model->masksModel().addPart(Kind::brush, Mode::add);
    const Uuid brush = *model->masksModel().selectedPartID();
    model->masksModel().removePart(brush);
    EXPECT_EQ(model->masksModel().selectedPartID(), layer(0).parts[0].id);
    model->masksModel().removePart(layer(0).parts[0].id);
    EXPECT_EQ(model->settings().masks.size(), 2u);
    model->editModel().undo();
    EXPECT_EQ(model->settings().masks.size(), 3u);
    // Removing every layer leaves nothing selected.
    while (!model->settings().masks.empty()) {
        model->masksModel().setSelectedMaskID(layer(0).id);
        model->masksModel().removeMask(layer(0).id);
    }
    EXPECT_FALSE(model->masksModel().selectedMaskID());
    EXPECT_FALSE(model->masksModel().selectedPartID());
}

TEST_F(MaskModelTest, TheBrushKeyAndPaintingOnTheSelectedBrushPart) {
    openFakePhoto({6000, 4000});
    model->setTab(PanelTab::edit);
    model->masksModel().brushKey();
    ASSERT_EQ(model->settings().masks.size(), 1u);
    EXPECT_TRUE(model->masksModel().maskPainting());
    model->masksModel().brushKey();
    EXPECT_FALSE(model->masksModel().maskPainting());
    model->masksModel().brushKey();
    EXPECT_TRUE(model->masksModel().maskPainting());
    const std::size_t before = steps();
    model->masksModel().maskPaint({0.5, 0.5}, false);  // continues nothing
    EXPECT_TRUE(layer(0).parts[0].strokes.empty());
    model->masksModel().maskPaint({0.5, 0.5}, true);
    model->masksModel().maskPaint({0.5074, 0.5}, false);
    model->masksModel().maskPaint({0.5075, 0.5}, false);
    ASSERT_EQ(layer(0).parts[0].strokes.size(), 1u);
    EXPECT_EQ(layer(0).parts[0].strokes[0].radius, 0.05);
    EXPECT_EQ(layer(0).parts[0].strokes[0].points.size(), 2u);
    EXPECT_EQ(steps(), before);  // painting commits nothing itself
    EXPECT_NEAR(model->masksModel().maskBrushRadius(1200), 60, 1e-9);
    // A subject part selected on the Masks tab: the key adds a new brush layer.
    model->masksModel().addMask(Kind::subject);
    model->masksModel().brushKey();
    EXPECT_EQ(model->settings().masks.size(), 3u);
    // Nothing on a clip.
    SourceInfo clip = *model->info();
    clip.isVideo = true;
    model->setInfo(clip);
    model->masksModel().brushKey();
    EXPECT_EQ(model->settings().masks.size(), 3u);
}

TEST_F(MaskModelTest, PickingAColourAndToggleingInstances) {
    openFakePhoto({600, 400});
    model->masksModel().addMask(Kind::colour);
    const double width = layer(0).parts[0].chromaWidth;
    model->masksModel().pickMaskColour({0.5, 0.5});  // the grey picture: neutral
    EXPECT_NEAR(layer(0).parts[0].c, 0, 1e-3);
    EXPECT_EQ(layer(0).parts[0].chromaWidth, 0.04);
    EXPECT_NE(width, 0.04);
    const Vec3 lab = *model->masksModel().displayLab({0, 0});  // a corner: only the patch inside counts
    EXPECT_NEAR(lab[0], CS::toOKLab({0.18, 0.18, 0.18})[0], 1e-3);

    model->masksModel().addMask(Kind::subject);
    model->masksModel().toggleInstance({0.5, 0.5});
    EXPECT_EQ(model->toast(), "No subject there.");
    DisplayBase base;
    base.image = model->proxy();
    auto half = [](bool left) {
        std::vector<float> px;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const float v = (x < 4) == left ? 0.9f : 0.f;
                px.insert(px.end(), {v, v, v, 1});
            }
        return std::make_shared<const Image>(Image::fromPixels({8, 4}, px));
    };
    base.instances = {half(true), half(false)};
    model->setDisplayBase(base);
    model->masksModel().toggleInstance({0.8, 0.5});
    EXPECT_EQ(layer(1).parts[0].instances, (std::vector<int>{1}));
    model->masksModel().toggleInstance({0.1, 0.5});
    EXPECT_EQ(layer(1).parts[0].instances, (std::vector<int>{0, 1}));
    model->masksModel().toggleInstance({0.1, 0.5});
    model->masksModel().toggleInstance({0.8, 0.5});
    EXPECT_TRUE(layer(1).parts[0].instances.empty());
}

TEST_F(MaskModelTest, FoundMasksAreLookedForOncePerPhotoAndOnlyForEnabledLayers) {
    openFakePhoto();
    model->masksModel().addMask(Kind::people);
    model->masksModel().updateMask(layer(0).id, true, [](MaskLayer& l) { l.enabled = false; });
    scheduler.settle();
    model->setToast(std::nullopt);
    model->masksModel().setPeopleFailed(false);
    EditSettings s = model->settings();
    s.masks[0].enabled = false;
    model->setSettings(s);
    scheduler.settle();
    EXPECT_FALSE(model->toast());
    s.masks[0].enabled = true;
    model->setSettings(s);
    EXPECT_TRUE(model->masksModel().peopleLoading());
    scheduler.settle();
    EXPECT_FALSE(model->masksModel().peopleLoading());
    EXPECT_EQ(model->toast(), "Couldn't find anyone in this photo.");
    model->setToast(std::nullopt);
    model->masksModel().addMask(Kind::people);
    scheduler.settle();
    EXPECT_FALSE(model->toast()) << "not tried again for the same photo";
    // A clip starts nothing.
    SourceInfo clip = *model->info();
    clip.isVideo = true;
    model->setInfo(clip);
    model->masksModel().setPeopleFailed(false);
    model->masksModel().ensureLayerMasks();
    EXPECT_FALSE(model->masksModel().peopleLoading());
}
}  // namespace mask_ops_test
