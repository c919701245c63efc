/*
 * Renders a small synthetic picture through the engine and checks which film stages ran, in what
 * order, and what they did to the pixels. A shared helper fixes the source seed, captures the
 * stage log and can hand back the rendered image, so a test can look at stage names and pixel
 * values from the same run. One test covers film off, film on and a render without the effects
 * group; the other feeds in extreme settings and looks for non-finite output.
 */
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/stage_runner.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string_view>

using namespace k58;

namespace film_process_test {
namespace {

// A dim gradient with one 9 × 9 patch (x 56 to 64, y 16 to 24) at 3.0, well above white. Outside
// the patch no channel passes 0.55, since red peaks at 0.05 + 0.5 · 95/96.
Image scene() {
    std::vector<float> px(96 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            float* p = &px[(std::size_t(y) * 96 + std::size_t(x)) * 4];
            const bool light = std::abs(x - 60) < 5 && std::abs(y - 20) < 5;
            p[0] = light ? 3.0f : 0.05f + 0.5f * float(x) / 96;
            p[1] = light ? 3.0f : 0.1f + 0.4f * float(y) / 64;
            p[2] = light ? 3.0f : 0.2f;
            p[3] = 1;
        }
    return Image::fromPixels({96, 64}, std::move(px));
}

std::vector<std::string_view> stagesRun(const Engine& engine, const EditSettings& s, RenderStage stage,
                                        Image* out = nullptr) {
    StageLog log;
    ProcessOptions o;
    o.stage = stage;
    o.log = &log;
    SourceInfo info;
    // Held constant so that two runs with equal settings can be compared pixel for pixel.
    info.seed = 99;
    Image img = engine.process(scene(), s, Cubes{}, info, std::nullopt, o).value();
    if (out) *out = img;
    std::vector<std::string_view> names;
    for (const auto& e : log.stages) names.push_back(e.stage);
    return names;
}

bool has(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

TEST(FilmStagesInTheRender, RunInOrderWithFilmOnAndNotAtAllWithFilmOff) {
    const Engine engine;
    const char* film[] = {"halation", "bloom", "edge effect", "vignette", "grain", "dust and scratches"};
    EditSettings s;
    // Sharpening is not a film stage; it is zeroed so the film-off render can be compared exactly
    // with the input.
    s.sharpening = 0;
    // Film off: the film defaults (grain 18, halation 12, vignette 20) neither run nor show.
    Image plain;
    auto names = stagesRun(engine, s, RenderStage{RenderStage::all}, &plain);
    for (const char* f : film) EXPECT_FALSE(has(names, f)) << f;
    EXPECT_EQ(plain.readBack(), scene().readBack());

    // Halation, grain and vignette are left at their defaults here; the other amounts are set
    // explicitly.
    s.filmOn = true;
    s.bloom = 20;
    s.edgeEffect = 30;
    s.dust = 40;
    s.scratches = 10;
    Image filmed;
    names = stagesRun(engine, s, RenderStage{RenderStage::all}, &filmed);
    std::size_t last = 0;
    for (const char* f : film) {
        const auto at = std::find(names.begin(), names.end(), f);
        ASSERT_NE(at, names.end()) << f;
        // The names differ, so two of them cannot share a position and "not less" already means
        // strictly later.
        EXPECT_GE(std::size_t(at - names.begin()), last) << f;
        last = std::size_t(at - names.begin());
    }
    EXPECT_NE(filmed.readBack(), scene().readBack());
    // Deterministic: the same photo and recipe render the same film.
    Image again;
    stagesRun(engine, s, RenderStage{RenderStage::all}, &again);
    EXPECT_EQ(again.readBack(), filmed.readBack());
    // Without the effects group none of them runs.
    names = stagesRun(engine, s, RenderStage{RenderStage::crop | RenderStage::detail});
    // The settings still have film on with its amounts set, so the absence comes from the stage
    // mask alone.
    for (const char* f : film) EXPECT_FALSE(has(names, f)) << f;
}

TEST(FilmStagesInTheRender, AHandEditedRecipeWithAbsurdNumbersStillRenders) {
    // Far outside every slider: no stage may overflow its sizes, hang or leave non-finite
    // pixels; the amounts count as their sliders' ends.
    const Engine engine;
    EditSettings s;
    s.filmOn = true;
    s.sharpening = 0;
    for (double v : {1e300, -1e300}) {
        for (double EditSettings::*f : {&EditSettings::grain, &EditSettings::grainSize, &EditSettings::grainSoftness,
                                        &EditSettings::grainFocus, &EditSettings::grainDensity, &EditSettings::dissolve,
                                        &EditSettings::push, &EditSettings::filmExposure, &EditSettings::halationSize,
                                        &EditSettings::bloom, &EditSettings::edgeEffect, &EditSettings::dust,
                                        &EditSettings::scratches})
            s.*f = v;
        // These two stay at an ordinary amount in both rounds, including the one where the rest
        // are hugely negative.
        s.halation = 50;
        s.vignette = 50;
        for (GrainType type : {GrainType::particle, GrainType::classic}) {
            s.grainType = type;
            Image out;
            stagesRun(engine, s, RenderStage{RenderStage::all}, &out);
            for (float p : out.readBack()) ASSERT_TRUE(std::isfinite(p)) << v;
        }
    }
}
}  // namespace film_process_test
