#include "engine/engine.h"
#include "engine/fast_math.h"
#include "engine/render_ops.h"
#include "engine/tone.h"
#include "engine/white_balance.h"
#include "support/vector_width.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

using namespace k58;

namespace tone_test {
namespace {
float red(const Image& img, int x = 4, int y = 4) { return img.pixel(x, y)[0]; }
Image flat(float v) { return Image::constant({64, 48}, v, v, v, 1); }
}  // namespace

TEST(Tone, RollOffAloneBendsOnlyAboveTheKnee) {
    Image same = Tone::tone(flat(2.0f), 0, 0, false, 1);
    EXPECT_EQ(red(same), 2.0f);
    EXPECT_NEAR(red(Tone::tone(flat(2.0f), 0, 0, true, 1)), 0.85 + 0.15 * (1 - std::exp(-7.6667)), 1e-5);
    EXPECT_EQ(red(Tone::tone(flat(0.5f), 0, 0, true, 1)), 0.5f);
}

TEST(Tone, ShadowsAndHighlightsFollowLocalBrightness) {
    const float deep = 0.18f * std::exp2(-6.0f);
    EXPECT_NEAR(red(Tone::tone(flat(deep), 0, 1, false, 1)) / deep, std::exp2(1.3), 1e-3);
    EXPECT_NEAR(red(Tone::tone(flat(0.18f), -1, 0, false, 1)), 0.18f, 1e-4);
    // Recovery pulls a bright flat region down; a boost lifts light tones.
    EXPECT_LT(red(Tone::tone(flat(1.5f), -1, 0, false, 1)), 1.5f);
    EXPECT_GT(red(Tone::tone(flat(0.5f), 1, 0, false, 1)), 0.5f);
    // A black map is read as 0.00001, never minus infinity.
    EXPECT_TRUE(std::isfinite(red(Tone::tone(flat(0), 0, 1, false, 1))));
}

TEST(Tone, BrightnessMapKeepsEdges) {
    // Left half dark, right half bright: the map stays close to each side's own level.
    std::vector<float> px(128 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            for (int c = 0; c < 4; ++c) px[(size_t(y) * 128 + size_t(x)) * 4 + size_t(c)] = c == 3 ? 1 : (x < 64 ? 0.02f : 0.8f);
    Image img = Image::fromPixels({128, 64}, std::move(px));
    Image map = Tone::brightnessMap(img, 0.08);
    EXPECT_EQ(map.extent(), img.extent());
    EXPECT_LT(red(map, 60, 32), 0.2f);
    EXPECT_GT(red(map, 68, 32), 0.6f);
}

// The map's upsample runs sixteen or eight pixels at a time where the vector width allows;
// each width gives the scalar bits, at sizes whose small columns cover 8 or 9 full ones,
// rows shorter than a group and edges that clamp.
K58_AT_EACH_WIDER_VECTOR_WIDTH(ToneAtEachWidth);

TEST_P(ToneAtEachWidth, TheBrightnessMapIsTheScalarOne) {
    for (Extent size : {Extent{203, 77}, Extent{64, 48}, Extent{13, 40}, Extent{1600, 9}, Extent{257, 31}}) {
        std::vector<float> px(size.pixelCount() * 4);
        std::uint32_t seed = 99;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                float* p = &px[(std::size_t(y) * std::size_t(size.width) + std::size_t(x)) * 4];
                seed = seed * 1664525u + 1013904223u;
                const float edge = (x * 3 + y * 5) % 40 < 20 ? 0.03f : 0.9f;  // sharp stripes
                for (int c = 0; c < 3; ++c) p[c] = edge * (0.8f + 0.4f * float(seed >> 8) / float(1 << 24));
                p[3] = 1;
            }
        const Image img = Image::fromPixels(size, std::move(px));
        const std::vector<float> scalar =
            test::atWidth(cpu::VectorWidth::scalar, [&] { return detail::brightnessMap(img, 0.08, false).readBack(); });
        EXPECT_EQ(detail::brightnessMap(img, 0.08, false).readBack(), scalar) << size.width << " x " << size.height;
    }
}

namespace {

// Sharp stripes of deep shadow and light over a gradient, with noise: the map's luminance
// weights matter at every edge.
Image stripedPicture(Extent size) {
    std::vector<float> px(size.pixelCount() * 4);
    std::uint32_t seed = 7;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(size.width) + std::size_t(x)) * 4];
            seed = seed * 1664525u + 1013904223u;
            const float ramp = 0.002f + 1.2f * float(x) / float(size.width);
            const float edge = (x * 3 + y * 5) % 40 < 20 ? 0.05f : 1.0f;
            for (int c = 0; c < 3; ++c) p[c] = ramp * edge * (0.85f + 0.3f * float(seed >> 8) / float(1 << 24)) * (1 - 0.2f * c);
            p[3] = 1;
        }
    return Image::fromPixels(size, std::move(px));
}

