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

#include <QUrl>

#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/source_info.h"
#include "looks/look_library.h"
#include "support/drawn_difference.h"

namespace k58 {
namespace {

using test::between;
using test::Difference;
using test::drawn;

TEST(LiveFilmFrame, QuickGlowsStayWithinTwoCodesOfTheSettledFrame) {
    const Engine engine;
    const QUrl url = QUrl::fromLocalFile(K58_SOURCE_DIR "/samples/sample.jpg");
    const SourceInfo info = SourceInfo::read(url);
    const Image preview =
        Offscreen::bake(Decoding::scaledOpaque(Decoding::makeProxy(url, 2400, EditSettings().decodeKey(false), 0), 1600));
    ASSERT_EQ(preview.extent().longEdge(), 1600);

    struct Recipe {
        std::string name;
        EditSettings edit;
        const Look* look = nullptr;
    };
    std::vector<Recipe> recipes;
    EditSettings film;
    film.filmOn = true;
    film.stock = FilmStock::portrait400;
    film.bloom = 20;
    film.dust = 30;
    recipes.push_back({"film on", film});
    const std::vector<Look> looks = LookLibrary::builtIn();
    for (const Look& look : looks) {
        if (!look.film) continue;
        EditSettings e;
        e.lookID = look.id;
        look.film->apply(e);
        e.filmOn = true;
        recipes.push_back({look.id, e, &look});
    }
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
    for (const Recipe& recipe : recipes) {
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

}  // namespace
}  // namespace k58
