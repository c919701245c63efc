#include "edit/edit_settings.h"
#include "engine/fast_math.h"
#include "engine/presence.h"
#include "engine/presence_lanes.h"
#include "engine/stage_context.h"
#include "engine/tone.h"
#include "engine/white_balance.h"
#include "support/vector_width.h"
#include "platform/filters.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace k58;

namespace presence_test {
namespace {

Image uniform(float r, float g, float b, Extent e = {40, 30}) { return Image::constant(e, r, g, b, 1); }

// A scene with detail at every scale: soft gradients, a hard edge, fine ripples and a hazy
// bright top, all inside 0…1.
Image scene(int w, int h) {
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / float(w), v = (y + 0.5f) / float(h);
            const float ripple = 0.04f * std::sin(u * 180) * std::sin(v * 140);
            const float edge = u > 0.55f ? 0.25f : 0.0f;
            const float haze = 0.35f * (1 - v);
            float* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            p[0] = std::clamp(0.12f + 0.3f * u + edge + haze + ripple, 0.0f, 1.0f);
            p[1] = std::clamp(0.15f + 0.2f * v + edge * 0.8f + haze + ripple, 0.0f, 1.0f);
            p[2] = std::clamp(0.2f + 0.1f * u * v + haze + ripple * 0.5f, 0.0f, 1.0f);
            p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

// The scene's pixels darkened from deep shadow at the left to mid-tones at the right.
std::vector<float> shadowedScene(Extent size) {
    std::vector<float> px = scene(size.width, size.height).readBack();
    for (std::size_t i = 0; i < px.size(); ++i) {
        const float u = float(i / 4 % std::size_t(size.width)) / float(size.width);
        px[i] *= i % 4 == 3 ? 1.0f : 0.004f + 0.6f * u * u;
    }
    return px;
}

// The stage as its maths defines it, every map at full size with exact blurs: the measure
// the fast path is held to.
std::vector<float> reference(const Image& image, double texture, double clarity, double dehaze) {
    std::vector<float> px = image.readBack();
    const int w = image.width(), h = image.height();
    const double L = std::max(w, h);
    auto luma = [](const float* p) {
        return 0.2126f * std::max(p[0], 0.0f) + 0.7152f * std::max(p[1], 0.0f) + 0.0722f * std::max(p[2], 0.0f);
    };
    auto blur = [](const cv::Mat& m, double sigma) {
        cv::Mat out;
        const int r = std::max(1, int(std::ceil(sigma * 3)));
        cv::GaussianBlur(m, out, cv::Size(2 * r + 1, 2 * r + 1), sigma, sigma, cv::BORDER_REPLICATE);
        return out;
    };
    const std::size_t n = std::size_t(w) * std::size_t(h);
    if (dehaze > 0) {
        cv::Mat dark(h, w, CV_32F);
        for (std::size_t i = 0; i < n; ++i)
            dark.ptr<float>()[i] = std::max(std::min({px[4 * i], px[4 * i + 1], px[4 * i + 2]}), 0.0f);
        const int r = int(std::lround(std::max(0.006 * L, 2.0)));
        cv::Mat minimum;
        cv::erode(dark, minimum, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * r + 1, 2 * r + 1)),
                  cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        const cv::Mat haze = blur(minimum, 0.02 * L);
        for (std::size_t i = 0; i < n; ++i) {
            const float hh = std::clamp(haze.ptr<float>()[i] / 0.95f, 0.0f, 1.0f) * float(dehaze / 100) * 0.95f;
            const float t = std::max(1 - hh, 0.12f);
            for (int k = 0; k < 3; ++k) px[4 * i + k] = std::max((px[4 * i + k] - 0.95f * (1 - t)) / t, -0.02f);
        }
    } else if (dehaze < 0) {
        for (std::size_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) px[4 * i + k] += (0.779f - px[4 * i + k]) * float(-dehaze / 100 * 0.45);
    }
    cv::Mat l(h, w, CV_32F);
    for (std::size_t i = 0; i < n; ++i) l.ptr<float>()[i] = std::log(luma(&px[4 * i]) + 0.003f);
    auto band = [&](const cv::Mat& fine, const cv::Mat& coarse, double amount, float midtones) {
        for (std::size_t i = 0; i < n; ++i) {
            float* p = &px[4 * i];
            const float v = std::pow(std::clamp(luma(p), 0.0f, 1.0f), 0.4545f);
            const float wt = 1 + (std::clamp(4 * v * (1 - v) * 1.15f, 0.0f, 1.0f) - 1) * midtones;
            const float d = std::clamp(fine.ptr<float>()[i] - coarse.ptr<float>()[i], -1.5f, 1.5f);
            const float g = std::exp(float(amount) * d * wt);
            for (int k = 0; k < 3; ++k) p[k] *= g;
        }
    };
    if (clarity != 0) band(l, blur(l, std::max(0.018 * L, 0.5)), clarity / 100 * 0.6, 1);
    if (texture != 0)
        band(blur(l, std::max(0.0006 * L, 0.5)), blur(l, std::max(0.004 * L, 0.5)), texture / 100 * 0.9, 0.4f);
    return px;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

}  // namespace

TEST(Presence, NeutralSlidersLeaveThePictureAsItIs) {
    const Image input = uniform(0.3f, 0.4f, 0.5f).applied([](float* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) p[4 * i] *= 2;
    });
    EditSettings s;
    EXPECT_FALSE(presenceActive(s));
    const Image out = presence(input, s, StageContext{});
    // The same value: the same buffer, no kernel added, nothing run.
    EXPECT_EQ(out.pendingKernelCount(), input.pendingKernelCount());
    EXPECT_EQ(out.pixel(3, 3), input.pixel(3, 3));
    s.clarity = 1;
    EXPECT_TRUE(presenceActive(s));
}

TEST(Presence, UniformPicturesFollowTheHazeModel) {
    struct Case {
        const char* what;
        Rgba in;
        double dehaze;
        Rgba out;
    };
    const float grey = 0.95f * 0.82f;
    const Case cases[] = {
        {"haze map 0.5 halves the transmission", {0.5f, 0.5f, 0.5f, 1}, 100, {0.05f, 0.05f, 0.05f, 1}},
        {"half the amount", {0.5f, 0.5f, 0.5f, 1}, 50, {(0.5f - 0.95f * 0.25f) / 0.75f, 0, 0, 1}},
        {"the airlight holds transmission at 0.12", {1, 1, 1, 1}, 100, {(1 - 0.836f) / 0.12f, 0, 0, 1}},
        {"the dark channel decides, per channel inverted", {0.95f, 0.95f, 0.7f, 1}, 100,
         {(0.95f - 0.95f * 0.7f) / 0.3f, (0.95f - 0.95f * 0.7f) / 0.3f, (0.7f - 0.95f * 0.7f) / 0.3f, 1}},
        {"negative dehaze blends 45 % towards 0.779", {0.2f, 0.2f, 0.2f, 1}, -100, {0.2f + (grey - 0.2f) * 0.45f, 0, 0, 1}},
        {"a third of that at -33", {0.9f, 0.5f, 0.1f, 1}, -33,
         {0.9f + (grey - 0.9f) * 0.1485f, 0.5f + (grey - 0.5f) * 0.1485f, 0.1f + (grey - 0.1f) * 0.1485f, 1}},
    };
    for (const Case& c : cases) {
        const Rgba got = presence(uniform(c.in[0], c.in[1], c.in[2]), 0, 0, c.dehaze).pixel(7, 9);
        const bool grey3 = c.out[1] == 0 && c.out[2] == 0;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], grey3 ? c.out[0] : c.out[k], 2e-5) << c.what << " channel " << k;
        EXPECT_EQ(got[3], 1.0f) << c.what;
    }
}

