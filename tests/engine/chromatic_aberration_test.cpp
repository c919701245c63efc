#include "engine/chromatic_aberration.h"

#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "engine/stage_context.h"
#include "platform/parallel.h"
#include "synthetic_image.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

using namespace k58;
using k58::test::imageOf;

namespace {

// A field of soft-edged discs at random places and sizes, one to each 32-pixel cell, as a
// function of continuous coordinates so the channels can be drawn at other scales. Random
// places keep the edges from lining up with the pixel grid.
double unitHash(std::int64_t a, std::int64_t b, std::uint64_t salt) {
    std::uint64_t z = std::uint64_t(a) * 0x9E3779B97F4A7C15ULL ^ std::uint64_t(b) * 0xC2B2AE3D27D4EB4FULL ^
                      salt * 0x165667B19E3779F9ULL;
    z ^= z >> 33;
    z *= 0xff51afd7ed558ccdULL;
    z ^= z >> 33;
    z *= 0xc4ceb9fe1a85ec53ULL;
    z ^= z >> 33;
    return double(z >> 11) / double(1ULL << 53);
}
double discs(double x, double y) {
    constexpr double cell = 32;
    const auto cx = std::int64_t(std::floor(x / cell)), cy = std::int64_t(std::floor(y / cell));
    double inside = 1e9;  // how far inside the nearest disc edge (negative within a disc)
    for (std::int64_t j = cy - 1; j <= cy + 1; ++j)
        for (std::int64_t i = cx - 1; i <= cx + 1; ++i) {
            const double px = (double(i) + unitHash(i, j, 1)) * cell, py = (double(j) + unitHash(i, j, 2)) * cell;
            const double r = cell * (0.2 + 0.3 * unitHash(i, j, 3));
            inside = std::min(inside, std::sqrt((x - px) * (x - px) + (y - py) * (y - py)) - r);
        }
    return 0.1 + 0.6 / (1 + std::exp(inside));  // never clipped
}

// Green shows the discs; red and blue show them scaled by (1 + k) about the centre, as a
// lens with lateral chromatic aberration draws them.
Image fringed(int w, int h, double kr, double kb) {
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    parallelFor(std::size_t(h), [&](std::size_t row) {
        const double y = double(row);
        for (int x = 0; x < w; ++x) {
            auto scaled = [&](double k) { return discs(cx + (x - cx) / (1 + k), cy + (y - cy) / (1 + k)); };
            float* p = &px[(row * std::size_t(w) + std::size_t(x)) * 4];
            p[0] = float(scaled(kr)), p[1] = float(discs(x, y)), p[2] = float(scaled(kb)), p[3] = 1;
        }
    });
    return Image::fromPixels({w, h}, std::move(px));
}

}  // namespace

TEST(ChromaticAberration, MeasuresKnownScaleErrors) {
    struct Case { double red, blue; };
    const Case cases[] = {{10, -15}, {12.3, -16.8}, {-21.4, 23.7}, {7.3, -9.6}, {31.1, -27.7}, {0, 0}};
    for (const Case& c : cases) {
        const auto m = measureCA(fringed(1200, 800, c.red / 10000, c.blue / 10000));
        ASSERT_TRUE(m) << c.red << ", " << c.blue;
        EXPECT_NEAR(m->red, c.red, 0.1 + 1e-9) << c.red;
        EXPECT_NEAR(m->blue, c.blue, 0.1 + 1e-9) << c.blue;
        // Stored to one decimal.
        EXPECT_EQ(m->red, std::round(m->red * 10) / 10);
    }
}

TEST(ChromaticAberration, TooFewEdgesGiveNoMeasurement) {
    struct Case { const char* what; Image image; };
    const Case cases[] = {
        {"a plain sky", imageOf(800, 600, [](int, int y) -> std::array<float, 3> {
             const float v = 0.3f + 0.2f * float(y) / 600;
             return {v * 0.8f, v * 0.9f, v};
         })},
        // Detail only in the middle, none towards the corners.
        {"detail only at the centre", imageOf(800, 600, [](int x, int y) -> std::array<float, 3> {
             const bool inside = std::hypot(x - 400, y - 300) < 150;
             const float v = inside ? float(discs(x, y)) : 0.4f;
             return {v, v, v};
         })},
        {"clipped edges", imageOf(800, 600, [](int x, int y) -> std::array<float, 3> {
             const float v = discs(x, y) > 0.4 ? 1.0f : 0.99f;
             return {v, v, v};
         })},
        {"too small", fringed(64, 200, 0.001, 0.001)},
        {"nothing", Image()},
    };
    for (const Case& c : cases) EXPECT_FALSE(measureCA(c.image)) << c.what;
}

TEST(ChromaticAberration, CorrectionLinesTheChannelsUp) {
    const double kr = 0.008, kb = -0.006;  // two to three pixels at the corners
    const Image before = fringed(480, 320, kr, kb);
    const Image after = lateralCA(before, kr, kb).flattened();
    EXPECT_EQ(after.extent(), before.extent());
    // Where the channels part, and how far they still part after the correction (the
    // resampling of red and blue leaves a little).
    double before2 = 0, after2 = 0;
    int n = 0;
    for (int y = 20; y < 300; y += 3)
        for (int x = 20; x < 460; x += 3, ++n) {
            const auto a = after.pixel(x, y), b = before.pixel(x, y);
            before2 += (b[0] - b[1]) * (b[0] - b[1]) + (b[2] - b[1]) * (b[2] - b[1]);
            after2 += (a[0] - a[1]) * (a[0] - a[1]) + (a[2] - a[1]) * (a[2] - a[1]);
            EXPECT_EQ(a[1], b[1]);
            EXPECT_EQ(a[3], 1);
        }
    EXPECT_GT(std::sqrt(before2 / n), 0.02);
    EXPECT_LT(std::sqrt(after2 / before2), 0.1);
    // Nothing to correct: the very same picture back.
    const Image flat = before.flattened();
    EXPECT_TRUE(k58::test::untouched(flat, lateralCA(flat, 0, 0)));
}

TEST(ChromaticAberration, StageRunsOnlyWhenSwitchedOnWithAnError) {
    const Image img = fringed(120, 80, 0.002, 0.002).flattened();
    SourceInfo photo, video;
    video.isVideo = true;
    StageContext context;
    context.info = &photo;
    EditSettings s;
    s.caRed = 12;
    EXPECT_FALSE(lateralCAActive(s));  // measured, but switched off
    EXPECT_TRUE(k58::test::untouched(img, lateralCAStage(img, s, context)));
    s.removeCA = true;
    EXPECT_TRUE(lateralCAActive(s));
    EXPECT_FALSE(k58::test::untouched(img, lateralCAStage(img, s, context)));
    context.info = &video;
    EXPECT_TRUE(k58::test::untouched(img, lateralCAStage(img, s, context)));
    s.caRed = 0;
    EXPECT_FALSE(lateralCAActive(s));
}
