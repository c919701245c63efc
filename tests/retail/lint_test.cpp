#include "retail/lint.h"

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/point_mapping.h"
#include "engine/spot_retouch.h"
#include "retail/engine_render.h"
#include "retail/product_mask.h"
#include "support/delta_e.h"
#include "support/product_scene.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace k58 {
namespace lint_test {
namespace {

struct Speck {
    double x, y, diameter;  // pixels of the frame
    float value;            // its grey
};

// A frame of `w` × `h`: the left part a woven dark fabric, the right flat light paper, each
// channel with a little noise; `specks` drawn over it (none for the clean frame).
Image frame(int w, int h, const std::vector<Speck>& specks, std::uint32_t seed = 3) {
    std::vector<float> px(std::size_t(w) * h * 4);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> jitter(-1, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * w + x) * 4];
            const bool fabric = x < w / 2;
            const float weave = fabric ? 1 + 0.08f * float(std::sin(2 * M_PI * x / 6) * std::sin(2 * M_PI * y / 6)) : 1;
            const float base[3] = {fabric ? 0.09f : 0.80f, fabric ? 0.07f : 0.79f, fabric ? 0.06f : 0.76f};
            const float noise = fabric ? 0.02f : 0.01f;
            for (int c = 0; c < 3; ++c) p[c] = base[c] * weave * (1 + noise * jitter(random));
            p[3] = 1;
        }
    for (const auto& s : specks) {
        const double r = s.diameter / 2;
        for (int y = int(s.y - r - 1); y <= int(s.y + r + 1); ++y)
            for (int x = int(s.x - r - 1); x <= int(s.x + r + 1); ++x) {
                int hits = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) {
                        const double dx = x + (i + 0.5) / 4 - s.x, dy = y + (j + 0.5) / 4 - s.y;
                        hits += dx * dx + dy * dy <= r * r;
                    }
                if (hits == 0) continue;
                float* p = &px[(std::size_t(y) * w + x) * 4];
                const float cover = hits / 16.0f;
                for (int c = 0; c < 3; ++c) p[c] = p[c] * (1 - cover) + s.value * cover;
            }
    }
    return Image::fromPixels({w, h}, std::move(px));
}

TEST(Lint, ScoreAndRadius) {
    // A light pixel 0.5 above its opening on a flat patch: 0.5 − 0.05.
    EXPECT_NEAR(Lint::score(1.0f, 0.5f, 1.0f, 0.5f, 0.25f).value, 0.45f, 1e-6);
    EXPECT_TRUE(Lint::score(1.0f, 0.5f, 1.0f, 0.5f, 0.25f).light);
    EXPECT_FALSE(Lint::score(0.2f, 0.2f, 0.6f, 0.4f, 0.16f).light);
    // Texture raises the bar: sd 0.1 adds 0.25.
    EXPECT_NEAR(Lint::score(1.0f, 0.5f, 1.0f, 0.5f, 0.26f).value, 0.2f, 1e-5);
    EXPECT_EQ(Lint::score(0.5f, 0.5f, 0.5f, 0.5f, 0.25f).value, 0);
    EXPECT_NEAR(Lint::speckRadius(4, 1600), 7.3 / 1600, 1e-12);
    EXPECT_NEAR(Lint::speckRadius(15, 1600) * 1600, 16.1, 1e-9);
    EXPECT_EQ(healedMessage(1), "Healed 1 speck");
    EXPECT_EQ(healedMessage(7), "Healed 7 specks");
    std::vector<LintCandidate> three(3);
    three[1].accepted = false;
    EXPECT_EQ(healButtonTitle(three), "Heal 2");
    LintCandidate a;
    LintCandidate moved = a;
    moved.x = 0.7;
    EXPECT_EQ(a, moved);
    moved.accepted = false;
    EXPECT_NE(a, moved);
}

