/*
 * Fits a film look to synthetic photo and scan pairs and checks each stage of that work. The
 * pieces come first: placing one edge map inside another, building the maps, cropping, and
 * choosing colour pairs. Whole pictures follow, where photo and scan are lined up, their colours
 * paired and a cube fitted, for one scan or a pool of them. Fits are judged by how far the error
 * falls, not by exact cube values, and the seeds are fixed so that a run repeats.
 */
#include "engine/film_calibration.h"

#include "colour/lut_builder.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/filters.h"
#include "support/cube_checks.h"
#include "support/temp_dir.h"
#include "synthetic_image.h"
#include "synthetic_scan.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace k58;
using namespace k58::FilmCalibration;
using k58::test::FilmLook;
using k58::test::ScanGeometry;

namespace film_calibration_test {
namespace {

// Three to two, so an edge map 160 wide comes out 160 × 240 / 360 = 106.67, rounded to 107 rows.
// The edge map test depends on this shape.
constexpr int kWidth = 360, kHeight = 240;

Image photoOf(std::uint32_t seed) { return test::syntheticScene(kWidth, kHeight, seed); }

// Independent noise, so a window resembles no place in the map but its own. Smooth values would
// let neighbouring places score nearly as well.
EdgeMap randomMap(int w, int h, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> z(0, 1);
    EdgeMap m{w, h, {}};
    for (int i = 0; i < w * h; ++i) m.values.push_back(z(random));
    return m;
}

// A window of the map, z-scored as every template is: it correlates 1 with its place.
EdgeMap window(const EdgeMap& big, int x, int y, int w, int h) {
    EdgeMap m{w, h, {}};
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) m.values.push_back(big.values[std::size_t(y + j) * big.width + x + i]);
    // Population figures: the variance is the mean of the squares less the square of the mean. The
    // window must not be flat, or sd is 0 and the division below has no meaning.
    double sum = 0, sum2 = 0;
    for (float v : m.values) sum += v, sum2 += double(v) * v;
    const double mean = sum / m.values.size(), sd = std::sqrt(sum2 / m.values.size() - mean * mean);
    for (float& v : m.values) v = float((v - mean) / sd);
    return m;
}

// The look's colours baked as a cube in the sRGB domain.
std::vector<float> cubeOf(const FilmLook& look, int n) {
    return LUTBuilder::bake(n, [&](const Vec3& c) { return look(c); });
}

}  // namespace

TEST(FilmCalibration, PlaceFindsTheBestCorrelatedWindow) {
    const EdgeMap big = randomMap(60, 40, 1);
    const EdgeMap part = window(big, 17, 9, 24, 16);
    struct Case {
        const char* what;
        EdgeMap small, big;
        std::optional<Around> around;
        Placement expected;
    };
    // All-zero maps score the same everywhere, so these show which position wins a tie. Around{5,
    // 6, 2} starts at 5 − 2 = 3 and 6 − 2 = 4, hence {3, 4}.
    const EdgeMap flat{10, 8, std::vector<float>(80, 0.0f)}, flatBig{30, 20, std::vector<float>(600, 0.0f)};
    // Around{15, 10, 3} reaches x 12 to 18 and y 7 to 13, which takes in the true place at 17, 9.
    // A template that fits nowhere scores −1, below the 0 of a flat map.
    const Case cases[] = {
        {"everywhere", part, big, std::nullopt, {17, 9, 1}},
        {"around the place", part, big, Around{15, 10, 3}, {17, 9, 1}},
        {"a template larger than the map", big, part, std::nullopt, {0, 0, -1}},
        {"flat maps tie everywhere: the first position", flat, flatBig, std::nullopt, {0, 0, 0}},
        {"ties around a place: its first position", flat, flatBig, Around{5, 6, 2}, {3, 4, 0}},
    };
    for (const Case& c : cases) {
        const Placement p = place(c.small, c.big, c.around);
        EXPECT_EQ(p.x, c.expected.x) << c.what;
        EXPECT_EQ(p.y, c.expected.y) << c.what;
        EXPECT_NEAR(p.score, c.expected.score, 1e-3) << c.what;
    }
    // Away from the true place, something worse is found, still within the window.
    const Placement elsewhere = place(part, big, Around{30, 20, 2});
    EXPECT_LE(std::abs(elsewhere.x - 30), 2);
    EXPECT_LE(std::abs(elsewhere.y - 20), 2);
    // Unrelated noise over 24 × 16 = 384 values correlates by about 1 / √384 ≈ 0.05, so 0.5 leaves
    // wide room even for the best of the places searched.
    EXPECT_LT(elsewhere.score, 0.5f);
}

