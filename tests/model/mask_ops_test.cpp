// Mask layers on the app model: adding, changing by id, the list operations, the tools on
// the photo, and the upkeep of the found masks they need.
#include "model_fixture.h"

#include "colour/color_space.h"
#include "model/mask_ops.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "model/colour_model.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_rendering.h"
#include "model/core_calls_tab.h"
#include "engine/source_info.h"

#include <cmath>

using namespace k58;
using namespace k58::test;
using Kind = MaskPart::Kind;
using Mode = MaskPart::Mode;

namespace mask_ops_test {
namespace {

// Layers that carry a name and otherwise default values, which is enough for the naming rule.
std::vector<MaskLayer> named(std::initializer_list<const char*> names) {
    std::vector<MaskLayer> out;
    for (const char* n : names) {
        MaskLayer l;
        l.name = n;
        out.push_back(l);
    }
    return out;
}

// Short ways into the model's current state. Layer positions shift when layers are removed or
// moved, so tests that do so keep ids and look the position up again.
class MaskModelTest : public ModelTest {
protected:
    // at() throws on a bad index, so a missing layer fails the test instead of reading past the
    // list.
    const MaskLayer& layer(std::size_t i) const { return core_calls::settings(*model).masks.at(i); }
    // Counts committed undo steps. The tests mostly compare it with an earlier value, since adding
    // the layers they work on commits steps too.
    std::size_t steps() const { return core_calls::undoStack(*model).size(); }
};

}  // namespace

TEST(MaskRules, NamesTakeTheLowestFreeNumber) {
    struct Row {
        std::vector<MaskLayer> layers;
        std::string expected;
    };
    // The bare name counts as number 1 and numbering goes on from 2. With "Subject" and "Subject
    // 3" taken, the gap at 2 is filled. The order of the layers plays no part, and "subject" in
    // small letters does not block "Subject".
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
    // For a brush radius of 0.05 the least distance between two points lies between these two
    // values: a move of 0.0074 is dropped and one of 0.0075 is kept, along either axis.
    EXPECT_FALSE(mask_ops::farEnough({0.5, 0.5}, {0.5074, 0.5}, 0.05));
    EXPECT_TRUE(mask_ops::farEnough({0.5, 0.5}, {0.5, 0.5075}, 0.05));
    // atan2 gives -90 degrees for this direction; hues are expected from 0 up, so it is wrapped to
    // 270.
    EXPECT_NEAR(mask_ops::hueDegrees(0, -1), 270, 1e-9);
    EXPECT_EQ(mask_ops::toggledInstance({}, 2), (std::vector<int>{2}));
    // A number not yet in the list is added and the result comes out sorted, so {3, 1} with 2
    // gives {1, 2, 3}. A number already there is taken out.
    EXPECT_EQ(mask_ops::toggledInstance({3, 1}, 2), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(mask_ops::toggledInstance({1, 2}, 2), (std::vector<int>{1}));
    // A value of 0.4 is too weak to count as a hit, and an instance without a value is passed
    // over.
    EXPECT_EQ(mask_ops::strongestInstance({0.4f, std::nullopt}), std::nullopt);
    // Instances 1 and 2 tie at 0.9, and the lower index wins.
    EXPECT_EQ(mask_ops::strongestInstance({0.5f, 0.9f, 0.9f}), 1);
}

TEST_F(MaskModelTest, AddingALayerNamesSelectsAndShowsIt) {
    openFakePhoto();
    // Starting on another tab lets the later check show that adding a mask opens the Masks tab.
    core_calls::setTab(*model, PanelTab::edit);
    core_calls::masksModel(*model).addMask(Kind::subject);
    core_calls::masksModel(*model).addMask(Kind::subject);
    core_calls::masksModel(*model).addMask(Kind::brush);
    ASSERT_EQ(core_calls::settings(*model).masks.size(), 3u);
    EXPECT_EQ(layer(1).name, "Subject 2");
    EXPECT_EQ(layer(1).adjust.exposure, 0.3);
    EXPECT_EQ(steps(), 3u);
    EXPECT_EQ(core_calls::tab(*model), PanelTab::masks);
    EXPECT_EQ(core_calls::masksModel(*model).selectedMaskID(), layer(2).id);
    EXPECT_EQ(core_calls::masksModel(*model).selectedPartID(), layer(2).parts[0].id);
    EXPECT_TRUE(core_calls::masksModel(*model).maskPainting());
    // A part added with subtract; without a selected layer the mode is not used.
    core_calls::masksModel(*model).addPart(Kind::sky, Mode::subtract);
    EXPECT_EQ(layer(2).parts.size(), 2u);
    EXPECT_EQ(layer(2).parts[1].mode, Mode::subtract);
    // The new sky part is now the selected one, and painting needs a brush part, so it goes off
    // even though the layer still contains a brush.
    EXPECT_FALSE(core_calls::masksModel(*model).maskPainting());
    core_calls::masksModel(*model).setSelectedMaskID(std::nullopt);
    core_calls::masksModel(*model).addPart(Kind::radial, Mode::subtract);
    EXPECT_EQ(core_calls::settings(*model).masks.size(), 4u);
    // With no layer selected, addPart starts a new one. Its first part has nothing to subtract
    // from, so the requested mode gives way to add.
    EXPECT_EQ(layer(3).parts[0].mode, Mode::add);
}

TEST_F(MaskModelTest, AColourLayerTakesThePickedPinOrTheLastMainPin) {
    openFakePhoto();
    core_calls::masksModel(*model).addMask(Kind::colour);
    // Without any pins the new part keeps the default colour of its kind.
    EXPECT_EQ(layer(0).parts[0].l, MaskPart(Kind::colour).l);
    EditSettings s = core_calls::settings(*model);
    ColorPin a, b;
    a.l = 0.3, a.c = 0.1, a.h = 20;
    b.l = 0.7, b.c = 0.05, b.h = 200;
    s.colour.pins = {a, b};
    core_calls::setSettings(*model, s);
    core_calls::masksModel(*model).addMask(Kind::colour);
    // No pin is picked yet, so the last in the list gives the colour: b with hue 200.
    EXPECT_EQ(layer(1).parts[0].h, 200);
    // A picked pin goes before the last one, so the hue is now 20, from a.
    core_calls::colourModel(*model).setSelectedPinID(a.id);
    core_calls::masksModel(*model).addMask(Kind::colour);
    EXPECT_EQ(layer(2).parts[0].h, 20);
    // The pin supplies the colour, while the width of the hue range stays at the default.
    EXPECT_EQ(layer(2).parts[0].hueWidth, MaskPart(Kind::colour).hueWidth);
}

TEST_F(MaskModelTest, UpdatesByIdCommitOnlyWhenAsked) {
    openFakePhoto();
    core_calls::masksModel(*model).addMask(Kind::radial);
    core_calls::masksModel(*model).addMask(Kind::linear);
    const std::size_t before = steps();
    const Uuid other = layer(0).parts[0].id;  // a part of the layer not selected
    // Without commit the value changes at once but no undo step is made, as needed while a slider
    // is being dragged.
    core_calls::masksModel(*model).updatePart(other, false, [](MaskPart& p) { p.rx = 0.4; });
    EXPECT_EQ(layer(0).parts[0].rx, 0.4);
    EXPECT_EQ(steps(), before);
    core_calls::masksModel(*model).updatePart(other, true, [](MaskPart& p) { p.invert = true; });
    // The uncommitted rx change gets a step of its own before the inversion gets its step. Merged
    // into one, undoing the inversion would also take back the radius.
    EXPECT_EQ(steps(), before + 2);  // the pending change, then the toggle
    core_calls::masksModel(*model).updatePart(other, true, [](MaskPart&) {});
    EXPECT_EQ(steps(), before + 2);  // nothing changed: no step
    // Counts how often the change functions run. An unknown id must end the call before its
    // function is reached, so this stays 0 and no step is added.
    int ran = 0;
    core_calls::masksModel(*model).updateMask(Uuid::random(), true, [&](MaskLayer&) { ++ran; });
    core_calls::masksModel(*model).updatePart(Uuid::random(), true, [&](MaskPart&) { ++ran; });
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(steps(), before + 2);
}

TEST_F(MaskModelTest, ListOperationsKeepTheSelectionOnSomethingThatExists) {
    openFakePhoto();
    for (Kind k : {Kind::sky, Kind::radial, Kind::linear}) core_calls::masksModel(*model).addMask(k);
    // Copied before anything moves: sky, radial and linear are at 0, 1 and 2 now, but the
    // operations below change those positions.
    const Uuid first = layer(0).id, second = layer(1).id, third = layer(2).id;
    core_calls::masksModel(*model).setSelectedMaskID(first);
    core_calls::masksModel(*model).setMaskPainting(true);
    core_calls::masksModel(*model).removeMask(first);
    // The selection goes to the last layer that remains, not to the neighbour that moved into the
    // free place.
    EXPECT_EQ(core_calls::masksModel(*model).selectedMaskID(), third);
    EXPECT_EQ(core_calls::masksModel(*model).selectedPartID(), layer(1).parts[0].id);
    EXPECT_FALSE(core_calls::masksModel(*model).maskPainting());

    // Duplicate: right below, new ids, " copy", selected.
    core_calls::masksModel(*model).duplicateMask(second);
    ASSERT_EQ(core_calls::settings(*model).masks.size(), 3u);
    EXPECT_EQ(layer(1).name, "Radial gradient copy");
    EXPECT_NE(layer(1).id, second);
    EXPECT_NE(layer(1).parts[0].id, layer(0).parts[0].id);
    EXPECT_EQ(core_calls::masksModel(*model).selectedMaskID(), layer(1).id);

    // Moving the first by +5 swaps it with the last; moving the last down does nothing.
    const std::size_t before = steps();
    // The last layer has nowhere further to go, and a move that changes nothing must not leave an
    // empty undo step.
    core_calls::masksModel(*model).moveMask(layer(2).id, 1);
    EXPECT_EQ(steps(), before);
    core_calls::masksModel(*model).moveMask(second, 5);
    EXPECT_EQ(layer(2).id, second);
    // The order was second, copy, third. Swapping the ends gives third, copy, second; shifting the
    // others up by one would have put the copy first.
    EXPECT_EQ(layer(0).id, third);
    EXPECT_EQ(steps(), before + 1);

    core_calls::masksModel(*model).invertMask(second);
    core_calls::masksModel(*model).invertMask(second);
    EXPECT_FALSE(layer(2).invert);
    // The two inversions cancel out in the layer, but each is a step, on top of the one from the
    // move.
    EXPECT_EQ(steps(), before + 3);

    // A part: the last one takes its layer along; the selected one moves to the first part.
    core_calls::masksModel(*model).setSelectedMaskID(third);
    core_calls::masksModel(*model).addPart(Kind::brush, Mode::add);
    // addPart selects the part it adds, so the selection is where the new brush's id comes from.
    const Uuid brush = *core_calls::masksModel(*model).selectedPartID();
    core_calls::masksModel(*model).removePart(brush);
    EXPECT_EQ(core_calls::masksModel(*model).selectedPartID(), layer(0).parts[0].id);
    core_calls::masksModel(*model).removePart(layer(0).parts[0].id);
    EXPECT_EQ(core_calls::settings(*model).masks.size(), 2u);
    // A single undo brings the layer back, so removing its last part and removing the layer form
    // one step.
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model).masks.size(), 3u);
    // Removing every layer leaves nothing selected.
    while (!core_calls::settings(*model).masks.empty()) {
        // Selecting the layer first means that each pass removes the selected one, the case in
        // which the selection has to find a new place.
        core_calls::masksModel(*model).setSelectedMaskID(layer(0).id);
        core_calls::masksModel(*model).removeMask(layer(0).id);
    }
    EXPECT_FALSE(core_calls::masksModel(*model).selectedMaskID());
    EXPECT_FALSE(core_calls::masksModel(*model).selectedPartID());
}