TEST(Lint, SpeckGrowthFollowsItsRules) {
    const int w = 40, h = 30;
    auto map = [&] { return std::vector<float>(std::size_t(w) * h, 0.0f); };
    auto at = [&](std::vector<float>& m, int x, int y) -> float& { return m[std::size_t(y) * w + x]; };
    // A single pixel is never a speck; two are; a weak speck is not reported however large.
    std::vector<float> m = map();
    at(m, 3, 3) = 0.5f;
    at(m, 10, 10) = 0.3f, at(m, 11, 10) = 0.04f;
    for (int x = 20; x < 30; ++x) at(m, x, 5) = 0.05f;
    auto found = Lint::specks(m, w, h, {}, 60);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].x, 11.0 / w, 1e-12);
    EXPECT_NEAR(found[0].y, 10.5 / h, 1e-12);
    EXPECT_FLOAT_EQ(float(found[0].strength), 0.3f);
    // A region past 240 pixels is no speck.
    std::vector<float> big = map();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 15; ++x) at(big, x, y) = 0.2f;
    EXPECT_TRUE(Lint::specks(big, w, h, {}, 60).empty());
    // Equal strengths keep raster order; maxCount cuts; 0 gives none.
    std::vector<float> pairs = map();
    for (int k = 0; k < 4; ++k) at(pairs, 2 + 8 * k, 20) = at(pairs, 3 + 8 * k, 20) = 0.4f;
    found = Lint::specks(pairs, w, h, {}, 3);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_LT(found[0].x, found[1].x);
    EXPECT_TRUE(Lint::specks(pairs, w, h, {}, 0).empty());
    // With a mask, a speck must start on the product; one that starts there runs off it.
    std::vector<float> mask = map();
    for (int x = 0; x < 19; ++x) at(mask, x, 20) = 1;
    found = Lint::specks(pairs, w, h, mask, 60);
    EXPECT_EQ(found.size(), 3u) << "the third starts on the product's edge";
    std::vector<float> crossing = map();
    at(crossing, 18, 2) = at(crossing, 19, 2) = at(crossing, 20, 2) = 0.4f;
    std::vector<float> left = map();
    at(left, 18, 2) = 1;
    found = Lint::specks(crossing, w, h, left, 60);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].x, 19.5 / w, 1e-12) << "all three pixels";
}

TEST(Lint, HealSpotsGoBackIntoThePhotosOwnFrame) {
    const Image photo = frame(400, 300, {});
    LintCandidate c;
    c.x = 0.25, c.y = 0.6, c.radius = 0.01;
    const auto plain = healSpots({c}, photo);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].x, 0.25);
    EXPECT_EQ(plain[0].y, 0.6);
    EXPECT_EQ(plain[0].radius, 0.01);
    EXPECT_TRUE(plain[0].heal);
    EXPECT_FALSE(plain[0].soften);
    EXPECT_EQ(plain[0].feather, 0.6);
    EXPECT_EQ(plain[0].opacity, 1.0);
    // Cropped to the right half and straightened: the spot lands where the speck was seen.
    CropSettings crop;
    crop.rect = {{0.5, 0}, {0.5, 1}};
    crop.angle = 3;
    const auto mapped = healSpots({c}, photo, {}, crop);
    const Point seen = viewPoint({mapped[0].x, mapped[0].y}, {400, 300}, crop);
    EXPECT_NEAR(seen.x, 0.25, 1e-9);
    EXPECT_NEAR(seen.y, 0.6, 1e-9);
    EXPECT_GT(mapped[0].x, 0.5);
    EXPECT_LT(mapped[0].radius, 0.01) << "the crop's long edge is shorter than the photo's";
}

