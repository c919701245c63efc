/*
 * Checks how removalStroke reads a list of numbers parted by commas: the last is the radius, and
 * those before it pair up into points. Text that breaks a rule gives an empty optional, not a
 * stroke made of the part that could be read.
 */
#include "app/demo_options.h"

#include <gtest/gtest.h>

using namespace k58;

TEST(RemovalOption, OnlyWholeListsOfFiniteNumbersInRangeBecomeAStroke) {
    struct Case {
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        {"0.5,0.5,0.04", true},
        {"0.1,0.2,0.3,0.4,0.02", true},
        {"0,1,1", true},
        {"0.5,0.5", false},            // no radius
        {"0.5,0.5,0.6,0.04", false},   // an even count
        {"0.5,0.5,,0.04", false},      // an empty piece
        {"0.5,abc,0.04", false},
        {"0.5,nan,0.04", false},
        {"0.5,0.5,inf", false},
        {"1e308,0.5,0.04", false},     // outside the picture
        {"0.5,-0.1,0.04", false},
        {"0.5,0.5,0", false},          // no radius at all
        {"0.5,0.5,1e9", false},        // wider than the photo
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(removalStroke(c.text).has_value(), c.taken) << c.text;
    // Five numbers make two points and the radius 0.02.
    const auto s = removalStroke("0.1,0.2,0.3,0.4,0.02");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->points, (std::vector<Point>{{0.1, 0.2}, {0.3, 0.4}}));
    EXPECT_EQ(s->radius, 0.02);
}