TEST_F(MaskModelTest, TheBrushKeyAndPaintingOnTheSelectedBrushPart) {
    openFakePhoto({6000, 4000});
    core_calls::setTab(*model, PanelTab::edit);
    // Nothing is selected yet, so the first press adds a brush layer with painting on. The next
    // two presses find its brush part selected and merely switch painting off and on.
    core_calls::masksModel(*model).brushKey();
    ASSERT_EQ(core_calls::settings(*model).masks.size(), 1u);
    EXPECT_TRUE(core_calls::masksModel(*model).maskPainting());
    core_calls::masksModel(*model).brushKey();
    EXPECT_FALSE(core_calls::masksModel(*model).maskPainting());
    core_calls::masksModel(*model).brushKey();
    EXPECT_TRUE(core_calls::masksModel(*model).maskPainting());
    const std::size_t before = steps();
    // The second argument says whether a stroke begins. A point that continues a stroke is dropped
    // when none has been started.
    core_calls::masksModel(*model).maskPaint({0.5, 0.5}, false);  // continues nothing
    EXPECT_TRUE(layer(0).parts[0].strokes.empty());
    core_calls::masksModel(*model).maskPaint({0.5, 0.5}, true);
    core_calls::masksModel(*model).maskPaint({0.5074, 0.5}, false);
    core_calls::masksModel(*model).maskPaint({0.5075, 0.5}, false);
    // The first point is kept, 0.5074 lies too close to it and is skipped, and 0.5075 is far
    // enough, which makes one stroke of two points.
    ASSERT_EQ(layer(0).parts[0].strokes.size(), 1u);
    EXPECT_EQ(layer(0).parts[0].strokes[0].radius, 0.05);
    EXPECT_EQ(layer(0).parts[0].strokes[0].points.size(), 2u);
    EXPECT_EQ(steps(), before);  // painting commits nothing itself
    // The brush radius is a share of the given length: 0.05 of 1200 is 60.
    EXPECT_NEAR(core_calls::masksModel(*model).maskBrushRadius(1200), 60, 1e-9);
    // A subject part selected on the Masks tab: the key adds a new brush layer.
    core_calls::masksModel(*model).addMask(Kind::subject);
    core_calls::masksModel(*model).brushKey();
    // The brush layer, the subject layer and the new brush layer. It also shows that the earlier
    // presses of the key added no further layers.
    EXPECT_EQ(core_calls::settings(*model).masks.size(), 3u);
    // Nothing on a clip.
    SourceInfo clip = *core_calls::info(*model);
    clip.isVideo = true;
    core_calls::setInfo(*model, clip);
    core_calls::masksModel(*model).brushKey();
    EXPECT_EQ(core_calls::settings(*model).masks.size(), 3u);
}