// The sRGB codes of a picture's colours, as the window draws them.
std::vector<std::uint8_t> codesOf(const Image& img) {
    std::vector<std::uint8_t> bytes(img.extent().pixelCount() * 4);
    Offscreen::displayBytes(img, bytes.data(), img.width(), img.height(), std::size_t(img.width()) * 4, true);
    return bytes;
}

}  // namespace

// A live frame's tone (a control held) has a map of cheaper weights, the same bits at every
// vector width.
TEST_P(ToneAtEachWidth, ALiveFramesBrightnessMapIsTheScalarOne) {
    for (Extent size : {Extent{203, 77}, Extent{1600, 9}, Extent{13, 40}}) {
        const Image img = stripedPicture(size);
        const std::vector<float> scalar =
            test::atWidth(cpu::VectorWidth::scalar, [&] { return detail::brightnessMap(img, 0.08, true).readBack(); });
        EXPECT_EQ(detail::brightnessMap(img, 0.08, true).readBack(), scalar) << size.width << " x " << size.height;
    }
}

// A render of a kept map reads the stops kept with it: the render that keeps them and every
// one after have the bits of one made afresh with no cache, in each of the kernel's branches,
// on rows whose last chunk is short.
namespace {
void expectKeptStopsGiveTheFreshBits(bool live) {
    struct Case {
        double hi, sh;
        bool roll;
    };
    const Image img = stripedPicture({601, 37});
    for (const Case& k : {Case{0, 0.6, false}, Case{0, -0.5, true}, Case{-1, 0.3, true}, Case{0.7, -0.4, false},
                          Case{-0.5, 0, true}, Case{0.4, 0, false}}) {
        const std::vector<float> fresh = Tone::tone(img, k.hi, k.sh, k.roll, 0.3, nullptr, live).readBack();
        BrightnessMapCache cache;
        for (const char* frame : {"the first render", "a later render"})
            EXPECT_EQ(Tone::tone(img, k.hi, k.sh, k.roll, 0.3, &cache, live).readBack(), fresh)
                << frame << ": highlights " << k.hi << ", shadows " << k.sh << ", roll-off " << k.roll;
    }
}
}  // namespace

// A live frame's, at each vector width.
K58_AT_EACH_VECTOR_WIDTH(KeptLiveToneAtEachWidth);

TEST_P(KeptLiveToneAtEachWidth, IsTheFreshLiveFramesBits) { expectKeptStopsGiveTheFreshBits(true); }

// A settled render's (a look clicked after another reads the map kept by the first), at each
// vector width.
K58_AT_EACH_VECTOR_WIDTH(KeptSettledToneAtEachWidth);

TEST_P(KeptSettledToneAtEachWidth, IsTheFreshSettledRendersBits) { expectKeptStopsGiveTheFreshBits(false); }

// A live frame's tone has a kernel of cheaper powers: the picture within one 8-bit step of
// the settled one, very few codes off at all.
TEST(Tone, ALiveFramesToneStaysWithinAStepOfTheSettledOne) {
    struct Case {
        double hi, sh;
        bool roll;
    };
    const Image img = stripedPicture({640, 427});
    for (const Case& k : {Case{0, 0.2, false}, Case{0, 1, false}, Case{-1, 1, true}, Case{1, -1, false}, Case{-0.4, 0.6, true}}) {
        const std::vector<std::uint8_t> settled = codesOf(Tone::tone(img, k.hi, k.sh, k.roll, 0.4, nullptr, false));
        const std::vector<std::uint8_t> live = codesOf(Tone::tone(img, k.hi, k.sh, k.roll, 0.4, nullptr, true));
        int worst = 0;
        std::size_t off = 0;
        for (std::size_t i = 0; i < settled.size(); ++i) {
            const int d = std::abs(int(settled[i]) - int(live[i]));
            worst = std::max(worst, d);
            off += d != 0;
        }
        EXPECT_LE(worst, 1) << "highlights " << k.hi << ", shadows " << k.sh;
        EXPECT_LT(double(off) / double(settled.size()), 0.001) << "highlights " << k.hi << ", shadows " << k.sh;
    }
}

// A live frame's map is kept apart from the settled one: the settled render after a drag,
// of the same picture, gets the settled map's bits.
TEST(Tone, ALiveFramesKeptMapIsNeverServedToASettledOne) {
    const Image img = stripedPicture({203, 77});
    const std::vector<float> settled = Tone::tone(img, -0.3, 0.5, false, 0.08).readBack();
    const std::vector<float> live = Tone::tone(img, -0.3, 0.5, false, 0.08, nullptr, true).readBack();
    ASSERT_NE(live, settled) << "the fixture must tell the two maps apart";
    BrightnessMapCache cache;
    EXPECT_EQ(Tone::tone(img, -0.3, 0.5, false, 0.08, &cache, true).readBack(), live);
    EXPECT_EQ(Tone::tone(img, -0.3, 0.5, false, 0.08, &cache, false).readBack(), settled);
    EXPECT_EQ(Tone::tone(img, -0.3, 0.5, false, 0.08, &cache, true).readBack(), live);
}

