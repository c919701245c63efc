/*
 * Checks the sharpening applied for an output medium in two steps: first the numbers
 * outputSharpening() picks from size, medium and amount, then the pixels outputSharpened() gives.
 * The pixel tests share one synthetic picture, a single vertical edge between two greys, so a
 * change beside the edge can be told from one in the flat parts. The off setting is tested apart,
 * since it must hand back the source's own buffer.
 */
#include "engine/output_sharpen.h"

#include <gtest/gtest.h>

using namespace k58;

namespace output_sharpen_test {
namespace {
// Dark on the left half, light on the right: one vertical edge.
Image step(int w, int h) {
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            // With a width of 40 the edge falls between columns 19 and 20, the two read by the
            // contrast test.
            const float v = x < w / 2 ? 0.2f : 0.6f;
            p[0] = p[1] = p[2] = v;
            p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}
}  // namespace

TEST(OutputSharpen, TitlesAndFactors) {
    EXPECT_EQ(title(OutputSharpen::off), "None");
    EXPECT_EQ(title(OutputSharpen::matte), "Matte paper");
    EXPECT_EQ(title(OutputSharpen::glossy), "Glossy paper");
    EXPECT_EQ(title(SharpenAmount::standard), "Standard");
    EXPECT_DOUBLE_EQ(strengthFactor(SharpenAmount::low), 0.6);
    EXPECT_DOUBLE_EQ(strengthFactor(SharpenAmount::high), 1.5);
}

TEST(OutputSharpen, StrengthAndRadiusPerMedium) {
    struct Case { Extent size; OutputSharpen medium; SharpenAmount amount; double sharpness, radius; };
    // The screen radius expected here is the longer side / 6000 + 0.45, kept within 0.5 to 1.0:
    // 1080 gives 0.63, 120 gives 0.47 and is raised to 0.5, 6000 gives 1.45 and is cut to 1.0.
    // Sharpness is scaled by the amount's factor: glossy 0.6 × 0.6 = 0.36 at low.
    const Case cases[] = {
        {{2048, 1365}, OutputSharpen::screen, SharpenAmount::standard, 0.45, 2048.0 / 6000 + 0.45},
        {{1080, 720}, OutputSharpen::screen, SharpenAmount::standard, 0.45, 0.63},
        {{6000, 4000}, OutputSharpen::screen, SharpenAmount::standard, 0.45, 1.0},
        {{120, 80}, OutputSharpen::screen, SharpenAmount::standard, 0.45, 0.5},
        {{6000, 4000}, OutputSharpen::matte, SharpenAmount::high, 1.35, 1.6},
        {{1800, 1200}, OutputSharpen::matte, SharpenAmount::high, 1.35, 0.7},
        {{4000, 3000}, OutputSharpen::glossy, SharpenAmount::low, 0.36, 1.0},
        {{2000, 1000}, OutputSharpen::glossy, SharpenAmount::low, 0.36, 0.6},
        {{1000, 4000}, OutputSharpen::glossy, SharpenAmount::low, 0.36, 1.0},  // portrait: height is L
        {{9000, 100}, OutputSharpen::glossy, SharpenAmount::standard, 0.6, 1.2},
    };
    for (const Case& c : cases) {
        const OutputSharpening s = outputSharpening(c.size, c.medium, c.amount);
        EXPECT_NEAR(s.sharpness, c.sharpness, 1e-12) << c.size.width << "x" << c.size.height;
        EXPECT_NEAR(s.radius, c.radius, 1e-12) << c.size.width << "x" << c.size.height;
    }
}

TEST(OutputSharpen, OffReturnsTheVeryImage) {
    const Image src = step(8, 4);
    for (SharpenAmount a : {SharpenAmount::low, SharpenAmount::standard, SharpenAmount::high}) {
        const Image out = outputSharpened(src, OutputSharpen::off, a);
        // Comparing addresses, not values, proves that no pixels were copied.
        EXPECT_EQ(out.data(), src.data());
    }
}

TEST(OutputSharpen, EdgesGainContrastFlatAreasAndExtentStay) {
    const Image src = step(40, 6);
    for (OutputSharpen m : {OutputSharpen::screen, OutputSharpen::matte, OutputSharpen::glossy}) {
        const Image out = outputSharpened(src, m, SharpenAmount::high);
        ASSERT_EQ(out.extent(), src.extent());
        // Beside the edge: darker on the dark side, lighter on the light side, still grey.
        const auto dark = out.pixel(19, 3), light = out.pixel(20, 3);
        EXPECT_LT(dark[0], 0.2f);
        EXPECT_GT(light[0], 0.6f);
        EXPECT_FLOAT_EQ(dark[0], dark[1]);
        EXPECT_FLOAT_EQ(light[1], light[2]);
        // Far from the edge, and at the picture's own borders, nothing changes.
        EXPECT_NEAR(out.pixel(0, 0)[0], 0.2f, 1e-5);
        // The corners would change if the blur took pixels beyond the border as black.
        EXPECT_NEAR(out.pixel(39, 5)[0], 0.6f, 1e-5);
        EXPECT_FLOAT_EQ(out.pixel(10, 0)[3], 1.0f);
    }
    // Stronger amounts sharpen more.
    const float low = outputSharpened(src, OutputSharpen::screen, SharpenAmount::low).pixel(20, 3)[0];
    // Column 20 is the first light one, where sharpening overshoots upwards, so a larger value
    // means a stronger effect.
    const float high = outputSharpened(src, OutputSharpen::screen, SharpenAmount::high).pixel(20, 3)[0];
    EXPECT_GT(high, low);
}
}  // namespace output_sharpen_test
