/*
 * Checks the soft-proof cube from three sides: its own layout and caching, a few colours whose
 * fate on a press is known, and its agreement with Little CMS, called as a library and run as
 * transicc. Colours travel as encoded Display P3 triples and become linear sRGB for measuring
 * ΔE00. probeColours() supplies the inputs, lcmsProof() or transicc the reference, and
 * largestCubeError() compares the two. Tests that need the press profile skip themselves when it
 * is not installed, while the RGB paper profile is written by the tests that use it.
 */
#include "print/soft_proof.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include <lcms2.h>

#include "colour/color_space.h"
#include "engine/engine.h"
#include "engine/proof_cube.h"
#include "platform/icc.h"
#include "platform/soft_proof.h"
#include "print/proof_settings.h"
#include "print_fixtures.h"
#include "support/delta_e.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"
#include "tools/color_checker.h"

using namespace k58;
using k58::test::TempDir;

namespace soft_proof_test {
namespace {

using Colour = std::array<double, 3>;

// pressProfile() may be empty, so a test calls NEED_PRESS first. The paper and gamut flags keep
// their defaults, both off.
ProofSettings pressProof(ProofSettings::Intent intent = ProofSettings::Intent::relative) {
    ProofSettings s;
    s.profilePath = test::pressProfile().string();
    s.intent = intent;
    return s;
}

// An entry is four floats, with red running fastest, then green, then blue. In a cube of 33, entry
// (0, 0, 32) is number (32 × 33 + 0) × 33 + 0 = 34848 and starts at float 139392. The indices must
// lie in 0 to n − 1; the fourth float is dropped.
Colour entry(const ColourCube& cube, int r, int g, int b) {
    const float* v = cube.data() + 4 * ((std::size_t(b) * cube.n + g) * cube.n + r);
    return {v[0], v[1], v[2]};
}

// Encoded Display P3 → linear sRGB, for ΔE00.
test::Rgb linearSRGB(const Colour& p3) {
    // The matrix holds for linear light only, so the encoding comes off first. Colours outside
    // sRGB come out with components below 0 or above 1.
    const Vec3 v = CS::p3ToSRGB * CS::toLinear(Vec3{p3[0], p3[1], p3[2]});
    return {v[0], v[1], v[2]};
}

// The colours a proof cube is held to: pseudo-random ones and a lattice a third of a step off
// the cube's own, encoded Display P3.
std::vector<Colour> probeColours() {
    std::vector<Colour> out;
    // The fixed seed repeats the same colours from run to run, so a failure can be reproduced.
    std::mt19937 random(58);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 6000; ++i) out.push_back({unit(random), unit(random), unit(random)});
    const double step = 1.0 / (SoftProof::previewCubeSize - 1);
    // Takes every fifth cell in each direction, a third of the way in, where the lookup has to
    // interpolate. The last coordinate is 11 × 5 + 1/3 = 55⅓ steps, which stays within 0 to 1 as
    // long as the cube has at least 57 entries a side. These 12³ = 1728 colours join the 6000
    // random ones, 7728 in all.
    for (int b = 0; b < 12; ++b)
        for (int g = 0; g < 12; ++g)
            for (int r = 0; r < 12; ++r) out.push_back({(r * 5 + 1.0 / 3) * step, (g * 5 + 1.0 / 3) * step, (b * 5 + 1.0 / 3) * step});
    return out;
}

// The largest ΔE00 between the preview's cube looked up at each colour and `reference` of it
// (both clamped to the cube's range, as the cube holds them).
double largestCubeError(const ProofSettings& settings, const std::vector<Colour>& colours,
                        const std::vector<Colour>& reference) {
    const auto cube = SoftProof::cube(settings, SoftProof::previewCubeSize);
    // No cube counts as a huge error, so a caller's upper bound fails instead of passing on
    // nothing.
    if (!cube) return 1e9;
    double largest = 0;
    // The two lists are matched by index, so `reference` must be at least as long as `colours`.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        Colour want = reference[i];
        for (double& v : want) v = std::clamp(v, 0.0, 1.0);
        largest = std::max(largest, test::deltaE00(linearSRGB(cube->sample(colours[i])), linearSRGB(want)));
    }
    return largest;
}

