/*
 * Feeds StressTest::check pairs of small synthetic pictures, before and after a look, and compares
 * the findings it returns with exact expected lists. The pictures are flat fills with some pixels
 * recoloured, or ramps, so each share and slope is known in advance. Skin cases also pass a face
 * finder, a stand-alone lambda that returns fixed boxes. The last tests cover the even sampling of
 * a list and the strings that belong to each issue.
 */
#include "looks/stress_test.h"

#include <gtest/gtest.h>

#include <functional>

namespace k58 {
namespace stress_test_test {
namespace {

using StressTest::Pixels;

Pixels filled(int w, int h, std::array<float, 3> c) {
    // Starting the product with a size_t keeps the whole multiplication out of int.
    Pixels p{w, h, std::vector<float>(std::size_t(4) * w * h)};
    for (std::size_t i = 0; i < p.values.size(); i += 4) {
        p.values[i] = c[0];
        p.values[i + 1] = c[1];
        p.values[i + 2] = c[2];
        p.values[i + 3] = 1;
    }
    return p;
}

// The first `count` pixels (in row order) set to a colour.
Pixels with(Pixels p, std::size_t count, std::array<float, 3> c) {
    // No bounds check here: count must not exceed the number of pixels. The picture was taken by
    // value, so the caller's own stays as it was.
    for (std::size_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) p.values[4 * i + k] = c[k];
    return p;
}

// Drops the message texts, for tests that care just about which issues were found and in what
// order.
std::vector<StressIssue> kinds(const std::vector<StressFinding>& found) {
    std::vector<StressIssue> out;
    for (const auto& f : found) out.push_back(f.first);
    return out;
}

// A mid-tone with no channel near 0 or 1, so the background adds nothing to the clipping counts.
const std::array<float, 3> mid{0.5f, 0.45f, 0.4f};
const std::array<float, 3> white{1, 1, 1};

TEST(StressCheck, ALookThatChangesNothingAndPicturesThatCannotBeComparedAreFine) {
    const auto p = with(filled(40, 40, mid), 300, white);
    EXPECT_TRUE(StressTest::check(p, p).empty());
    // A side of 8 pixels, or two different sizes, gives no findings even though the picture turns
    // wholly white; the 9 × 9 pair further down is judged.
    EXPECT_TRUE(StressTest::check(filled(8, 40, mid), filled(8, 40, white)).empty());
    EXPECT_TRUE(StressTest::check(filled(40, 8, mid), filled(40, 8, white)).empty());
    EXPECT_TRUE(StressTest::check(filled(40, 40, mid), filled(41, 40, white)).empty());
    EXPECT_EQ(kinds(StressTest::check(filled(9, 9, mid), filled(9, 9, white))),
              std::vector<StressIssue>{StressIssue::highlights});
}

// One row of the clipping table. The picture has 100 × 100 pixels, so 160 recoloured pixels are
// 1.6 %.
struct ClipCase {
    const char* what;
    std::size_t before;  // pixels of `colour` before, of 10,000
    std::size_t after;
    std::array<float, 3> colour;
    std::vector<StressFinding> want;
};

TEST(StressCheck, ClippingIsReportedPastItsLimits) {
    // The rows sit close to the limits on both sides: 150 new white pixels pass and 160 are
    // reported. What was there before counts too, as going from 50 to 53 % white passes. The texts
    // hold the gain rounded to whole per cent: 1.6 becomes +2%, and the exact half in 3.5 − 1 =
    // 2.5 also prints as +2%. White and black pixels are expected under their own issue and not as
    // clipped colours as well.
    const std::vector<ClipCase> cases{
        {"1.6 % newly white", 0, 160, white, {{StressIssue::highlights, "+2% of the photo pure white"}}},
        {"1.5 % newly white", 0, 150, white, {}},
        {"half white gaining 3 %", 5000, 5300, white, {}},
        {"5 % more white", 5000, 5500, white, {{StressIssue::highlights, "+5% of the photo pure white"}}},
        {"brightest channel 0.02 is black", 0, 600, {0.02f, 0, 0},
         {{StressIssue::shadows, "+6% of the photo pure black"}}},
        {"brightest channel 0.021 is not", 0, 600, {0.021f, 0, 0}, {}},
        {"2.5 % black, more than 1.6 times", 100, 350, {0, 0, 0},
         {{StressIssue::shadows, "+2% of the photo pure black"}}},
        {"mid-tone with an empty channel", 0, 600, {0.6f, 0.5f, 0},
         {{StressIssue::colours, "+6% of colours clipped"}}},
        {"dark colours are not clipped colours", 0, 600, {0.2f, 0.05f, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both pictures recolour pixels from the start in row order, so the larger count covers
        // the smaller and the difference is the pure gain.
        const auto before = with(filled(100, 100, mid), c.before, c.colour);
        const auto after = with(filled(100, 100, mid), c.after, c.colour);
        EXPECT_EQ(StressTest::check(before, after), c.want);
    }
}

TEST(StressCheck, FindingsComeInIssueOrderOncePerKind) {
    auto after = with(filled(100, 100, mid), 3000, white);
    // Pixels 3000 to 5999 turn black after the 3000 white ones, leaving 4000 mid-tones; both
    // issues are far past their limits at 30 %.
    for (std::size_t i = 3000; i < 6000; ++i)
        for (int k = 0; k < 3; ++k) after.values[4 * i + k] = 0;
    const auto found = StressTest::check(filled(100, 100, mid), after);
    EXPECT_EQ(kinds(found), (std::vector<StressIssue>{StressIssue::highlights, StressIssue::shadows}));
}

// One row of the skin table: flat colours before and after, the boxes the finder returns, and the
// expected message, where nullopt means no finding at all.
struct SkinCase {
    const char* what;
    std::array<float, 3> before;
    std::array<float, 3> after;
    std::vector<StressTest::FaceBox> faces;
    std::optional<std::string> want;
};

TEST(StressCheck, SkinIsJudgedOnTheCheeksOfTheFirstFaces) {
    const StressTest::FaceBox face{0.2, 0.2, 0.6, 0.6};
    // The width of 0.04 is 4 % of the picture. Four of these in front of a usable face use up the
    // places that are looked at, so the fifth box has no effect.
    const StressTest::FaceBox narrow{0.1, 0.1, 0.04, 0.5};
    const std::array<float, 3> skin{0.8f, 0.6f, 0.5f};
    // Hue shifts are signed, positive towards green and negative towards pink, while saturation is
    // a ratio of after to before. Nearly grey skin has no meaningful hue to start from, so that
    // row expects silence despite a clear change.
    const std::vector<SkinCase> cases{
        {"greener", skin, {0.7f, 0.65f, 0.45f}, {face}, "skin turns greener (+48\u00b0)"},
        {"more saturated", skin, {0.95f, 0.55f, 0.35f}, {face}, "skin gets much more saturated (\u00d72.0)"},
        {"greyer", skin, {0.68f, 0.64f, 0.62f}, {face}, "skin goes grey (\u00d70.2 colour)"},
        {"pinker", skin, {0.85f, 0.55f, 0.6f}, {face}, "skin turns pink or red (-39\u00b0)"},
        {"unchanged", skin, skin, {face}, std::nullopt},
        {"face of 4 % is too narrow", skin, {0.7f, 0.65f, 0.45f}, {narrow}, std::nullopt},
        {"the fifth face is never looked at", skin, {0.7f, 0.65f, 0.45f}, {narrow, narrow, narrow, narrow, face},
         std::nullopt},
        {"grey skin before is not judged", {0.62f, 0.6f, 0.59f}, {0.7f, 0.65f, 0.45f}, {face}, std::nullopt},
        {"a box past the picture is clamped", skin, {0.7f, 0.65f, 0.45f}, {{-0.5, -0.5, 1.2, 1.2}},
         "skin turns greener (+48\u00b0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto finder = [&](const Pixels&) { return std::optional(c.faces); };
        const auto found = StressTest::check(filled(100, 100, c.before), filled(100, 100, c.after), finder);
        if (!c.want) {
            // The streamed message is evaluated just when the expectation fails, and then the list
            // has a front element to print.
            EXPECT_TRUE(found.empty()) << found.front().second;
            continue;
        }
        // The assertion guards found[0] below; when it fails it leaves the whole test, so the
        // remaining rows do not run.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], (StressFinding{StressIssue::skin, *c.want}));
    }
}

TEST(StressCheck, ACheekRegionOfTwentyPixelsIsTooSmall) {
    // 100 × 100: a face 0.1 wide and 0.1 high gives a cheek of 4 × 4 pixels.
    const auto finder = [](const Pixels&) { return std::optional(std::vector<StressTest::FaceBox>{{0.4, 0.4, 0.1, 0.1}}); };
    EXPECT_TRUE(StressTest::check(filled(100, 100, {0.8f, 0.6f, 0.5f}), filled(100, 100, {0.7f, 0.65f, 0.45f}), finder)
                    .empty());
    // An empty optional is a finder that gave no answer, as distinct from an answer with no faces;
    // the check carries on and reports nothing.
    const auto failing = [](const Pixels&) { return std::optional<std::vector<StressTest::FaceBox>>(); };
    EXPECT_TRUE(StressTest::check(filled(100, 100, {0.8f, 0.6f, 0.5f}), filled(100, 100, {0.7f, 0.65f, 0.45f}), failing)
                    .empty());
}

// A smooth ramp across the picture, its slope scaled by `steepen` in the after picture.
Pixels ramp(int size, double steepen) {
    // The ramp rises by 0.002 per pixel times steepen. Even at 2.7 and x = 99 it ends near 0.73,
    // so clipping cannot add a finding of its own.
    Pixels p = filled(size, size, mid);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int k = 0; k < 3; ++k)
                p.values[4 * (std::size_t(y) * size + x) + k] = float(0.2 + 0.002 * steepen * x);
    return p;
}

TEST(StressCheck, SteeperSmoothGradientsAreBanding) {
    // The message gives the ratio of the slopes. The limit lies between 2.5, which passes, and
    // 2.7, which is reported.
    EXPECT_EQ(StressTest::check(ramp(100, 1), ramp(100, 2.7)),
              (std::vector<StressFinding>{{StressIssue::banding, "smooth gradients steepened \u00d72.7"}}));
    EXPECT_TRUE(StressTest::check(ramp(100, 1), ramp(100, 2.5)).empty());
    // 64 pixels a side give exactly 400 samples: too few to judge; 65 give 441.
    EXPECT_TRUE(StressTest::check(ramp(64, 1), ramp(64, 3)).empty());
    EXPECT_EQ(kinds(StressTest::check(ramp(65, 1), ramp(65, 3))), std::vector<StressIssue>{StressIssue::banding});
}

TEST(StressSpread, KeepsAtMostSixtyEvenlySpread) {
    std::vector<int> many(150);
    for (int i = 0; i < 150; ++i) many[std::size_t(i)] = i;
    const auto picked = StressTest::spread(many, 60);
    ASSERT_EQ(picked.size(), 60u);
    // The step is 150 / 60 = 2.5 and positions are rounded down: 0, 2.5, 5, 7.5, 10 become 0, 2,
    // 5, 7, 10.
    EXPECT_EQ((std::vector<int>(picked.begin(), picked.begin() + 5)), (std::vector<int>{0, 2, 5, 7, 10}));
    std::vector<int> sixtyOne(many.begin(), many.begin() + 61);
    const auto first60 = StressTest::spread(sixtyOne, 60);
    // With 61 items the step is just over 1, and the last position, 59 × 61 / 60 = 59.98, rounds
    // down to 59, so the item at index 60 is the one left out.
    EXPECT_EQ(first60, std::vector<int>(many.begin(), many.begin() + 60));
    std::vector<int> sixty(many.begin(), many.begin() + 60);
    EXPECT_EQ(StressTest::spread(sixty, 60), sixty);
}

TEST(StressIssues, TitlesAndSymbols) {
    EXPECT_STREQ(title(StressIssue::highlights), "Blows highlights");
    EXPECT_STREQ(title(StressIssue::banding), "May band in smooth skies");
    EXPECT_STREQ(symbol(StressIssue::skin), "face.smiling");
    EXPECT_STREQ(rawValue(StressIssue::colours), "colours");
}

}  // namespace
}  // namespace stress_test_test
}  // namespace k58