// A picture rolled off alone is kept for the next frames of the same pixels, and only for
// them: each picture that is not the one rolled, or holds work pending over it, must miss
// and be rolled anew; what is found has the bits of rolling it again.
TEST(Tone, ARolledPictureIsFoundOnlyForThePixelsItWasRolledFrom) {
    const Image img = stripedPicture({203, 77});
    const std::vector<float> rolled = Tone::tone(img, 0, 0, true, 1).readBack();
    BrightnessMapCache cache;
    const Image first = Tone::tone(img, 0, 0, true, 1, &cache, true);
    ASSERT_TRUE(cache.rolled(img).has_value());
    EXPECT_EQ(first.readBack(), rolled);
    EXPECT_TRUE(Tone::tone(img, 0, 0, true, 1, &cache, true).sharesPixelsWith(first)) << "a live frame finds it";
    EXPECT_TRUE(Tone::tone(img, 0, 0, true, 1, &cache, false).sharesPixelsWith(first)) << "so does a settled render";
    const Image gained = img.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) px[4 * i] *= 1.5f;
    });
    struct Case {
        const char* name;
        Image picture;
    };
    const Case others[] = {
        {"the same pixels in a buffer of their own", Image::fromPixels(img.extent(), img.readBack())},
        {"a gain pending over the same buffer", gained},
        {"the gain run", gained.flattened()},
        {"another picture of the size", stripedPicture({203, 77}).applied([](float* px, std::size_t n) {
             for (std::size_t i = 0; i < 4 * n; ++i) px[i] *= 0.5f;
         }).flattened()},
        {"a smaller picture", stripedPicture({101, 77})},
    };
    for (const Case& c : others) {
        SCOPED_TRACE(c.name);
        const Image held = c.picture;  // held, as a window's preview is
        EXPECT_FALSE(cache.rolled(held).has_value());
        BrightnessMapCache none;
        const std::vector<float> own = Tone::tone(held, 0, 0, true, 1, &none, true).readBack();
        EXPECT_EQ(Tone::tone(held, 0, 0, true, 1, &cache, true).readBack(), own);
        EXPECT_FALSE(Tone::tone(held, 0, 0, true, 1, &cache, true).sharesPixelsWith(first));
    }
}

// A live frame whose pending work is gains on a source others hold finds its map by the
// source and the gains, with its bits; every change of what it was made from must miss: each
// gain, the curve they go beneath, the source's buffer, work pending on the source, the unit,
// a settled render's map.
TEST(Tone, AMapFoundByTheGainsOnItsSourceServesOnlyTheSameSourceAndGains) {
    const Image source = stripedPicture({203, 77});
    using Upstream = BrightnessMapCache::Upstream;
    const auto made = [](const Upstream& u) {
        return u.beneath ? gainedBeneathBaseContrast(u.source, u.gains) : gained(u.source, u.gains);
    };
    const auto live = [&](const Upstream& u, BrightnessMapCache* cache, bool interactive, double unit) {
        return Tone::tone(made(u), 0, 0.5, false, unit, cache, interactive, nullptr, &u).readBack();
    };
    const Upstream first{source, {1.2, 1.1, 0.9}, true};
    BrightnessMapCache cache;
    const std::vector<float> fresh = live(first, nullptr, true, 0.08);
    EXPECT_EQ(live(first, &cache, true, 0.08), fresh);
    ASSERT_NE(cache.find(first, source.extent(), 0.08, true), nullptr);
    EXPECT_EQ(live(first, &cache, true, 0.08), fresh) << "found by its source and gains";
    const Image pendingSource = source.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) px[4 * i + 1] *= 0.75f;
    });
    struct Case {
        const char* name;
        Upstream upstream;
        bool interactive = true;
        double unit = 0.08;
    };
    // Each gain moved beyond an anchor's reach (ALiveFrameOfGainsNearAnAnchorsTakesItsMapOn has
    // the nearer ones).
    const Case cases[] = {
        {"red's gain", {source, {1.7, 1.1, 0.9}, true}},
        {"green's gain", {source, {1.2, 0.8, 0.9}, true}},
        {"blue's gain", {source, {1.2, 1.1, 1.3}, true}},
        {"the gains not beneath the curve", {source, {1.2, 1.1, 0.9}, false}},
        {"the same pixels in a buffer of their own", {Image::fromPixels(source.extent(), source.readBack()), {1.2, 1.1, 0.9}, true}},
        {"work pending on the source", {pendingSource, {1.2, 1.1, 0.9}, true}},
        {"another unit", {source, {1.2, 1.1, 0.9}, true}, true, 0.16},
        {"a settled render", {source, {1.2, 1.1, 0.9}, true}, false},
    };
    // A settled render's map is not kept by what it was made of.
    (void)live(first, &cache, false, 0.08);
    EXPECT_EQ(cache.find(first, source.extent(), 0.08, false), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image extent = made(c.upstream);
        EXPECT_EQ(cache.find(c.upstream, extent.extent(), c.unit, c.interactive), nullptr);
        BrightnessMapCache none;
        EXPECT_EQ(live(c.upstream, &cache, c.interactive, c.unit), live(c.upstream, &none, c.interactive, c.unit));
    }
}