TEST(FilmCalibration, EdgeMapsAreZScoredStructure) {
    const Image photo = photoOf(1);
    const EdgeMap m = edgeMap(photo, 160);
    EXPECT_EQ(m.width, 160);
    EXPECT_EQ(m.height, 107);  // the photo's proportions
    ASSERT_EQ(m.values.size(), 160u * 107);
    double sum = 0, sum2 = 0;
    for (float v : m.values) sum += v, sum2 += double(v) * v;
    EXPECT_NEAR(sum / double(m.values.size()), 0, 1e-4);
    EXPECT_NEAR(sum2 / double(m.values.size()), 1, 1e-3);

    EXPECT_EQ(edgeMap(photo, 50, 30).height, 30);
    EXPECT_EQ(edgeMap(Image::constant({400, 4}, 0.5f, 0.5f, 0.5f), 100).height, 4);  // at least 4 rows
    // A flat picture has no structure at all.
    for (float v : edgeMap(Image::constant({90, 60}, 0.3f, 0.4f, 0.5f), 64).values) ASSERT_EQ(v, 0);
}

TEST(FilmCalibration, CropResizeTakesTheRectangleFromTheTop) {
    // Quadrants: red top left, green top right, blue bottom left, white bottom right.
    const Image quads = test::imageOf(80, 60, [](int x, int y) -> std::array<float, 3> {
        if (y < 30) return x < 40 ? std::array<float, 3>{1, 0, 0} : std::array<float, 3>{0, 1, 0};
        return x < 40 ? std::array<float, 3>{0, 0, 1} : std::array<float, 3>{1, 1, 1};
    });
    // The rectangle is in fractions of the picture, origin then size: x 40 to 80, y 0 to 30. Were
    // y counted from the bottom, this would return the white quadrant. The checks read near the
    // centre, clear of any blending at the quadrants' borders.
    const Image topRight = cropResize(quads, Rect{{0.5, 0}, {0.5, 0.5}}, Extent{30, 12});
    EXPECT_EQ(topRight.extent(), (Extent{30, 12}));
    const auto centre = topRight.pixel(15, 6);
    EXPECT_NEAR(centre[0], 0, 1e-4);
    EXPECT_NEAR(centre[1], 1, 1e-4);
    const auto bottomLeft = cropResize(quads, Rect{{0, 0.5}, {0.5, 0.5}}, Extent{20, 20}).pixel(10, 10);
    EXPECT_NEAR(bottomLeft[2], 1, 1e-4);
    EXPECT_NEAR(bottomLeft[0], 0, 1e-4);
}

