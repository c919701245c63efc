#include "retail/consistency.h"
#include "retail/set_matching.h"

#include "colour/color_space.h"
#include "platform/error.h"
#include "support/product_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>

namespace k58 {
namespace consistency_test {
namespace {

QUrl url(const std::string& name) { return QUrl::fromLocalFile(QString::fromStdString("/set/" + name)); }

// Pixels of one grey level each, with mask values.
struct Px {
    float r, g, b, m;
};
SetMeasure measureOf(const std::vector<Px>& px, bool withMask = true) {
    std::vector<float> rgba, mask;
    for (const auto& p : px) {
        rgba.insert(rgba.end(), {p.r, p.g, p.b, 1});
        mask.push_back(p.m);
    }
    return Consistency::measurePixels(rgba, int(px.size()), 1, withMask ? mask : std::vector<float>{});
}

double log2Y(double y) { return std::log2(y + 0.002); }

TEST(SetMeasures, ExposureIsTheUpperMedianOfTheLitSurround) {
    // Luminances whose logs are 1, 2, 3, 4 (grey, so Y is the value): the higher middle one.
    auto grey = [](double logValue) { return float(std::exp2(logValue) - 0.002); };
    // Eight background pixels of logs −1 … −8: the brighter half holds −1 … −4, whose upper
    // middle value is −2.
    std::vector<Px> set;
    for (int k = 1; k <= 8; ++k) set.push_back({grey(-k), grey(-k), grey(-k), 0});
    set.push_back({0.9f, 0.1f, 0.1f, 1});  // a bright red product takes no part in the exposure
    const SetMeasure lit = measureOf(set);
    EXPECT_NEAR(lit.logY, -2, 1e-5);
    // No background: the product's own upper median.
    const SetMeasure even = measureOf({{grey(1), grey(1), grey(1), 1}, {grey(4), grey(4), grey(4), 1},
                                       {grey(2), grey(2), grey(2), 1}, {grey(3), grey(3), grey(3), 0.9f}});
    EXPECT_NEAR(even.logY, 3, 1e-5);
    EXPECT_NEAR(even.product[0], 0, 1e-6) << "a grey product has no colour";
    // Exactly 0.6 and 0.1 are neither product nor background.
    const SetMeasure edges = measureOf({{0.5f, 0.5f, 0.5f, 0.6f}, {0.5f, 0.2f, 0.1f, 0.1f}, {0.2f, 0.2f, 0.2f, 0.7f}});
    EXPECT_NEAR(edges.logY, log2Y(0.2), 1e-6);
    EXPECT_EQ(edges.bg, (std::array<double, 2>{0, 0})) << "no background pixel";
    // Negative channels count as 0 for the product.
    const SetMeasure negative = measureOf({{-0.3f, 0.5f, 0.5f, 1}});
    EXPECT_NEAR(negative.logY, log2Y(0.7152 * 0.5 + 0.0722 * 0.5), 1e-6);
    // Neither product nor background: the whole picture, its values as they are.
    const SetMeasure neither = measureOf({{-0.1f, 0.3f, 0.3f, 0.3f}, {0.2f, 0.2f, 0.2f, 0.3f}, {0.9f, 0.8f, 0.7f, 0.3f}});
    EXPECT_NEAR(neither.logY, log2Y(-0.1 * 0.2126 + 0.3 * (0.7152 + 0.0722)), 1e-6) << "the middle one, as stored";
}

TEST(SetMeasures, CastIsTheBrighterHalfOfTheBackground) {
    const Vec3 warm = CS::toOKLab({0.9, 0.8, 0.7}), cool = CS::toOKLab({0.7, 0.8, 0.9});
    // Four background pixels of luminance about 0.8, 0.81, 0.1, 0.05: the two brightest.
    const SetMeasure four = measureOf({{0.1f, 0.1f, 0.1f, 0}, {0.9f, 0.8f, 0.7f, 0}, {0.05f, 0.05f, 0.05f, 0},
                                       {0.7f, 0.8f, 0.9f, 0}, {0.3f, 0.1f, 0.1f, 1}});
    EXPECT_NEAR(four.bg[0], 100 * (warm[1] + cool[1]) / 2, 1e-6);
    EXPECT_NEAR(four.bg[1], 100 * (warm[2] + cool[2]) / 2, 1e-6);
    // Three: the single brightest. Two of equal luminance: the first visited.
    const SetMeasure three = measureOf({{0.1f, 0.1f, 0.1f, 0}, {0.9f, 0.8f, 0.7f, 0}, {0.05f, 0.05f, 0.05f, 0}});
    EXPECT_NEAR(three.bg[1], 100 * warm[2], 1e-6);
    const SetMeasure tie = measureOf({{0.8f, 0.8f, 0.8f, 0}, {0.8f, 0.8f, 0.8f, 0.05f}});
    EXPECT_NEAR(tie.bg[0], 0, 1e-6);
    // No mask: everything is background, the exposure its brighter half's, no product colour.
    const SetMeasure noMask = measureOf({{0.9f, 0.8f, 0.7f, 1}, {0.2f, 0.2f, 0.2f, 1}, {-0.1f, 0.3f, 0.3f, 1}}, false);
    EXPECT_EQ(noMask.product, (std::array<double, 2>{0, 0}));
    EXPECT_NEAR(noMask.bg[1], 100 * warm[2], 1e-6);
    EXPECT_NEAR(noMask.logY, log2Y(0.2126 * 0.9 + 0.7152 * 0.8 + 0.0722 * 0.7), 1e-6);
    // A NaN neither crashes the sort nor counts as the brightest.
    const SetMeasure withNaN = measureOf({{NAN, 0.5f, 0.5f, 0}, {0.9f, 0.8f, 0.7f, 0}, {0.1f, 0.1f, 0.1f, 0}, {NAN, NAN, NAN, 1}});
    EXPECT_TRUE(std::isfinite(withNaN.bg[0]));
}

TEST(SetMeasures, HalvingTheLightLowersExposureByAStop) {
    test::ProductScene scene;
    scene.width = 600, scene.height = 450, scene.x = 200, scene.y = 80, scene.w = 200, scene.h = 280;
    scene.product = {0.5f, 0.3f, 0.2f};
    const Image photo = test::productPhoto(scene);
    const auto bright = Consistency::measure(photo);
    const auto dark = Consistency::measure(photo.applied(ColourKernel([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) px[4 * i + c] *= 0.5f;
    })));
    ASSERT_TRUE(bright && dark);
    EXPECT_NEAR(bright->logY - dark->logY, 1, 0.02);
    const Vec3 productLab = CS::toOKLab({0.5, 0.3, 0.2});
    EXPECT_NEAR(bright->product[0], 100 * productLab[1], 1.0) << "the product's own colour";
    EXPECT_NEAR(bright->bg[0], 0, 0.3) << "grey paper has no cast";
    EXPECT_FALSE(Consistency::measure(Image()));
}

TEST(SetConsistency, FlagsOnlyWhatPassesItsLimits) {
    struct Case {
        double exposure, background, product;
        bool flagged;
    } cases[] = {{0.2, 0, 0, false},  {-0.2, 0, 0, false}, {-0.25, 0, 0, true}, {0.2004, 0, 0, true},
                 {0, 1.8, 0, false},   {0, 1.86, 0, true},  {0, 0, 3, false},
                 // A product of another colour is another product, not other light.
                 {0, 0, 3.01, false},  {0, 0, 40, false},
                 {NAN, NAN, NAN, false}};
    for (const auto& c : cases) {
        ConsistencyResult r;
        r.exposure = c.exposure, r.background = c.background, r.product = c.product;
        EXPECT_EQ(r.flagged(), c.flagged) << c.exposure << " " << c.background << " " << c.product;
    }
    EXPECT_EQ(Consistency::exposureText(0.35), "+0.35 EV");
    EXPECT_EQ(Consistency::exposureText(-0.08), "-0.08 EV");
    EXPECT_EQ(Consistency::exposureText(0), "+0.00 EV");
    EXPECT_EQ(Consistency::exposureText(-0.004), "+0.00 EV");
    EXPECT_EQ(Consistency::exposureText(-0.006), "-0.01 EV");
    EXPECT_EQ(Consistency::differenceText(1.86), "1.9");
    EXPECT_EQ(Consistency::explanation(std::nullopt).rfind("Each photo against the set's middle: exposure and colour cast", 0), 0u);
    EXPECT_EQ(Consistency::explanation(url("IMG_1.jpg")).rfind("Each photo against \u201cIMG_1.jpg\u201d: ", 0), 0u);

    const auto middle = Consistency::setMiddle({{1, {0, 4}, {1, 1}}, {4, {2, 3}, {2, 5}}, {2, {1, 2}, {3, 0}}, {3, {3, 1}, {4, 9}}});
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->logY, 3);
    EXPECT_EQ(middle->bg, (std::array<double, 2>{2, 3}));
    EXPECT_EQ(middle->product, (std::array<double, 2>{3, 5}));
    EXPECT_FALSE(Consistency::setMiddle({}));