// Little CMS's own soft proof of the colours (Display P3 → profile → Display P3, the intent
// into the profile and relative back), as its transicc makes it.
std::vector<Colour> lcmsProof(const std::filesystem::path& profile, int intent, const std::vector<Colour>& colours) {
    const auto& bytes = iccProfile(ColourSpace::displayP3);
    cmsHPROFILE p3 = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    cmsHPROFILE printer = cmsOpenProfileFromFile(profile.c_str(), "r");
    // TYPE_RGB_DBL reads three doubles a pixel, just as a vector of Colour lies in memory, so the
    // vectors are passed without copying. Without the soft-proofing flag Little CMS would leave
    // the printer profile out and convert straight from Display P3 to itself.
    cmsHTRANSFORM t = cmsCreateProofingTransform(p3, TYPE_RGB_DBL, p3, TYPE_RGB_DBL, printer, cmsUInt32Number(intent),
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_SOFTPROOFING | cmsFLAGS_NOCACHE);
    std::vector<Colour> out(colours.size());
    // Without a transform the result stays black throughout, which the comparison then reports as
    // a large error.
    if (t) cmsDoTransform(t, colours.data(), out.data(), cmsUInt32Number(colours.size()));
    if (t) cmsDeleteTransform(t);
    cmsCloseProfile(printer);
    cmsCloseProfile(p3);
    return out;
}

// A macro, not a function: GTEST_SKIP returns from the function it stands in, so inside a helper
// it would leave the helper and the test would run on.
#define NEED_PRESS()                                                                   \
    if (test::pressProfile().empty()) GTEST_SKIP() << "libgs-common's press profile is not installed"

}  // namespace

// Black and white differ in lightness alone, which colourDifference weighs at a third of what
// difference does: 33.3 against 100.
TEST(SoftProof, DifferencesMeasureOKLab) {
    const Colour black{0, 0, 0}, white{1, 1, 1};
    EXPECT_NEAR(SoftProof::colourDifference(black, white), 100.0 / 3, 0.1);
    EXPECT_NEAR(SoftProof::difference(black, white), 100, 0.1);
    EXPECT_EQ(SoftProof::colourDifference(white, white), 0);
    EXPECT_EQ(SoftProof::difference({0.3, 0.5, 0.7}, {0.3, 0.5, 0.7}), 0);
    // Were the sign dropped, −0.1 and 0.1 would be one colour and the difference 0.
    EXPECT_GT(SoftProof::difference({-0.1, 0, 0}, {0.1, 0, 0}), 1) << "a negative component keeps its sign";
}

// Both an unset path and a path to no file give no cube, so callers must check before they use
// one.
TEST(SoftProof, NoProfileMakesNoCube) {
    EXPECT_FALSE(SoftProof::cube(ProofSettings{}, 33));
    ProofSettings gone;
    gone.profilePath = "/nowhere/paper.icc";
    EXPECT_FALSE(SoftProof::cube(gone, 33));
}

TEST(SoftProof, TheCubeIsKeptForTheSameSettings) {
    NEED_PRESS();
    ProofSettings s = pressProof();
    const auto first = SoftProof::cube(s, 33);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->n, 33);
    // 33³ = 35937 entries of four floats, 16 bytes each, make 574992 bytes.
    ASSERT_EQ(first->values->size() * sizeof(float), 574'992u);
    for (std::size_t i = 3; i < first->values->size(); i += 4) ASSERT_EQ((*first->values)[i], 1.0f);
    s.added = {"/somewhere/else.icc"};
    const auto again = SoftProof::cube(s, 33);
    // `values` is compared as a pointer here, so equality means the kept table itself came back
    // and was not computed again.
    EXPECT_EQ(again->values, first->values) << "the added list is no part of the cube";
    s.simulatePaper = true;
    const auto paper = SoftProof::cube(s, 33);
    EXPECT_NE(paper->values, first->values);
    EXPECT_NE(SoftProof::cubeKey(s, 33), SoftProof::cubeKey(pressProof(), 33));
    // The key spells out the path, the intent, both flags and the size, so a change in one of them
    // makes another cube.
    EXPECT_EQ(SoftProof::cubeKey(pressProof(), 17), test::pressProfile().string() + "|relative|false|false|17");
}

