// The colour chart: reference, sampling, white balance and order error, corner clicks,
// finding the chart in synthetic photos, and the colour-only calibration it gives.
#include "platform/filters.h"
#include "support/delta_e.h"
#include "tools/chart_fixture.h"
#include "tools/color_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace k58;
namespace CC = k58::ColorChecker;

namespace {

// Copied into a vector because the checks and underLight take a vector of colours.
std::vector<Vec3> referenceColours() { return {CC::reference().begin(), CC::reference().end()}; }

// Each linear channel scaled: another exposure and white balance.
std::vector<Vec3> underLight(const std::vector<Vec3>& colours, const Vec3& factor) {
    // Exposure and white balance multiply linear light, so each colour is decoded, scaled and
    // encoded again. Scaling the encoded values would bend the tones and the gains could no longer
    // undo it exactly.
    std::vector<Vec3> out;
    for (const Vec3& c : colours) {
        const Vec3 l = CC::decoded(c);
        out.push_back(CC::encoded(Vec3{l[0] * factor[0], l[1] * factor[1], l[2] * factor[2]}));
    }
    return out;
}

// Four floats per pixel, all set to v, the fourth channel included. The cast to size_t comes first
// so that the product is not computed in int.
CC::Pixels flatPixels(int w, int h, float v) { return {w, h, std::vector<float>(std::size_t(w) * h * 4, v)}; }

// The shot's pixel position of a fraction with y up.
PointF inPixels(PointF p, int w, int h) { return {p.x * w, (1 - p.y) * h}; }

}  // namespace

TEST(ColorChecker, TheReferenceScoresZeroUnderAnyLight) {
    // The reference measured against itself needs no correction, so each channel's gain must be 1.
    const Vec3 ones = CC::gains([] {
        std::vector<Vec3> lin;
        for (const Vec3& c : CC::reference()) lin.push_back(CC::decoded(c));
        return lin;
    }());
    for (double g : ones) EXPECT_NEAR(g, 1, 1e-12);
    EXPECT_NEAR(CC::orderError(referenceColours()), 0, 1e-12);

    // The gains must undo exposure as well as balance: factors of 0.5, 0.8 and 1.3 call for gains
    // of 2, 1.25 and about 0.77.
    const Vec3 factor{0.5, 0.8, 1.3};
    std::vector<Vec3> lin;
    for (const Vec3& c : underLight(referenceColours(), factor)) lin.push_back(CC::decoded(c));
    const Vec3 g = CC::gains(lin);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(g[c], 1 / factor[c], 1e-9);
    EXPECT_NEAR(CC::orderError(underLight(referenceColours(), factor)), 0, 1e-9);

    // Greys read as black: gains of 0, no division by zero.
    std::vector<Vec3> black(24, Vec3{0, 0, 0});
    for (double v : CC::gains(black)) EXPECT_EQ(v, 0);
    EXPECT_TRUE(std::isfinite(CC::orderError(black)));
    // Black patches must not pass for a chart: their error has to stay above 0.1, while the tests
    // of real readings expect less than 0.05.
    EXPECT_GT(CC::orderError(black), 0.1);
}

TEST(ColorChecker, SamplingAveragesTheWindowCutAtTheEdges) {
    CC::Pixels px = flatPixels(10, 8, 0);
    // The first channel holds row × 10 + column, so a mean tells which pixels were averaged and a
    // window shifted by one row or column shows.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) px.px[(std::size_t(y) * 10 + x) * 4] = float(y * 10 + x);
    // Sample points are fractions with y up: (0, 1) is the top-left corner, and (0.55, 0.5) falls
    // in column 5 (5.5 cut down) and row 4 of 8. The radius of 2 gives up to 5 × 5 pixels; at the
    // corner 3 × 3 remain, whose mean is 11.
    const auto got = CC::sample(px, {{0, 1}, {0.55, 0.5}}, 2);
    // Rows 0…2, columns 0…2 at the top-left corner.
    EXPECT_NEAR(got[0][0], (0 + 1 + 2 + 10 + 11 + 12 + 20 + 21 + 22) / 9.0, 1e-9);
    // Column 5, row 4: the full 5 × 5 window about (5, 4).
    EXPECT_NEAR(got[1][0], 45, 1e-9);
}

