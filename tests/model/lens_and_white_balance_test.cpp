// The white-balance presets against the as-shot temperature, and chromatic-aberration removal
// measured from the proxy.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_source.h"
#include "engine/source_info.h"

#include <cmath>

using namespace k58;
using namespace k58::test;

namespace {

using WB = WhiteBalancePreset;

// Tests here start with open(), and call it again to swap in another photo partway through. The
// model lives in the ModelTest base, so settings are read back through core_calls after each
// action.
class WhiteBalanceTest : public ModelTest {
protected:
    // The info is copied out, changed and stored back. This has to follow openFakePhoto, because
    // the result of info() is dereferenced without a check and has to describe the new photo.
    void open(bool raw, double asShot) {
        openFakePhoto({600, 400}, raw);
        SourceInfo info = *core_calls::info(*model);
        info.asShotKelvin = asShot;
        core_calls::setInfo(*model, info);
    }
};

TEST_F(WhiteBalanceTest, PresetsFollowTheAsShotTemperatureOfARawPhoto) {
    open(true, 5000);
    EXPECT_EQ(core_calls::editModel(*model).whiteBalancePresets().size(), 8u);
    // An empty temp means the preset has no slider position to offer, which is different from a
    // position of 0.
    struct Case {
        WB preset;
        std::optional<double> temp;
    };
    // The temperatures are slider positions relative to 5000 K as shot: cloudy lands above zero
    // and tungsten below. The comparison is exact, so the preset must yield 37.9 itself and not a
    // longer fraction close to it.
    for (const Case& c : {Case{WB::cloudy, 37.9}, Case{WB::tungsten, -81.1}, Case{WB::daylight, 13.8},
                          Case{WB::asShot, std::nullopt}, Case{WB::automatic, std::nullopt}})
        EXPECT_EQ(core_calls::editModel(*model).presetTemp(c.preset), c.temp) << rawValue(c.preset);
    // At 5000 K tungsten already sits at -81.1. A 15000 K photo pushes it past the slider's end,
    // so the result stops at -100.
    open(true, 15000);
    EXPECT_EQ(core_calls::editModel(*model).presetTemp(WB::tungsten), -100) << "clamped to the slider";
    // An as-shot temperature of 0 gives a preset nothing to be relative to, so even a raw photo
    // gets no value.
    open(true, 0);
    EXPECT_FALSE(core_calls::editModel(*model).presetTemp(WB::daylight));
    // The usable 5500 K shows that being raw is what decides: the list shrinks from eight presets
    // to two.
    open(false, 5500);
    EXPECT_EQ(core_calls::editModel(*model).whiteBalancePresets(), (std::vector<WB>{WB::asShot, WB::automatic}));
    EXPECT_FALSE(core_calls::editModel(*model).presetTemp(WB::daylight));
}

TEST_F(WhiteBalanceTest, ChoosingAPresetIsOneStepAndNamesItself) {
    open(true, 5000);
    // Counted after opening, so only the preset's own step makes the difference. Temperature and
    // tint must arrive together as one step.
    const std::size_t before = core_calls::undoStack(*model).size();
    core_calls::editModel(*model).setWhiteBalance(WB::fluorescent);
    EXPECT_EQ(core_calls::undoStack(*model).size(), before + 1);
    EXPECT_EQ(core_calls::settings(*model).tint, 12);
    EXPECT_EQ(core_calls::editModel(*model).whiteBalanceName(), "Fluorescent");
    // The name is worked out from the current settings, not remembered from the last choice:
    // moving the tint from 12 to 12.7 is enough to lose "Fluorescent".
    core_calls::editModel(*model).apply([](EditSettings& s) { s.tint = 12.7; });
    EXPECT_EQ(core_calls::editModel(*model).whiteBalanceName(), "Custom");
    core_calls::editModel(*model).setWhiteBalance(WB::flash);  // the same light as daylight: the first in the list names it
    EXPECT_EQ(core_calls::editModel(*model).whiteBalanceName(), "Daylight");
    core_calls::editModel(*model).setWhiteBalance(WB::asShot);
    EXPECT_EQ(core_calls::settings(*model).temp, 0);
    EXPECT_EQ(core_calls::settings(*model).tint, 0);
    EXPECT_EQ(core_calls::editModel(*model).whiteBalanceName(), "As shot");

    // A light on a photo that is not raw changes nothing and records nothing.
    open(false, 5500);
    core_calls::editModel(*model).apply([](EditSettings& s) { s.temp = 10; });
    // The temperature of 10 is in place before the count, so both a changed value and an extra
    // step would show.
    const std::size_t steps = core_calls::undoStack(*model).size();
    core_calls::editModel(*model).setWhiteBalance(WB::daylight);
    EXPECT_EQ(core_calls::settings(*model).temp, 10);
    EXPECT_EQ(core_calls::undoStack(*model).size(), steps);
    EXPECT_EQ(core_calls::editModel(*model).whiteBalanceName(), "Custom");
}

class RemoveCATest : public ModelTest {};

TEST_F(RemoveCATest, TurningOnMeasuresTheProxy) {
    openFakePhoto({600, 400});
    // A plain picture has no edges to measure: the correction is on with no shift.
    core_calls::setProxy(*model, std::make_shared<const Image>(greyImage({400, 300}, 0.4f)));
    // Shifts other than zero are set first, so the zeros expected below prove that turning on
    // overwrites what was there.
    core_calls::editModel(*model).apply([](EditSettings& s) {
        s.caRed = 12;
        s.caBlue = -3;
    });
    core_calls::editModel(*model).setRemoveCA(true);
    EXPECT_TRUE(core_calls::settings(*model).removeCA);
    EXPECT_EQ(core_calls::settings(*model).caRed, 0);
    EXPECT_EQ(core_calls::settings(*model).caBlue, 0);
    EXPECT_EQ(core_calls::toast(*model), "Not enough edges near the corners to measure colour fringing");

    // Sharp edges that line up in every channel: measured, and nothing to remove.
    std::vector<float> px;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            // A checkerboard of 20-pixel squares: x = 25, y = 5 gives 1 + 0, odd, so 0.7; x = 25,
            // y = 25 gives 1 + 1, even, so 0.1.
            float v = ((x / 20 + y / 20) % 2) ? 0.7f : 0.1f;
            // Pixels are appended row by row as red, green, blue and alpha. One value for all
            // three colours keeps the edges aligned.
            px.insert(px.end(), {v, v, v, 1});
        }
    core_calls::setProxy(*model, std::make_shared<const Image>(Image::fromPixels({400, 300}, px)));
    // The correction is still on from above, so it is switched off first to make the next call a
    // real turning on. Both preparations come before the step count.
    core_calls::editModel(*model).setRemoveCA(false);
    core_calls::editModel(*model).apply([](EditSettings& s) { s.caRed = 5; });
    const std::size_t before = core_calls::undoStack(*model).size();
    core_calls::editModel(*model).setRemoveCA(true);
    // The switch and the replaced shift are undone together, as a single step.
    EXPECT_EQ(core_calls::undoStack(*model).size(), before + 1);
    EXPECT_EQ(core_calls::settings(*model).caRed, 0);
    EXPECT_EQ(core_calls::toast(*model), "No colour edges to remove in this photo");

    // Turning off keeps the measured shifts; without a proxy turning on does nothing.
    core_calls::editModel(*model).apply([](EditSettings& s) { s.caBlue = 7; });
    core_calls::editModel(*model).setRemoveCA(false);
    EXPECT_FALSE(core_calls::settings(*model).removeCA);
    EXPECT_EQ(core_calls::settings(*model).caBlue, 7);
    // The correction is off at this point, so it staying off shows that the call gave up without a
    // picture to measure.
    core_calls::setProxy(*model, nullptr);
    core_calls::editModel(*model).setRemoveCA(true);
    EXPECT_FALSE(core_calls::settings(*model).removeCA);
}

}  // namespace