    const std::vector<QUrl> strip{url("a"), url("b"), url("c")};
    EXPECT_EQ(toolPhotos(strip, {url("b")}), strip);
    EXPECT_EQ(toolPhotos(strip, {}), strip);
    EXPECT_EQ(toolPhotos(strip, {url("c"), url("a"), url("z")}), (std::vector<QUrl>{url("a"), url("c")}));
}

// A set rendered by a stand-in for the engine: one product scene whose exposure and white
// balance each photo's edit (and its own offsets) change smoothly.
struct FakeSet {
    struct Offsets {
        double ev = 0, warm = 0, green = 0;
    };
    std::map<QString, Offsets> offsets;
    Image base;
    std::mutex lock;
    int renders = 0;

    FakeSet() {
        test::ProductScene scene;
        scene.width = 600, scene.height = 450, scene.x = 210, scene.y = 70, scene.w = 180, scene.h = 300;
        scene.paperTop = scene.paperBottom = {0.7f, 0.7f, 0.7f};
        scene.product = {0.45f, 0.12f, 0.08f};
        base = test::productPhoto(scene);
    }
    PhotoRender render() {
        return [this](const QUrl& u, const EditSettings& e, const Look*, double, std::stop_token) -> std::optional<Image> {
            Offsets o;
            {
                std::lock_guard g(lock);
                ++renders;
                auto it = offsets.find(u.fileName());
                if (it == offsets.end()) throw QuillfernError("K-58 can't open \u201c" + u.fileName().toStdString() + "\u201d.");
                o = it->second;
            }
            const float gain = float(std::exp2(e.exposure + o.ev));
            const float warm = float((e.temp + o.warm) * 0.008), green = float((e.tint + o.green) * 0.006);
            return base.applied(ColourKernel([=](float* px, std::size_t n) {
                for (std::size_t i = 0; i < n; ++i) {
                    px[4 * i] *= gain * (1 + warm);
                    px[4 * i + 1] *= gain * (1 - green);
                    px[4 * i + 2] *= gain * (1 - warm);
                }
            }));
        };
    }
};

TEST(SetConsistency, ChecksAgainstTheOpenPhotoOrTheSetsMiddle) {
    FakeSet set;
    set.offsets = {{"a.jpg", {}}, {"b.jpg", {0.05, 0, 0}}, {"c.jpg", {-0.5, 20, 0}}, {"d.jpg", {0.1, 0, 0}}};
    std::vector<SetPhoto> photos;
    for (const char* n : {"a.jpg", "b.jpg", "missing.jpg", "c.jpg", "d.jpg"}) photos.push_back({url(n), {}, {}});
    std::vector<int> progress;
    const auto byOpen = checkSet(photos, url("b.jpg"), set.render(), [&](int done, int) { progress.push_back(done); });
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5})) << "a photo that fails still counts";
    ASSERT_EQ(byOpen.results.size(), 4u);
    EXPECT_EQ(byOpen.results[1].url, url("b.jpg"));
    EXPECT_EQ(byOpen.results[1].exposure, 0);
    EXPECT_EQ(byOpen.results[1].background, 0);
    EXPECT_FALSE(byOpen.results[0].flagged());
    EXPECT_TRUE(byOpen.results[2].flagged()) << "darker and warmer";
    EXPECT_NEAR(byOpen.results[2].exposure, -0.5, 0.1) << "the warmer light lifts the red product a little";
    EXPECT_GT(byOpen.results[2].background, 1.8);
    EXPECT_EQ(Consistency::flaggedCountText(byOpen.results), "1 of 4 flagged");

    const auto byMiddle = checkSet(photos, url("elsewhere.jpg"), set.render());
    ASSERT_EQ(byMiddle.results.size(), 4u);
    // The middle of four: the higher of the two middle exposures, b's.
    EXPECT_NEAR(byMiddle.results[1].exposure, 0, 1e-9);
    EXPECT_NEAR(byMiddle.results[0].exposure, -0.05, 0.01);
    EXPECT_NEAR(byMiddle.results[3].exposure, 0.05, 0.01);

    const auto none = checkSet({{url("missing.jpg"), {}, {}}, {url("gone.jpg"), {}, {}}}, std::nullopt, set.render());
    EXPECT_TRUE(none.results.empty());
    EXPECT_FALSE(none.reference);
}