TEST(ColorChecker, EveryOrientationOfAGridIsACandidate) {
    // The same lattice is given as four rows of six and as six rows of four, each point storing
    // its own column and row, so a centre read back names the cell it came from.
    std::vector<std::vector<PointF>> four(4), six(6);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) four[r].push_back({double(c), double(r)});
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c) six[r].push_back({double(c), double(r)});
    const auto a = CC::orientations(four), b = CC::orientations(six);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    // Centres run row by row in the chart's layout of six columns: index 7 is row 1, column 1.
    EXPECT_EQ(a[0].centers[7], (PointF{1, 1}));
    EXPECT_EQ(a[1].centers[0], (PointF{5, 3}));  // turned half way
    EXPECT_EQ(a[2].centers[0], (PointF{5, 0}));  // mirrored
    EXPECT_EQ(b[0].centers[0], (PointF{3, 0}));  // patch (0, 0) at grid[0][3]
    EXPECT_EQ(b[0].label, "0");
    // A single point cannot hold the 24 patches, so there is no candidate.
    EXPECT_TRUE(CC::orientations({{PointF{}}}).empty());
}

TEST(ColorChecker, FindsTheChartTurnedOrMirroredInReferenceOrder) {
    struct Case {
        double degrees;
        bool mirrored;
    } cases[] = {{0, false}, {8, false}, {12, false}, {90, false}, {183, false}, {12, true}};
    // 90° makes the chart stand upright, 183° puts it past upside down, and the mirrored case
    // cannot be matched by any turn.
    for (const auto& c : cases) {
        auto shot = ChartFixture::shot(c.degrees);
        ASSERT_TRUE(shot);
        Image photo = c.mirrored ? oriented(*shot, 0, true) : *shot;
        const auto reading = CC::find(photo);
        ASSERT_TRUE(reading) << c.degrees << (c.mirrored ? " mirrored" : "");
        EXPECT_TRUE(reading->found);
        EXPECT_LT(CC::orderError(reading->colours), 0.05) << c.degrees;
        // Patch 0 lies where the shot drew it.
        const double t = c.degrees * M_PI / 180;
        // The same place as pixel (755, 533) in the unturned 2400 × 1600 shot: 1200 − 445 and 800
        // − 267.
        const double dx = -445, dy = 267;  // patch 0 from the centre, y up
        // Turned anticlockwise with y up, then flipped to pixel rows by the subtraction. At 90°
        // the patch moves to (933, 1245).
        PointF want{1200 + dx * std::cos(t) - dy * std::sin(t), 800 - (dx * std::sin(t) + dy * std::cos(t))};
        // Mirroring the photo reflects x about its width and leaves y as it was.
        if (c.mirrored) want.x = 2400 - want.x;
        const PointF got = inPixels(reading->centers[0], 2400, 1600);
        // Neighbouring patches lie 178 pixels apart, so 12 pixels of slack cannot hide a patch
        // taken for its neighbour.
        EXPECT_LT(std::hypot(got.x - want.x, got.y - want.y), 12) << c.degrees << ": " << got.x << "," << got.y;
    }
}

TEST(ColorChecker, TheUnturnedShotHasItsPatchesWhereItSays) {
    auto shot = ChartFixture::shot(0);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->extent(), (Extent{2400, 1600}));
    EXPECT_EQ(ChartFixture::unturnedCentre(0, 0), (PointF{755, 533}));
    EXPECT_EQ(ChartFixture::unturnedCentre(3, 5), (PointF{1645, 1067}));
    const auto white = shot->pixel(755, 1067);  // patch 18, white, through the cast
    EXPECT_GT(white[0], white[2]);
    for (int r = 0; r < 3; ++r) {  // the camera's mix keeps greys grey
        // A grey has three equal channels, so a row summing to 1 returns the same value: the
        // camera's mix adds no tint to greys.
        const Vec3 row = ChartFixture::camera().row(r);
        EXPECT_NEAR(row[0] + row[1] + row[2], 1, 1e-12);
    }
}