// The preview's proof stage in the engine: the same cube as the print's, kept for its transform.
TEST(SoftProof, TheEnginesPreviewCubeIsTheProofsCube) {
    NEED_PRESS();
    Engine engine;
    const ProofSettings s = pressProof();
    const auto kept = engine.proofCube(SoftProof::transform(s));
    const auto cube = SoftProof::cube(s, SoftProof::previewCubeSize);
    ASSERT_TRUE(kept && cube);
    EXPECT_EQ(kept->n, cube->n);
    // The contents are compared, not the pointers: the engine and SoftProof need not share one
    // table.
    EXPECT_EQ(*kept->values, *cube->values);
    EXPECT_EQ(engine.proofCube(SoftProof::transform(s)), kept) << "asked again: the kept cube";
    ProofSettings warned = s;
    warned.gamutWarning = true;
    // The gamut warning has to reach the engine's choice of cube too, or the preview would go on
    // showing the unmarked one.
    EXPECT_NE(*engine.proofCube(SoftProof::transform(warned))->values, *kept->values);
}

TEST(SoftProof, APressCannotReachBlueButKeepsGrey) {
    NEED_PRESS();
    const auto cube = SoftProof::cube(pressProof(), 33);
    ASSERT_TRUE(cube);
    // Index 32 of 33 is the component 1 and index 16 is 0.5, so these entries are the proofs of
    // pure Display P3 blue and of middle grey.
    EXPECT_GT(SoftProof::difference(entry(*cube, 0, 0, 32), {0, 0, 1}), 10);
    EXPECT_LT(SoftProof::difference(entry(*cube, 16, 16, 16), {0.5, 0.5, 0.5}), 6);
}

TEST(SoftProof, TheGamutWarningMarksWhatThePrintCannotReach) {
    NEED_PRESS();
    ProofSettings s = pressProof();
    s.gamutWarning = true;
    const auto cube = SoftProof::cube(s, 33);
    ASSERT_TRUE(cube);
    // Entry 1056 starts 4224 floats in. It must hold the marking colour itself, not a proofed
    // green, so its four values are compared directly.
    const float* green = cube->data() + 4 * 1056;
    ASSERT_EQ((0 * 33 + 32) * 33 + 0, 1056) << "green's entry: (blue × n + green) × n + red";
    EXPECT_FLOAT_EQ(green[0], 0.62f);
    EXPECT_FLOAT_EQ(green[1], 0.62f);
    EXPECT_FLOAT_EQ(green[2], 0.66f);
    EXPECT_FLOAT_EQ(green[3], 1.0f);
    const Colour grey = entry(*cube, 16, 16, 16);
    EXPECT_LT(SoftProof::difference(grey, {0.5, 0.5, 0.5}), 6) << "a grey the press prints is not marked";
}

TEST(SoftProof, ApplyLooksThePictureUpInDisplayP3) {
    NEED_PRESS();
    const auto cube = SoftProof::cube(pressProof(), 33);
    ASSERT_TRUE(cube);
    // Pure blue in the working space (linear sRGB) is inside Display P3's blue corner region.
    const Image blue = Image::constant({4, 4}, 0, 0, 1);
    // The picture goes in and comes out as linear sRGB. Both the result and the original blue are
    // then taken to encoded Display P3 by the same steps, which leaves the proof as the one
    // difference between them.
    const auto p = SoftProof::apply(blue, *cube).pixel(1, 1);
    const Vec3 shown = CS::toEncoded(CS::srgbToP3 * Vec3{p[0], p[1], p[2]});
    const Vec3 original = CS::toEncoded(CS::srgbToP3 * Vec3{0, 0, 1});
    EXPECT_GT(SoftProof::difference({shown[0], shown[1], shown[2]}, {original[0], original[1], original[2]}), 10);
    EXPECT_FLOAT_EQ(p[3], 1);
}

