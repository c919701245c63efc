#include "engine/post_crop_vignette.h"

#include "edit/edit_settings.h"
#include "engine/stage_context.h"
#include "synthetic_image.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace k58;

namespace {

EditSettings vignetted(double amount, double midpoint, double feather, double roundness) {
    EditSettings s;
    s.postVignette = amount;
    s.vignetteMidpoint = midpoint;
    s.vignetteFeather = feather;
    s.vignetteRoundness = roundness;
    return s;
}

}  // namespace

TEST(PostCropVignette, ShapeAndStrength) {
    // Mid grey 0.5 in a 201 × 101 frame: the centre pixel sits exactly on the frame's centre.
    const Image grey = Image::constant({201, 101}, 0.5f, 0.5f, 0.5f, 1);
    const Rect whole{{0, 0}, {201, 101}};
    struct Case {
        const char* what;
        EditSettings settings;
        int x, y;
        double expected;
    };
    const Case cases[] = {
        {"darkest: far corner three stops down", vignetted(-100, 50, 50, 0), 0, 0, 0.0625},
        {"lightest: far corner 80 % to white", vignetted(100, 50, 50, 0), 0, 0, 0.9},
        {"the centre is never touched", vignetted(-100, 50, 50, 0), 100, 50, 0.5},
        // Midpoint 0, feather 0: the falloff runs from 0.15 to 0.19 of the half size.
        {"before the falloff", vignetted(-100, 0, 0, 0), 114, 50, 0.5},
        {"inside the falloff", vignetted(-100, 0, 0, 0), 117, 50, 0.18882118381094248},
        {"past the falloff", vignetted(-100, 0, 0, 0), 120, 50, 0.0625},
        // Roundness −100 squares the shape (exponent 8): a point off the diagonal lies
        // nearer the inside than with the ellipse.
        {"square", vignetted(-100, 30, 20, -100), 150, 72, 0.4477362106511573},
        {"ellipse", vignetted(-100, 30, 20, 0), 150, 72, 0.09864261195871595},
        {"circle, lighter", vignetted(60, 30, 20, 100), 150, 72, 0.714010603019705},
        {"between ellipse and square", vignetted(-50, 50, 50, -50), 160, 90, 0.4415203467276643},
    };
    for (const Case& c : cases) {
        const auto p = postVignette(grey, c.settings, whole).pixel(c.x, c.y);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.expected, 2e-6) << c.what;
        EXPECT_EQ(p[3], 1) << c.what;
    }
    // Fully round, the falloff is a circle whatever the aspect of the frame.
    const Image round = postVignette(grey, vignetted(-100, 0, 30, 100), whole);
    EXPECT_EQ(round.pixel(140, 50), round.pixel(100, 90));
    const Image oval = postVignette(grey, vignetted(-100, 0, 30, 0), whole);
    EXPECT_NE(oval.pixel(140, 50), oval.pixel(100, 90));
}

TEST(PostCropVignette, NothingToDoLeavesThePicture) {
    const Image grey = Image::constant({20, 10}, 0.5f, 0.5f, 0.5f, 1).flattened();
    const Rect whole{{0, 0}, {20, 10}};
    EXPECT_FALSE(postCropVignetteActive(EditSettings{}));
    EXPECT_TRUE(k58::test::untouched(grey, postVignette(grey, vignetted(0, 50, 50, 0), whole)));
    EXPECT_TRUE(k58::test::untouched(grey, postVignette(grey, vignetted(-50, 50, 50, 0), Rect{{0, 0}, {1, 10}})));
    StageContext context;
    context.working = context.uncropped = grey.extent();
    EXPECT_TRUE(k58::test::untouched(grey, postCropVignetteStage(grey, EditSettings{}, context)));
}

TEST(PostCropVignette, FramedOnTheCropEvenWhileTheCropToolShowsEverything) {
    EditSettings s = vignetted(-100, 0, 0, 0);
    s.crop.rect = {{0.5, 0}, {0.5, 0.5}};
    StageContext context;
    // The crop tool open: the whole frame is rendered, the vignette sits on the crop.
    context.working = context.uncropped = {400, 200};
    EXPECT_EQ(postVignetteFrame(s, context, {400, 200}), (Rect{{200, 0}, {200, 100}}));
    const Image whole = postCropVignetteStage(Image::constant({400, 200}, 0.5f, 0.5f, 0.5f, 1), s, context);
    EXPECT_EQ(whole.pixel(299, 49)[0], 0.5f);   // the crop's centre
    EXPECT_LT(whole.pixel(100, 150)[0], 0.07f);  // outside the crop
    // Cropped: the picture is the frame.
    context.working = {200, 100};
    EXPECT_EQ(postVignetteFrame(s, context, {200, 100}), (Rect{{0, 0}, {200, 100}}));
}