TEST(FilmCalibration, SamplesComeFromFlatCoveredUnclippedPlaces) {
    // Left half a dark red, right half a light blue; a clipped white and a black stripe.
    const Image photo = test::imageOf(120, 90, [](int x, int y) -> std::array<float, 3> {
        if (y < 12) return {1, 1, 1};
        if (y >= 78) return {0, 0, 0};
        return x < 60 ? std::array<float, 3>{0.2f, 0.05f, 0.04f} : std::array<float, 3>{0.25f, 0.5f, 0.8f};
    });
    // The film covers only the right half.
    std::vector<float> px(120 * 90 * 4, 0.0f);
    // The film spans the full height, stripes included, so alpha can't rule the stripes out; they
    // must go because the photo is clipped there. The dark red half is the reverse: usable
    // colours, but film alpha 0.
    for (int y = 0; y < 90; ++y)
        for (int x = 60; x < 120; ++x) {
            float* p = &px[(std::size_t(y) * 120 + x) * 4];
            p[0] = 0.25f, p[1] = 0.45f, p[2] = 0.6f, p[3] = 1;
        }
    const Image film = Image::fromPixels({120, 90}, std::move(px));
    const auto pairs = samplePairs(photo, film);
    // Every pair is the covered light blue (one colour cell: at most 30 of them).
    EXPECT_EQ(pairs.size(), 30u);
    for (const ColourPair& p : pairs) {
        EXPECT_NEAR(p.digital[2], CS::toEncoded(0.8), 1e-3);
        EXPECT_NEAR(p.film[0], CS::toEncoded(0.25), 1e-3);
        EXPECT_NEAR(p.film[2], CS::toEncoded(0.6), 1e-3);
    }
    // No pair from a photo too small, or a film that covers nothing.
    const Image tiny = Image::constant({8, 8}, 0.3f, 0.3f, 0.3f);
    EXPECT_TRUE(samplePairs(tiny, tiny).empty());
    EXPECT_TRUE(samplePairs(photo, Image::blank({120, 90})).empty());

    // A photo of many colours: no 12 × 12 × 12 colour cell holds more than 30 pairs.
    const auto many = samplePairs(photoOf(4), photoOf(4));
    ASSERT_GT(many.size(), 200u);
    std::vector<int> cells(1728, 0);
    for (const ColourPair& p : many) {
        const Vec3& c = p.digital;
        // Scaling by 11.99 keeps a channel of exactly 1 in cell 11, so the largest index is 11 ×
        // 144 + 11 × 12 + 11 = 1727, the last counter. With 12 it would run past the end.
        ASSERT_LE(++cells[std::size_t(int(11.99 * c[0]) * 144 + int(11.99 * c[1]) * 12 + int(11.99 * c[2]))], 30);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.film[k], c[k], 1e-5);
    }
}

// A photo and its scan: the part the two share is found, lined up, and a look fitted that
// brings the photo's colours close to the scan's.
struct ScanCase {
    const char* what;
    bool scanCutDown;  // the photo shows part of the scan, so the scan is cut to it
};

class FilmCalibrationOfAScan : public testing::TestWithParam<ScanCase> {};

TEST_P(FilmCalibrationOfAScan, LooksFittedToSyntheticScans) {
    const ScanCase& c = GetParam();
    Image photo, scan;
    if (c.scanCutDown) {
        // The crop leaves 42 columns at each side and 28 rows above and below, a tenth of the
        // scene. The scan is made from the scene and not from the crop, so it shows more than the
        // photo.
        const Image scene = test::syntheticScene(420, 280, 9);
        photo = crop(scene, RectI{42, 28, 336, 224});
        scan = test::syntheticScan(scene, FilmLook{}, ScanGeometry{0, 0, 1, 1, 0.9, 0.005}, 0.01, 8);
    } else {
        photo = photoOf(1);
        scan = test::syntheticScan(photo, FilmLook{}, ScanGeometry{}, 0.01, 7);
    }
    const AlignedPair aligned = alignPair(photo, scan);
    EXPECT_TRUE(aligned.trusted);
    EXPECT_EQ(aligned.film.extent(), aligned.digital.extent());
    // Whichever picture shows less sets the size of both results, as the other is cut down to it.
    EXPECT_EQ(aligned.digital.extent(), c.scanCutDown ? photo.extent() : scan.extent());

    const Result r = calibrate(photo, scan);
    EXPECT_GE(r.samples, 200);
    EXPECT_TRUE(r.aligned);
    EXPECT_FALSE(r.mono);
    EXPECT_GT(r.errorBefore, 2);
    EXPECT_LT(r.errorAfter, 0.2 * r.errorBefore);
    ASSERT_NO_FATAL_FAILURE(test::expectCubeInRange(r.cube, 33));
}

