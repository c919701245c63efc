/*
 * Checks the eight variations generated around an edit and the nine-item grid that shows them with
 * the edit itself. A table of cases changes a default edit, asks for the takes at some step, and
 * compares one take, picked by name, with the expected settings. Two further tests pin down a step
 * of zero, where whole settings are compared, and the order of the grid.
 */
#include "looks/variations.h"

#include <gtest/gtest.h>

namespace k58 {
namespace variations_test {
namespace {

// Returns a reference into the given list, so the list has to outlive it. A missing name throws,
// which fails the test instead of handing back some other take.
const LookVariation& named(const std::vector<LookVariation>& takes, const std::string& name) {
    for (const auto& t : takes)
        if (t.name == name) return t;
    throw std::runtime_error("no take " + name);
}

TEST(Variations, EightTakesInTheirOrderWhateverTheStep) {
    const std::vector<std::string> order{"Warmer", "Punchier", "Cooler", "Softer",
                                         "More film", "Cleaner", "Richer", "Faded"};
    for (const auto& s : variationSteps) {
        const auto takes = Variations::around(EditSettings{}, s.step);
        ASSERT_EQ(takes.size(), 8u);
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(takes[i].name, order[i]) << s.label;
    }
}

// Both functions work in place: base changes a default edit, and want is then applied to a copy of
// that result.
struct TakeCase {
    const char* take;
    double step;
    std::function<void(EditSettings&)> base;
    std::function<void(EditSettings&)> want;
};

TEST(Variations, EachTakeMovesItsFieldsByTheStepAndStaysInRange) {
    // Amounts scale with the step and the sum is then clamped: warmth 10 + 22 = 32, but 90 + 22 =
    // 112 stops at 100. At half a step Cooler moves by −11. Grain and halation start at their
    // defaults of 18 and 12 where a row does not set them, so half a step of Cleaner leaves
    // halation at 2.
    const std::vector<TakeCase> cases{
        {"Warmer", 1.0, [](EditSettings& s) { s.warmth = 10; }, [](EditSettings& s) { s.warmth = 32; }},
        {"Warmer", 1.0, [](EditSettings& s) { s.warmth = 90; }, [](EditSettings& s) { s.warmth = 100; }},
        {"Warmer", 1.8, [](EditSettings&) {}, [](EditSettings& s) { s.warmth = 22 * 1.8; }},
        {"Punchier", 1.0, [](EditSettings&) {}, [](EditSettings& s) { s.contrast = 18; s.vibrance = 12; }},
        {"Cooler", 0.5, [](EditSettings&) {}, [](EditSettings& s) { s.warmth = -11; }},
        {"Softer", 1.0, [](EditSettings&) {}, [](EditSettings& s) { s.fade = 14; s.contrast = -14; }},
        {"More film", 0.0, [](EditSettings& s) { s.filmOn = false; }, [](EditSettings& s) { s.filmOn = true; }},
        {"More film", 1.0, [](EditSettings&) {},
         [](EditSettings& s) { s.filmOn = true; s.grain = 18 + 18; s.halation = 12 + 14; s.density = 14; }},
        {"Cleaner", 0.5, [](EditSettings& s) { s.grain = 10; }, [](EditSettings& s) { s.grain = 0; s.halation = 2; }},
        {"Cleaner", 1.8, [](EditSettings& s) { s.grain = 10; }, [](EditSettings& s) { s.grain = 0; s.halation = 0; }},
        {"Richer", 1.0, [](EditSettings&) {}, [](EditSettings& s) { s.saturation = 10; s.density = 16; }},
        {"Faded", 0.5, [](EditSettings&) {}, [](EditSettings& s) { s.fade = 13; s.saturation = -7; }},
        {"Faded", 1.8, [](EditSettings&) {}, [](EditSettings& s) { s.fade = 26 * 1.8; s.saturation = -14 * 1.8; }},
        // Out-of-range fields come back clamped even in takes that leave them alone.
        {"Warmer", 1.0, [](EditSettings& s) { s.fade = -5; s.density = -1; },
         [](EditSettings& s) { s.warmth = 22; s.fade = 0; s.density = 0; }},
        {"Punchier", 1.0, [](EditSettings& s) { s.warmth = -150; },
         [](EditSettings& s) { s.warmth = -100; s.contrast = 18; s.vibrance = 12; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.take) + " at " + std::to_string(c.step));
        EditSettings base;
        c.base(base);
        // Starting from base and not from defaults means that fields a row does not mention are
        // expected to come through unchanged.
        EditSettings want = base;
        c.want(want);
        const auto takes = Variations::around(base, c.step);  // kept: `named` refers into it
        const auto& got = named(takes, c.take).settings;
        // The tolerance allows for products such as 22 * 1.8 being rounded differently in the last
        // bit.
        EXPECT_NEAR(got.warmth, want.warmth, 1e-9);
        EXPECT_NEAR(got.contrast, want.contrast, 1e-9);
        EXPECT_NEAR(got.vibrance, want.vibrance, 1e-9);
        EXPECT_NEAR(got.saturation, want.saturation, 1e-9);
        EXPECT_NEAR(got.fade, want.fade, 1e-9);
        EXPECT_NEAR(got.grain, want.grain, 1e-9);
        EXPECT_NEAR(got.halation, want.halation, 1e-9);
        EXPECT_NEAR(got.density, want.density, 1e-9);
        EXPECT_EQ(got.filmOn, want.filmOn);
    }
}

// Comparing whole settings also covers fields the table test leaves out, such as lookID and
// exposure. More film is the exception because it switches film on whatever the step.
TEST(Variations, AStepOfZeroOnlyTurnsFilmOnAndKeepsTheLook) {
    EditSettings base;
    base.lookID = "kodak";
    base.exposure = 0.4;
    for (const auto& t : Variations::around(base, 0)) {
        EditSettings want = base;
        if (t.name == "More film") want.filmOn = true;
        EXPECT_TRUE(t.settings == want) << t.name;
    }
}

TEST(Variations, TheGridPutsTheMiddleFifth) {
    EditSettings centre;
    centre.warmth = 3;
    const auto items = Variations::gridItems(Variations::around(centre, 1), centre);
    ASSERT_EQ(items.size(), 9u);
    // Takes 0 to 3 come first, the edit itself takes index 4, and takes 4 to 7 move up by one, so
    // More film goes from 4 to 5.
    EXPECT_EQ(items[3].name, "Softer");
    EXPECT_EQ(items[4].name, "Current");
    EXPECT_TRUE(items[4].settings == centre);
    EXPECT_EQ(items[5].name, "More film");
    // With no takes the current edit still fills the grid as its one item.
    EXPECT_EQ(Variations::gridItems({}, centre).size(), 1u);
}

}  // namespace
}  // namespace variations_test
}  // namespace k58
