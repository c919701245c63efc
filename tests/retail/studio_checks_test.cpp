// The pictures the studio self-test draws for its retail, lint, garment and cut-out checks,
// drawn the same way and held to the same limits, so the self-test passes on these tools.
#include "retail/colourway.h"
#include "retail/ghost.h"
#include "retail/lint.h"
#include "retail/retail_files.h"
#include "retail/retail_render.h"

#include "colour/color_space.h"
#include "platform/codec.h"
#include "support/other_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

namespace k58 {
namespace studio_checks_test {
namespace {

// The self-test's generator: advanced once a pixel, in row order.
struct Draws {
    std::uint64_t state;
    float next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return float(double(state >> 40) * std::ldexp(1.0, -24));
    }
};

Image drawn(int w, int h, std::uint64_t seed, const std::function<void(int x, int y, float u, float* rgb)>& paint) {
    std::vector<float> px(std::size_t(w) * h * 4, 1.0f);
    Draws d{seed};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = d.next();
            paint(x, y, u, &px[(std::size_t(y) * w + x) * 4]);
        }
    return Image::fromPixels({w, h}, std::move(px));
}

int eightBit(float linear) {
    const double v = std::clamp(double(linear), 0.0, 1.0);
    return int(std::lround((v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055) * 255));
}

TEST(StudioChecks, RetailProductIsCentredOnWhiteWithItsShadow) {
    const Image picture = drawn(1600, 1200, 7, [](int x, int y, float u, float* p) {
        if (x >= 450 && x <= 949 && y >= 200 && y <= 899) {
            p[0] = 0.04f, p[1] = 0.05f, p[2] = 0.12f;
            return;
        }
        const float dx = float(x - 700), dy = float(y - 930) / 38;
        const float v = (0.62f + 0.01f * (u - 0.5f)) * (1 - 0.14f * std::exp(-(dy * dy + (dx / 330) * (dx / 330))));
        p[0] = p[1] = p[2] = v;
    });
    const RetailerSpec& spec = RetailerSpec::builtIns()[0];
    const auto prepared = Retail::prepare(picture);
    const Image out = Retail::render(prepared, spec).flattened();
    ASSERT_EQ(out.extent(), (Extent{2000, 2000}));
    const int w = out.width(), h = out.height();
    for (auto [x, y] : {std::pair{8, 8}, {w - 9, 8}, {8, h - 9}, {w - 9, h - 9}})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(eightBit(out.pixel(x, y)[std::size_t(c)]), 255);
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
            const auto p = out.pixel(x, y);
            if (eightBit(p[0]) + eightBit(p[1]) + eightBit(p[2]) > 269) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(bottom, 0);
    EXPECT_LT(std::abs((bottom - top) / 2000.0 - spec.fill), 0.03);
    EXPECT_LT(std::abs((left + right) / 2.0 - 1000), 20);
    EXPECT_LT(std::abs((top + bottom) / 2.0 - 1000), 20);
    const int shadowRed = eightBit(out.pixel((left + right) / 2, std::min(bottom + 14, h - 1))[0]);
    EXPECT_GE(shadowRed, 151);
    EXPECT_LE(shadowRed, 251);
    RetailerSpec plain = spec;
    plain.keepShadow = false;
    EXPECT_GT(Retail::render(prepared, plain).pixel(1000, bottom + 14)[0], 0.995f);
    RetailerSpec named = newRetailerSpec();
    named.naming = "{sku}_{colourway}_{angle}";
    EXPECT_EQ(Retail::fileName(named, "/a/DSC1.ARW", ShotNames{"AB1", "Navy", "front"}, 1), "AB1_Navy_front");
}

TEST(StudioChecks, LintFindsFourSpecksAndAHairOnFabric) {
    const int centres[4][2] = {{300, 300}, {900, 200}, {1200, 800}, {500, 900}};
    const Image fabric = drawn(1600, 1200, 11, [&](int x, int y, float u, float* p) {
        const float s = 1 + 0.08f * (u - 0.5f);
        p[0] = 0.30f * s, p[1] = 0.26f * s, p[2] = 0.22f * s;
        for (const auto& c : centres)
            if ((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1]) <= 6) p[0] = p[1] = p[2] = 0.85f;
        if (x >= 1000 && x <= 1002 && y >= 400 && y <= 415) p[0] = p[1] = p[2] = 0.02f;
    });
    const auto found = Lint::find(fabric, std::nullopt, 60);
    int specks = 0;
    for (const auto& c : centres)
        specks += std::any_of(found.begin(), found.end(), [&](const LintCandidate& k) {
            return std::abs(k.x - c[0] / 1600.0) < 0.01 && std::abs(k.y - c[1] / 1200.0) < 0.01;
        });
    EXPECT_EQ(specks, 4);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const LintCandidate& k) {
        return std::abs(k.x - 0.6259375) < 0.012 && std::abs(k.y - 0.34) < 0.015;
    }));
    EXPECT_LE(found.size(), 10u);
}

