#include <gtest/gtest.h>

#include "looks/look_checks.h"
#include "looks/look_stack_evaluator.h"

using namespace k58;
using namespace k58::LookChecks;

namespace look_checks_test {
namespace {

QImage flat(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGBA8888);
    img.fill(c);
    return img;
}

// A stack of one adjust layer whose master curve runs through the given points.
LookStack curveStack(std::initializer_list<std::pair<double, double>> points) {
    LookLayer l("Curve", LayerKind::adjust);
    l.recipe.curve.master.clear();
    for (auto [x, y] : points) l.recipe.curve.master.push_back({x, y});
    return LookStack("x", {l});
}

// A stack of one layer that shifts every hue by `degrees` (a colour shift over all hues).
LookStack hueStack(double saturation, double warmth) {
    LookLayer l("Adjust", LayerKind::adjust);
    l.recipe.saturation = saturation;
    l.recipe.warmth = warmth;
    return LookStack("x", {l});
}

}  // namespace

TEST(LookChecks, ClippingFindsWhatTheLookNewlyClips) {
    struct Pixel {
        const char* what;
        QColor before, after;
        double high, low;
    };
    const Pixel cases[]{
        {"pushed to white", QColor(200, 200, 200), QColor(255, 254, 250), 1, 0},
        {"already near white", QColor(248, 200, 200), QColor(255, 255, 255), 0, 0},
        {"pushed to black", QColor(40, 40, 40), QColor(2, 2, 2), 0, 1},
        {"a channel already near black", QColor(60, 60, 2), QColor(0, 0, 0), 0, 0},
        {"unchanged", QColor(120, 90, 60), QColor(120, 90, 60), 0, 0},
    };
    for (const Pixel& c : cases) {
        const Clip clip = clipping(flat(20, 10, c.before), flat(20, 10, c.after));
        EXPECT_EQ(clip.high, c.high) << c.what;
        EXPECT_EQ(clip.low, c.low) << c.what;
        EXPECT_EQ(clip.overlay.isNull(), c.high + c.low == 0) << c.what;
    }
}

TEST(LookChecks, ClippingMarksTheShareAndPaintsItRed) {
    QImage before = flat(1000, 100, QColor(128, 128, 128));
    QImage after = before.copy();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) after.setPixelColor(x, y, Qt::white);
    const Clip clip = clipping(before, after);
    EXPECT_NEAR(clip.high, 0.1, 1e-9);
    ASSERT_FALSE(clip.overlay.isNull());
    EXPECT_EQ(clip.overlay.width(), 640) << "compared at most 640 wide";
    EXPECT_EQ(clip.overlay.pixelColor(10, 10), QColor(255, 40, 40));
    EXPECT_EQ(clip.overlay.pixelColor(600, 10).alpha(), 0);
}

TEST(LookChecks, TheClippingVerdict) {
    auto clip = [](double high, double low) { return Clip{high, low, {}}; };
    struct Case {
        std::vector<std::pair<std::string, Clip>> tiles;
        bool ok;
        std::string title;
    };
    const Case cases[]{
        {{{"a", clip(0.01, 0.01)}}, true, "Nothing new clips"},
        {{{"a", clip(0.02, 0)}}, false, "Highlights clip in 1 of 1"},
        {{{"a", clip(0.03, 0.03)}, {"b", clip(0, 0)}}, false, "Highlights clip in 1 of 2"},
        {{{"a", clip(0.0, 0.05)}, {"b", clip(0.02, 0)}}, false, "Shadows clip in 2 of 2"},
    };
    for (const Case& c : cases) {
        const ProofCheck p = clippingCheck(c.tiles);
        EXPECT_EQ(p.kind, ProofCheck::Kind::clipping);
        EXPECT_EQ(p.ok, c.ok);
        EXPECT_EQ(p.title, c.title);
    }
    const ProofCheck many = clippingCheck({{"a", clip(0.2, 0.05)}, {"b", clip(0.1, 0)}, {"c", clip(0.1, 0)}, {"d", clip(0.1, 0)}});
    EXPECT_EQ(many.detail, "Up to 20.0% of a picture goes to pure white and 5.0% to black that didn't before: a, b, c. "
                           "Show Clipping marks where.");
}

TEST(LookChecks, AnUntouchedLookPassesBothChecks) {
    const auto checks = lookChecks(LookStack("x"));
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].kind, ProofCheck::Kind::banding);
    EXPECT_EQ(checks[0].title, "Gradients stay smooth");
    EXPECT_EQ(checks[0].detail, "No gradient is stretched more than 1.0\u00d7 (bands start to show from about 3\u00d7).");
    EXPECT_EQ(checks[1].title, "Skin stays natural");
    EXPECT_EQ(checks[1].detail, "Hue +0\u00b0, colour \u00d71.00, light to dark.");
}

