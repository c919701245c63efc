// A live frame's grain judges the picture's tone range on a copy read from a quarter of its
// rows; the grain must look the same as with the settled frame's range. The sample photo at
// preview size, finished by the film-on recipe and each built-in look with its film, grained
// the live way with each range (same seed, same kept field), drawn to 8-bit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>


#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/film_grain.h"
#include "engine/particle_field.h"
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

TEST(LiveGrain, QuickToneRangeStaysWithinTwoCodesOfTheSettledRange) {
    const Engine engine;
    const auto [info, preview] = test::samplePreview();
    ASSERT_EQ(preview.extent().longEdge(), 1600);

    std::vector<FilmRecipe> recipes;
    const EditSettings film = test::filmOnRecipe();
    recipes.push_back({"film on", film});
    // The kernel's other paths: the noise model, dye layers with colour, dissolve; and a
    // darker and a brighter exposure, where the range's ends move.
    EditSettings classic = film;
    classic.grainType = GrainType::classic;
    recipes.push_back({"film on, classic grain", classic});
    EditSettings layered = film;
    layered.grainLayers = true, layered.grainColor = 40, layered.grainDensity = 30;
    recipes.push_back({"film on, layers", layered});
    EditSettings dissolving = film;
    dissolving.dissolve = 30;
    recipes.push_back({"film on, dissolve", dissolving});
    for (double exposure : {-1.5, 1.5}) {
        EditSettings e = film;
        e.exposure = exposure;
        recipes.push_back({exposure < 0 ? "film on, darker" : "film on, brighter", e});
    }
    const std::vector<Look> looks = LookLibrary::builtIn();
    test::addLooksWithTheirFilm(recipes, looks);
    ASSERT_GT(recipes.size(), 6u);

    const bool print = std::getenv("K58_PRINT") != nullptr;
    for (const FilmRecipe& recipe : recipes) {
        EditSettings e = recipe.edit;
        e.grain = std::max(e.grain, 18.0);
        // The picture as the grain stage gets it: the recipe finished without grain.
        EditSettings before = e;
        before.grain = before.dissolve = 0;
        const Cubes cubes = engine.cubes(before, recipe.look, nullptr);
        const Image picture = engine.process(preview, before, cubes, info, std::nullopt, ProcessOptions())->flattened();
        const ToneRange settled = toneRange(picture), live = toneRangeLive(picture);
        ParticleFieldCache keptA, keptB;
        const Image quick = grain(picture, e, 1, info.seed, true, &keptA);
        const Image full = grainMeasured(picture, e, 1, info.seed, true, &keptB, toneRange);
        const Difference d = between(drawn(full), drawn(quick));
        if (print)
            std::printf("%-28s range %.4f-%.4f live %.4f-%.4f max %d mean %.4f\n", recipe.name.c_str(), settled.lo,
                        settled.hi, live.lo, live.hi, d.max, d.mean);
        EXPECT_LE(d.max, 2) << recipe.name;
        EXPECT_LT(d.mean, 0.1) << recipe.name;
    }
}

TEST(LiveGrain, QuickToneRangeOfASmallOrFlatPictureIsTheSettledOne) {
    // Below two source pixels a sample the quick copy is the settled one; a flat picture's
    // ends meet either way.
    const Image small = Image::constant({700, 300}, 0.2f, 0.3f, 0.4f, 1);
    EXPECT_EQ(toneRangeLive(small).lo, toneRange(small).lo);
    EXPECT_EQ(toneRangeLive(small).hi, toneRange(small).hi);
    const Image flat = Image::constant({1600, 1000}, 0.25f, 0.25f, 0.25f, 1);
    const ToneRange r = toneRangeLive(flat);
    EXPECT_FLOAT_EQ(r.lo, r.hi);
    EXPECT_FLOAT_EQ(r.lo, toneRange(flat).lo);
    EXPECT_TRUE(toneRangeLive(Image()).lo == toneRange(Image()).lo && toneRangeLive(Image()).hi == toneRange(Image()).hi);
}

}  // namespace
}  // namespace k58