namespace {

// A scene of soft shading, colour and a few hard edges between shadow and light, as a photo
// has them, at a preview's scale.
Image shadedPicture(Extent size) {
    std::vector<float> px(size.pixelCount() * 4);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(size.width) + std::size_t(x)) * 4];
            const float u = float(x) / float(size.width), v = float(y) / float(size.height);
            const float shade = 0.004f + 0.5f * u * u * (0.6f + 0.4f * std::sin(9 * v));
            const bool window = u > 0.55f && u < 0.75f && v > 0.2f && v < 0.6f;  // a bright window
            const float light = window ? 0.9f : shade;
            p[0] = light * (0.7f + 0.5f * v);
            p[1] = light * 0.9f;
            p[2] = light * (1.2f - 0.6f * v);
            p[3] = 1;
        }
    return Image::fromPixels(size, std::move(px));
}

// The largest difference of two pictures in 8-bit codes, and the share of values that differ.
std::pair<int, double> codesApart(const Image& a, const Image& b) {
    const std::vector<std::uint8_t> x = codesOf(a), y = codesOf(b);
    int worst = 0;
    std::size_t off = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const int d = std::abs(int(x[i]) - int(y[i]));
        worst = std::max(worst, d);
        off += d > 1;
    }
    return {worst, double(off) / double(x.size())};
}

}  // namespace

