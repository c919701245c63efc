// A live frame's grain judges the picture's tone range on a copy read from a quarter of its
// rows and lays the grain with quick powers; the grain must look the same as with the settled
// frame's range and powers. The sample photo at preview size, finished by the film-on recipe
// and each built-in look with its film, grained both ways, drawn to 8-bit codes.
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
#include "platform/filters.h"
#include "looks/look_library.h"
#include "support/live_frames.h"

namespace k58 {
namespace {

using test::between;
using test::Difference;
using test::drawn;
using test::FilmRecipe;

// The film-on recipe, the kernel's other paths (the noise model, dye layers with colour,
// dissolve), a darker and a brighter exposure (where the range's ends move) and each built-in
// look with its film; the looks' recipes point into `looks`.
std::vector<FilmRecipe> grainRecipes(const std::vector<Look>& looks) {
    std::vector<FilmRecipe> recipes;
    const EditSettings film = test::filmOnRecipe();
    recipes.push_back({"film on", film});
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
    test::addLooksWithTheirFilm(recipes, looks);
    return recipes;
}

// The picture as the grain stage gets it: the recipe finished without grain.
Image beforeGrain(const Engine& engine, const Image& preview, const SourceInfo& info, const FilmRecipe& recipe) {
    EditSettings before = recipe.edit;
    before.grain = before.dissolve = 0;
    const Cubes cubes = engine.cubes(before, recipe.look, nullptr);
    return engine.process(preview, before, cubes, info, std::nullopt, ProcessOptions())->flattened();
}

TEST(LiveGrain, QuickToneRangeStaysWithinTwoCodesOfTheSettledRange) {
    const Engine engine;
    const auto [info, preview] = test::samplePreview();
    ASSERT_EQ(preview.extent().longEdge(), 1600);

    const std::vector<Look> looks = LookLibrary::builtIn();
    const std::vector<FilmRecipe> recipes = grainRecipes(looks);
    ASSERT_GT(recipes.size(), 6u);

    const bool print = std::getenv("K58_PRINT") != nullptr;
    for (const FilmRecipe& recipe : recipes) {
        EditSettings e = recipe.edit;
        e.grain = std::max(e.grain, 18.0);
        const Image picture = beforeGrain(engine, preview, info, recipe);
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

// A live frame lays grain with quick powers; it must look as the exact powers would. The
// kernel on each recipe's picture and a noise field, both ways, and for a mono plain grain its
// one-value-a-pixel form too (the kept field's path), drawn to 8-bit codes.
TEST(LiveGrain, QuickPowersStayWithinTwoCodesOfTheExactOnes) {
    const Engine engine;
    const auto [info, preview] = test::samplePreview();
    const std::vector<Look> looks = LookLibrary::builtIn();
    const bool print = std::getenv("K58_PRINT") != nullptr;
    for (const FilmRecipe& recipe : grainRecipes(looks)) {
        EditSettings e = recipe.edit;
        e.grain = std::max(e.grain, 18.0);
        const Image picture = beforeGrain(engine, preview, info, recipe);
        const Extent E = picture.extent();
        const auto [fine, coarse] = noiseGrainRows(e, E, 1, info.seed, Image(), 0, E.height);
        const Image low = e.dissolve > 0 ? gaussianBlur(picture, grainPlan(e, 1).s * 0.7, EdgeMode::clamp) : picture;
        const ToneRange range = toneRange(picture);
        GrainApply p = grainKernel(e, 1, false);
        const Image exact = grainApplied(picture, low, fine, coarse, range, p);
        p.quick = true;
        const Image quick = grainApplied(picture, low, fine, coarse, range, p);
        const Difference d = between(drawn(exact), drawn(quick));
        if (print) std::printf("%-28s max %d mean %.4f\n", recipe.name.c_str(), d.max, d.mean);
        EXPECT_LE(d.max, 2) << recipe.name;
        EXPECT_LT(d.mean, 0.1) << recipe.name;
        if (!plainGrain(p)) continue;
        const std::vector<float> rgb = fine.readBack();
        std::vector<float> field(E.pixelCount());
        for (std::size_t i = 0; i < field.size(); ++i) field[i] = rgb[i * 4];
        auto mono = [&](bool q) {
            std::vector<float> px = picture.readBack();
            p.quick = q;
            applyMonoGrain(px.data(), field.data(), nullptr, 0, px.data(), E.pixelCount(), range, p);
            return drawn(Image::fromPixels(E, std::move(px)));
        };
        const Difference m = between(mono(false), mono(true));
        if (print) std::printf("%-28s mono max %d mean %.4f\n", recipe.name.c_str(), m.max, m.mean);
        EXPECT_LE(m.max, 2) << recipe.name << ", mono";
        EXPECT_LT(m.mean, 0.1) << recipe.name << ", mono";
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