TEST(Presence, DehazeNeverPushesAChannelBelowTheFloor) {
    // White all round, one pixel without blue: its haze map stays high while its blue is 0.
    Image img = Image::constant({101, 101}, 1, 1, 1, 1);
    img.mutableData()[(50 * 101 + 50) * 4 + 2] = 0;
    const Rgba p = presence(img, 0, 0, 100).pixel(50, 50);
    EXPECT_FLOAT_EQ(p[2], -0.02f);
    EXPECT_GT(p[0], 1.0f);
}

TEST(Presence, BandsChangeNothingOnFlatAreasAndSpareBlackAndWhite) {
    for (double clarity : {100.0, -100.0}) {
        const Rgba flat = presence(uniform(0.3f, 0.2f, 0.1f), 100, clarity, 0).pixel(20, 15);
        EXPECT_NEAR(flat[0], 0.3f, 1e-5);
        EXPECT_NEAR(flat[2], 0.1f, 1e-5);
    }
    // Left half white, right half mid-grey: the white side keeps its value under clarity
    // (tone weight 0 at white), the grey side next to the edge changes.
    // 600 pixels across, so texture's fine and coarse blurs differ.
    std::vector<float> px(600 * 32 * 4);
    for (int i = 0; i < 600 * 32; ++i) {
        const float v = (i % 600) < 300 ? 1.0f : 0.18f;
        px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = v;
        px[4 * i + 3] = 1;
    }
    const Image edge = Image::fromPixels({600, 32}, std::move(px));
    const Image out = presence(edge, 0, 100, 0);
    EXPECT_FLOAT_EQ(out.pixel(299, 16)[0], 1.0f);
    EXPECT_LT(out.pixel(300, 16)[0], 0.18f * 0.99f);  // darkened beside the bright side
    // Texture's tone weight never falls below 0.6: softening dims white beside the edge too.
    const Image soft = presence(edge, -100, 0, 0);
    EXPECT_LT(soft.pixel(299, 16)[0], 1.0f);
    EXPECT_GT(soft.pixel(300, 16)[0], 0.18f);
}

