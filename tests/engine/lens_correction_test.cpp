// The user's lens profiles in a render: the vignetting gain, the warp and its inverse, and
// when a profile applies.
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/lens_correction.h"
#include "engine/source_info.h"
#include "engine/stage_runner.h"
#include "support/lens_grid.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace k58;
using k58::test::lineGrid;
using k58::test::worstBend;

namespace {

// Lens and focal length stay at their defaults; a test that looks a profile up in the store sets
// them itself. "Body" has to equal the model in that test's SourceInfo.
LensProfile profileOf(double k1, double k2, double v1 = 0, double v2 = 0, double v3 = 0) {
    LensProfile p;
    p.camera = "Body";
    p.k1 = k1;
    p.k2 = k2;
    p.v1 = v1;
    p.v2 = v2;
    p.v3 = v3;
    return p;
}

}  // namespace

TEST(LensCorrection, NoCoefficientsLeaveThePictureAsItIs) {
    const Image grey = Image::constant({40, 30}, 0.5f, 0.4f, 0.3f);
    const Image out = lensCorrected(grey, profileOf(0, 0));
    // An equal kernel count shows that no work was queued at all, which equal pixels alone would
    // not prove.
    EXPECT_EQ(out.pendingKernelCount(), grey.pendingKernelCount());
    EXPECT_EQ(out.readBack(), grey.readBack());
}

TEST(LensCorrection, VignettingIsDividedOutWithAGainOfAtMostFive) {
    const Extent e{600, 400};
    const Image wall = Image::constant(e, 0.5f, 0.5f, 0.5f);
    struct Case {
        double v1, v2, v3, cornerGain;
    } cases[] = {
        {-0.3, 0, 0, 1 / 0.7},       // about 1.43
        {-0.3, -0.1, 0, 1 / 0.6},
        {-0.9, 0, 0, 5},            // 1 + v falls to 0.1: floored at 0.2
        {-1.5, 0, 0, 5},            // negative: floored too
    };
    // The gain is one over 1 + v1 + v2 + v3 at r = 1, with the divisor held at 0.2 or more: -0.3
    // and -0.1 leave 0.6, a gain of about 1.67. A gain of 5 takes the corner from 0.5 to 2.5, so
    // the result must not be clipped to 1 either.
    for (const auto& c : cases) {
        const Image out = lensCorrected(wall, profileOf(0, 0, c.v1, c.v2, c.v3));
        EXPECT_NEAR(out.pixel(300, 200)[1], 0.5, 0.002) << c.v1;  // the centre is untouched
        // The corner pixel lies just inside r = 1.
        EXPECT_NEAR(out.pixel(0, 0)[1] / 0.5, c.cornerGain, 0.02 * c.cornerGain) << c.v1;
        // The gain is for the colours only; the fourth channel stays 1 even where they are
        // multiplied by 5.
        EXPECT_EQ(out.pixel(0, 0)[3], 1.0f);
    }
}

TEST(LensCorrection, ADistortedGridComesOutStraightAgainAtItsSize) {
    const Extent e{1800, 1200};
    const Image grid = lineGrid(e);
    const Image distorted = lensDistorted(grid, -0.12, 0.02);
    ASSERT_EQ(distorted.extent(), e);
    const double bent = worstBend(distorted);
    // Makes sure the grid was really bent, as otherwise the straightness check below would pass
    // without any correction.
    EXPECT_GT(bent, 4.0);
    const Image straight = lensCorrected(distorted, profileOf(-0.12, 0.02));
    ASSERT_EQ(straight.extent(), e);
    EXPECT_LT(worstBend(straight), 0.5) << "distorted bend " << bent;
    // Lines land where they were, not only straight: a line away from the centre.
    EXPECT_LT(straight.pixel(241, 660)[1], 0.3f);
    // Five pixels to the left it must be bright again, so the dark value at 241 is a line in its
    // place and not a dark area. A correction with the wrong scale could give straight lines and
    // still fail here.
    EXPECT_GT(straight.pixel(236, 660)[1], 0.7f);
}

TEST(LensCorrection, TheInverseRadiusUndoesTheModel) {
    for (double r : {0.0, 0.2, 0.6, 1.0})
        for (auto [k1, k2] : {std::pair{-0.12, 0.02}, std::pair{0.1, 0.0}, std::pair{0.0, -0.05}}) {
            // The result is put back into the model, which must return r. For k1 = -0.12 and k2 =
            // 0.02, r = 1 comes from about 1.139: 1.139 × (1 - 0.156 + 0.034) is 1.000. Radius 0
            // must give 0.
            const double ru = undistortedRadius(r, k1, k2);
            EXPECT_NEAR(ru * (1 + k1 * ru * ru + k2 * std::pow(ru, 4)), r, 1e-4) << r << " " << k1;
        }
}

TEST(LensCorrection, AProfileAppliesAsTheEditAndTheSourceAllow) {
    struct Case {
        bool useProfile, lensCorrection, withBuiltIn, raw, video, applies;
    } cases[] = {
        {true, true, true, true, false, true},
        {true, false, true, true, false, false},  // raw decoded the other way from the measurement
        {true, false, false, true, false, true},
        {true, false, true, false, false, true},  // not raw: the built-in correction does not matter
        {false, true, true, true, false, false},
        {true, true, true, false, true, false},   // never a clip
    };
    // The profile must be turned on and the source must not be a video. For raw, the edit's lens
    // correction must also match the state in which the profile was measured; for other pictures
    // that comparison is left out.
    for (const auto& c : cases) {
        EditSettings s;
        s.useLensProfile = c.useProfile;
        s.lensCorrection = c.lensCorrection;
        SourceInfo info;
        info.isRAW = c.raw;
        info.isVideo = c.video;
        LensProfile p = profileOf(-0.1, 0);
        p.withBuiltIn = c.withBuiltIn;
        EXPECT_EQ(lensProfileApplies(p, s, info), c.applies)
            << c.useProfile << c.lensCorrection << c.withBuiltIn << c.raw << c.video;
    }
}

TEST(LensCorrection, TheRenderRunsTheStageForTheMatchingProfileOnly) {
    // Declared before the store, so the folder outlives it.
    test::TempDir dir;
    LensProfileStore store(dir / "Lens profiles.json");
    LensProfile p = profileOf(-0.1, 0.01, -0.2);
    p.lens = "Prime";
    p.focal = 35;
    store.save(p);
    EditSettings s;
    SourceInfo info;
    info.model = "Body";
    info.lens = "Prime";
    // 35.4 still finds the profile saved for 35, so the focal length need not match exactly.
    info.focal = 35.4;
    EXPECT_TRUE(renderLensProfile(s, info, store));
    // The lens name is compared with its case: "prime" does not find "Prime".
    info.lens = "prime";
    EXPECT_FALSE(renderLensProfile(s, info, store));
}