INSTANTIATE_TEST_SUITE_P(Scans, FilmCalibrationOfAScan,
                         testing::Values(ScanCase{"the scan shows part of the photo", false},
                                         ScanCase{"the photo shows part of the scan", true}),
                         [](const testing::TestParamInfo<ScanCase>& info) {
                             // GoogleTest accepts no spaces in a parameter's name, so the
                             // sentences in what can't serve here.
                             return info.param.scanCutDown ? "PhotoShowsPartOfTheScan" : "ScanShowsPartOfThePhoto";
                         });

TEST(FilmCalibration, AScanOfAnotherSceneCannotBeLinedUp) {
    const Image scan = test::syntheticScan(photoOf(1), FilmLook{}, ScanGeometry{}, 0.01, 7);
    struct Case {
        const char* what;
        Image photo;
    };
    const Case cases[] = {
        {"another scene", photoOf(3)},
        {"a flat grey picture", Image::constant({kWidth, kHeight}, 0.2f, 0.2f, 0.2f)},
        {"an 8 × 8 picture", Image::constant({8, 8}, 0.2f, 0.3f, 0.4f)},
    };
    for (const Case& c : cases) {
        // EXPECT_THROW would check the type alone, and the message matters too. Reaching
        // ADD_FAILURE means calibrate returned a result.
        try {
            calibrate(c.photo, scan);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const QuillfernError& e) {
            EXPECT_EQ(e.message(), "Couldn't line the scan up with this photo. Use a scan of the same scene.")
                << c.what;
        }
    }
    EXPECT_THROW(calibrate(std::vector<std::pair<Image, Image>>{}, true), QuillfernError);
}

// Two photos with scans of one look, the second scan a stop darker.
struct PooledScans {
    // Members are initialised in the order they are declared, and scanA reads a while darker reads
    // b, so the photos have to stay first.
    Image a = photoOf(1), b = photoOf(5);
    Image scanA = test::syntheticScan(a, FilmLook{}, ScanGeometry{}, 0.005, 7);
    Image darker = colourMatrix(test::syntheticScan(b, FilmLook{}, ScanGeometry{0.1, 0.05, 0.8, 0.9, 1.0, 0}, 0.005, 8),
                                {0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}, {0, 0, 0, 0});
};

TEST(FilmCalibration, PooledScansWithTheirExposuresEvenedOut) {
    const PooledScans s;
    const Image flat = Image::constant({kWidth, kHeight}, 0.2f, 0.2f, 0.2f);  // gives nothing: skipped
    // Calibrated alone, a flat picture throws; in a pool it is passed over while others line up.
    // The last argument asks for the exposures to be evened out, which lets one look serve both
    // scans.
    const Result evened = calibrate({{s.a, s.scanA}, {s.b, s.darker}, {flat, s.scanA}}, true);
    EXPECT_GE(evened.samples, 400);
    EXPECT_LT(evened.errorAfter, 1);
    EXPECT_LT(evened.errorAfter, 0.25 * evened.errorBefore);
}

TEST(FilmCalibration, PooledScansLeftUnevenFitBadly) {
    // One look cannot fit both exposures.
    const PooledScans s;
    // With the evening turned off, similar photo colours map to film colours a stop apart, and the
    // fit can only settle between them. The error stays above 3, against below 1 when evened.
    EXPECT_GT(calibrate({{s.a, s.scanA}, {s.b, s.darker}}, false).errorAfter, 3);
}

