/*
 * Renders a small synthetic picture through the whole engine and checks which stages were logged,
 * in what order, and how chosen pixels changed. Each test starts from settings that leave the
 * picture alone and adds sliders or brush strokes, so any difference comes from those. The last
 * test keeps one engine across its renders, letting a later one meet whatever an earlier one left
 * behind.
 */
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/stage_runner.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string_view>

using namespace k58;

namespace presence_process_test {
namespace {

Image gradient() {
    std::vector<float> px(120 * 80 * 4);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            float* p = &px[(std::size_t(y) * 120 + std::size_t(x)) * 4];
            p[0] = 0.05f + 0.5f * float(x) / 120;
            p[1] = 0.1f + 0.4f * float(y) / 80;
            // A hard vertical edge in blue alone; red and green stay smooth ramps, and every value
            // lies inside 0…1.
            p[2] = x > 60 ? 0.6f : 0.2f;
            p[3] = 1;
        }
    return Image::fromPixels({120, 80}, std::move(px));
}

struct Rendered {
    Image picture;
    std::vector<std::string_view> stages;
    bool ran(std::string_view name) const { return std::find(stages.begin(), stages.end(), name) != stages.end(); }
};

Rendered render(const Engine& engine, const EditSettings& s, bool brushOverlay = false) {
    StageLog log;
    ProcessOptions o;
    o.brushOverlay = brushOverlay;
    o.log = &log;
    Rendered r;
    r.picture = engine.process(gradient(), s, Cubes{}, SourceInfo{}, std::nullopt, o).value();
    // The names keep the log's order, which the order checks rely on.
    for (const auto& e : log.stages) r.stages.push_back(e.stage);
    return r;
}

EditSettings plain() {
    EditSettings s;
    // The neutral test compares the render with gradient() exactly, so sharpening must not touch
    // it.
    s.sharpening = 0;
    return s;
}

}  // namespace

TEST(PresenceAndBrushInTheRender, NeutralSettingsRunNeitherStage) {
    const Engine engine;
    EditSettings s = plain();
    // Strokes alone adjust nothing: no mask is drawn unless the overlay asks for it.
    s.brush.strokes = {{{{0.5, 0.5}}, 0.2, false}};
    const Rendered r = render(engine, s);
    // A misspelt name would pass here unnoticed; the next test requires these same three names to
    // appear.
    for (const char* stage : {"texture, clarity and dehaze", "brush", "brush overlay"}) EXPECT_FALSE(r.ran(stage)) << stage;
    EXPECT_EQ(r.picture.readBack(), gradient().readBack());
}

TEST(PresenceAndBrushInTheRender, EachRunsInItsPlaceAndChangesThePicture) {
    const Engine engine;
    EditSettings s = plain();
    s.clarity = 50;
    s.dehaze = 30;
    s.highlights = -20;
    // On 120 x 80 pixels the stroke's point lands at (0.25 * 120, 0.5 * 80) = (30, 40).
    s.brush.strokes = {{{{0.25, 0.5}}, 0.1, false}};
    s.brush.exposure = 50;
    const Rendered r = render(engine, s, true);
    const auto at = [&](std::string_view name) { return std::find(r.stages.begin(), r.stages.end(), name) - r.stages.begin(); };
    // For a name not found, at() gives the number of stages, so "brush" before "tone" would hold
    // even with no tone stage.
    ASSERT_TRUE(r.ran("brush") && r.ran("tone") && r.ran("texture, clarity and dehaze") && r.ran("brush overlay"));
    EXPECT_LT(at("brush"), at("tone"));
    EXPECT_LT(at("tone"), at("texture, clarity and dehaze"));
    EXPECT_EQ(at("brush overlay"), std::ptrdiff_t(r.stages.size()) - 1);
    // Under the brush (30, 40) brighter and reddened by the overlay; far from it neither.
    EditSettings without = s;
    without.brush = BrushLayer{};
    const Rendered base = render(engine, without);
    EXPECT_GT(r.picture.pixel(30, 40)[1], base.picture.pixel(30, 40)[1] * 1.3f);
    // The source has red 0.175 and green 0.3 here, so an equal gain on both could not put red on
    // top.
    EXPECT_GT(r.picture.pixel(30, 40)[0], r.picture.pixel(30, 40)[1]);
    EXPECT_EQ(r.picture.pixel(100, 10), base.picture.pixel(100, 10));
    // Without the brush, the sliders alone must still change the picture.
    EXPECT_NE(base.picture.readBack(), render(engine, plain()).picture.readBack());
}

TEST(PresenceAndBrushInTheRender, TheBrushMaskIsDrawnOncePerStrokesAndSize) {
    const Engine engine;
    EditSettings s = plain();
    s.brush.strokes = {{{{0.5, 0.5}, {0.7, 0.6}}, 0.05, false}};
    s.brush.exposure = 40;
    const Image first = render(engine, s).picture;
    // Another exposure reuses the mask: the render still follows the new exposure.
    s.brush.exposure = -40;
    const Image darker = render(engine, s).picture;
    // (60, 40) is the stroke's first point.
    EXPECT_LT(darker.pixel(60, 40)[1], first.pixel(60, 40)[1]);
    // A video frame shows no brush.
    SourceInfo video;
    video.isVideo = true;
    ProcessOptions o;
    o.brushOverlay = true;
    // Strokes, exposure -40 and the overlay are all still set, yet the frame must equal its input.
    EXPECT_EQ(engine.process(gradient(), s, Cubes{}, video, std::nullopt, o).value().readBack(), gradient().readBack());
}
}  // namespace presence_process_test