TEST(Presence, MatchesTheExactMathsWithinTheReductionsTolerance) {
    struct Case {
        const char* what;
        int w, h;
        double texture, clarity, dehaze;
        float tolerance;
    };
    // Small pictures make every map at full size (exact up to rounding); large ones blur
    // reduced copies.
    const Case cases[] = {
        {"small, all three", 160, 120, 70, 70, 60, 2e-5f},
        {"small, negative", 160, 120, -80, -50, -60, 2e-5f},
        {"small, rows not a whole number of four-pixel groups", 163, 121, 70, 70, 0, 2e-5f},
        {"reduced clarity and texture", 1400, 900, 70, 70, 0, 0.005f},
        {"reduced clarity alone, its last blocks of rows and columns short", 1403, 901, 0, 70, 0, 0.005f},
        {"reduced dehaze", 1400, 900, 0, 0, 60, 0.005f},
        {"reduced, all three at full strength", 1400, 900, 100, 100, 100, 0.02f},
    };
    for (const Case& c : cases) {
        const Image img = scene(c.w, c.h);
        const std::vector<float> got = presence(img, c.texture, c.clarity, c.dehaze).readBack();
        const std::vector<float> want = reference(img, c.texture, c.clarity, c.dehaze);
        EXPECT_LT(largestDifference(got, want), c.tolerance) << c.what;
    }
}

TEST(Presence, TheEffectScalesWithTheLongSide) {
    // The same scene at two sizes gets proportionally the same effect: compare both
    // reduced to the smaller size.
    const Image small = scene(400, 300), large = scene(1600, 1200);
    const Image a = presence(small, 60, 60, 40);
    const Image b = resampleArea(presence(large, 60, 60, 40), small.extent());
    const Image plainLarge = resampleArea(large, small.extent());
    const std::vector<float> pa = a.readBack(), pb = b.readBack(), ps = small.readBack(), pl = plainLarge.readBack();
    double changeA = 0, changeB = 0, mismatch = 0;
    for (std::size_t i = 0; i < pa.size(); i += 4) {
        changeA += std::fabs(pa[i + 1] - ps[i + 1]);
        changeB += std::fabs(pb[i + 1] - pl[i + 1]);
        mismatch += std::fabs((pa[i + 1] - ps[i + 1]) - (pb[i + 1] - pl[i + 1]));
    }
    EXPECT_GT(changeA, 0);
    EXPECT_NEAR(changeB / changeA, 1.0, 0.1);
    EXPECT_LT(mismatch / changeA, 0.25);
}