// A live frame of gains near those a map was made for, on the same source, takes that map on
// to its gains, with no new map: within an 8-bit step of the frame made afresh (two at the
// shadows' full strength), for exposure and white balance, above the raw curve or beneath it,
// with highlights too. Gains further off, another source and a settled render make their own.
TEST(Tone, ALiveFrameOfGainsNearAnAnchorsTakesItsMapOn) {
    const Image source = shadedPicture({640, 427});
    using Upstream = BrightnessMapCache::Upstream;
    const auto made = [](const Upstream& u) {
        return u.beneath ? gainedBeneathBaseContrast(u.source, u.gains) : gained(u.source, u.gains);
    };
    const auto tone = [&](const Upstream& u, double hi, double sh, BrightnessMapCache* cache, bool live) {
        return Tone::tone(made(u), hi, sh, u.beneath, 0.2, cache, live, nullptr, &u).flattened();
    };
    struct Case {
        const char* name;
        std::array<double, 3> to;
        bool beneath;
        double hi, sh;
        int most;  // codes
    };
    const double up = std::exp2(0.2), down = std::exp2(-0.2);
    const Case cases[] = {
        {"exposure up", {up, up, up}, false, 0, 0.4, 1},
        {"exposure down", {down, down, down}, false, 0, 0.4, 1},
        {"exposure down beneath the curve", {down, down, down}, true, 0, 0.4, 1},
        {"warmer", {up, 1, down}, false, 0, 0.4, 1},
        {"cooler beneath the curve", {down, 1, up}, true, 0, 0.4, 1},
        {"shadows at full strength", {down, down, down}, false, 0, 1, 2},
        {"highlights and shadows", {up, 1, up}, true, -0.6, 0.6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrightnessMapCache cache, none;
        const Upstream first{source, {1, 1, 1}, c.beneath};
        (void)tone(first, c.hi, c.sh, &cache, true);
        ASSERT_EQ(cache.anchors(), 1u);
        const Upstream next{source, c.to, c.beneath};
        const auto [worst, share] = codesApart(tone(next, c.hi, c.sh, &cache, true), tone(next, c.hi, c.sh, &none, true));
        EXPECT_EQ(cache.anchors(), 1u) << "taken on, not made";
        EXPECT_LE(worst, c.most);
        EXPECT_LT(share, 0.001);
    }
    BrightnessMapCache cache;
    (void)tone(Upstream{source, {1, 1, 1}, false}, 0, 0.4, &cache, true);
    // Further than the reach: a map of its own, the fresh frame's bits, kept as an anchor too.
    const double far = std::exp2(BrightnessMapCache::kAnchorReach * 1.5);
    const Upstream further{source, {far, far, far}, false};
    BrightnessMapCache none;
    EXPECT_EQ(tone(further, 0, 0.4, &cache, true).readBack(), tone(further, 0, 0.4, &none, true).readBack());
    EXPECT_EQ(cache.anchors(), 2u);
    // The same pixels in a buffer of their own are another source.
    const Upstream copied{Image::fromPixels(source.extent(), source.readBack()), {up, up, up}, false};
    EXPECT_EQ(tone(copied, 0, 0.4, &cache, true).readBack(), tone(copied, 0, 0.4, &none, true).readBack());
    // A settled render of gains near an anchor's is never taken on.
    const Upstream near{source, {up, up, up}, false};
    EXPECT_EQ(tone(near, 0, 0.4, &cache, false).readBack(), tone(near, 0, 0.4, &none, false).readBack());
    cache.dropAnchors();
    EXPECT_EQ(cache.anchors(), 0u);
}

// A settled render's map is an anchor too: the drag's first live frame takes it on. Anchors of a
// source that no other value holds any more (a photo left) go.
TEST(Tone, ASettledRendersMapAnchorsTheLiveFramesAfterIt) {
    using Upstream = BrightnessMapCache::Upstream;
    BrightnessMapCache cache;
    {
        const Image source = shadedPicture({320, 213});
        const Upstream settled{source, {1, 1, 1}, false};
        (void)Tone::tone(gained(source, settled.gains), 0, 0.5, false, 0.1, &cache, false, nullptr, &settled).flattened();
        EXPECT_EQ(cache.anchors(), 1u);
        const double up = std::exp2(0.1);
        const Upstream live{source, {up, up, up}, false};
        (void)Tone::tone(gained(source, live.gains), 0, 0.5, false, 0.1, &cache, true, nullptr, &live).flattened();
        EXPECT_EQ(cache.anchors(), 1u);
    }
    const Image other = shadedPicture({320, 213});
    const Upstream next{other, {1.5, 1.5, 1.5}, false};
    (void)Tone::tone(gained(other, next.gains), 0, 0.5, false, 0.1, &cache, true, nullptr, &next).flattened();
    EXPECT_EQ(cache.anchors(), 1u) << "the first source's anchor went with its pixels";
}

namespace {

double smooth(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The tone kernel of one channel value c judged by map value m, in double precision.
double toneOf(double c, double m, double hi, double sh, bool roll) {
    const double e = std::log2(std::max(m, 0.00001) / 0.18);
    double e2 = e + sh * 1.3 * (1 - smooth(-5, 0.3, e));
    const double a = std::max(-hi, 0.0);
    if (a > 0) {
        const double soft = 1.65 / std::max(a, 0.001), x = std::clamp(std::max(e - 0.8, 0.0) / soft, -8.0, 8.0);
        e2 += std::min(e, 0.8) + soft * (std::exp(2 * x) - 1) / (std::exp(2 * x) + 1) - e;
    }
    e2 += std::max(hi, 0.0) * 0.9 * smooth(-0.5, 1.2, e) * (1 - smooth(2.2, 3.4, e));
    double v = c * std::exp2(e2 - e);
    if (roll) v = std::min(v, 0.85) + 0.15 * (1 - std::exp(-std::max(v - 0.85, 0.0) / 0.15));
    return v;
}

}  // namespace

TEST(Tone, EveryPixelFollowsTheKernelOfItsMapValue) {
    // Rows longer than the kernel's chunks and not a multiple of them, values from deep
    // shadow to well over 1, and alpha that the stage must leave alone.
    const int w = 601, h = 5;
    std::vector<float> px(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        const float t = float(i) / float(w * h);
        px[i * 4] = 0.0005f + 3.0f * t * t;
        px[i * 4 + 1] = 0.18f * std::exp2(8 * t - 6);
        px[i * 4 + 2] = i % 3 == 0 ? 0.9f : 0.02f;
        px[i * 4 + 3] = i % 5 == 0 ? 0.5f : 1.0f;
    }
    const Image img = Image::fromPixels({w, h}, std::move(px));
    const std::vector<float> src = img.readBack();
    struct Case {
        double hi, sh;
        bool roll;
    };
    for (const Case& k : {Case{0, 0.6, false}, Case{-1, 0, false}, Case{0.7, -0.4, true}, Case{-0.5, 1, true},
                          Case{0, 0, true}}) {
        const bool local = k.hi != 0 || k.sh != 0;
        const std::vector<float> out = Tone::tone(img, k.hi, k.sh, k.roll, 1).readBack();
        const std::vector<float> map = local ? Tone::brightnessMap(img, 1).readBack() : src;
        double worst = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (i % 4 == 3) {
                ASSERT_EQ(out[i], src[i]) << "alpha at " << i / 4;
                continue;
            }
            const double want = toneOf(src[i], local ? map[i / 4 * 4] : src[i], k.hi, k.sh, k.roll);
            worst = std::max(worst, std::abs(out[i] - want) / std::max(std::abs(want), 1e-3));
        }
        EXPECT_LT(worst, 1e-5) << "highlights " << k.hi << ", shadows " << k.sh << ", roll-off " << k.roll;
    }
}

// A map kept for a picture serves only that picture: the same picture again gives the
// same pixels as made afresh, and one changed pixel, or another unit, makes a new map. The
// changed pixels lie at each of a band's first few pixels, in its middle, at the end of a
// band, in the last whole word of the short last band, and at the picture's very last pixel,
// whose luminance is the odd one of its band.
TEST(Tone, AKeptBrightnessMapServesOnlyItsOwnPicture) {
    const Extent size{65, 45};
    auto picture = [size](float lift, int x, int y) {
        std::vector<float> px(size.pixelCount() * 4);
        for (std::size_t i = 0; i < px.size(); i += 4) {
            const float v = float(i % 256) / 256 * 0.6f + 0.02f;
            px[i] = v, px[i + 1] = 0.8f * v, px[i + 2] = 0.5f * v, px[i + 3] = 1;
        }
        px[4 * (std::size_t(y) * std::size_t(size.width) + std::size_t(x))] += lift;
        return Image::fromPixels(size, std::move(px));
    };
    auto fresh = [](const Image& img, double unit) { return Tone::tone(img, -0.3, 0.4, true, unit).readBack(); };
    const Image base = picture(0, 0, 0);
    struct Case {
        const char* what;
        Image image;
        double unit;
    };
    const Case cases[] = {{"first pixel changed", picture(1e-3f, 0, 8), 0.05},
                          {"third pixel changed", picture(1e-3f, 2, 8), 0.05},
                          {"fifth pixel changed", picture(1e-3f, 4, 8), 0.05},
                          {"seventh pixel changed", picture(1e-3f, 6, 8), 0.05},
                          {"a middle pixel changed", picture(1e-3f, 30, 20), 0.05},
                          {"a band's last pixel changed", picture(1e-3f, 64, 15), 0.05},
                          {"a pixel of the last whole word changed", picture(1e-3f, 63, 44), 0.05},
                          {"the last pixel changed", picture(1e-3f, 64, 44), 0.05},
                          {"another unit", base, 0.07}};
    for (const Case& c : cases) {
        BrightnessMapCache cache;
        EXPECT_EQ(Tone::tone(base, -0.3, 0.4, true, 0.05, &cache).readBack(), fresh(base, 0.05));
        EXPECT_EQ(Tone::tone(base, -0.3, 0.4, true, 0.05, &cache).readBack(), fresh(base, 0.05)) << "kept";
        const std::vector<float> got = Tone::tone(c.image, -0.3, 0.4, true, c.unit, &cache).readBack();
        EXPECT_EQ(got, fresh(c.image, c.unit)) << c.what;
    }
}

// A live frame's map kept with a picture that others hold is found by its pixel buffer; only
// that buffer, untouched, with nothing pending, at the same unit, is served it: the same
// picture again, its pixels written in a copy, work pending on it, another unit, equal pixels
// in another buffer, and a new picture of its size made once its holders have let go (the
// kept picture holds its buffer, so the memory is not handed out again) all get the pixels
// of a live frame made afresh.
TEST(Tone, ALiveFramesMapKeptWithItsPictureServesOnlyThosePixels) {
    const Extent size{70, 41};
    auto picture = [size](float lift) {
        std::vector<float> px(size.pixelCount() * 4);
        for (std::size_t i = 0; i < px.size(); i += 4) {
            const float v = float(i % 300) / 300 * 0.7f + 0.01f + lift;
            px[i] = v, px[i + 1] = 0.7f * v, px[i + 2] = 0.4f * v, px[i + 3] = 1;
        }
        return Image::fromPixels(size, std::move(px));
    };
    auto fresh = [](const Image& img, double unit) { return Tone::tone(img, 0, 0.5, true, unit, nullptr, true).readBack(); };
    const Image base = picture(0);
    const std::vector<float> ofBase = fresh(base, 0.05);
    Image written = base;
    written.mutableData()[4 * 300] += 0.2f;
    const Image writtenHeld = written;
    ASSERT_FALSE(written.sharesPixelsWith(base));
    const Image pending = base.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < 4 * n; ++i) px[i] *= i % 4 == 3 ? 1.0f : 1.5f;
    });
    struct Case {
        const char* what;
        std::function<Image()> image;
        double unit;
    };
    const Case cases[] = {{"the same picture", [&] { return base; }, 0.05},
                          {"its pixels written in a copy", [&] { return written; }, 0.05},
                          {"work pending on it", [&] { return pending; }, 0.05},
                          {"another unit", [&] { return base; }, 0.07},
                          {"equal pixels in another buffer", [&] { return picture(0); }, 0.05},
                          {"a picture made after its holders let go", [&] { return picture(0.2f); }, 0.05}};
    for (const Case& c : cases) {
        BrightnessMapCache cache;
        {
            const Image first = picture(0.1f), holder = first;
            const std::vector<float> expected = fresh(first, 0.05);
            for (int frame = 0; frame < 2; ++frame)
                EXPECT_EQ(Tone::tone(first, 0, 0.5, true, 0.05, &cache, true).readBack(), expected) << "kept " << frame;
        }
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_EQ(Tone::tone(base, 0, 0.5, true, 0.05, &cache, true).readBack(), ofBase) << c.what << " " << frame;
        const Image given = c.image(), holder = given;
        const std::vector<float> expected = fresh(given, c.unit);
        EXPECT_EQ(Tone::tone(given, 0, 0.5, true, c.unit, &cache, true).readBack(), expected) << c.what;
    }
}

