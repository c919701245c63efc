// Learning and removing camera matches through the window model.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/model_state.h"
#include "model/snapshots_model.h"

#include "colour/camera_match.h"
#include "edit/edit_settings.h"
#include "platform/codec.h"

using namespace k58;
using namespace k58::test;

namespace {

class CameraMatchesTest : public ModelTest {
protected:
    QUrl picture(const std::string& name, float red) {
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
    model->matchModel().learnCameraMatch({a}, {b});
    EXPECT_TRUE(model->snapshotsModel().matchingCameras());
    model->matchModel().learnCameraMatch({a}, {b});  // ignored while learning
    model->matchModel().learnCameraMatch({a, b}, {b});  // unequal lists: ignored
    scheduler.settle();
    EXPECT_FALSE(model->snapshotsModel().matchingCameras());
    // Neither file names a camera, so both are "Unknown camera" (or the pictures are too
    // plain to line up): nothing is stored either way.
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(CameraMatchStore::all(), before);
}

TEST_F(CameraMatchesTest, RemovingTheOpenPhotosMatchStopsItInOneStep) {
    openFakePhoto();
    CameraMatch m;
    m.camera = "Body A";
    m.reference = "Body B";
    m.n = 2;
    m.cube = std::make_shared<const std::vector<float>>(std::vector<float>(32, 0.5f));
    ASSERT_TRUE(CameraMatchStore::put(m));
    model->editModel().apply([](EditSettings& s) { s.cameraMatch = "Body A"; });
    model->setCubeKey(CubeKey{});
    model->matchModel().removeCameraMatch("Body A");
    EXPECT_FALSE(model->settings().cameraMatch);
    EXPECT_FALSE(model->cubeKey());
    for (const auto& left : model->snapshotsModel().cameraMatchList()) EXPECT_NE(left.camera, "Body A");
    model->editModel().undo();
    EXPECT_EQ(model->settings().cameraMatch, std::optional<std::string>("Body A"));
}