// A live frame's presence (a control held) takes its logarithms and powers in their cheaper
// forms: every slider mix, at full strength and on a picture large enough for the reduced
// maps, stays within one 8-bit step of the settled picture, and very few codes move at all.
TEST(Presence, ALiveFrameStaysWithinAStepOfTheSettledOne) {
    const Image img = scene(900, 600);
    struct Case {
        double texture, clarity, dehaze;
    };
    auto code = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    for (const Case& k : {Case{0, 15, 0}, Case{0, 100, 0}, Case{0, -100, 0}, Case{100, 100, 0}, Case{-60, 40, 50},
                          Case{80, 0, -40}}) {
        const std::vector<float> settled = presence(img, k.texture, k.clarity, k.dehaze, false).readBack();
        const std::vector<float> live = presence(img, k.texture, k.clarity, k.dehaze, true).readBack();
        int worst = 0;
        std::size_t off = 0;
        for (std::size_t i = 0; i < settled.size(); ++i) {
            const int d = std::abs(code(settled[i]) - code(live[i]));
            worst = std::max(worst, d);
            off += d != 0;
        }
        EXPECT_LE(worst, 1) << k.texture << " " << k.clarity << " " << k.dehaze;
        EXPECT_LT(double(off) / double(settled.size()), 0.002) << k.texture << " " << k.clarity << " " << k.dehaze;
    }
}
// Clarity alone sums the log luminance's blocks as the picture is flattened, several blocks
// side by side, each down its rows and along each in one order: the pixels keep their bits, on
// rows of whole groups of blocks and not, with a narrower last block and a short last band.
TEST(Presence, ClarityAloneKeepsTheBitsOfItsBlockSums) {
    struct Case {
        Extent size;
        double clarity;
        bool live;
        std::uint64_t digest;
    };
    const Case cases[] = {{{517, 343}, 40, false, 0xB34937B465F9D8C9ull},  {{517, 343}, 40, true, 0x492470918E69CF60ull},
                          {{1203, 75}, -70, false, 0xD1FCD6900DB2ECEBull}, {{1203, 75}, -70, true, 0x1E7201FAD721C6B0ull},
                          {{400, 401}, 100, false, 0x5AA205CEE68090A1ull}, {{672, 350}, 25, true, 0xA5D182F850D3A850ull}};
    for (const Case& c : cases) {
        const std::vector<float> out = presence(scene(c.size.width, c.size.height), 0, c.clarity, 0, c.live).readBack();
        std::uint64_t d = 0xCBF29CE484222325ull;
        for (float v : out) d = (d ^ std::bit_cast<std::uint32_t>(v)) * 0x100000001B3ull;
        EXPECT_EQ(d, c.digest) << c.size.width << " x " << c.size.height << (c.live ? " live" : " settled");
    }
}

// A live frame's clarity on a picture of a preview's size takes its blocks from a third of the
// rows and leaves the picture's pending work to run once, with the band's kernel: the same bits
// as from the picture flattened first, the shared picture's pixels untouched, and within a step
// of the settled frame, a few hundredths of the codes moved (a ten-thousandth from all rows).
// The pending work brightens the rows from one on, a hard level edge; the ripples change
// within a few rows; the last block row is short or whole.
TEST(Presence, ALiveFramesSampledBlocksLeaveThePicturesWorkPending) {
    struct Case {
        Extent size;
        int edgeRow;
        double clarity;
    };
    auto code = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    for (const Case& c : {Case{{1400, 97}, 40, 100}, Case{{90, 1400}, 701, -100}, Case{{1500, 250}, 123, 30}}) {
        const Image base = scene(c.size.width, c.size.height);
        const std::vector<float> before = base.readBack();
        const int edgeRow = c.edgeRow;
        const Image pending = base.applied(PlacedKernel([edgeRow](float* px, std::size_t n, SpanStart at) {
            const float gain = at.y >= edgeRow ? 2.5f : 0.9f;
            for (std::size_t i = 0; i < n; ++i, px += 4) px[0] *= gain, px[1] *= gain, px[2] *= gain;
        }));
        const Image live = presence(pending, 0, c.clarity, 0, true);
        EXPECT_TRUE(live.hasPendingKernels()) << c.size.width << " x " << c.size.height;
        const std::vector<float> shown = live.readBack();
        const std::vector<float> fromFlat = presence(pending.flattened(), 0, c.clarity, 0, true).readBack();
        ASSERT_EQ(shown.size(), fromFlat.size());
        EXPECT_EQ(std::memcmp(shown.data(), fromFlat.data(), shown.size() * sizeof(float)), 0)
            << c.size.width << " x " << c.size.height;
        EXPECT_EQ(std::memcmp(base.readBack().data(), before.data(), before.size() * sizeof(float)), 0);
        const std::vector<float> settled = presence(pending, 0, c.clarity, 0, false).readBack();
        int worst = 0;
        std::size_t off = 0;
        for (std::size_t i = 0; i < settled.size(); ++i) {
            const int d = std::abs(code(settled[i]) - code(shown[i]));
            worst = std::max(worst, d);
            off += d != 0;
        }
        EXPECT_LE(worst, 1) << c.size.width << " x " << c.size.height;
        EXPECT_LT(double(off) / double(settled.size()), 0.06) << c.size.width << " x " << c.size.height;
    }
}