// The brown field of four specks and a hair.
TEST(Lint, FindsTheSpecksAndTheHairOnBrown) {
    const int w = 1600, h = 1200;
    std::vector<float> px(std::size_t(w) * h * 4);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> scale(0.96f, 1.04f);
    const float brown[3] = {0.30f, 0.26f, 0.22f};
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        const float s = scale(random);
        for (int c = 0; c < 3; ++c) px[4 * i + c] = brown[c] * s;
        px[4 * i + 3] = 1;
    }
    const int specks[4][2] = {{200, 200}, {1300, 300}, {400, 900}, {1200, 1000}};
    for (const auto& s : specks)
        for (int y = s[1] - 3; y <= s[1] + 3; ++y)
            for (int x = s[0] - 3; x <= s[0] + 3; ++x)
                if ((x - s[0]) * (x - s[0]) + (y - s[1]) * (y - s[1]) <= 6)
                    for (int c = 0; c < 3; ++c) px[(std::size_t(y) * w + x) * 4 + c] = 0.85f;
    for (int y = 400; y <= 415; ++y)
        for (int x = 1000; x <= 1002; ++x)
            for (int c = 0; c < 3; ++c) px[(std::size_t(y) * w + x) * 4 + c] = 0.02f;
    const Image field = Image::fromPixels({w, h}, std::move(px));
    const auto found = Lint::find(field, std::nullopt, 60);
    EXPECT_LT(found.size(), 11u);
    for (const auto& s : specks) {
        const bool seen = std::any_of(found.begin(), found.end(), [&](const LintCandidate& c) {
            return std::abs(c.x * w - s[0] - 0.5) < 3 && std::abs(c.y * h - s[1] - 0.5) < 3;
        });
        EXPECT_TRUE(seen) << s[0] << "," << s[1];
    }
    const bool hair = std::any_of(found.begin(), found.end(), [](const LintCandidate& c) {
        return std::abs(c.x - 0.6259375) < 0.012 && std::abs(c.y - 0.34) < 0.015;
    });
    EXPECT_TRUE(hair);
    for (std::size_t i = 1; i < found.size(); ++i) EXPECT_GE(found[i - 1].strength, found[i].strength);
    for (const auto& c : found) {
        ASSERT_TRUE(c.crop);
        // 48 pixels for a small speck, 80.5 for the hair, covering whole pixels.
        EXPECT_GE(c.crop->width(), 48);
        EXPECT_LE(c.crop->width(), 82);
        EXPECT_TRUE(c.accepted);
    }
    // A picture 4 pixels high has nothing to search.
    EXPECT_TRUE(Lint::find(Image::constant({1600, 4}, 0.5f, 0.5f, 0.5f), std::nullopt, 60).empty());
    EXPECT_TRUE(Lint::find(field, std::nullopt, 0).empty());
}

// A red tee on white paper with one long curved hair on its chest and a speck of lint, shot
// to a file and searched as the lint search sees it (rendered with the default edit): the
// hair is one candidate, not a row of overlapping ones, and the sharp corners of the tee's
// outline (armpits, cuffs) are none, since healing there would smear red into the paper.
TEST(Lint, AHairIsOneCandidateAndTheTeesOutlineIsNone) {
    test::ProductScene tee = test::teeScene({0.45f, 0.035f, 0.03f}, 2000, 1500);
    tee.hairs.push_back({930, 560, 1070, 650, 30, 1.6});
    tee.specks.push_back({1150, 900, 2.5});
    test::TempDir dir;
    test::writeProductPhoto(tee, dir / "tee.jpg");
    const auto photo = enginePhotoRender(std::make_shared<Engine>())(
        QUrl::fromLocalFile(QString::fromStdString((dir / "tee.jpg").string())), EditSettings(), nullptr, Lint::searchEdge, {});
    ASSERT_TRUE(photo);
    ASSERT_EQ(photo->width(), 2000);
    const auto found = Lint::find(*photo, retailSubjectMask(*photo), Lint::maxCandidates);
    const double edge = 2000;
    int onHair = 0;
    bool speck = false;
    for (const auto& c : found) {
        const double x = c.x * 2000, y = c.y * 1500;
        const bool hair = x > 920 && x < 1080 && y > 530 && y < 680;
        onHair += hair;
        // The close-up shows the hair, with a border, not the whole tee.
        if (hair && c.crop) { EXPECT_LE(c.crop->width(), int(2 * c.radius * Lint::workingEdge + 98)); }
        speck = speck || std::hypot(x - 1150, y - 900) < 4;
        // A heal stays on the tee: its disc lies on the product.
        double on = 0, all = 0;
        const double r = c.radius * edge;
        for (double dy = -r; dy <= r; dy += 1)
            for (double dx = -r; dx <= r; dx += 1)
                if (dx * dx + dy * dy <= r * r) on += test::productCover(tee, x + dx, y + dy), all += 1;
        EXPECT_GT(on / std::max(all, 1.0), 0.8) << "a candidate at " << x << "," << y << " reaches onto the paper";
    }
    EXPECT_EQ(onHair, 1) << found.size() << " candidates";
    EXPECT_TRUE(speck);
    for (std::size_t i = 0; i < found.size(); ++i)
        for (std::size_t j = i + 1; j < found.size(); ++j) {
            const double d = std::hypot((found[i].x - found[j].x) * 2000, (found[i].y - found[j].y) * 1500);
            EXPECT_GT(d, (found[i].radius + found[j].radius) * edge) << "candidates " << i << " and " << j << " overlap";
        }
    // Healed, the hair is gone from end to end, not left at the rim of the heal.
    const Image healed = retouch(*photo, healSpots(found, *photo)).flattened();
    auto luma = [](const std::array<float, 4>& p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; };
    double cloth = 0;
    for (int k = 0; k < 20; ++k) cloth += luma(photo->flattened().pixel(1000 + k, 1200)) / 20;
    const test::Hair& hair = tee.hairs.front();
    for (int i = 0; i <= 50; ++i) {
        const double t = i / 50.0, dx = hair.x1 - hair.x0, dy = hair.y1 - hair.y0, len = std::hypot(dx, dy);
        const double bow = 4 * t * (1 - t) * hair.bend;
        const int x = int(hair.x0 + dx * t - dy / len * bow), y = int(hair.y0 + dy * t + dx / len * bow);
        EXPECT_GT(luma(healed.pixel(x, y)), 0.8 * cloth) << "the hair still shows at " << x << "," << y;
    }
    for (const double side : {-1.0, 1.0}) {
        const auto pit = test::teeArmpit(tee);
        const double px = side < 0 ? pit[0] : 2 * (tee.x + tee.w / 2) - pit[0];
        for (const auto& c : found) EXPECT_GT(std::hypot(c.x * 2000 - px, c.y * 1500 - pit[1]), 30);
    }
}

