// The correction stages at the start of a render (negative, aberration, fringes, log
// footage, weave) and the post-crop vignette, in the render's order and with its video rule.
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/log_footage.h"
#include "engine/stage_runner.h"
#include "synthetic_image.h"

#include <gtest/gtest.h>
#include <string_view>
#include <vector>

using namespace k58;

namespace optics_process_test {
namespace {

std::vector<std::string_view> stagesRun(const EditSettings& s, const SourceInfo& info, std::uint8_t stage = RenderStage::all) {
    StageLog log;
    ProcessOptions o;
    o.log = &log;
    o.stage.raw = stage;
    const Engine engine;
    (void)engine.process(Image::constant({48, 32}, 0.4f, 0.3f, 0.2f, 1), s, Cubes{}, info, std::nullopt, o);
    std::vector<std::string_view> names;
    for (const auto& entry : log.stages) names.push_back(entry.stage);
    return names;
}

EditSettings everyCorrection() {
    EditSettings s;
    s.sharpening = 0;
    s.negative.enabled = true;
    s.removeCA = true;
    s.caRed = 8;
    s.defringeGreen = 40;
    s.logProfile = LogProfile::slog3;
    s.gateWeave = 50;
    s.flicker = 100;
    s.postVignette = -30;
    return s;
}

}  // namespace

TEST(ProcessCorrections, RunInTheirPlaceAndSkipWhatVideoDoesNotGet) {
    const EditSettings s = everyCorrection();
    const std::vector<std::string_view> photo{"negative conversion", "lateral chromatic aberration", "defringe",
                                              "log footage", "post-crop vignette"};
    EXPECT_EQ(stagesRun(s, SourceInfo{}), photo);
    SourceInfo clip;
    clip.isVideo = true;
    clip.frame = 3;
    ASSERT_NE(wobble(3, 3.1), 0);  // (so the flicker changes the gains of this frame)
    const std::vector<std::string_view> video{"log footage", "gate weave", "white balance and exposure",
                                              "post-crop vignette"};
    EXPECT_EQ(stagesRun(s, clip), video);
    // The post-crop vignette needs the crop or the film effects of a render.
    for (std::uint8_t stage : {RenderStage::crop, RenderStage::effects}) EXPECT_EQ(stagesRun(s, SourceInfo{}, stage).back(), "post-crop vignette");
    EXPECT_EQ(stagesRun(s, SourceInfo{}, RenderStage::detail).back(), "log footage");
}
}  // namespace optics_process_test