// Tone leaves a live frame's lift of the shadows alone from a kept map to the stage after it, and
// no other frame's work: the lift run as a kernel of its own has the bits of tone's kernel, its
// gains the ones it multiplies by; run within clarity's kernel, each colour lies within two parts
// in a million of clarity run on the lifted picture (a few float steps), and where clarity does
// not take it in, the bits. With work pending beneath tone or not, shadows either way, on rows whose last
// chunk is short. With the roll-off (bright specks in the shadow, past its knee), the lift
// rolled is run before clarity's work, so the frame has the bits of clarity on the toned picture.
TEST(Presence, TonesLiveLiftRunWithinClarityIsClarityOfTheLiftedPicture) {
    struct Case {
        Extent size;
        double shadows, texture, clarity;
        bool pending, roll;
    };
    const Case cases[] = {{{1400, 150}, 0.6, 0, 40, false, false}, {{1450, 131}, -0.8, 0, -100, true, false},
                          {{1400, 150}, 0.3, 20, 40, false, false}, {{700, 90}, 0.9, 0, 60, true, false},
                          {{1400, 150}, 0.8, 0, 40, false, true},   {{1450, 131}, 0.9, 0, -60, true, true},
                          {{700, 90}, 0.9, 0, 60, false, true}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.size.width) + " x " + std::to_string(c.size.height) + ", shadows " +
                                 std::to_string(c.shadows) + (c.pending ? ", work pending" : "") +
                                 (c.roll ? ", rolled off" : "");
        // The scene in shadow, where the lift reaches.
        std::vector<float> dark = scene(c.size.width, c.size.height).readBack();
        for (std::size_t i = 0; i < dark.size(); ++i) dark[i] *= i % 4 == 3 ? 1.0f : 0.25f;
        if (c.roll)
            for (std::size_t i = 0; i < dark.size(); i += 4 * 37) dark[i] = dark[i + 1] = dark[i + 2] = 1.6f;
        const Image base = Image::fromPixels(c.size, std::move(dark));
        const Image picture = c.pending ? base.applied([](float* px, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i, px += 4) px[0] *= 0.5f, px[1] *= 0.4f, px[2] *= 0.6f;
        })
                                        : base;
        BrightnessMapCache kept, apart;
        std::optional<Tone::LiveLift> lift;
        const Image unlifted = Tone::tone(picture, 0, c.shadows, c.roll, 0.5, &kept, true, &lift);
        ASSERT_TRUE(lift.has_value()) << what;
        const Image toned = Tone::tone(picture, 0, c.shadows, c.roll, 0.5, &apart, true);
        const Tone::LiveLift held = *lift;
        const Image lifted = unlifted.applied(
            PlacedKernel([held](float* px, std::size_t n, SpanStart at) { held.apply(px, n, at); }));
        const std::vector<float> want = toned.readBack();
        EXPECT_EQ(lifted.readBack(), want) << what;
        if (c.roll) {
            EXPECT_TRUE(std::any_of(want.begin(), want.end(), [](float v) { return v > 0.86f && v < 1.0f; }))
                << what << ": nothing rolled off";
            EXPECT_EQ(presence(unlifted, c.texture, c.clarity, 0, true, &*lift).readBack(),
                      presence(toned, c.texture, c.clarity, 0, true).readBack())
                << what;
            continue;
        }
        // Each row's colours times its gains.
        std::vector<float> byGains = unlifted.readBack();
        std::vector<float> gains(256);
        for (int y = 0; y < c.size.height; ++y)
            for (int x = 0; x < c.size.width; x += 256) {
                const std::size_t n = std::min(256, c.size.width - x);
                lift->gains(x, y, n, gains.data());
                float* px = byGains.data() + (std::size_t(y) * std::size_t(c.size.width) + std::size_t(x)) * 4;
                for (std::size_t i = 0; i < n; ++i)
                    for (int k = 0; k < 3; ++k) px[4 * i + k] *= gains[i];
            }
        EXPECT_EQ(byGains, want) << what;

        const std::vector<float> apartFrame = presence(toned, c.texture, c.clarity, 0, true).readBack();
        const std::vector<float> within = presence(unlifted, c.texture, c.clarity, 0, true, &*lift).readBack();
        ASSERT_EQ(within.size(), apartFrame.size()) << what;
        const bool takenIn = c.texture == 0 && c.size.width >= 1400;
        if (!takenIn) {
            EXPECT_EQ(within, apartFrame) << what;
            continue;
        }
        float worst = 0;
        for (std::size_t i = 0; i < within.size(); ++i)
            worst = std::max(worst, std::fabs(within[i] - apartFrame[i]) / std::max(std::fabs(apartFrame[i]), 1e-3f));
        EXPECT_LT(worst, 2e-6f) << what;
        EXPECT_NE(within, apartFrame) << what << ": the lift is not run within clarity's kernel";
    }
    // Highlights or a settled frame: tone's work is its own.
    for (const auto& [hi, roll, live] : {std::tuple{0.3, false, true}, std::tuple{0.3, true, true},
                                         std::tuple{0.0, false, false}, std::tuple{0.0, true, false}}) {
        BrightnessMapCache cache;
        std::optional<Tone::LiveLift> lift;
        const Image out = Tone::tone(scene(300, 40), hi, 0.5, roll, 0.5, &cache, live, &lift);
        EXPECT_FALSE(lift.has_value()) << hi << " " << roll << " " << live;
        EXPECT_TRUE(out.hasPendingKernels());
    }
}