TEST(StudioChecks, GhostShowsTheInsideAndColourwayTurnsRedBlue) {
    auto rect = [](int w, int h, std::vector<std::array<int, 4>> boxes, std::vector<std::array<float, 3>> colours,
                   std::array<float, 3> ground) {
        return drawn(w, h, 1, [&](int x, int y, float, float* p) {
            p[0] = ground[0], p[1] = ground[1], p[2] = ground[2];
            for (std::size_t i = 0; i < boxes.size(); ++i)
                if (y >= boxes[i][0] && y <= boxes[i][1] && x >= boxes[i][2] && x <= boxes[i][3])
                    p[0] = colours[i][0], p[1] = colours[i][1], p[2] = colours[i][2];
        });
    };
    const Image front = rect(1000, 1000, {{250, 899, 300, 699}, {150, 329, 440, 559}}, {{0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}}, {1, 1, 1});
    const Image frontMask = rect(1000, 1000, {{250, 899, 300, 699}, {150, 329, 440, 559}}, {{1, 1, 1}, {1, 1, 1}}, {0, 0, 0});
    const Image inside = rect(1000, 1000, {{200, 799, 350, 649}}, {{0.8f, 0.3f, 0.3f}}, {1, 1, 1});
    const Image insideMask = rect(1000, 1000, {{200, 799, 350, 649}}, {{1, 1, 1}}, {0, 0, 0});
    Ghost::Prepared shots{front, frontMask, inside, insideMask, Retail::productBox(inside, &insideMask, {1, 1, 1})};
    const Image ghost = Ghost::composite(shots, {0.5, 0.28, 0.07, 0.07, 0, 0, 1, 0}).flattened();
    const auto neck = ghost.pixel(500, 285);
    EXPECT_GT(neck[0], 0.6f);
    EXPECT_LT(neck[1], 0.45f);
    EXPECT_LT(std::abs(ghost.pixel(500, 700)[0] - 0.5f), 0.02f);
    EXPECT_GT(ghost.pixel(80, 80)[0], 0.99f);

    auto shaded = [](int x, int y, float, float* p) {
        if (y < 150 || y > 449 || x < 150 || x > 449) return;
        const float s = 0.55f + 0.45f * (0.5f + 0.5f * std::sin(float(x) / 18));
        p[0] = 0.55f * s, p[1] = 0.06f * s, p[2] = 0.05f * s;
    };
    const Image fabric = drawn(600, 600, 1, shaded);
    const Image mask = rect(600, 600, {{150, 449, 150, 449}}, {{1, 1, 1}}, {0, 0, 0});
    const OkLab target = *Colourway{Uuid::random(), "Blue", "#2040C0"}.oklab();
    const Image blue = Recolour::apply(fabric, mask, Recolour::sourceColour(fabric, mask), target, 0.15, 0.8).flattened();
    auto stats = [](const Image& image) {
        double sa = 0, sb = 0, sl = 0, sll = 0;
        int n = 0;
        for (int y = 159; y < 439; ++y)
            for (int x = 160; x < 440; ++x) {
                const auto p = image.pixel(x, y);
                const Vec3 lab = CS::toOKLab({p[0], p[1], p[2]});
                sa += lab[1], sb += lab[2], sl += lab[0], sll += lab[0] * lab[0];
                ++n;
            }
        double hue = std::atan2(sb, sa) * 180 / M_PI;
        if (hue < 0) hue += 360;
        const double mean = sl / n;
        return std::pair{hue, std::sqrt(std::max(sll / n - mean * mean, 0.0)) / std::max(mean, 1e-6)};
    };
    double targetHue = std::atan2(target[2], target[1]) * 180 / M_PI;
    if (targetHue < 0) targetHue += 360;
    const auto [hue, spread] = stats(blue);
    EXPECT_LT(std::abs(hue - targetHue), 20);
    EXPECT_GT(spread, 0.6 * stats(fabric).second);
    EXPECT_GT(blue.pixel(20, 20)[0], 0.99f);
}

TEST(StudioChecks, CutoutIsTransparentKeepsItsShadowAndIsAPngWithAlpha) {
    const Image picture = drawn(1600, 1200, 1, [](int x, int y, float, float* p) {
        if (y >= 200 && y <= 899 && x >= 450 && x <= 949) {
            p[0] = 0.05f, p[1] = 0.06f, p[2] = 0.14f;
            return;
        }
        const float a = float(y - 930) / 38, b = float(x - 700) / 330;
        p[0] = p[1] = p[2] = 0.62f * (1 - 0.3f * std::exp(-(a * a + b * b)));
    });
    RetailerSpec spec = *firstCutoutSpec(RetailerSpec::builtIns());
    const auto prepared = Retail::prepare(picture);
    const Image cut = Retail::render(prepared, spec).flattened();
    EXPECT_LT(cut.pixel(10, 10)[3], 0.01f);
    EXPECT_GT(cut.pixel(1000, 1000)[3], 0.99f);
    spec.keepShadow = true;
    const Image shadowCut = Retail::render(prepared, spec).flattened();
    int bottom = 1000;
    for (int y = 1000; y <= 1996; y += 4)
        if (shadowCut.pixel(1000, y)[3] > 0.99f) bottom = y;
    const float s = shadowCut.pixel(1000, bottom + 16)[3];
    EXPECT_GT(s, 0.05f);
    EXPECT_LT(s, 0.7f);
    test::TempDir dir;
    Retail::write(cut, spec, dir / "cutout.png");
    EXPECT_EQ(test::vipsHeader(dir / "cutout.png").at("bands"), "4");
}

}  // namespace
}  // namespace studio_checks_test
}  // namespace k58