TEST(SetMatching, BringsAFlaggedPhotoBackToTheSet) {
    FakeSet set;
    set.offsets = {{"a.jpg", {}}, {"b.jpg", {}}, {"c.jpg", {-0.5, 15, -8}}};
    std::vector<SetPhoto> photos{{url("a.jpg"), {}, {}}, {url("b.jpg"), {}, {}}, {url("c.jpg"), {}, {}}};
    const auto check = checkSet(photos, url("a.jpg"), set.render());
    ASSERT_TRUE(check.reference);
    ASSERT_TRUE(check.results[2].flagged());
    set.renders = 0;
    std::vector<int> progress;
    const auto edits = matchSet({photos[2]}, *check.reference, set.render(), [&](int d, int) { progress.push_back(d); });
    EXPECT_EQ(progress, (std::vector<int>{1}));
    EXPECT_LE(set.renders, 8) << "two exposure renders and three a white-balance pass";
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_GT(edits[0].exposure, 0.3);
    EXPECT_LT(edits[0].temp, -5) << "cooled";
    photos[2].settings = edits[0];
    const auto after = checkSet(photos, url("a.jpg"), set.render());
    EXPECT_LT(std::abs(after.results[2].exposure), 0.15);
    EXPECT_FALSE(after.results[2].flagged()) << after.results[2].exposure << " " << after.results[2].background << " "
                                             << after.results[2].product;
    EXPECT_EQ(matchedMessage(1), "Matched 1 photo to the set");
    EXPECT_EQ(matchedMessage(3), "Matched 3 photos to the set");
    EXPECT_EQ(matchedMessage(0, {"a.jpg", "b.jpg"}), "Matched 0 photos to the set; kept your changes to a.jpg, b.jpg");
}