// Clarity's kernel with tone's lift within it, and its sampled blocks, give the scalar bits at
// every vector width; so does a frame whose blocks are taken on from the frame before, and with
// the roll-off, one whose block rows with bright specks are made afresh.
K58_AT_EACH_WIDER_VECTOR_WIDTH(LiftedClarityAtEachWidth);

TEST_P(LiftedClarityAtEachWidth, IsTheScalarFrame) {
    std::vector<float> dark = scene(1450, 61).readBack();
    for (std::size_t i = 0; i < dark.size(); ++i) dark[i] *= i % 4 == 3 ? 1.0f : 0.2f;
    const Image picture = Image::fromPixels({1450, 61}, std::move(dark));
    auto frame = [&] {
        BrightnessMapCache cache;
        std::optional<Tone::LiveLift> lift;
        const Image unlifted = Tone::tone(picture, 0, 0.7, false, 0.5, &cache, true, &lift);
        return presence(unlifted, 0, 50, 0, true, lift ? &*lift : nullptr).readBack();
    };
    const std::vector<float> scalar = test::atWidth(cpu::VectorWidth::scalar, frame);
    EXPECT_EQ(frame(), scalar);
    std::vector<float> bright = picture.readBack();
    for (std::size_t i = 4 * 1450 * 10; i < 4 * 1450 * 14; i += 4 * 11) bright[i] = bright[i + 1] = bright[i + 2] = 0.6f;
    const Image specked = Image::fromPixels({1450, 61}, std::move(bright));
    for (const bool roll : {false, true}) {
        auto secondFrame = [&] {
            BrightnessMapCache cache;
            std::vector<float> out;
            for (const double shadows : {0.7, 0.7, 0.5}) {
                std::optional<Tone::LiveLift> lift;
                const Image unlifted = Tone::tone(roll ? specked : picture, 0, shadows, roll, 0.5, &cache, true, &lift);
                out = presence(unlifted, 0, 50, 0, true, lift ? &*lift : nullptr).readBack();
            }
            return out;
        };
        const std::vector<float> scalarSecond = test::atWidth(cpu::VectorWidth::scalar, secondFrame);
        EXPECT_EQ(secondFrame(), scalarSecond) << (roll ? "rolled off" : "");
    }
}