// A settled render's map is kept with its picture only where a live frame's map holds that
// picture already (a window's preview, clicked from look to look, not an export's source), and
// then serves only those pixels: every settled render gets the bits of one made afresh.
TEST(Tone, ASettledRendersMapIsKeptWithItsPictureOnlyWhereALiveFramesIs) {
    const Extent size{70, 41};
    auto picture = [size](float lift) {
        std::vector<float> px(size.pixelCount() * 4);
        for (std::size_t i = 0; i < px.size(); i += 4) {
            const float v = float(i % 300) / 300 * 0.7f + 0.01f + lift;
            px[i] = v, px[i + 1] = 0.7f * v, px[i + 2] = 0.4f * v, px[i + 3] = 1;
        }
        return Image::fromPixels(size, std::move(px));
    };
    auto fresh = [](const Image& img) { return Tone::tone(img, -0.3, 0.5, true, 0.05, nullptr, false).readBack(); };
    auto settled = [](const Image& img, BrightnessMapCache& cache) {
        return Tone::tone(img, -0.3, 0.5, true, 0.05, &cache, false).readBack();
    };
    {
        BrightnessMapCache cache;
        const Image alone = picture(0), holder = alone;
        EXPECT_EQ(settled(alone, cache), fresh(alone));
        EXPECT_FALSE(cache.holds(alone)) << "a settled render alone keeps its picture";
    }
    BrightnessMapCache cache;
    const Image shown = picture(0.1f), holder = shown;
    (void)Tone::tone(shown, -0.3, 0.5, true, 0.05, &cache, true).readBack();
    ASSERT_TRUE(cache.holds(shown));
    const std::vector<float> ofShown = fresh(shown);
    for (int render = 0; render < 3; ++render) EXPECT_EQ(settled(shown, cache), ofShown) << "render " << render;
    Image written = shown;
    written.mutableData()[4 * 300] += 0.2f;
    EXPECT_EQ(settled(written, cache), fresh(written)) << "its pixels written in a copy";
    const Image other = picture(0.2f);
    EXPECT_EQ(settled(other, cache), fresh(other)) << "another picture";
    EXPECT_EQ(settled(shown, cache), ofShown) << "the shown picture again";
}

