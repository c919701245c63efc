// The white-balance presets against the as-shot temperature, and chromatic-aberration removal
// measured from the proxy.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/model_state.h"

#include <cmath>

using namespace k58;
using namespace k58::test;

namespace {

using WB = WhiteBalancePreset;

class WhiteBalanceTest : public ModelTest {
protected:
    void open(bool raw, double asShot) {
        openFakePhoto({600, 400}, raw);
        SourceInfo info = *model->info();
        info.asShotKelvin = asShot;
        model->setInfo(info);
    }
};

TEST_F(WhiteBalanceTest, PresetsFollowTheAsShotTemperatureOfARawPhoto) {
    open(true, 5000);
    EXPECT_EQ(model->editModel().whiteBalancePresets().size(), 8u);
    struct Case {
        WB preset;
        std::optional<double> temp;
    };
    for (const Case& c : {Case{WB::cloudy, 37.9}, Case{WB::tungsten, -81.1}, Case{WB::daylight, 13.8},
                          Case{WB::asShot, std::nullopt}, Case{WB::automatic, std::nullopt}})
        EXPECT_EQ(model->editModel().presetTemp(c.preset), c.temp) << rawValue(c.preset);
    open(true, 15000);
    EXPECT_EQ(model->editModel().presetTemp(WB::tungsten), -100) << "clamped to the slider";
    open(true, 0);
    EXPECT_FALSE(model->editModel().presetTemp(WB::daylight));
    open(false, 5500);
    EXPECT_EQ(model->editModel().whiteBalancePresets(), (std::vector<WB>{WB::asShot, WB::automatic}));
    EXPECT_FALSE(model->editModel().presetTemp(WB::daylight));
}

TEST_F(WhiteBalanceTest, ChoosingAPresetIsOneStepAndNamesItself) {
    open(true, 5000);
    const std::size_t before = model->undoStack().size();
    model->editModel().setWhiteBalance(WB::fluorescent);
    EXPECT_EQ(model->undoStack().size(), before + 1);
    EXPECT_EQ(model->settings().tint, 12);
    EXPECT_EQ(model->editModel().whiteBalanceName(), "Fluorescent");
    model->editModel().apply([](EditSettings& s) { s.tint = 12.7; });
    EXPECT_EQ(model->editModel().whiteBalanceName(), "Custom");
    model->editModel().setWhiteBalance(WB::flash);  // the same light as daylight: the first in the list names it
    EXPECT_EQ(model->editModel().whiteBalanceName(), "Daylight");
    model->editModel().setWhiteBalance(WB::asShot);
    EXPECT_EQ(model->settings().temp, 0);
    EXPECT_EQ(model->settings().tint, 0);
    EXPECT_EQ(model->editModel().whiteBalanceName(), "As shot");

    // A light on a photo that is not raw changes nothing and records nothing.
    open(false, 5500);
    model->editModel().apply([](EditSettings& s) { s.temp = 10; });
    const std::size_t steps = model->undoStack().size();
    model->editModel().setWhiteBalance(WB::daylight);
    EXPECT_EQ(model->settings().temp, 10);
    EXPECT_EQ(model->undoStack().size(), steps);
    EXPECT_EQ(model->editModel().whiteBalanceName(), "Custom");
}

class RemoveCATest : public ModelTest {};

TEST_F(RemoveCATest, TurningOnMeasuresTheProxy) {
    openFakePhoto({600, 400});
    // A plain picture has no edges to measure: the correction is on with no shift.
    model->setProxy(std::make_shared<const Image>(greyImage({400, 300}, 0.4f)));
    model->editModel().apply([](EditSettings& s) {
        s.caRed = 12;
        s.caBlue = -3;
    });
    model->editModel().setRemoveCA(true);
    EXPECT_TRUE(model->settings().removeCA);
    EXPECT_EQ(model->settings().caRed, 0);
    EXPECT_EQ(model->settings().caBlue, 0);
    EXPECT_EQ(model->toast(), "Not enough edges near the corners to measure colour fringing");

    // Sharp edges that line up in every channel: measured, and nothing to remove.
    std::vector<float> px;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            float v = ((x / 20 + y / 20) % 2) ? 0.7f : 0.1f;
            px.insert(px.end(), {v, v, v, 1});
        }
    model->setProxy(std::make_shared<const Image>(Image::fromPixels({400, 300}, px)));
    model->editModel().setRemoveCA(false);
    model->editModel().apply([](EditSettings& s) { s.caRed = 5; });
    const std::size_t before = model->undoStack().size();
    model->editModel().setRemoveCA(true);
    EXPECT_EQ(model->undoStack().size(), before + 1);
    EXPECT_EQ(model->settings().caRed, 0);
    EXPECT_EQ(model->toast(), "No colour edges to remove in this photo");

    // Turning off keeps the measured shifts; without a proxy turning on does nothing.
    model->editModel().apply([](EditSettings& s) { s.caBlue = 7; });
    model->editModel().setRemoveCA(false);
    EXPECT_FALSE(model->settings().removeCA);
    EXPECT_EQ(model->settings().caBlue, 7);
    model->setProxy(nullptr);
    model->editModel().setRemoveCA(true);
    EXPECT_FALSE(model->settings().removeCA);
}

}  // namespace