// The chart's colours through the press profile, and lcms2's own command-line tool on the
// same profiles and intents, agree patch by patch.
TEST(SoftProof, TheChartsProofAgreesWithTransicc) {
    NEED_PRESS();
    const std::string transicc = test::toolPath("transicc");
    if (transicc.empty()) GTEST_SKIP() << "transicc (liblcms2-utils) is not installed";
    TempDir dir;
    const auto p3 = dir / "DisplayP3.icc";
    test::writeFileBytes(p3, iccProfile(ColourSpace::displayP3));
    std::vector<Colour> patches;
    for (const Vec3& srgb : ColorChecker::reference()) {
        // The chart's values are encoded sRGB: they are made linear, moved to Display P3 by the
        // matrix and encoded again.
        const Vec3 v = CS::toEncoded(CS::srgbToP3 * CS::toLinear(srgb));
        patches.push_back({v[0], v[1], v[2]});
    }
    // And the corners of the cube, far out of the press's reach.
    for (int i = 1; i < 8; ++i) patches.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
    // The same patches in two forms: floats from 0 to 1 in a row for roundTrip(), and lines of
    // text from 0 to 255 for transicc. Nine digits keep the printing from adding an error of its
    // own.
    std::vector<float> flat;
    std::string input;
    for (const Colour& c : patches) {
        for (double v : c) flat.push_back(float(v));
        std::ostringstream line;
        line.precision(9);
        line << c[0] * 255 << ' ' << c[1] * 255 << ' ' << c[2] * 255 << '\n';
        input += line.str();
    }
    test::writeFileBytes(dir / "in.txt", std::vector<std::uint8_t>(input.begin(), input.end()));

    struct Case {
        const char* what;
        SoftProof::Intent intent, proofIntent;
        const char* t;
        const char* m;
    };
    // "-t" is the intent into the printer profile and "-m" the one back out, numbered 0 for
    // perceptual, 1 for relative and 3 for absolute colorimetric. Absolute on the way back lets
    // the paper's own white show.
    const Case cases[] = {
        {"perceptual", SoftProof::Intent::perceptual, SoftProof::Intent::relativeColorimetric, "-t0", "-m1"},
        {"relative", SoftProof::Intent::relativeColorimetric, SoftProof::Intent::relativeColorimetric, "-t1", "-m1"},
        {"paper and ink", SoftProof::Intent::relativeColorimetric, SoftProof::Intent::absoluteColorimetric, "-t1", "-m3"},
    };
    for (const Case& c : cases) {
        const auto ours = SoftProof::roundTrip(flat, patches.size(), test::pressProfile(), c.intent, c.proofIntent, false);
        ASSERT_TRUE(ours) << c.what;
        // transicc takes its colours from standard input, so a shell is needed for the
        // redirection. "-n" cuts its output down to bare numbers, which the stream below reads
        // three to a patch.
        const auto run = test::runProgram("/bin/sh", {"-c", "\"" + transicc + "\" -n " + c.t + " -i\"" + p3.string() +
                                                                 "\" -o\"" + p3.string() + "\" -p\"" +
                                                                 test::pressProfile().string() + "\" " + c.m + " < \"" +
                                                                 (dir / "in.txt").string() + "\""});
        ASSERT_EQ(run.status, 0) << run.err;
        std::istringstream out(run.out);
        for (std::size_t i = 0; i < patches.size(); ++i) {
            Colour theirs;
            ASSERT_TRUE(out >> theirs[0] >> theirs[1] >> theirs[2]) << c.what << ": patch " << i << "\n" << run.out;
            for (double& v : theirs) v /= 255;
            const Colour mine{(*ours)[3 * i], (*ours)[3 * i + 1], (*ours)[3 * i + 2]};
            EXPECT_LT(test::deltaE00(linearSRGB(mine), linearSRGB(theirs)), 0.5) << c.what << ": patch " << i;
        }
    }
}