// The roll-off judges its pixels sixteen at a time: a single colour over the knee anywhere in
// a group is rolled, wherever it lies in the group and whichever channel it is, and colours
// below the knee (an alpha of 1 above it does not count) keep their values.
TEST(Tone, RollOffFindsALoneBrightColourAnywhereInItsGroup) {
    const int groups = 16, w = groups * 16;
    std::vector<float> px(std::size_t(w) * 4);
    for (int x = 0; x < w; ++x) {
        px[std::size_t(x) * 4] = px[std::size_t(x) * 4 + 1] = px[std::size_t(x) * 4 + 2] = 0.5f;
        px[std::size_t(x) * 4 + 3] = 1.0f;
    }
    // Group g has its bright colour at pixel g of the group, in channel g % 3.
    for (int g = 0; g < groups; ++g) px[std::size_t(g * 16 + g) * 4 + std::size_t(g % 3)] = 1.5f;
    const std::vector<float> out = Tone::tone(Image::fromPixels({w, 1}, px), 0, 0, true, 1).readBack();
    const float rolled = 0.85f + 0.15f * (1 - std::exp(-(1.5f - 0.85f) / 0.15f));
    for (int g = 0; g < groups; ++g)
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 4; ++c) {
                const std::size_t at = std::size_t(g * 16 + i) * 4 + std::size_t(c);
                const bool bright = i == g && c == g % 3;
                if (bright) EXPECT_NEAR(out[at], rolled, 1e-5) << "group " << g;
                else EXPECT_EQ(out[at], px[at]) << "group " << g << " pixel " << i << " channel " << c;
            }
}

