#include "engine/defringe.h"

#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "engine/stage_context.h"
#include "synthetic_image.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace k58;
using k58::test::imageOf;

namespace defringe_test {
namespace {

using Colour = std::array<float, 3>;

float luma(Colour c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }

// A bright white bar (columns 40 to 49) on a dark field, a line of `fringe` colour right
// beside it (column 39), and another line (column 8) in a grey patch of its own brightness
// (columns 0 to 19), far from any edge.
constexpr int kNearEdge = 39, kFarFromEdges = 8;
Image edgeWithFringes(Colour fringe) {
    const float y = luma(fringe);
    return imageOf(80, 40, [fringe, y](int x, int) -> Colour {
        if (x >= 40 && x < 50) return {0.9f, 0.9f, 0.9f};
        if (x == kNearEdge || x == kFarFromEdges) return fringe;
        if (x < 20) return {y, y, y};
        return {0.02f, 0.02f, 0.02f};
    });
}


}  // namespace

TEST(Defringe, PullsFringesBesideEdgesToGrey) {
    const Colour magenta{0.3f, 0.05f, 0.3f}, violet{0.12f, 0.05f, 0.4f}, green{0.05f, 0.35f, 0.08f},
        neutral{0.2f, 0.2f, 0.2f};
    struct Case {
        const char* what;
        Colour fringe;
        double purple, green;
        bool pulled;  // beside the edge, to its own luma
    };
    const Case cases[] = {
        {"magenta, purple on", magenta, 1, 0, true},   {"violet, purple on", violet, 1, 0, true},
        {"green, green on", green, 0, 1, true},        {"magenta, only green on", magenta, 0, 1, false},
        {"green, only purple on", green, 1, 0, false}, {"grey is no fringe", neutral, 1, 1, false},
        {"more than full counts as full", magenta, 3, 0, true},
    };
    for (const Case& c : cases) {
        const Image before = edgeWithFringes(c.fringe);
        const Image after = defringe(before, c.purple, c.green).flattened();
        const auto near = after.pixel(kNearEdge, 20), far = after.pixel(kFarFromEdges, 20);
        for (int k = 0; k < 3; ++k) {
            // How much of the way to its luma the fringe beside the edge has gone.
            const float y = luma(c.fringe);
            if (std::fabs(c.fringe[k] - y) > 0.01f) {
                const float pulled = (c.fringe[k] - near[k]) / (c.fringe[k] - y);
                if (c.pulled) EXPECT_GT(pulled, 0.95f) << c.what << " channel " << k;
                else EXPECT_NEAR(pulled, 0, 1e-5) << c.what << " channel " << k;
            } else {
                EXPECT_NEAR(near[k], c.fringe[k], 1e-6) << c.what << " channel " << k;
            }
            EXPECT_NEAR(far[k], c.fringe[k], 1e-6) << c.what << " far from the edge, channel " << k;
            // The bar itself is neutral and keeps its colour.
            EXPECT_NEAR(after.pixel(44, 20)[k], 0.9f, 1e-6) << c.what;
        }
    }
}

TEST(Defringe, StageRunsOnlyWhenAskedAndNotOnVideo) {
    const Image img = edgeWithFringes({0.3f, 0.05f, 0.3f}).flattened();
    EditSettings s;
    SourceInfo photo, video;
    video.isVideo = true;
    StageContext context;
    context.info = &photo;
    EXPECT_FALSE(defringeActive(s));
    EXPECT_TRUE(k58::test::untouched(img, defringeStage(img, s, context)));
    EXPECT_TRUE(k58::test::untouched(img, defringe(img, 0, -1)));
    s.defringePurple = 60;
    EXPECT_TRUE(defringeActive(s));
    EXPECT_NE(defringeStage(img, s, context).pixel(kNearEdge, 20)[0], 0.3f);
    context.info = &video;
    EXPECT_TRUE(k58::test::untouched(img, defringeStage(img, s, context)));
}
}  // namespace defringe_test