// What a studio shoots: a red and a blue tee on the same white paper under the same light.
// The light is read off the paper, never off the tee: the set is consistent, and a tee shot
// brighter and warmer is matched back by its paper, not darkened to the other tee's colour.
TEST(SetConsistency, TeesOfTwoColoursOnOnePaperAreOneLight) {
    const std::map<QString, Image> shots{{"red.png", test::productPhoto(test::teeScene({0.45f, 0.035f, 0.03f}, 600, 450))},
                                         {"blue.png", test::productPhoto(test::teeScene({0.03f, 0.06f, 0.40f}, 600, 450))}};
    const PhotoRender render = [&](const QUrl& u, const EditSettings& e, const Look*, double, std::stop_token) -> std::optional<Image> {
        const float gain = float(std::exp2(e.exposure)), warm = float(e.temp * 0.006), green = float(e.tint * 0.005);
        return shots.at(u.fileName()).applied(ColourKernel([=](float* px, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                px[4 * i] *= gain * (1 + warm);
                px[4 * i + 1] *= gain * (1 - green);
                px[4 * i + 2] *= gain * (1 - warm);
            }
        }));
    };
    std::vector<SetPhoto> set{{url("blue.png"), {}, {}}, {url("red.png"), {}, {}}};
    const auto plain = checkSet(set, url("blue.png"), render);
    ASSERT_EQ(plain.results.size(), 2u);
    const ConsistencyResult& red = plain.results[1];
    EXPECT_LT(std::abs(red.exposure), 0.05) << "the paper is as bright in both";
    EXPECT_LT(red.background, 0.5);
    EXPECT_GT(red.product, 3) << "the tees differ, and the sheet says so";
    EXPECT_FALSE(red.flagged());

    set[1].settings.exposure = 0.6;
    set[1].settings.temp = 20;
    const auto bright = checkSet(set, url("blue.png"), render);
    ASSERT_EQ(bright.results.size(), 2u);
    EXPECT_NEAR(bright.results[1].exposure, 0.6, 0.08);
    EXPECT_TRUE(bright.results[1].flagged());
    const EditSettings matched = matchedToSet(set[1], *bright.reference, render);
    EXPECT_NEAR(matched.exposure, 0, 0.08) << "back to the light of the set, not 0.8 EV darker";
    EXPECT_NEAR(matched.temp, 0, 4);
    set[1].settings = matched;
    const auto after = checkSet(set, url("blue.png"), render);
    EXPECT_FALSE(after.results[1].flagged()) << after.results[1].exposure << " " << after.results[1].background;
    EXPECT_EQ(matchStepName(std::string("blue.png")), "Match to \u201cblue.png\u201d");
    EXPECT_EQ(matchStepName(std::nullopt), "Match to the set's middle");
}