// The luminance of a picture with work still pending is taken without flattening it when
// others share its pixels, and the work is run again with tone's own kernel: the result is
// the same whether the picture is shared, handed over alone, or flattened first, with a map
// made afresh or kept, at sizes whose last band of rows and spans of a row are short.
TEST(Tone, PendingWorkGivesTheSamePixelsWhetherOrNotThePictureIsShared) {
    for (Extent size : {Extent{203, 77}, Extent{1100, 9}, Extent{5, 3}}) {
        std::vector<float> px(size.pixelCount() * 4);
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = i % 4 == 3 ? 1 : float((i * 37) % 101) / 101 * 0.9f + 0.01f;
        const Image base = Image::fromPixels(size, px);
        // Work that depends on where a pixel lies, as a placed kernel's may.
        auto pending = [](const Image& on) {
            return on.applied(PlacedKernel([](float* p, std::size_t n, SpanStart at) {
                for (std::size_t i = 0; i < n; ++i)
                    for (int c = 0; c < 3; ++c) p[4 * i + c] *= 1.3f + 0.01f * float((at.x + int(i) + at.y) % 7);
            }));
        };
        const std::vector<float> expected = Tone::tone(pending(base).flattened(), -0.4, 0.5, true, 0.05).readBack();
        for (const bool kept : {false, true}) {
            BrightnessMapCache cache;
            BrightnessMapCache* use = kept ? &cache : nullptr;
            Image shared = pending(base);
            ASSERT_FALSE(shared.ownsBuffer());
            EXPECT_EQ(Tone::tone(std::move(shared), -0.4, 0.5, true, 0.05, use).readBack(), expected)
                << "shared " << size.width << "x" << size.height << (kept ? " kept" : "");
            Image alone = pending(Image::fromPixels(size, px));
            ASSERT_TRUE(alone.ownsBuffer());
            EXPECT_EQ(Tone::tone(std::move(alone), -0.4, 0.5, true, 0.05, use).readBack(), expected)
                << "handed over " << size.width << "x" << size.height << (kept ? " kept" : "");
        }
    }
}
}  // namespace tone_test

namespace tone_test {

// The roll-off at each vector width gives, float by float, the bits of its scalar formula:
// a group of sixteen pixels whose colours all lie at or below the knee only has +0 added (so
// −0 becomes +0, alpha keeps its bits), any other group has every colour rolled and alpha kept.
// Values at and about the knee, zeros of either sign, subnormals, huge values, infinity and NaN.
K58_AT_EACH_VECTOR_WIDTH(RollOffAtEachWidth);

TEST_P(RollOffAtEachWidth, EveryFloatIsTheScalarFormulasBits) {
    const float knee = 0.85f;
    const float values[] = {0.0f, -0.0f, 0.5f, knee, std::nextafter(knee, 0.0f), std::nextafter(knee, 2.0f), 0.86f, 1.0f,
                            1.5f, 7.25f, 100.0f, 1e30f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), -3.0f, 1e-42f, -1e-42f,
                            std::numeric_limits<float>::quiet_NaN(), 0.2f, 0.84f};
    constexpr int kCount = int(sizeof values / sizeof values[0]);
    // Quiet groups (every colour at or below the knee, some −0) between groups with one value
    // from the table; rows of a whole chunk and more, with a short chunk at the end. The value
    // lies at an odd place in its group, then (shift 1) at an even one.
    const int w = 16 * 2 * kCount + 7;
    for (int shift : {0, 1}) {
        std::vector<float> px(std::size_t(w) * 4);
        for (int x = 0; x < w; ++x) {
            const int group = x / 16;
            for (int c = 0; c < 3; ++c)
                px[std::size_t(x) * 4 + std::size_t(c)] = (x + c) % 5 == 0 ? -0.0f : 0.1f * float((x + c) % 9);
            px[std::size_t(x) * 4 + 3] = x % 7 == 0 ? -0.0f : (x % 3 == 0 ? 0.5f : 1.0f);
            if (group % 2 == 1 && x % 16 == (group + shift) % 16)
                px[std::size_t(x) * 4 + std::size_t(group % 3)] = values[group / 2 % kCount];
        }
        // A bright alpha alone does not roll its group.
        px[std::size_t(16 * 4 + 2) * 4 + 3] = 3.0f;
        const std::vector<float> got = Tone::tone(Image::fromPixels({w, 1}, px), 0, 0, true, 1).readBack();
        ASSERT_EQ(got.size(), px.size());
        for (int g = 0; g * 16 < w; ++g) {
            const int first = g * 16, last = std::min(w, first + 16);
            bool quiet = true;
            for (int x = first; x < last; ++x)
                for (int c = 0; c < 3; ++c) quiet = quiet && px[std::size_t(x) * 4 + std::size_t(c)] <= knee;
            for (int x = first; x < last; ++x)
                for (int c = 0; c < 4; ++c) {
                    const std::size_t i = std::size_t(x) * 4 + std::size_t(c);
                    const float v = px[i];
                    float want = v;
                    if (quiet) want = v + (c == 3 ? -0.0f : 0.0f);
                    else if (c != 3) want = std::min(v, knee) + 0.15f * (1 - fastmath::exp(-std::max(v - knee, 0.0f) / 0.15f));
                    // Which of two NaNs an addition passes on is the compiler's choice (it may swap
                    // the operands), so a NaN only has to stay one.
                    if (std::isnan(want)) EXPECT_TRUE(std::isnan(got[i])) << "pixel " << x << " channel " << c;
                    else
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want))
                            << "pixel " << x << " channel " << c << " of " << v << (quiet ? " (quiet group)" : "")
                            << ", shift " << shift;
                }
        }
    }
}

}  // namespace tone_test
