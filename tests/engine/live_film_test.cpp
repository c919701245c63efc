// A live frame while a control is held takes quicker glows (halation and bloom at coarser
// reductions); what the user sees when the drag ends must look the same. The sample photo at
// preview size, with the film-on recipe and each built-in look with its film, drawn to 8-bit
// codes both ways, stage by stage (grain is left out: its quicker form is a texture of its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>


#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/source_info.h"
#include "looks/look_library.h"
#include "support/live_frames.h"

namespace k58 {
namespace {

using test::between;
using test::Difference;
using test::drawn;
using test::FilmRecipe;

TEST(LiveFilmFrame, QuickGlowsStayWithinTwoCodesOfTheSettledFrame) {
    const Engine engine;
    const test::SamplePreview sample = test::samplePreview();
    const SourceInfo& info = sample.info;
    const Image& preview = sample.preview;
    ASSERT_EQ(preview.extent().longEdge(), 1600);

    std::vector<FilmRecipe> recipes;
    const EditSettings film = test::filmOnRecipe();
    recipes.push_back({"film on", film});
    const std::vector<Look> looks = LookLibrary::builtIn();
    test::addLooksWithTheirFilm(recipes, looks);
    ASSERT_GT(recipes.size(), 1u);

    // Each stage alone and the two together, the rest of the recipe as it is.
    struct Stage {
        const char* name;
        std::function<void(EditSettings&)> keep;
    };
    const Stage stages[] = {
        {"halation", [](EditSettings& e) { e.bloom = 0, e.halation = std::max(e.halation, 12.0); }},
        {"bloom", [](EditSettings& e) { e.halation = 0, e.bloom = std::max(e.bloom, 20.0); }},
        {"both", [](EditSettings& e) {
             e.halation = std::max(e.halation, 12.0);
             e.bloom = std::max(e.bloom, 20.0);
         }},
    };
    const bool print = std::getenv("K58_PRINT") != nullptr;
    for (const FilmRecipe& recipe : recipes) {
        for (const Stage& stage : stages) {
            EditSettings e = recipe.edit;
            e.grain = 0;
            stage.keep(e);
            const Cubes cubes = engine.cubes(e, recipe.look, nullptr);
            auto frame = [&](bool interactive) {
                ProcessOptions o;
                o.interactive = interactive;
                return drawn(*engine.process(preview, e, cubes, info, std::nullopt, o));
            };
            const Difference d = between(frame(false), frame(true));
            if (print) std::printf("%-28s %-9s max %d mean %.4f\n", recipe.name.c_str(), stage.name, d.max, d.mean);
            EXPECT_LE(d.max, 2) << recipe.name << ", " << stage.name;
            EXPECT_LT(d.mean, 0.1) << recipe.name << ", " << stage.name;
        }
    }
}

// A live frame keeps its halation glow for the next one. The second frame of each pair of
// live frames, the second recipe changed from the first where the table says (before the glow,
// in the glow, or after it, where the kept glow is served), is the frame an engine that kept
// nothing renders, to the bit.
TEST(LiveFilmFrame, TheNextFrameAfterAKeptGlowIsTheFrameRenderedAnew) {
    const test::SamplePreview sample = test::samplePreview();
    const SourceInfo& info = sample.info;
    const Image& preview = sample.preview;
    const std::vector<Look> looks = LookLibrary::builtIn();
    std::vector<FilmRecipe> recipes;
    test::addLooksWithTheirFilm(recipes, looks);
    ASSERT_FALSE(recipes.empty());
    FilmRecipe first = recipes.front();
    first.edit.halation = std::max(first.edit.halation, 12.0);
    first.edit.grain = 0;  // its live form does not bear on the glow
    struct Change {
        const char* name;
        std::function<void(EditSettings&)> change;
    };
    const Change changes[] = {
        {"saturation", [](EditSettings& e) { e.saturation = 30; }},
        {"nothing", [](EditSettings&) {}},
        {"exposure", [](EditSettings& e) { e.exposure = 0.7; }},
        {"white balance", [](EditSettings& e) { e.temp = 20; }},
        {"crop", [](EditSettings& e) { e.crop.rect = {{0.1, 0.1}, {0.8, 0.8}}; }},
        {"straighten", [](EditSettings& e) { e.crop.angle = 3; }},
        {"halation", [](EditSettings& e) { e.halation += 20; }},
        {"halation size", [](EditSettings& e) { e.halationSize = 90; }},
    };
    auto frame = [&](const Engine& engine, const EditSettings& e) {
        ProcessOptions o;
        o.interactive = true;
        return engine.process(preview, e, engine.cubes(e, first.look, nullptr), info, std::nullopt, o)->readBack();
    };
    for (const Change& c : changes) {
        EditSettings next = first.edit;
        c.change(next);
        const Engine kept;
        (void)frame(kept, first.edit);
        const std::vector<float> served = frame(kept, next);
        const Engine fresh;
        EXPECT_EQ(served, frame(fresh, next)) << c.name;
    }
}

}  // namespace
}  // namespace k58
