// Learning and removing camera matches through the window model.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_messages.h"
#include "model/snapshots_calls.h"

#include "colour/camera_match.h"
#include "edit/edit_settings.h"
#include "platform/codec.h"

using namespace k58;
using namespace k58::test;

namespace {

// Drives camera matching from pictures written to disk through to the match store. Learning
// finishes only when the scheduler is settled, so a test can look at the model in between. Removal
// is checked in the edit, the cube key, the match list and undo.
class CameraMatchesTest : public ModelTest {
protected:
    QUrl picture(const std::string& name, float red) {
        // Four floats a pixel, all 1 until the loop sets the first of each four: red 0.3 gives
        // (0.3, 1, 1, 1) everywhere, a picture with no detail.
        std::vector<float> px(std::size_t(64) * 48 * 4, 1.0f);
        for (std::size_t i = 0; i < px.size(); i += 4) px[i] = red;
        WriteOptions o;
        o.format = ImageFormat::png;
        const auto path = dir / name;
        writeImage(Image::fromPixels({64, 48}, std::move(px)), path, o);
        return QUrl::fromLocalFile(QString::fromStdString(path.string()));
    }
};

}  // namespace

TEST_F(CameraMatchesTest, TwoPhotosOfOneCameraAreNotMatchedAndLearningEndsOnce) {
    openFakePhoto();
    const QUrl a = picture("a.png", 0.3f), b = picture("b.png", 0.6f);
    const auto before = CameraMatchStore::all();
    core_calls::matchModel(*model).learnCameraMatch({a}, {b});
    EXPECT_TRUE(snapshots_calls::matchingCameras(*model));
    core_calls::matchModel(*model).learnCameraMatch({a}, {b});  // ignored while learning
    core_calls::matchModel(*model).learnCameraMatch({a, b}, {b});  // unequal lists: ignored
    scheduler.settle();
    EXPECT_FALSE(snapshots_calls::matchingCameras(*model));
    // Neither file names a camera, so both are "Unknown camera" (or the pictures are too
    // plain to line up): nothing is stored either way.
    ASSERT_TRUE(core_calls::toast(*model));
    EXPECT_EQ(CameraMatchStore::all(), before);
}

TEST_F(CameraMatchesTest, RemovingTheOpenPhotosMatchStopsItInOneStep) {
    openFakePhoto();
    CameraMatch m;
    m.camera = "Body A";
    m.reference = "Body B";
    m.n = 2;
    // With n at 2 the cube has 2 x 2 x 2 = 8 points, so 32 floats are four for each.
    m.cube = std::make_shared<const std::vector<float>>(std::vector<float>(32, 0.5f));
    ASSERT_TRUE(CameraMatchStore::put(m));
    core_calls::editModel(*model).apply([](EditSettings& s) { s.cameraMatch = "Body A"; });
    // Put in by hand so that the later check for an empty key shows that removal cleared it.
    core_calls::setCubeKey(*model, CubeKey{});
    core_calls::matchModel(*model).removeCameraMatch("Body A");
    EXPECT_FALSE(core_calls::settings(*model).cameraMatch);
    EXPECT_FALSE(core_calls::cubeKey(*model));
    for (const auto& left : snapshots_calls::cameraMatchList(*model)) EXPECT_NE(left.camera, "Body A");
    // Undo brings back the name in the edit, though the match itself is no longer in the list.
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model).cameraMatch, std::optional<std::string>("Body A"));
}