TEST(LookChecks, ASteepSCurveRisksBanding) {
    const LookStack steep = curveStack({{0, 0}, {0.45, 0.04}, {0.55, 0.96}, {1, 1}});
    const Banding b = banding(LookStack::Evaluator(steep));
    EXPECT_GT(b.worst, 3);
    EXPECT_FALSE(lookChecks(steep)[0].ok);
    const LookStack gentle = curveStack({{0, 0}, {0.25, 0.22}, {0.75, 0.78}, {1, 1}});
    EXPECT_TRUE(lookChecks(gentle)[0].ok);
}

TEST(LookChecks, TheVerdictsFollowTheMeasures) {
    struct Case {
        const char* what;
        Banding band;
        Skin skin;
        std::string bandTitle, skinTitle;
    };
    const Skin natural{2, 30, 60, 1.1, false};
    const Case cases[]{
        {"tones turn back", {5, "greys", true}, natural, "Tones turn back", "Skin stays natural"},
        {"banding", {3.5, "sky gradient", false}, natural, "Banding risk in sky gradient", "Skin stays natural"},
        {"exactly 3 passes", {3, "greys", false}, natural, "Gradients stay smooth", "Skin stays natural"},
        {"mono", {1, "greys", false}, {0, 360, 0, 0, true}, "Gradients stay smooth", "Black and white"},
        {"toward green", {1, "", false}, {13, 40, 80, 1, false}, "Gradients stay smooth", "Skin turns yellow-green"},
        {"toward red", {1, "", false}, {-13, 25, 60, 1, false}, "Gradients stay smooth", "Skin turns pink"},
        {"a hue below 20", {1, "", false}, {-2, 19, 60, 1, false}, "Gradients stay smooth", "Skin turns pink"},
        {"too rich", {1, "", false}, {0, 30, 60, 1.8, false}, "Gradients stay smooth", "Skin gets too rich"},
        {"grey", {1, "", false}, {0, 30, 60, 0.4, false}, "Gradients stay smooth", "Skin goes grey"},
    };
    for (const Case& c : cases) {
        const auto checks = lookChecks(c.band, c.skin);
        EXPECT_EQ(checks[0].title, c.bandTitle) << c.what;
        EXPECT_EQ(checks[1].title, c.skinTitle) << c.what;
    }
    EXPECT_EQ(lookChecks(Banding{}, Skin{-14.4, 22, 61, 1, false})[1].detail,
              "Skin's hue moves -14\u00b0 on average (from about 50\u00b0 to 22\u201361\u00b0). Natural skin sits between "
              "about 25\u00b0 and 85\u00b0.");
    EXPECT_EQ(lookChecks(Banding{}, Skin{0, 30, 60, 0.4, false})[1].detail, "Skin keeps only 40% of its colour.");
}

TEST(LookChecks, SkinMeasuresADrift) {
    const Skin plain = skin(LookStack::Evaluator(LookStack("x")));
    EXPECT_NEAR(plain.dh, 0, 1e-9);
    EXPECT_NEAR(plain.chroma, 1, 1e-9);
    EXPECT_GT(plain.lowHue, 30);
    EXPECT_LT(plain.highHue, 60);
    const Skin grey = skin(LookStack::Evaluator(hueStack(-100, 0)));
    EXPECT_LT(grey.chroma, 0.5);
}

TEST(ColourNames, DescribeAndRange) {
    struct Case {
        Vec3 colour;
        const char* name;
    };
    const Case cases[]{{{0.5, 0.5, 0.5}, "Middle greys"}, {{1, 1, 1}, "Highlights"},   {{0, 0, 0}, "Shadows"},
                       {{0.8, 0.1, 0.1}, "Reds"},          {{0.2, 0.3, 0.8}, "Blues"},     {{0.05, 0.1, 0.35}, "Dark blues"},
                       {{0.85, 0.6, 0.48}, "Skin tones"},  {{0.7, 1.0, 0.7}, "Light greens"}};
    for (const Case& c : cases) EXPECT_EQ(ColourName::describe(c.colour), c.name);

    const LayerRange grey = ColourName::range({0.1, 0.1, 0.1});
    EXPECT_EQ(grey.hueWidth, 0);
    EXPECT_EQ(grey.minChroma, 0);
    EXPECT_EQ(grey.tonesLow, 0);
    EXPECT_NEAR(grey.tonesHigh, 0.32, 1e-9);
    EXPECT_EQ(grey.softness, 0.1);
    const LayerRange blue = ColourName::range({0.1, 0.2, 0.9});
    EXPECT_EQ(blue.hueWidth, 28);
    EXPECT_GT(blue.hue, 230);
    EXPECT_LT(blue.hue, 280);
    EXPECT_EQ(blue.minChroma, 0.06);
}
}  // namespace look_checks_test
