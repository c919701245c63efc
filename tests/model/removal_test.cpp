// Object removal on the app model: starting the removal brush, and regions added and deleted
// as undo steps of their own.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_flags.h"

using namespace k58;
using namespace k58::test;

namespace {

// Drives object removal through the masks model and checks the results in the edit settings, the
// selection, the toast and the undo history. The fixture opens a photo before each test body, and
// tests that need a different start replace the model with makeModel. Regions are read back from
// the current model's settings, so additions, deletions and undo are all seen through the same
// list.
class RemovalTest : public ModelTest {
protected:
    RemovalTest() { openFakePhoto({6000, 4000}); }
    const std::vector<RemoveRegion>& removals() const { return core_calls::settings(*model).removals; }
};

}  // namespace

TEST_F(RemovalTest, StartingTurnsTheToolToRemovalWithABrushOfAtLeastThreePercent) {
    struct Case {
        double size, expected;
    };
    // Sizes below 3 become 4, not 3, while 3 and above are kept: 2.99 gives 4, 3 stays 3 and 7
    // stays 7.
    for (const Case c : {Case{1.5, 4}, Case{2.99, 4}, Case{3, 3}, Case{7, 7}}) {
        // Each case needs a fresh model, because the previous pass left the tool on and starting
        // again would then only scroll.
        makeModel();
        openFakePhoto();
        // Softening is switched on first so that the check below shows starting turns it off.
        core_calls::masksModel(*model).setRetouchSoften(true);
        core_calls::masksModel(*model).setRetouchSize(c.size);
        core_calls::masksModel(*model).startRemoving();
        EXPECT_TRUE(core_calls::masksModel(*model).retouchMode());
        EXPECT_TRUE(core_calls::masksModel(*model).retouchRemove());
        EXPECT_FALSE(core_calls::masksModel(*model).retouchSoften());
        EXPECT_EQ(core_calls::masksModel(*model).retouchSize(), c.expected) << "from " << c.size;
        EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Paint over what you'd like to remove"));
    }
}

TEST_F(RemovalTest, WithTheToolOnAlreadyOnlyTheSectionIsScrolledTo) {
    core_calls::masksModel(*model).toggleRetouch();
    std::vector<std::string> scrolled;
    core_calls::masksModel(*model).scrollInspectorTo = [&](const std::string& id) { scrolled.push_back(id); };
    core_calls::masksModel(*model).startRemoving();
    EXPECT_TRUE(core_calls::masksModel(*model).retouchMode()) << "the tool stays on";
    EXPECT_TRUE(scrolled.empty()) << "the scroll waits for the inspector";
    // The scroll runs from the scheduler, so the test's clock has to move before the callback is
    // reached.
    scheduler.advance(Millis(150));
    EXPECT_EQ(scrolled, std::vector<std::string>{"retouch"});
}

TEST_F(RemovalTest, WithoutAPhotoNothingChanges) {
    // Replaces the model the constructor gave a photo with one that has none. Its size stays 1.5,
    // which a successful start would have raised to 4.
    makeModel();
    core_calls::masksModel(*model).startRemoving();
    EXPECT_FALSE(core_calls::masksModel(*model).retouchMode());
    EXPECT_FALSE(core_calls::masksModel(*model).retouchRemove());
    EXPECT_EQ(core_calls::masksModel(*model).retouchSize(), 1.5);
    EXPECT_FALSE(core_calls::toast(*model));
}

TEST_F(RemovalTest, ARegionIsOneUndoStepAndSelected) {
    core_calls::masksModel(*model).addRemoval({}, 0.04);
    EXPECT_TRUE(removals().empty());
    EXPECT_FALSE(core_calls::canUndo(*model)) << "no points records no step";

    core_calls::masksModel(*model).addRemoval({{0.2, 0.3}}, 0.04);
    core_calls::masksModel(*model).addRemoval({{0.5, 0.5}, {0.6, 0.55}}, 0.02);
    ASSERT_EQ(removals().size(), 2u);
    // This reference points into the list, so it is read before the undo below changes that list.
    const RemoveRegion& last = removals().back();
    ASSERT_EQ(last.strokes.size(), 1u);
    EXPECT_EQ(last.strokes[0].points, (std::vector<Point>{{0.5, 0.5}, {0.6, 0.55}}));
    EXPECT_EQ(last.strokes[0].radius, 0.02);
    EXPECT_FALSE(last.strokes[0].erase);
    EXPECT_EQ(core_calls::masksModel(*model).selectedRemoval(), last.id);

    core_calls::editModel(*model).undo();
    // Only the second region goes, although both were added with no time between them: quick
    // additions are not merged into one step.
    ASSERT_EQ(removals().size(), 1u);
    EXPECT_EQ(removals()[0].strokes[0].points, (std::vector<Point>{{0.2, 0.3}}));
}

TEST_F(RemovalTest, DeletingTheSelectedRegionClearsTheSelection) {
    core_calls::masksModel(*model).addRemoval({{0.2, 0.3}}, 0.04);
    // The ids are copied out because deleting the first region moves the second to index 0.
    const Uuid first = removals()[0].id;
    core_calls::masksModel(*model).addRemoval({{0.6, 0.3}}, 0.04);
    const Uuid second = removals()[1].id;

    core_calls::masksModel(*model).deleteRemoval(first);
    EXPECT_EQ(core_calls::masksModel(*model).selectedRemoval(), second) << "another region's deletion keeps the selection";
    ASSERT_EQ(removals().size(), 1u);
    core_calls::masksModel(*model).deleteRemoval(second);
    EXPECT_TRUE(removals().empty());
    EXPECT_FALSE(core_calls::masksModel(*model).selectedRemoval());
    core_calls::editModel(*model).undo();
    // One region returns, not two, so each deletion was its own step.
    EXPECT_EQ(removals().size(), 1u);

    // An id not in the list changes nothing.
    const EditSettings before = core_calls::settings(*model);
    core_calls::masksModel(*model).deleteRemoval(Uuid::random());
    EXPECT_EQ(core_calls::settings(*model), before);
}