// A live shadows drag with clarity set keeps the lifted blocks of a map's second frame for the
// next frames while tone's map stays, taken on to each frame's shadows by their derivatives:
// within 0.8 of the shadows of the frame that made them, every colour within 2·10⁻⁴ of the
// frame made afresh (at clarity 100, blocks of lumas from black to mid grey, where the higher
// derivatives count most), and at the same shadows to the bit; further on, the blocks made
// again, to the bit. A map's first frame keeps none. With the roll-off, on a picture with bright
// specks in the shadow of two block rows, lifted past the knee on the way: those rows made afresh
// each frame and the rest taken on, as close.
TEST(Presence, ALiveShadowsDragTakesItsKeptBlocksOnWithinReach) {
    struct Case {
        double from, to, clarity;
        bool taken;  // within the kept blocks' reach
        bool roll = false;
    };
    const Case cases[] = {{0.3, 0.3, 100, true},         {0.3, 0.78, 100, true},  {0.6, -0.18, -100, true},
                          {-0.2, -0.98, 60, true},       {0.1, 0.35, 100, true},  {-0.5, 0.29, 100, true},
                          {-0.5, 0.31, 100, false},      {0.9, -0.9, 40, false},  {0.3, 0.3, 100, true, true},
                          {0.1, 0.85, 100, true, true},  {0.9, 0.2, -100, true, true}, {-0.5, 0.31, 100, false, true}};
    const Extent size{1450, 64};
    std::vector<float> px = shadowedScene(size);
    const Image picture = Image::fromPixels(size, std::vector<float>(px));
    for (int y : {17, 20, 23, 41, 44, 47})
        for (int x = 3; x < size.width / 3; x += 13) {
            float* p = px.data() + (std::size_t(y) * std::size_t(size.width) + std::size_t(x)) * 4;
            p[0] = p[1] = p[2] = 0.6f;
        }
    const Image specked = Image::fromPixels(size, std::move(px));
    auto frame = [&](BrightnessMapCache& cache, double shadows, double clarity, bool roll) {
        std::optional<Tone::LiveLift> lift;
        const Image unlifted = Tone::tone(roll ? specked : picture, 0, shadows, roll, 0.5, &cache, true, &lift);
        EXPECT_TRUE(lift.has_value());
        return presence(unlifted, 0, clarity, 0, true, lift ? &*lift : nullptr).readBack();
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.from) + " to " + std::to_string(c.to) + (c.roll ? ", rolled off" : "");
        BrightnessMapCache dragged, fresh, once;
        (void)frame(once, c.from, c.clarity, c.roll);
        const std::vector<float> second = frame(once, c.to, c.clarity, c.roll);
        EXPECT_EQ(second, frame(fresh, c.to, c.clarity, c.roll)) << what << ": after the map's first frame";
        (void)frame(dragged, c.from, c.clarity, c.roll);
        (void)frame(dragged, c.from, c.clarity, c.roll);
        const std::vector<float> kept = frame(dragged, c.to, c.clarity, c.roll);
        const std::vector<float> afresh = frame(fresh, c.to, c.clarity, c.roll);
        ASSERT_EQ(kept.size(), afresh.size()) << what;
        if (!c.taken || c.from == c.to) {
            EXPECT_EQ(kept, afresh) << what;
            continue;
        }
        float worst = 0;
        for (std::size_t i = 0; i < kept.size(); ++i)
            worst = std::max(worst, std::fabs(kept[i] - afresh[i]) / std::max(std::fabs(afresh[i]), 1e-4f));
        EXPECT_LT(worst, 2e-4f) << what;
        EXPECT_NE(kept, afresh) << what << ": the blocks were made again";
    }
}