TEST_F(MaskModelTest, PickingAColourAndToggleingInstances) {
    openFakePhoto({600, 400});
    core_calls::masksModel(*model).addMask(Kind::colour);
    // Read before picking, so that the check below can tell the narrower 0.04 set for a neutral
    // colour from the default width.
    const double width = layer(0).parts[0].chromaWidth;
    core_calls::masksModel(*model).pickMaskColour({0.5, 0.5});  // the grey picture: neutral
    EXPECT_NEAR(layer(0).parts[0].c, 0, 1e-3);
    EXPECT_EQ(layer(0).parts[0].chromaWidth, 0.04);
    EXPECT_NE(width, 0.04);
    const Vec3 lab = *core_calls::masksModel(*model).displayLab({0, 0});  // a corner: only the patch inside counts
    // At the corner part of the sampled patch lies outside the picture. Counting that part as
    // black would pull the lightness below that of the 0.18 grey.
    EXPECT_NEAR(lab[0], CS::toOKLab({0.18, 0.18, 0.18})[0], 1e-3);

    core_calls::masksModel(*model).addMask(Kind::subject);
    core_calls::masksModel(*model).toggleInstance({0.5, 0.5});
    // No instances have been set on the display base yet, so the tap hits nothing and the user is
    // told.
    EXPECT_EQ(core_calls::toast(*model), "No subject there.");
    DisplayBase base;
    base.image = core_calls::proxy(*model);
    // Makes an 8 by 4 picture that is 0.9 on one half and 0 on the other. For left = false, a
    // pixel at x = 5 gives false == false, so it is 0.9.
    auto half = [](bool left) {
        std::vector<float> px;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const float v = (x < 4) == left ? 0.9f : 0.f;
                px.insert(px.end(), {v, v, v, 1});
            }
        return std::make_shared<const Image>(Image::fromPixels({8, 4}, px));
    };
    // The left half is instance 0 and the right half is instance 1. A tap at x = 0.8 therefore
    // gives 1, and one at 0.1 gives 0.
    base.instances = {half(true), half(false)};
    core_calls::setDisplayBase(*model, base);
    core_calls::masksModel(*model).toggleInstance({0.8, 0.5});
    EXPECT_EQ(layer(1).parts[0].instances, (std::vector<int>{1}));
    core_calls::masksModel(*model).toggleInstance({0.1, 0.5});
    // Tapped as 1 and then 0, but kept sorted. The same taps again take both out.
    EXPECT_EQ(layer(1).parts[0].instances, (std::vector<int>{0, 1}));
    core_calls::masksModel(*model).toggleInstance({0.1, 0.5});
    core_calls::masksModel(*model).toggleInstance({0.8, 0.5});
    EXPECT_TRUE(layer(1).parts[0].instances.empty());
}