TEST(ColorChecker, ATileGridThatIsNoChartIsNotFound) {
    // A 6 × 4 grid of like squares in two greys: a lattice, but not the chart's colours.
    std::vector<float> px(std::size_t(1200) * 800 * 4, 0.05f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 80; ++x) {
                    // Squares of 80 pixels start at (300, 200) and repeat every 100, which leaves
                    // gaps of 20 in the dark ground.
                    float* p = &px[(std::size_t(200 + r * 100 + y) * 1200 + 300 + c * 100 + x) * 4];
                    p[0] = p[1] = p[2] = (r + c) % 2 ? 0.6f : 0.3f;
                }
    // The fill put 0.05 in alpha too; it is set to opaque here.
    for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 1;
    // (Its colours score about 0.16 against the chart: not near enough to be taken for it.)
    EXPECT_FALSE(CC::find(Image::fromPixels({1200, 800}, std::move(px))));
    EXPECT_FALSE(CC::find(Image::constant({600, 400}, 0.5f, 0.5f, 0.5f)));
}

TEST(ColorChecker, CornerClicksInAnyOrderGiveTheSameReading) {
    auto shot = ChartFixture::shot(12);
    ASSERT_TRUE(shot);
    const auto found = CC::find(*shot);
    ASSERT_TRUE(found);
    // Centres are fractions of the picture, so those found in the full shot also fit this smaller
    // copy.
    const auto px = CC::pixels(resampleLanczos(*shot, fitLongEdge(shot->extent(), 1400)));
    std::vector<PointF> corners = {found->centers[0], found->centers[5], found->centers[23], found->centers[18]};
    // next_permutation stops after the highest order, so it must start from the lowest under the
    // same comparison to visit all 4! = 24.
    std::sort(corners.begin(), corners.end(), [](PointF a, PointF b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::optional<CC::Reading> first;
    int orders = 0;
    do {
        const auto r = CC::fromCorners(corners, px);
        ASSERT_TRUE(r);
        // Corners given by hand yield a reading that is not marked as found automatically.
        EXPECT_FALSE(r->found);
        EXPECT_LT(CC::orderError(r->colours), 0.05);
        if (!first) first = r;
        else EXPECT_EQ(r->centers, first->centers);
        ++orders;
    } while (std::next_permutation(corners.begin(), corners.end(),
                                   [](PointF a, PointF b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }));
    EXPECT_EQ(orders, 24);
    // Exactly four corners are accepted: three or five give no reading.
    EXPECT_FALSE(CC::fromCorners({corners[0], corners[1], corners[2]}, px));
    EXPECT_FALSE(CC::fromCorners({corners[0], corners[1], corners[2], corners[3], corners[0]}, px));
}

TEST(ColorChecker, CalibratingTheReferenceChangesNothing) {
    CC::Reading r;
    // The light differs from the reference's, so an identity matrix shows that calibrate balances
    // the colours before it fits.
    r.colours = underLight(referenceColours(), {0.7, 0.9, 1.2});
    const auto cal = CC::calibrate(r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(cal.matrix(i, j), i == j ? 1 : 0, 1e-9);
    EXPECT_NEAR(cal.before, 0, 1e-6);
    EXPECT_NEAR(cal.after, 0, 1e-6);
    ASSERT_EQ(cal.cube.size(), std::size_t(33 * 33 * 33 * 4));
    // Lattice black, white and a grey stay themselves.
    auto entry = [&](int r_, int g, int b) { return &cal.cube[std::size_t(((b * 33 + g) * 33 + r_) * 4)]; };
    for (int v : {0, 16, 32})
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(entry(v, v, v)[c], v / 32.0, 1e-6);
    // All chromatic patches read alike: the fit is degenerate and keeps the identity rows.
    CC::Reading flat;
    flat.colours = std::vector<Vec3>(24, Vec3{0.5, 0.5, 0.5});
    const auto same = CC::calibrate(flat);
    EXPECT_EQ(same.matrix, Mat3::identity());
}

TEST(ColorChecker, ACastCameraIsCorrectedAndGreysStayGrey) {
    for (double degrees : {0.0, 12.0, 183.0}) {
        auto shot = ChartFixture::shot(degrees);
        ASSERT_TRUE(shot);
        const auto reading = CC::find(*shot);
        ASSERT_TRUE(reading) << degrees;
        const auto cal = CC::calibrate(*reading);
        EXPECT_LT(cal.after, 0.4 * cal.before) << degrees << ": " << cal.before << " -> " << cal.after;
        // Each output is 0.3 times the sum of its matrix row, so it stays 0.3 only while that row
        // sums to 1.
        const Vec3 grey = cal.matrix * Vec3{0.3, 0.3, 0.3};
        EXPECT_NEAR(grey[0], 0.3, 1e-9);
        EXPECT_NEAR(grey[2], 0.3, 1e-9);
    }
}

// A harder photo of the chart: seen in perspective, darker towards the corners, noisy. The
// calibration still brings the white-balanced patches within about one CIEDE2000 unit.
TEST(ColorChecker, APhotographedChartIsCalibratedToWithinOneDeltaE2000) {
    auto shot = ChartFixture::shot(8);
    ASSERT_TRUE(shot);
    // Three of the picture's corners are paired with shifted ones and the bottom right stays, so
    // the sides no longer run parallel and the patches no longer form an even grid.
    const Homography tilt = Homography::fromQuad({PointF{0, 0}, {2400, 0}, {2400, 1600}, {0, 1600}},
                                                 {PointF{60, 40}, {2330, 0}, {2400, 1600}, {20, 1530}});
    Image photo = warpPerspective(*shot, tilt, shot->extent(), EdgeMode::clamp);
    std::vector<float> px = photo.readBack();
    // A fixed seed repeats the same noise on each run, so the limits below do not pass or fail by
    // chance.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 0.004f);
    for (int y = 0; y < 1600; ++y)
        for (int x = 0; x < 2400; ++x) {
            // 1442 is half the picture's diagonal, so the squared distance reaches about 1 in the
            // corners, where the light falls to 0.85.
            const double dx = (x - 1200) / 1442.0, dy = (y - 800) / 1442.0;
            const float fall = float(1 - 0.15 * (dx * dx + dy * dy));
            float* p = &px[(std::size_t(y) * 2400 + x) * 4];
            // Noise can push a dark value below zero, so it is held at 0. Alpha is left alone.
            for (int c = 0; c < 3; ++c) p[c] = std::max(0.0f, p[c] * fall + noise(random));
        }
    photo = Image::fromPixels({2400, 1600}, std::move(px));
    const auto reading = CC::find(photo);
    ASSERT_TRUE(reading);
    const auto cal = CC::calibrate(*reading);
    std::vector<Vec3> lin;
    for (const Vec3& c : reading->colours) lin.push_back(CC::decoded(c));
    const Vec3 g = CC::gains(lin);
    double before = 0, after = 0, worstBefore = 0, worstAfter = 0;
    for (int k = 0; k < 24; ++k) {
        // The matrix was fitted to balanced colours, so the gains must be applied first; the error
        // before calibration is measured on the balanced colours too.
        const Vec3 bal{g[0] * lin[k][0], g[1] * lin[k][1], g[2] * lin[k][2]};
        const Vec3 fixed = cal.matrix * bal;
        const Vec3 ref = CC::decoded(CC::reference()[k]);
        const double b = test::deltaE00(bal, ref), a = test::deltaE00(fixed, ref);
        // Each patch adds a twenty-fourth, so the sums end as means. The worst values are printed
        // but not tested.
        before += b / 24, after += a / 24;
        worstBefore = std::max(worstBefore, b), worstAfter = std::max(worstAfter, a);
    }
    std::printf("chart calibration, mean (max) dE00: before %.2f (%.2f), after %.2f (%.2f)\n", before, worstBefore,
                after, worstAfter);
    // The limit below means something only if the photo starts clearly wrong, so the uncorrected
    // mean must exceed 2.
    EXPECT_GT(before, 2.0);
    EXPECT_LT(after, 1.0);
}