// An exposure drag's live frames of clarity after tone's lift keep their blocks as anchors and
// take them on to a frame's exposure near one; gains of other ratios (white balance) or beyond
// reach make their blocks afresh.
TEST(Presence, ALiveExposureDragTakesItsBlocksOnFromNearbyExposures) {
    struct Case {
        double first, second, to;  // the stops of the two frames before and of the one compared
        double redOfTo;            // the red gain's ratio to green's in the compared frame
        bool taken;
        bool beneath;
    };
    const Case cases[] = {{0, 0.3, 0.45, 1, true, false},   {0, 0.3, 0.5, 1, true, true},
                          {0.4, 0, -0.2, 1, true, true},    {0, 0.3, 0.6, 1, false, true},
                          {0, 0.3, 0.45, 1.1, false, true}, {0, 0.03, 0.1, 1, false, false}};
    const Extent size{1450, 64};
    std::vector<float> px = shadowedScene(size);
    const Image source = Image::fromPixels(size, std::vector<float>(px));
    const Image other = Image::fromPixels(size, std::move(px));  // the same pixels in a buffer of its own
    auto frame = [&](const Image& from, double stops, double red, bool beneath) {
        BrightnessMapCache cache;
        const std::array<double, 3> gains{std::exp2(stops) * red, std::exp2(stops), std::exp2(stops)};
        const BrightnessMapCache::Upstream upstream{from, gains, beneath};
        const Image gainedImage = beneath ? gainedBeneathBaseContrast(from, gains) : gained(from, gains);
        std::optional<Tone::LiveLift> lift;
        const Image unlifted = Tone::tone(gainedImage, 0, 0.4, beneath, 0.5, &cache, true, &lift, &upstream);
        EXPECT_TRUE(lift.has_value());
        return presence(unlifted, 0, 100, 0, true, lift ? &*lift : nullptr, &upstream).readBack();
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.first) + ", " + std::to_string(c.second) + " to " +
                                 std::to_string(c.to) + (c.beneath ? " beneath" : "");
        const std::vector<float> afresh = frame(other, c.to, c.redOfTo, c.beneath);
        (void)frame(source, c.first, 1, c.beneath);
        (void)frame(source, c.second, 1, c.beneath);
        const std::vector<float> dragged = frame(source, c.to, c.redOfTo, c.beneath);
        ASSERT_EQ(dragged.size(), afresh.size()) << what;
        if (!c.taken) {
            EXPECT_EQ(dragged, afresh) << what;
            continue;
        }
        EXPECT_NE(dragged, afresh) << what << ": the blocks were made again";
        float worst = 0;
        for (std::size_t i = 0; i < dragged.size(); ++i)
            if (i % 4 != 3) worst = std::max(worst, std::fabs(dragged[i] - afresh[i]) / std::max(afresh[i], 0.01f));
        EXPECT_LT(worst, 5e-3f) << what;  // at clarity 100: under half an 8-bit step at white
    }
}

// A chunk of lumas within the flat bounds skips the band weight's power, taking its peak as 1:
// for every float in the bounds the peak's product is over 1 in both forms of the power.
TEST(Presence, EveryLumaInTheFlatBoundsHasItsPeakHeldAtOne) {
    const std::uint32_t first = std::bit_cast<std::uint32_t>(detail::kFlatLow);
    const std::uint32_t last = std::bit_cast<std::uint32_t>(detail::kFlatHigh);
    for (std::uint32_t bits = first; bits <= last; bits += 7) {
        const float y = std::bit_cast<float>(bits);
        for (const bool quick : {false, true}) {
            const float v = quick ? fastmath::quickPowUnit(y, 0.4545f) : fastmath::powUnit(y, 0.4545f);
            ASSERT_GE(4 * v * (1 - v) * 1.15f, 1.0f) << y << (quick ? " quick" : " settled");
        }
    }
}

// A run of lumas from the bright bound up takes the weight's power by the near-zero exponential:
// for every float from the bound to 1 it has the bits of the quick power.
TEST(Presence, EveryLumaFromTheBrightBoundHasTheQuickPowersBits) {
    const std::uint32_t first = std::bit_cast<std::uint32_t>(detail::kBrightLow);
    const std::uint32_t last = std::bit_cast<std::uint32_t>(1.0f);
    for (std::uint32_t bits = first; bits <= last; ++bits) {
        const float power = 0.4545f * fastmath::quickLog(std::bit_cast<float>(bits));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(fastmath::quickExpNearZero(power)),
                  std::bit_cast<std::uint32_t>(fastmath::quickPowUnit(std::bit_cast<float>(bits), 0.4545f)))
            << std::bit_cast<float>(bits);
    }
}

}  // namespace presence_test