TEST_F(MaskModelTest, FoundMasksAreLookedForOncePerPhotoAndOnlyForEnabledLayers) {
    openFakePhoto();
    core_calls::masksModel(*model).addMask(Kind::people);
    core_calls::masksModel(*model).updateMask(layer(0).id, true, [](MaskLayer& l) { l.enabled = false; });
    // The search started by adding the layer has to finish first. Otherwise its toast and its mark
    // could still arrive after the lines below have cleared them.
    scheduler.settle();
    core_calls::setToast(*model, std::nullopt);
    // This mark keeps a search that found nobody from being repeated. With it cleared, the
    // disabled layer is the one thing left that can prevent a search.
    core_calls::masksModel(*model).setPeopleFailed(false);
    EditSettings s = core_calls::settings(*model);
    s.masks[0].enabled = false;
    core_calls::setSettings(*model, s);
    scheduler.settle();
    EXPECT_FALSE(core_calls::toast(*model));
    s.masks[0].enabled = true;
    core_calls::setSettings(*model, s);
    // Enabling the layer starts the search from within the settings change itself: loading is
    // already on before the scheduler has run anything.
    EXPECT_TRUE(core_calls::masksModel(*model).peopleLoading());
    scheduler.settle();
    EXPECT_FALSE(core_calls::masksModel(*model).peopleLoading());
    EXPECT_EQ(core_calls::toast(*model), "Couldn't find anyone in this photo.");
    core_calls::setToast(*model, std::nullopt);
    // The search that just failed has set the mark again, so a second people layer on the same
    // photo starts no new search and brings no new toast.
    core_calls::masksModel(*model).addMask(Kind::people);
    scheduler.settle();
    EXPECT_FALSE(core_calls::toast(*model)) << "not tried again for the same photo";
    // A clip starts nothing.
    SourceInfo clip = *core_calls::info(*model);
    clip.isVideo = true;
    core_calls::setInfo(*model, clip);
    // Clears the mark once more, so that if nothing starts now, it is because the source is a
    // video.
    core_calls::masksModel(*model).setPeopleFailed(false);
    core_calls::masksModel(*model).ensureLayerMasks();
    EXPECT_FALSE(core_calls::masksModel(*model).peopleLoading());
}
}  // namespace mask_ops_test