TEST(FilmCalibration, EvaluateScoresALookAgainstItsScan) {
    const FilmLook look;
    const Image photo = photoOf(1);
    // The scan half a stop under: through the look, matching the exposure leaves little.
    const float under = float(std::exp2(-0.5));
    const Image scan = colourMatrix(test::syntheticScan(photo, look, ScanGeometry{}, 0.005, 7), {under, 0, 0, 0},
                                    {0, under, 0, 0}, {0, 0, under, 0}, {0, 0, 0, 1}, {0, 0, 0, 0});
    // The scores are errors, lower being better: with the look or with none, as the pictures stand
    // or with the exposure matched. The scan was dimmed by 2^−0.5 ≈ 0.71, so the unmatched scores
    // carry that offset too.
    const auto scores = evaluate(cubeOf(look, 33), 33, photo, scan);
    ASSERT_TRUE(scores.has_value());
    EXPECT_LT(scores->lookMatched, 1.0);
    EXPECT_LT(scores->lookMatched, 0.25 * scores->look);
    EXPECT_LT(scores->lookMatched, 0.25 * scores->noneMatched);
    EXPECT_LT(scores->noneMatched, scores->none);

    // A cube of 33 a side needs 33³ = 35,937 colours. Both refusals come back as an empty
    // optional, where calibrate throws for a scan of another scene.
    EXPECT_FALSE(evaluate(std::vector<float>(10, 0.5f), 33, photo, scan).has_value());  // not a cube
    EXPECT_FALSE(evaluate(cubeOf(look, 17), 17, photoOf(3), scan).has_value());        // nothing lines up
}

TEST(FilmCalibration, FitOfColourPairs) {
    std::mt19937 random(4);
    std::uniform_real_distribution<double> unit(0.02, 0.98);
    std::vector<ColourPair> same, grey;
    for (int i = 0; i < 2000; ++i) {
        const Vec3 d{unit(random), unit(random), unit(random)};
        same.push_back({d, d});
        // The weights add up to 1, so y stays between 0.02 and 0.98 like the channels it comes
        // from.
        const double y = 0.3 * d[0] + 0.59 * d[1] + 0.11 * d[2];
        grey.push_back({d, {y, y, y}});
    }
    const Result identical = fit(same, false);
    EXPECT_EQ(identical.samples, 2000);
    EXPECT_FALSE(identical.aligned);
    EXPECT_EQ(identical.errorBefore, 0);
    EXPECT_LT(identical.errorAfter, 0.3);
    EXPECT_FALSE(identical.mono);
    ASSERT_NO_FATAL_FAILURE(test::expectCubeInRange(identical.cube, 33));

    const Result mono = fit(grey, true);
    EXPECT_TRUE(mono.mono);
    EXPECT_GT(mono.errorBefore, 5);
    EXPECT_LT(mono.errorAfter, 0.1 * mono.errorBefore);
}

TEST(FilmCalibration, DebugPicturesAndLineWhenAsked) {
    const test::TempDir dir;
    const Image photo = photoOf(1);
    const Image scan = test::syntheticScan(photo, FilmLook{}, ScanGeometry{}, 0.01, 7);
    // Both variables must be set before the call, and are cleared before the checks so that later
    // tests in the same process don't inherit them.
    setenv("QUILLFERN_DEBUG_DIR", dir.path().c_str(), 1);
    setenv("QUILLFERN_DEBUG", "1", 1);
    testing::internal::CaptureStdout();
    const auto pairs = alignedPairs(photo, scan);
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("QUILLFERN_DEBUG");
    unsetenv("QUILLFERN_DEBUG_DIR");
    EXPECT_GE(pairs.size(), 200u);
    // rfind from position 0 can match only at the very start, so this asks that the output begins
    // with the text.
    EXPECT_EQ(out.rfind("film in digital: (", 0), 0u) << out;
    EXPECT_NE(out.find("; digital in film: ("), std::string::npos) << out;
    for (const char* name : {"digital.png", "film-aligned.png"}) {
        const Image written = readImage(dir / name);
        EXPECT_EQ(written.extent(), scan.extent()) << name;
    }
}
}  // namespace film_calibration_test