// Twenty known specks of 2 to 12 pixels on fabric and on paper: found, few false finds, and
// healed without a visible seam.
TEST(Lint, FindsAndHealsTwentySpecksOnFabricAndPaper) {
    const int w = 2000, h = 1500;
    std::vector<Speck> specks;
    const double sizes[10] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
    for (int k = 0; k < 10; ++k) {
        specks.push_back({120.0 + 75 * k + (k % 3) * 11, 150.0 + 120 * k, sizes[k], 0.75f});         // lint on fabric
        specks.push_back({1120.0 + 75 * k + (k % 2) * 17, 1350.0 - 118 * k, sizes[9 - k], 0.12f});  // dust on paper
    }
    const Image clean = frame(w, h, {});
    const Image dirty = frame(w, h, specks);
    const auto found = Lint::find(dirty, std::nullopt, 60);
    std::vector<const LintCandidate*> matched(specks.size(), nullptr);
    int falseFinds = 0;
    for (const auto& c : found) {
        bool real = false;
        for (std::size_t i = 0; i < specks.size(); ++i) {
            const double d = std::hypot(c.x * w - specks[i].x, c.y * h - specks[i].y);
            if (d <= specks[i].diameter / 2 + 4) {
                real = true;
                if (!matched[i]) matched[i] = &c;
            }
        }
        if (!real) ++falseFinds;
    }
    const int hits = int(std::count_if(matched.begin(), matched.end(), [](auto* m) { return m != nullptr; }));
    EXPECT_GE(hits, 18);
    EXPECT_LE(falseFinds, 2);

    const Image healed = retouch(dirty, healSpots(found, dirty)).flattened();
    const Image cleanFlat = clean.flattened();
    for (std::size_t i = 0; i < specks.size(); ++i) {
        if (!matched[i]) continue;
        const Speck& s = specks[i];
        // The mean colour over the speck and its surroundings, healed against clean.
        const double r = s.diameter / 2 + 3;
        test::Rgb a{0, 0, 0}, b{0, 0, 0};
        int n = 0;
        for (int y = int(s.y - r); y <= int(s.y + r); ++y)
            for (int x = int(s.x - r); x <= int(s.x + r); ++x) {
                if (std::hypot(x + 0.5 - s.x, y + 0.5 - s.y) > r) continue;
                const auto p = healed.pixel(x, y), q = cleanFlat.pixel(x, y);
                for (int c = 0; c < 3; ++c) a[std::size_t(c)] += p[std::size_t(c)], b[std::size_t(c)] += q[std::size_t(c)];
                ++n;
            }
        for (int c = 0; c < 3; ++c) a[std::size_t(c)] /= n, b[std::size_t(c)] /= n;
        EXPECT_LT(test::deltaE00(a, b), 2) << "speck " << i << " of " << s.diameter << " px at " << s.x << "," << s.y;
    }
}

}  // namespace
}  // namespace lint_test
}  // namespace k58
