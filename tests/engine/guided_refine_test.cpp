#include "engine/guided_refine.h"
#include "platform/plane.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "synthetic_image.h"

namespace k58 {
namespace guided_refine_test {
namespace {

Image grey(int w, int h, const std::function<float(int, int)>& fn) {
    return test::imageOf(w, h, [&](int x, int y) {
        float v = fn(x, y);
        return std::array<float, 3>{v, v, v};
    });
}

TEST(GuidedRefine, PlansTheWorkingSizeAndBoxRadius) {
    struct Case {
        Extent guide;
        double radius;
        double scale;
        int width, height;
        double boxRadius;
    };
    const Case cases[] = {
        {{4000, 3000}, 0.003, 0.256, 1024, 768, 3.072},
        {{300, 200}, 0.003, 1.0, 300, 200, 1.0},  // 0.9 rises to the smallest radius
        {{1024, 10}, 0.01, 1.0, 1024, 10, 10.24},
        {{3000, 4001}, 0.005, 1024.0 / 4001, 767, 1024, 5.12},
    };
    for (const Case& c : cases) {
        GuidedFilterPlan plan = guidedFilterPlan(c.guide, c.radius);
        EXPECT_NEAR(plan.scale, c.scale, 1e-9) << c.guide.width;
        EXPECT_EQ(plan.width, c.width) << c.guide.width;
        EXPECT_EQ(plan.height, c.height) << c.guide.width;
        EXPECT_NEAR(plan.boxRadius, c.boxRadius, 1e-9) << c.guide.width;
    }
}

TEST(GuidedRefine, FirmingIsASmoothStepBetweenTheThresholds) {
    const std::pair<float, float> cases[] = {{0.3f, 0.0f}, {0.38f, 0.0f}, {0.5f, 0.5f}, {0.62f, 1.0f}, {0.7f, 1.0f}};
    for (auto [in, out] : cases) EXPECT_NEAR(firmMaskValue(in), out, 1e-6) << in;
    EXPECT_LT(firmMaskValue(0.45f), 0.5f);
    EXPECT_GT(firmMaskValue(0.45f), 0.0f);
}

TEST(GuidedRefine, AGuideTooSmallOrAnEmptyMaskLeavesTheMaskAsItIs) {
    const Image mask = grey(10, 10, [](int x, int) { return x < 5 ? 1.0f : 0.0f; });
    const Image narrow = grey(4, 20, [](int, int) { return 0.5f; });
    EXPECT_TRUE(test::untouched(mask, guidedRefine(mask, narrow, 0.01, 0.001)));
    const Image low = grey(20, 4, [](int, int) { return 0.5f; });
    EXPECT_TRUE(test::untouched(mask, guidedRefine(mask, low, 0.01, 0.001)));
    EXPECT_TRUE(guidedRefine(Image(), grey(20, 20, [](int, int) { return 0.5f; }), 0.01, 0.001).empty());
}

// A photo dark on the left, bright from column 40, and a mask whose edge stands 6 columns off
// that edge: snapping moves the mask's edge onto the photo's.
TEST(GuidedRefine, SnappingMovesAnOffsetEdgeOntoThePhotosEdge) {
    const Image guide = test::imageOf(96, 64, [](int x, int) {
        return x < 40 ? std::array<float, 3>{0.05f, 0.06f, 0.04f} : std::array<float, 3>{0.8f, 0.7f, 0.75f};
    });
    const Image mask = grey(96, 64, [](int x, int) { return x >= 34 ? 1.0f : 0.0f; });
    const Image snapped = snapMask(mask, guide, 0.06);
    ASSERT_EQ(snapped.extent(), guide.extent());
    for (int y : {10, 32, 50}) {
        auto at = [&](int x) { return snapped.pixel(x, y)[0]; };
        EXPECT_GT(at(40) - at(39), 0.15f) << y;         // the step now stands at the photo's edge …
        EXPECT_LT(std::abs(at(34) - at(33)), 0.1f) << y;  // … and no longer at the mask's own
        EXPECT_GT(at(40), 0.99f) << y;
        EXPECT_LT(at(10), 0.05f) << y;
    }
    // A grey mask: red, green and blue alike, alpha 1.
    auto p = snapped.pixel(60, 20);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[0], p[2]);
    EXPECT_EQ(p[3], 1.0f);
}

TEST(GuidedRefine, AMaskOfAnotherSizeIsStretchedOntoTheGuide) {
    const Image guide = test::imageOf(120, 80, [](int x, int) {
        return x < 60 ? std::array<float, 3>{0.1f, 0.1f, 0.1f} : std::array<float, 3>{0.9f, 0.9f, 0.9f};
    });
    const Image small = grey(12, 8, [](int x, int) { return x >= 6 ? 1.0f : 0.0f; });
    const Image refined = guidedRefine(small, guide, 0.02, 0.0012);
    ASSERT_EQ(refined.extent(), guide.extent());
    EXPECT_LT(refined.pixel(30, 40)[0], 0.1f);
    EXPECT_GT(refined.pixel(90, 40)[0], 0.9f);
}

// A colour edge that brightness alone cannot see: red against a green of the same luminance.
TEST(GuidedRefine, FollowsAColourEdgeOfEvenBrightness) {
    const Image guide = test::imageOf(80, 40, [](int x, int) {
        return x < 40 ? std::array<float, 3>{0.5f, 0.05f, 0.05f} : std::array<float, 3>{0.05f, 0.16f, 0.05f};
    });
    const Image mask = grey(80, 40, [](int x, int) { return x < 46 ? 1.0f : 0.0f; });
    const Image snapped = snapMask(mask, guide, 0.06);
    auto at = [&](int x) { return snapped.pixel(x, 20)[0]; };
    EXPECT_GT(at(39) - at(40), 0.1f);
    EXPECT_GT(at(39), 0.99f);
    EXPECT_LT(std::abs(at(46) - at(45)), 0.1f);
}

}  // namespace
}  // namespace guided_refine_test
}  // namespace k58

