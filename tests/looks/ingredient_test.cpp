/*
 * Checks the built-in catalogue of ingredients and the layers made from it. Tests take entries
 * from Ingredient::all(), directly or by id through find, call make() and compare the resulting
 * LookLayer with what that entry should set.
 */
#include "looks/ingredient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace k58;

namespace ingredient_test {
namespace {

// Returns a reference into the list that all() gives, so that list must outlive the call. An
// unknown id throws, which fails the test that asked for it.
const Ingredient& find(const std::string& id) {
    for (const auto& i : Ingredient::all())
        if (i.id == id) return i;
    throw std::runtime_error("no ingredient " + id);
}

}  // namespace

TEST(Ingredients, CatalogueAndShelves) {
    const auto& all = Ingredient::all();
    ASSERT_EQ(all.size(), 19u);
    std::map<std::string, int> perShelf;
    std::set<std::string> ids;
    for (const auto& i : all) {
        ++perShelf[i.shelf];
        ids.insert(i.id);
        EXPECT_TRUE(std::find(Ingredient::shelves().begin(), Ingredient::shelves().end(), i.shelf) != Ingredient::shelves().end())
            << i.id;
        LookLayer layer = i.make();
        EXPECT_EQ(layer.name, i.name);
        EXPECT_EQ(layer.note, i.note);
    }
    // The set drops duplicates, so 19 ids for 19 entries means that no two share one.
    EXPECT_EQ(ids.size(), 19u);
    // The shelf counts add up to the same total: 5 + 7 + 4 + 3 = 19.
    EXPECT_EQ(perShelf, (std::map<std::string, int>{{"Tone", 5}, {"Colour", 7}, {"Film", 4}, {"Black & White", 3}}));
    EXPECT_EQ(all.front().id, "matte");
    EXPECT_EQ(all.back().id, "cyanotype");
}

TEST(Ingredients, EachCallMakesANewLayer) {
    const auto& i = find("scurve");
    LookLayer a = i.make(), b = i.make();
    EXPECT_NE(a.id, b.id);
    // Equality takes the id into account, so it is evened out first; everything else has to match
    // already.
    b.id = a.id;
    EXPECT_EQ(a, b);
}

TEST(Ingredients, TealAndOrangeChangesOnlyItsRow) {
    LookLayer made = find("teal-orange").make();
    // Starts from a default adjust layer and sets just the fields this ingredient should touch, so
    // a change to any other compared field breaks the equality.
    LookLayer expected("Teal & Orange", LayerKind::adjust);
    expected.id = made.id;
    expected.note = "Teal shadows, warm skin and highlights";
    expected.recipe.gradeShadows = GradeWheel{195, 32};
    expected.recipe.gradeHighlights = GradeWheel{38, 24};
    expected.recipe.mixer[1] = MixerBand{0, 12, 4};
    expected.recipe.mixer[4] = MixerBand{20, -10, 0};
    EXPECT_EQ(made, expected);
}

TEST(Ingredients, BlendsAmountsAndKinds) {
    LookLayer wash = find("wash").make();
    EXPECT_EQ(wash.kind, LayerKind::colour);
    EXPECT_EQ(wash.blend, LayerBlend::softLight);
    EXPECT_EQ(wash.amount, 35);
    EXPECT_EQ(find("bleach").make().amount, 70);
    for (const auto& i : Ingredient::all()) {
        if (i.id == "wash" || i.id == "bleach") continue;
        LookLayer l = i.make();
        EXPECT_EQ(l.amount, 100) << i.id;
        EXPECT_EQ(l.blend, LayerBlend::normal) << i.id;
    }
    LookLayer mono = find("mono").make();
    // This must be an ASSERT, as the next line dereferences the value.
    ASSERT_TRUE(mono.mono);
    EXPECT_EQ(mono.mono->mix, std::vector<double>(8, 0.0));
    LookLayer sepia = find("sepia").make();
    EXPECT_EQ(sepia.kind, LayerKind::gradient);
    EXPECT_EQ(sepia.gradientStops().size(), 3u);
    LookLayer cross = find("cross").make();
    EXPECT_EQ(cross.recipe.curve.master, CurveSet::line());
    EXPECT_EQ(cross.recipe.curve.blue.size(), 3u);
    EXPECT_EQ(cross.recipe.saturation, 15);
}
}  // namespace ingredient_test
