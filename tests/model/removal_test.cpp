// Object removal on the app model: starting the removal brush, and regions added and deleted
// as undo steps of their own.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "model/model_state.h"

using namespace k58;
using namespace k58::test;

namespace {

class RemovalTest : public ModelTest {
protected:
    RemovalTest() { openFakePhoto({6000, 4000}); }
    const std::vector<RemoveRegion>& removals() const { return model->settings().removals; }
};

}  // namespace

TEST_F(RemovalTest, StartingTurnsTheToolToRemovalWithABrushOfAtLeastThreePercent) {
    struct Case {
        double size, expected;
    };
    for (const Case c : {Case{1.5, 4}, Case{2.99, 4}, Case{3, 3}, Case{7, 7}}) {
        makeModel();
        openFakePhoto();
        model->masksModel().setRetouchSoften(true);
        model->masksModel().setRetouchSize(c.size);
        model->masksModel().startRemoving();
        EXPECT_TRUE(model->masksModel().retouchMode());
        EXPECT_TRUE(model->masksModel().retouchRemove());
        EXPECT_FALSE(model->masksModel().retouchSoften());
        EXPECT_EQ(model->masksModel().retouchSize(), c.expected) << "from " << c.size;
        EXPECT_EQ(model->toast(), std::optional<std::string>("Paint over what you'd like to remove"));
    }
}

TEST_F(RemovalTest, WithTheToolOnAlreadyOnlyTheSectionIsScrolledTo) {
    model->masksModel().toggleRetouch();
    std::vector<std::string> scrolled;
    model->masksModel().scrollInspectorTo = [&](const std::string& id) { scrolled.push_back(id); };
    model->masksModel().startRemoving();
    EXPECT_TRUE(model->masksModel().retouchMode()) << "the tool stays on";
    EXPECT_TRUE(scrolled.empty()) << "the scroll waits for the inspector";
    scheduler.advance(Millis(150));
    EXPECT_EQ(scrolled, std::vector<std::string>{"retouch"});
}

TEST_F(RemovalTest, WithoutAPhotoNothingChanges) {
    makeModel();
    model->masksModel().startRemoving();
    EXPECT_FALSE(model->masksModel().retouchMode());
    EXPECT_FALSE(model->masksModel().retouchRemove());
    EXPECT_EQ(model->masksModel().retouchSize(), 1.5);
    EXPECT_FALSE(model->toast());
}

TEST_F(RemovalTest, ARegionIsOneUndoStepAndSelected) {
    model->masksModel().addRemoval({}, 0.04);
    EXPECT_TRUE(removals().empty());
    EXPECT_FALSE(model->canUndo()) << "no points records no step";

    model->masksModel().addRemoval({{0.2, 0.3}}, 0.04);
    model->masksModel().addRemoval({{0.5, 0.5}, {0.6, 0.55}}, 0.02);
    ASSERT_EQ(removals().size(), 2u);
    const RemoveRegion& last = removals().back();
    ASSERT_EQ(last.strokes.size(), 1u);
    EXPECT_EQ(last.strokes[0].points, (std::vector<Point>{{0.5, 0.5}, {0.6, 0.55}}));
    EXPECT_EQ(last.strokes[0].radius, 0.02);
    EXPECT_FALSE(last.strokes[0].erase);
    EXPECT_EQ(model->masksModel().selectedRemoval(), last.id);

    model->editModel().undo();
    ASSERT_EQ(removals().size(), 1u);
    EXPECT_EQ(removals()[0].strokes[0].points, (std::vector<Point>{{0.2, 0.3}}));
}

TEST_F(RemovalTest, DeletingTheSelectedRegionClearsTheSelection) {
    model->masksModel().addRemoval({{0.2, 0.3}}, 0.04);
    const Uuid first = removals()[0].id;
    model->masksModel().addRemoval({{0.6, 0.3}}, 0.04);
    const Uuid second = removals()[1].id;

    model->masksModel().deleteRemoval(first);
    EXPECT_EQ(model->masksModel().selectedRemoval(), second) << "another region's deletion keeps the selection";
    ASSERT_EQ(removals().size(), 1u);
    model->masksModel().deleteRemoval(second);
    EXPECT_TRUE(removals().empty());
    EXPECT_FALSE(model->masksModel().selectedRemoval());
    model->editModel().undo();
    EXPECT_EQ(removals().size(), 1u);

    // An id not in the list changes nothing.
    const EditSettings before = model->settings();
    model->masksModel().deleteRemoval(Uuid::random());
    EXPECT_EQ(model->settings(), before);
}