namespace k58 {
namespace guided_refine_test {
namespace {

// The guide's share of the filter is kept between calls: a second guide of the same size, made
// after the first is gone, is refined against its own edges, and the same guide again gives the
// same mask.
TEST(GuidedRefine, AKeptGuideNeverStandsInForAnother) {
    auto stepAt = [](int edge) {
        return test::imageOf(96, 64, [edge](int x, int) {
            return x < edge ? std::array<float, 3>{0.05f, 0.05f, 0.05f} : std::array<float, 3>{0.8f, 0.8f, 0.8f};
        });
    };
    const Image mask = test::imageOf(96, 64, [](int x, int) {
        float v = x >= 50 ? 1.0f : 0.0f;
        return std::array<float, 3>{v, v, v};
    });
    std::vector<float> first;
    {
        const Image guide = stepAt(44);
        const Image once = snapMask(mask, guide, 0.06);
        EXPECT_GT(once.pixel(44, 30)[0] - once.pixel(43, 30)[0], 0.15f);
        first = once.readBack();
        EXPECT_EQ(snapMask(mask, guide, 0.06).readBack(), first);
    }
    const Image other = stepAt(56);
    const Image snapped = snapMask(mask, other, 0.06);
    EXPECT_GT(snapped.pixel(56, 30)[0] - snapped.pixel(55, 30)[0], 0.15f);
    EXPECT_LT(std::abs(snapped.pixel(44, 30)[0] - snapped.pixel(43, 30)[0]), 0.1f);  // no step of the first
    EXPECT_NE(snapped.readBack(), first);
}

// Firming in the filter's pass gives every pixel that firming its result would, where the
// guide is textured, far brighter than paper, negative or not a number, and where the filter
// works at a reduced size or at the guide's own.
TEST(GuidedRefine, FirmedInThePassAsFirmedAfter) {
    const auto firm = [](const Image& refined) {
        return refined.applied(ColourKernel([](float* px, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                const float t = std::clamp((px[4 * i] - 0.3f) / 0.4f, 0.0f, 1.0f);
                px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = t * t * (3 - 2 * t);
            }
        })).readBack();
    };
    for (const Extent size : {Extent{2100, 1300}, Extent{300, 200}, Extent{4, 30}}) {
        SCOPED_TRACE(size.width);
        const int w = size.width, h = size.height;
        const Image guide = test::imageOf(w, h, [&](int x, int y) {
            const double n = std::sin(x * 12.9898 + y * 78.233) * 43758.5453;
            const float grain = float(0.1 * (n - std::floor(n)));
            const bool product = std::hypot(x - 0.5 * w, y - 0.5 * h) < 0.3 * h;
            float v = (product ? 0.2f : 0.85f) + grain;
            if (x % 97 == 5 && y % 89 == 7) v = 5000;                           // a glint
            if (x % 113 == 9 && y % 61 == 3) v = -0.3f;                         // below black
            if (x % 131 == 11 && y % 71 == 13) v = std::numeric_limits<float>::quiet_NaN();
            if (x > 0.8 * w && y < 0.2 * h) v = 40;                              // a bright window
            return std::array<float, 3>{v, v * 0.9f, product ? 0.5f * v : v};
        });
        // The product found on a small copy, soft at its edge and a little off the photo's.
        const int mw = std::max(1, w / 4), mh = std::max(1, h / 4);
        const Image mask = grey(mw, mh, [&](int x, int y) {
            const double d = std::hypot(x - 0.5 * mw + 1.5, y - 0.5 * mh) - 0.3 * mh;
            return float(std::clamp(0.5 - d / 3, 0.0, 1.0));
        });
        const std::vector<float> firmed = guidedRefineFirmed(mask, guide, 0.005, 0.0012, 0.3f, 0.4f).readBack();
        const std::vector<float> after = firm(guidedRefine(mask, guide, 0.005, 0.0012));
        ASSERT_EQ(firmed.size(), after.size());
        std::size_t differ = 0, edge = 0;
        for (std::size_t i = 0; i < firmed.size(); ++i) {
            differ += std::memcmp(&firmed[i], &after[i], sizeof(float)) != 0;
            edge += i % 4 == 0 && firmed[i] > 0 && firmed[i] < 1;
        }
        EXPECT_EQ(differ, 0u);
        if (w > 4) {
            EXPECT_GT(edge, 0u);  // the edge went through the filter
        }
        // One value a pixel: the red channel's, at the same extent.
        const Plane values = guidedRefineFirmedPlane(mask, guide, 0.005, 0.0012, 0.3f, 0.4f);
        const Extent expected = w > 4 ? size : Extent{mw, mh};
        ASSERT_EQ(values.extent(), expected);
        std::size_t planeDiffers = 0;
        for (std::size_t i = 0; i < expected.pixelCount(); ++i)
            planeDiffers += std::memcmp(&values.data()[i], &firmed[4 * i], sizeof(float)) != 0;
        EXPECT_EQ(planeDiffers, 0u);
    }
}

}  // namespace
}  // namespace guided_refine_test
}  // namespace k58