// The preview's cube against the transform it stands for: within half a ΔE2000 for a printer
// profile of RGB paper, at both intents; within three quarters for the press, whose own tables bend
// where its black comes in.
TEST(SoftProof, ThePreviewsCubeKeepsCloseToTheTransform) {
    TempDir dir;
    test::writeRgbPrinterProfile(dir / "paper.icc", "Paper");
    const auto colours = probeColours();
    struct Case {
        std::filesystem::path profile;
        ProofSettings::Intent intent;
        int lcmsIntent;
        double within;
    };
    // Each case names its intent twice, once for the settings and once for Little CMS; the two
    // must mean the same, or the test would compare different proofs.
    std::vector<Case> cases{{dir / "paper.icc", ProofSettings::Intent::perceptual, INTENT_PERCEPTUAL, 0.5},
                            {dir / "paper.icc", ProofSettings::Intent::relative, INTENT_RELATIVE_COLORIMETRIC, 0.5}};
    // The paper cases run on any machine; the press joins them where it is installed.
    if (!test::pressProfile().empty())
        cases.push_back({test::pressProfile(), ProofSettings::Intent::relative, INTENT_RELATIVE_COLORIMETRIC, 0.75});
    for (const Case& c : cases) {
        ProofSettings s;
        s.profilePath = c.profile.string();
        s.intent = c.intent;
        // The reference is computed for each colour directly, so the error found includes what the
        // cube loses by interpolating between its entries. The bound is on the worst colour, not
        // the average.
        EXPECT_LE(largestCubeError(s, colours, lcmsProof(c.profile, c.lcmsIntent, colours)), c.within)
            << c.profile << " " << ProofSettings::rawValue(c.intent);
    }
}

// The same against lcms2's command-line tool, on the same colours.
TEST(SoftProof, ThePreviewsCubeAgreesWithTransicc) {
    const std::string transicc = test::toolPath("transicc");
    if (transicc.empty()) GTEST_SKIP() << "transicc (liblcms2-utils) is not installed";
    TempDir dir;
    test::writeRgbPrinterProfile(dir / "paper.icc", "Paper");
    const auto p3 = dir / "DisplayP3.icc";
    test::writeFileBytes(p3, iccProfile(ColourSpace::displayP3));
    const auto colours = probeColours();
    std::string input;
    for (const Colour& c : colours) {
        std::ostringstream line;
        line.precision(9);
        line << c[0] * 255 << ' ' << c[1] * 255 << ' ' << c[2] * 255 << '\n';
        input += line.str();
    }
    test::writeFileBytes(dir / "in.txt", std::vector<std::uint8_t>(input.begin(), input.end()));
    // "-c0" turns off transicc's precalculated table: the reference should be the transform
    // itself, not another interpolation of it.
    for (const auto& [intent, t] : {std::pair{ProofSettings::Intent::perceptual, "-t0"}, {ProofSettings::Intent::relative, "-t1"}}) {
        const auto run = test::runProgram("/bin/sh", {"-c", "\"" + transicc + "\" -n -c0 " + t + " -m1 -i\"" + p3.string() +
                                                                 "\" -o\"" + p3.string() + "\" -p\"" +
                                                                 (dir / "paper.icc").string() + "\" < \"" +
                                                                 (dir / "in.txt").string() + "\""});
        ASSERT_EQ(run.status, 0) << run.err;
        std::istringstream out(run.out);
        // Sized beforehand, so that each result keeps the index of its colour; a missing number
        // stops the test.
        std::vector<Colour> theirs(colours.size());
        for (Colour& c : theirs) {
            ASSERT_TRUE(out >> c[0] >> c[1] >> c[2]);
            for (double& v : c) v /= 255;
        }
        ProofSettings s;
        s.profilePath = (dir / "paper.icc").string();
        s.intent = intent;
        EXPECT_LE(largestCubeError(s, colours, theirs), 0.5) << ProofSettings::rawValue(intent);
    }
}
}  // namespace soft_proof_test