TEST(SetMatching, StaysInsideTheSliderRanges) {
    FakeSet set;
    set.offsets = {{"dark.jpg", {-6, 0, 0}}, {"hot.jpg", {0, 60, 0}}};
    SetMeasure reference = *Consistency::measure(*set.render()(url("dark.jpg"), {}, nullptr, 600, {}));
    reference.logY += 6;
    EditSettings atTop;
    atTop.exposure = 4;
    EXPECT_EQ(matchedToSet({url("dark.jpg"), atTop, {}}, reference, set.render()).exposure, 4);
    // A cast far off needs more than 30 a pass: each step is cut to 30.
    SetMeasure neutral = *Consistency::measure(*set.render()(url("hot.jpg"), {}, nullptr, 600, {}));
    neutral.bg = {0, 0};
    EditSettings warm;
    warm.temp = 95;
    const EditSettings moved = matchedToSet({url("hot.jpg"), warm, {}}, neutral, set.render());
    EXPECT_GE(moved.temp, 95 - 2 * 30 - 1e-9);
    EXPECT_LE(moved.temp, 100);
    // A photo that cannot be rendered keeps its edit.
    EditSettings kept;
    kept.exposure = 1.5;
    EXPECT_EQ(matchedToSet({url("gone.jpg"), kept, {}}, neutral, set.render()).exposure, 1.5);
}

}  // namespace
}  // namespace consistency_test
}  // namespace k58
