// The colour key holds every field the colour grade reads: a field that changes the baked
// cube but is not marked as feeding the cubes would let a changed edit reuse the old grade.
#include <gtest/gtest.h>

#include "colour/color_pipeline.h"
#include "edit/edit_keys.h"
#include "edit/field_info.h"
#include "support/moved_field.h"

namespace k58::test {
namespace colour_key_fields_test {
namespace {

// The recipe as the renders key it: with the film switch off, the Film tab taken out.
EditSettings rendered(const EditSettings& s) { return s.filmOn ? s : s.bypassing(EditSettings::filmSections()); }

std::vector<float> cubeOf(const EditSettings& s) {
    const ColorPipeline pipeline(s, nullptr, LUTDomain::displayP3, false, true, nullptr, ColourSources{});
    return LUTBuilder::bake(pipeline, 9, 1);
}

TEST(ColourKeyFields, EveryFieldThatChangesTheGradeIsInTheColourKey) {
    // From the defaults with film on, and from a recipe whose film choices make their amounts count.
    EditSettings plain;
    plain.filmOn = true;
    EditSettings chosen = plain;
    chosen.stock = FilmStock::portrait160;
    chosen.toning = Toning::sepia;
    chosen.crossProcess = CrossProcess::negativeAsSlide;
    chosen.paper = Paper::matte;
    chosen.dye = DyeResponse::slide;
    const auto& rules = fieldRules();
    int graded = 0;
    for (const EditSettings& base : {plain, chosen}) {
        const std::vector<float> before = cubeOf(base);
        for (std::size_t i = 0; i < rules.size(); ++i) {
            const EditSettings moved = withMoved(base, i);
            if (cubeOf(moved) == before) continue;
            ++graded;
            EXPECT_FALSE(rendered(moved).colorKey() == rendered(base).colorKey()) << rules[i].name;
            // The film switch reaches the key through the film fields it takes out.
            if (rules[i].name != "filmOn") {
                EXPECT_TRUE(feeds(rules[i].feeds, Feed::cubes)) << rules[i].name << " changes the grade";
            }
        }
    }
    EXPECT_GT(graded, 40) << "the grade follows its fields";
}

}  // namespace
}  // namespace colour_key_fields_test
}  // namespace k58::test
