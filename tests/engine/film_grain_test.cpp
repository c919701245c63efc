#include "colour/color_space.h"
#include "engine/film_grain.h"
#include "engine/film_light.h"
#include "engine/film_lanes.h"
#include "engine/grain_noise.h"
#include "engine/particle_cells.h"
#include "engine/particle_field.h"

#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "engine/stage_context.h"
#include "platform/filters.h"
#include "support/vector_width.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

using namespace k58;

namespace film_grain_test {
namespace {

Image flat(Extent e, float v) { return Image::constant(e, v, v, v, 1); }

// A picture with detail everywhere: a soft diagonal ramp with a fine checker on top.
Image detailed(Extent e) {
    std::vector<float> px(e.pixelCount() * 4);
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(e.width) + std::size_t(x)) * 4];
            const float ramp = 0.03f + 0.6f * float(x + y) / float(e.width + e.height);
            const float check = ((x / 2 + y / 2) % 2) ? 1.08f : 0.92f;
            p[0] = ramp * check, p[1] = ramp * 0.9f * check, p[2] = ramp * 0.8f;
            p[3] = 1;
        }
    return Image::fromPixels(e, std::move(px));
}

EditSettings grainy(GrainType type) {
    EditSettings s = EditSettings().bypassing(EditSettings::filmSections());
    s.filmOn = true;
    s.grain = 60;
    s.grainType = type;
    return s;
}

double meanRed(const Image& img) {
    const std::vector<float> px = img.readBack();
    double sum = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) sum += px[i];
    return sum / double(px.size() / 4);
}

Image rowsOf(const Image& img, int y0, int y1) { return crop(img, RectI{0, y0, img.width(), y1 - y0}); }

}  // namespace

TEST(FilmGrain, SizeAndStrengthFollowExposurePushExpiryAndFormat) {
    struct Case {
        double filmExposure, push, expired;
        FilmFormat format;
        double grainSize, unit;
        double strength, s0;
    };
    const Case cases[] = {
        {0, 0, 0, FilmFormat::f35, 35, 1, 1, 0.615},
        {-2, 0, 0, FilmFormat::f35, 35, 1, 1.64, 0.615 * 1.16},
        {1, 0, 0, FilmFormat::f35, 35, 1, 0.94, 0.615},
        {0, 2, 0, FilmFormat::f35, 100, 1, 1.7, 1.2 * 1.2},
        {0, -1, 0, FilmFormat::f120, 0, 2, 1, 0.3 * 0.58 * 2},
        {0, 0, 50, FilmFormat::f45, 50, 3.75, 1.3, 0.75 * 0.32 * 3.75},
    };
    for (const Case& c : cases) {
        EditSettings s;
        s.filmExposure = c.filmExposure, s.push = c.push, s.expired = c.expired;
        s.format = c.format, s.grainSize = c.grainSize;
        const GrainPlan p = grainPlan(s, c.unit);
        EXPECT_NEAR(p.strength, c.strength, 1e-12) << c.filmExposure << " " << c.push << " " << c.expired;
        EXPECT_NEAR(p.s0, c.s0, 1e-12);
        EXPECT_EQ(p.s, std::max(c.s0, 1.0));
    }
}

TEST(FilmGrain, NoiseIsStableCentredAndTheSameInEveryBand) {
    const Extent e{120, 90};
    const Image whole = grainNoise(e, 3.2, 517, 0.4, 0, 90);
    EXPECT_EQ(whole.extent(), e);
    EXPECT_EQ(whole.readBack(), grainNoise(e, 3.2, 517, 0.4, 0, 90).readBack());
    EXPECT_NE(whole.readBack(), grainNoise(e, 3.2, 518, 0.4, 0, 90).readBack());
    EXPECT_NEAR(meanRed(whole), 0.5, 0.03);
    for (float v : whole.readBack()) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    const Image band = grainNoise(e, 3.2, 517, 0.4, 37, 61);
    EXPECT_EQ(band.readBack(), rowsOf(whole, 37, 61).readBack());
}

// One or three channels written packed hold the bits of the four-float noise's channels, for
// widths that end inside a run of vector lanes and grids coarse or fine, narrow or wide blurs.
TEST(FilmGrain, PackedNoiseHoldsTheSameBitsAsTheFourFloatNoise) {
    struct Case {
        int width, height;
        double scale, soft;
        int y0, y1;
    } cases[] = {{150, 40, 5.77, 0.6, 0, 40}, {133, 37, 1.5, 0.3, 5, 30}, {97, 50, 8, 0.5, 11, 50},
                 {61, 20, 2.1, 1.9, 0, 20},   {300, 24, 0.7, 0.6, 3, 9},  {17, 9, 12, 0.6, 0, 9}};
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, scale " << c.scale << ", soft " << c.soft);
        const Extent e{c.width, c.height};
        const std::vector<float> four = grainNoise(e, c.scale, 9001, c.soft, c.y0, c.y1).readBack();
        for (int channels : {1, 3}) {
            std::vector<float> packed(std::size_t(c.width) * std::size_t(c.y1 - c.y0) * std::size_t(channels), -1.0f);
            grainNoiseInto(e, c.scale, 9001, c.soft, c.y0, c.y1, channels, channels, packed.data());
            int differing = 0;
            for (std::size_t p = 0; p < packed.size() / std::size_t(channels); ++p)
                for (int ch = 0; ch < channels; ++ch)
                    differing += std::memcmp(&packed[p * std::size_t(channels) + std::size_t(ch)], &four[p * 4 + std::size_t(ch)], 4) != 0;
            EXPECT_EQ(differing, 0) << channels << " channels";
        }
    }
}

// The noise is made by weighting its grid values, never by blurring the enlarged grid: away
// from the edges, where the plain enlargement stops, the two must agree.
TEST(FilmGrain, NoiseEqualsTheBlurOfItsEnlargedGrid) {
    const Extent e{150, 110};
    struct Case {
        double scale, soft;
    } cases[] = {{8, 0.5}, {1.5, 0.3}, {5.75, 0.6}, {2.1, 1.9}};
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", soft " << c.soft);
        const double sigma = c.scale * c.soft;
        const std::vector<float> blurred =
            gaussianBlur(grainNoise(e, c.scale, 77, 0, 0, e.height), sigma, EdgeMode::clamp).readBack();
        const std::vector<float> made = grainNoise(e, c.scale, 77, c.soft, 0, e.height).readBack();
        const int edge = int(std::ceil(3 * sigma)) + 1;
        float worst = 0;
        for (int y = edge; y < e.height - edge; ++y)
            for (int x = edge; x < e.width - edge; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const std::size_t at = (std::size_t(y) * std::size_t(e.width) + std::size_t(x)) * 4 + std::size_t(ch);
                    worst = std::max(worst, std::fabs(made[at] - blurred[at]));
                }
        EXPECT_LT(worst, 2e-6f);
    }
}

TEST(FilmGrain, ToneRangeAndSharpnessMap) {
    const ToneRange same = toneRange(flat({300, 200}, 0.18f));
    EXPECT_NEAR(same.lo, same.hi, 1e-6);
    EXPECT_NEAR(same.lo, std::pow(0.18, 1 / 2.2), 1e-4);
    const ToneRange ramp = toneRange(detailed({400, 300}));
    EXPECT_LT(ramp.lo, 0.25f);
    EXPECT_GT(ramp.hi, 0.65f);

    // Fine detail on the left, the same picture blurred on the right.
    const Image sharp = detailed({200, 100});
    const Image soft = gaussianBlur(sharp, 4);
    std::vector<float> px = sharp.readBack();
    const std::vector<float> blurred = soft.readBack();
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            for (int c = 0; c < 3; ++c) px[(std::size_t(y) * 200 + std::size_t(x)) * 4 + std::size_t(c)] =
                blurred[(std::size_t(y) * 200 + std::size_t(x)) * 4 + std::size_t(c)];
    const Image map = sharpnessMap(Image::fromPixels({200, 100}, std::move(px)));
    EXPECT_EQ(map.extent(), (Extent{200, 100}));
    EXPECT_GT(map.pixel(30, 50)[0], 0.9f);
    EXPECT_LT(map.pixel(170, 50)[0], 0.1f);
}

TEST(FilmGrain, ApplyKernelFollowsToneDensityAndDissolve) {
    const Extent e{8, 8};
    const float lin = 0.18f;
    const double enc = std::pow(0.18, 1 / 2.2);
    const ToneRange range{0, 1};
    auto field = [&](float r, float g, float b) { return Image::constant(e, r, g, b, 1); };
    const Image img = flat(e, lin);
    struct Case {
        const char* what;
        GrainApply p;
        Image fine, coarse;
        double expected;  // red of the result, display encoded
    };
    const double even = 0.25 + 0.75 * std::clamp(4 * enc * (1 - enc), 0.0, 1.0);
    const double rel = enc;
    const double rise = std::clamp(rel / 0.16, 0.0, 1.0);
    const double filmW = std::max(rise * rise * (3 - 2 * rise) * (1.3 - 0.95 * rel), 0.12);
    const double monoN = 0.1 * 3 * 0.577;
    std::vector<Case> cases;
    {
        GrainApply p;
        p.amount = 0.1f;
        cases.push_back({"no grain in a flat field", p, field(0.5f, 0.5f, 0.5f), field(0.5f, 0.5f, 0.5f), enc});
        cases.push_back({"even tone response", p, field(0.6f, 0.6f, 0.6f), field(0.6f, 0.6f, 0.6f), enc + monoN * 0.1 * even});
        p.tone = 1;
        cases.push_back({"film tone response", p, field(0.6f, 0.6f, 0.6f), field(0.6f, 0.6f, 0.6f), enc + monoN * 0.1 * filmW});
        p.tone = 0;
        p.density = 1;  // a negative is thin in the shadows: thin = 1 − rel
        const double thin = 1 - rel, dw = std::clamp((thin - 0.1) / 0.85, 0.0, 1.0);
        const double dws = dw * dw * (3 - 2 * dw);
        const double n = (0.1 + (0.2 - 0.1) * dws) / std::sqrt(std::max((1 - dws) * (1 - dws) + dws * dws, 0.5));
        cases.push_back({"coarse grain where the film is thin", p, field(0.6f, 0.6f, 0.6f), field(0.7f, 0.7f, 0.7f),
                         enc + n * 3 * 0.577 * 0.1 * even * (1 + (0.85 * thin - 0.3))});
    }
    for (const Case& c : cases) {
        const Image out = grainApplied(img, img, c.fine, c.coarse, range, c.p);
        EXPECT_NEAR(std::pow(out.pixel(3, 3)[0], 1 / 2.2), c.expected, 2e-5) << c.what;
        EXPECT_EQ(out.pixel(3, 3)[3], 1.0f);
    }
    // Dissolve: where the grain is dark (mono < 0) detail is pulled towards the blurred copy.
    GrainApply d;
    d.dissolve = 1;
    const Image low = flat(e, 0.05f);
    const Image dark = grainApplied(img, low, field(0.4f, 0.4f, 0.4f), field(0.4f, 0.4f, 0.4f), range, d);
    const double le = std::pow(0.05, 1 / 2.2), keep = std::clamp(1 + 3 * (-0.1 * 3 * 0.577), 0.0, 2.0);
    EXPECT_NEAR(std::pow(dark.pixel(3, 3)[0], 1 / 2.2), le + (enc - le) * keep, 2e-5);
    // A flat picture uses the least range (0.05) and stays finite.
    const Image flatRange = grainApplied(img, img, field(0.6f, 0.6f, 0.6f), field(0.6f, 0.6f, 0.6f), {0.3f, 0.3f}, d);
    EXPECT_TRUE(std::isfinite(flatRange.pixel(0, 0)[0]));
}

// The kernel's display powers are float ones (a logarithm and an exponential) rather than
// exact ones: over tones from deep shadow to far above white and grain of either sign, the
// grained pixel's display value stays within a millionth of the one exact powers give (in
// parts of the value above white), a fifteenth of a 16-bit output step and so invisible.
TEST(FilmGrain, ApplyKernelPowersStayWithinTheirBoundOfExactOnes) {
    // The settled frame's powers within a millionth, a live frame's quick ones within 2e-5.
    const Extent e{16, 2};
    for (const auto& [quick, bound] : {std::pair{false, 1e-6}, std::pair{true, 2e-5}})
        for (const float tone : {1e-5f, 0.0004f, 0.003f, 0.018f, 0.07f, 0.18f, 0.42f, 0.77f, 1.0f, 1.33f, 2.5f, 16.0f}) {
            const double enc = std::pow(double(tone), 1 / 2.2), y = enc;
            const double w = 0.25 + 0.75 * std::clamp(4 * y * (1 - y), 0.0, 1.0);
            std::vector<float> fields = {0.5f, 0.38f, 0.62f, 0.3f, 0.7f};
            // Steps of either sign just inside and just outside the live decode's series (a step
            // below half the pixel's display value).
            for (const double r : {-0.51, -0.49, 0.49, 0.51}) fields.push_back(float(0.5 + r * enc / (3 * 0.577 * 0.25 * w)));
            for (const float f : fields) {
                GrainApply p;
                p.amount = 0.25f;
                p.quick = quick;
                const Image out = grainApplied(flat(e, tone), flat(e, tone), flat(e, f), flat(e, f), {0, 1}, p);
                const double mono = 3 * (double(f) - 0.5) * double(0.577f);
                const double exact = std::max(enc + mono * double(p.amount) * w, 0.0);  // display encoded
                for (int x : {0, 15}) {
                    const double got = std::pow(double(out.pixel(x, 1)[0]), 1 / 2.2);
                    EXPECT_LT(std::fabs(got - exact) / std::max(exact, 1.0), bound)
                        << (quick ? "quick, " : "") << "tone " << tone << ", field " << f;
                }
            }
        }
}

K58_AT_EACH_WIDER_VECTOR_WIDTH(FilmGrainAtEachWidth);

TEST_P(FilmGrainAtEachWidth, ApplyKernelGivesTheSamePixelsAsOneAtATime) {
    // The kernel that takes eight or sixteen pixels at once must give the one-at-a-time
    // kernel's pixels bit for bit, over every option and over values at the ends of the
    // float range; the picture is 61 wide, so each row has pixels done two runs of lanes at a
    // time, one run and one at a time, at eight and at sixteen lanes.
    const Extent e{61, 6};
    const float odd[] = {-0.5f, 0.0f, -0.0f, 1e-40f, 1e-20f, 7.0f, 1e30f, INFINITY, NAN, 3.4e38f};
    auto picture = [&](std::uint32_t salt, bool extremes) {
        std::vector<float> px(e.pixelCount() * 4);
        std::uint32_t h = salt;
        for (std::size_t i = 0; i < px.size(); ++i) {
            h = h * 1664525u + 1013904223u;
            px[i] = float(h >> 8) * 0x1.0p-24f * 1.2f;
            if (extremes && (h >> 4) % 9 == 0) px[i] = odd[(h >> 12) % 10];
        }
        return Image::fromPixels(e, std::move(px));
    };
    const Image img = picture(1, true), low = picture(2, true), fine = picture(3, false), coarse = picture(4, false);
    struct Case {
        const char* what;
        float tone, density, dissolve, color;
        bool slide, layers;
        float coarseGain;
    };
    for (const Case& c : {Case{"plain", 0, 0, 0, 0, false, false, 1}, Case{"film tone, density", 1, 0.7f, 0, 0, false, false, 1.3f},
                          Case{"slide, colour", 0.5f, 0.3f, 0, 0.6f, true, false, 0.8f},
                          Case{"layers, dissolve", 0.2f, 1, 0.8f, 0.1f, false, true, 2.1f},
                          Case{"all of it", 1, 1, 1, 1, true, true, 0.5f}}) {
        GrainApply p;
        p.amount = 0.4f;
        p.tone = c.tone, p.density = c.density, p.dissolve = c.dissolve, p.color = c.color;
        p.slide = c.slide, p.layers = c.layers, p.coarseGain = c.coarseGain;
        for (const bool quick : {false, true})
            for (const Image* lowOne : {&img, &low}) {
                p.quick = quick;
                const std::vector<float> one = test::atWidth(cpu::VectorWidth::scalar, [&] {
                    return grainApplied(img, *lowOne, fine, coarse, {0.1f, 0.8f}, p).readBack();
                });
                const std::vector<float> wide = grainApplied(img, *lowOne, fine, coarse, {0.1f, 0.8f}, p).readBack();
                ASSERT_EQ(wide.size(), one.size());
                EXPECT_EQ(std::memcmp(wide.data(), one.data(), one.size() * sizeof(float)), 0)
                    << c.what << (lowOne == &img ? "" : ", own blurred copy") << (quick ? ", quick powers" : "");
            }
    }
}

// Plain mono grain straight from a field's values (as the particle field hands them over
// tile by tile) must give the grain kernel's pixels for that field bit for bit, at every
// width, whether the display powers start from the disc cover's logarithms or work them out;
// and the cover's logarithms must be the same at every width.
K58_AT_EACH_VECTOR_WIDTH(MonoGrainAtEachWidth);

TEST_P(MonoGrainAtEachWidth, TheKernelGivesTheGrainKernelsPixelsWithOrWithoutTheCoversLogs) {
    constexpr int n = 61;  // two runs of lanes at a time, one run, then one at a time (8 and 16 lanes)
    const float odd[] = {-0.5f, 0.0f, -0.0f, 1e-40f, 1e-20f, 7.0f, 1e30f, INFINITY, NAN, 3.4e38f};
    std::vector<float> img(std::size_t(n) * 4), field(n), rgbField(std::size_t(n) * 4);
    std::uint32_t h = 5;
    for (std::size_t i = 0; i < img.size(); ++i) {
        h = h * 1664525u + 1013904223u;
        img[i] = float(h >> 8) * 0x1.0p-24f * 1.2f;
        if ((h >> 4) % 7 == 0) img[i] = odd[(h >> 12) % 10];
    }
    for (int x = 0; x < n; ++x) {
        field[std::size_t(x)] = 0.2f + 0.6f * float((x * 7919) % n) / n;
        for (int c = 0; c < 3; ++c) rgbField[std::size_t(x) * 4 + std::size_t(c)] = field[std::size_t(x)];
        rgbField[std::size_t(x) * 4 + 3] = 1;
    }
    // The cover's logarithms one at a time, and at each width where they are used (positive,
    // finite channels).
    std::vector<float> shares(2 * n), logs(3 * n);
    particles::cover::row1(img.data(), n, true, 0.62f, shares.data(), logs.data());
    if (const lanes::Kernels* wide = lanes::kernelsFor()) {
        std::vector<float> wideShares(2 * n), wideLogs(3 * n);
        wide->cover(img.data(), n, true, 0.62f, wideShares.data(), wideLogs.data());
        EXPECT_EQ(std::memcmp(wideShares.data(), shares.data(), shares.size() * sizeof(float)), 0);
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 3; ++c) {
                const float v = img[std::size_t(x) * 4 + std::size_t(c)];
                if (v > 0 && v < INFINITY) {
                    EXPECT_EQ(wideLogs[std::size_t(c) * n + std::size_t(x)], logs[std::size_t(c) * n + std::size_t(x)])
                        << "value " << v;
                }
            }
    }
    struct Case {
        const char* what;
        float tone, amount;
        ToneRange range;
    };
    // A live frame's quick powers likewise (the logarithms handed over then unused).
    for (const Case& c : {Case{"even", 0, 0.4f, {0.1f, 0.8f}}, Case{"film tone", 0.315f, 0.11f, {0.0f, 1.0f}},
                          Case{"flat picture", 0.45f, 0.6f, {0.5f, 0.5f}}})
        for (const bool quick : {false, true}) {
            GrainApply p;
            p.amount = c.amount, p.tone = c.tone, p.quick = quick;
            const Image picture = Image::fromPixels({n, 1}, img), rgb = Image::fromPixels({n, 1}, rgbField);
            const std::vector<float> expected = test::atWidth(cpu::VectorWidth::scalar, [&] {
                return grainApplied(picture, picture, rgb, rgb, c.range, p).readBack();
            });
            for (const float* given : {static_cast<const float*>(nullptr), static_cast<const float*>(logs.data())}) {
                std::vector<float> out(img.size());
                applyMonoGrain(img.data(), field.data(), given, std::size_t(n), out.data(), std::size_t(n), c.range, p);
                EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0)
                    << c.what << (given ? ", the cover's logarithms" : "") << (quick ? ", quick powers" : "");
            }
        }
}

// The tone range's display luma at each width: every channel's encode (the colour code's power
// 5/11 of its double, 0 for v ≤ 0 and NaN, infinity kept) as one at a time, to the bit, across
// the floats' exponents, the table's ends and the odd values; and the tone range itself the
// same as at the scalar width.
K58_AT_EACH_VECTOR_WIDTH(ToneLumaAtEachWidth);

TEST_P(ToneLumaAtEachWidth, TheDisplayLumaIsTheEncodeOfEachChannelToTheBit) {
    constexpr int n = 61;  // runs of lanes, then the rest one at a time
    const float odd[] = {-0.5f, 0.0f, -0.0f, 1e-45f, 1e-40f, 1.17549435e-38f, 1e-20f, 1.0f, 2.0f, 0.5f,
                         std::nextafter(2.0f, 0.0f), 1.0f + 0x1.0p-7f, 7.0f, 1e30f, 3.4e38f, INFINITY, NAN};
    constexpr std::size_t odds = sizeof odd / sizeof odd[0];
    std::vector<float> px(std::size_t(n) * 4);
    std::uint32_t h = 11;
    for (std::size_t i = 0; i < px.size(); ++i) {
        h = h * 1664525u + 1013904223u;
        // Values from 2^-60 to 2^4, so that each fifth of an exponent's remainder comes round.
        px[i] = std::ldexp(1.0f + float(h >> 9) * 0x1.0p-23f, int((h >> 3) % 64) - 60);
        if ((h >> 5) % 3 == 0) px[i] = odd[(h >> 12) % odds];
    }
    const auto encode = [](float v) { return v > 0 ? float(CS::fastpow::power<5, 11>(double(v))) : 0.0f; };
    std::vector<float> expected(px.size());
    for (std::size_t i = 0; i < std::size_t(n); ++i) {
        const float y = luma(encode(px[i * 4]), encode(px[i * 4 + 1]), encode(px[i * 4 + 2]));
        expected[i * 4] = expected[i * 4 + 1] = expected[i * 4 + 2] = y;
        expected[i * 4 + 3] = 1;
    }
    if (const lanes::Kernels* wide = lanes::kernelsFor()) {
        std::vector<float> got = px;
        const std::size_t done = wide->displayLuma(got.data(), std::size_t(n));
        EXPECT_EQ(done, std::size_t(n) / std::size_t(lanes::widest()) * std::size_t(lanes::widest()));
        for (std::size_t i = 0; i < done * 4; ++i)
            EXPECT_EQ(std::memcmp(&got[i], &expected[i], sizeof(float)), 0) << "pixel " << i / 4 << ": " << px[i - i % 4]
                                                                            << " " << px[i - i % 4 + 1] << " " << px[i - i % 4 + 2];
    }
    // Through the tone range: a picture of those pixels, large enough to be reduced first.
    std::vector<float> big(std::size_t(640) * 400 * 4);
    for (std::size_t i = 0; i < big.size(); ++i) {
        const float v = px[i % px.size()];
        big[i] = std::isfinite(v) && v < 1e4f ? v * (0.5f + float(i % 977) / 977) : 0.75f;
    }
    const Image picture = Image::fromPixels({640, 400}, big);
    const ToneRange at = toneRange(picture);
    const ToneRange scalar = test::atWidth(cpu::VectorWidth::scalar, [&] { return toneRange(picture); });
    EXPECT_EQ(std::memcmp(&at, &scalar, sizeof at), 0) << at.lo << " " << at.hi << " vs " << scalar.lo << " " << scalar.hi;
}

TEST(FilmGrain, SameSeedSameGrainInEveryModel) {
    const Image img = detailed({96, 64});
    for (GrainType type : {GrainType::particle, GrainType::fine, GrainType::classic, GrainType::coarse}) {
        EditSettings s = grainy(type);
        s.grainDensity = 40;
        s.grainSoftness = 30;
        const Image a = grain(img, s, 0.3, 1234, false, nullptr);
        const Image b = grain(img, s, 0.3, 1234, false, nullptr);
        EXPECT_EQ(a.readBack(), b.readBack()) << int(type);
        EXPECT_NE(a.readBack(), grain(img, s, 0.3, 1235, false, nullptr).readBack()) << int(type);
        EXPECT_NE(a.readBack(), img.readBack());
        for (float v : a.readBack()) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(FilmGrain, NoiseFieldsOfABandEqualTheRowsOfTheWhole) {
    EditSettings s = grainy(GrainType::coarse);
    s.grainSoftness = 80;
    s.grainDensity = 50;
    s.grainFocus = 60;
    const Image img = detailed({160, 120});
    const Image sharp = sharpnessMapSmall(img);
    const auto [fine, coarse] = noiseGrainRows(s, img.extent(), 1, 77, sharp, 0, 120);
    const auto [bandFine, bandCoarse] = noiseGrainRows(s, img.extent(), 1, 77, sharp, 50, 83);
    EXPECT_EQ(bandFine.readBack(), rowsOf(fine, 50, 83).readBack());
    EXPECT_EQ(bandCoarse.readBack(), rowsOf(coarse, 50, 83).readBack());
    EXPECT_NE(fine.readBack(), coarse.readBack());
}

TEST(FilmGrain, DissolveAloneLeavesAFlatPictureAndGrainsNothing) {
    EditSettings s = grainy(GrainType::classic);
    s.grain = 0;
    s.dissolve = 80;
    EXPECT_TRUE(grainActive(s));
    const std::vector<float> out = grain(flat({64, 48}, 0.3f), s, 0.2, 9, false, nullptr).readBack();
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], i % 4 == 3 ? 1.0f : 0.3f, 1e-5);
    EXPECT_NE(grain(detailed({64, 48}), s, 0.2, 9, false, nullptr).readBack(), detailed({64, 48}).readBack());
    s.dissolve = 0;
    EXPECT_FALSE(grainActive(s));
    EXPECT_FALSE(grainActive(EditSettings().bypassing(EditSettings::filmSections())));
}

TEST(ParticleGrain, DiscsCoverTheShareAskedFor) {
    // The Poisson disc model is built so that the covered share of the plane is u.
    for (float u : {0.1f, 0.5f, 0.85f}) {
        int covered = 0, n = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 150; ++x, ++n) covered += particleCovered(x * 1.37f + 0.1f, y * 1.41f + 0.2f, u, 0.85f, 314, 1);
        EXPECT_NEAR(double(covered) / n, u, 0.03) << u;
    }
    EXPECT_FLOAT_EQ(particleHash(3.5f, 7.25f), particleHash(3.5f, 7.25f));
    const auto h = particleHash2(11.0f, 2.5f);
    EXPECT_GE(h[0], 0.0f);
    EXPECT_LT(h[1], 1.0f);
}

TEST(ParticleGrain, SupersamplingAndFieldMean) {
    struct Case {
        double size;
        bool interactive;
        double k;
    };
    for (const Case& c : {Case{0.2, false, 3}, Case{0.2, true, 1.25}, Case{1, false, 1.7}, Case{2, false, 1},
                          Case{0.01, false, 3}}) {
        EXPECT_NEAR(particleSupersampling(c.size, c.interactive), c.k, 1e-12) << c.size;
    }
    // A field of a flat grey picture averages to 0.5 (as many grains as the tone asks).
    ParticleOptions o;
    o.size = 0.2;  // tiny grain, drawn three times finer
    o.seed = 42;
    const Image img = flat({90, 60}, 0.18f);
    const Image field = particleField(img, nullptr, o);
    EXPECT_EQ(field.extent(), img.extent());
    EXPECT_NEAR(meanRed(field), 0.5, 0.02);
    // Any band equals the rows of the whole field, supersampled or not.
    EXPECT_EQ(particleFieldRows(img, nullptr, o, 21, 40).readBack(), rowsOf(field, 21, 40).readBack());
    o.size = 3;
    o.mono = false;
    const Image coarse = particleField(detailed({90, 60}), nullptr, o);
    EXPECT_EQ(particleFieldRows(detailed({90, 60}), nullptr, o, 7, 33).readBack(), rowsOf(coarse, 7, 33).readBack());
}

// The cover's own logarithm, exponential and power stand in for the library's: they must
// agree with them to float rounding over the whole range a tone can take.
TEST(ParticleGrain, CoverMathsAgreeWithTheLibrary) {
    for (double x = 1e-30; x < 1e30; x *= 1.37) {
        const float v = float(x);
        EXPECT_NEAR(particles::cover::log(v), std::log(double(v)), 3e-7 + 1.5e-7 * std::fabs(std::log(double(v)))) << v;
    }
    for (float x = -80; x <= 80; x += 0.173f)
        EXPECT_NEAR(particles::cover::exp(x) / std::exp(double(x)), 1.0, 1e-6 + 5e-8 * std::fabs(x)) << x;
    for (const float y : {1 / 2.2f, 0.62f, 1.45f, 0.62f / 2.2f, 1.45f / 2.2f})
        for (float x = 0.0005f; x < 6; x *= 1.09f)
            EXPECT_NEAR(particles::cover::pow(x, y) / std::pow(double(x), double(y)), 1.0, 2e-6) << x << "^" << y;
    EXPECT_LT(particles::cover::pow(0, 0.3f), 1e-8f);
}

// The spiral's start turns stand in for the library's cos and sin to a float's last bits, in
// every quarter of the turn.
TEST(ParticleGrain, StartTurnsAgreeWithTheLibrary) {
    constexpr int n = 4096;
    std::vector<float> a(n), c(n), s(n);
    for (int i = 0; i < n; ++i) a[std::size_t(i)] = (float(i) + 0.37f) / n;
    a.back() = 0.99999994f;
    a.front() = 0;
    particles::startTurns(a.data(), n, c.data(), s.data());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double x = double(a[i] * 6.2832f);
        EXPECT_NEAR(c[i], std::cos(x), 4e-7) << a[i];
        EXPECT_NEAR(s[i], std::sin(x), 4e-7) << a[i];
    }
}

// The field's character over tones, films and grain sizes: its mean (centred on 0.5) and its
// spread, as the disc model gives them for a flat picture. Reworkings of the field's maths
// may move single samples by a float's rounding (a handful of pixels in millions) but must
// keep these.
TEST(ParticleGrain, FieldStatisticsOverTonesFilmsAndSizes) {
    enum Kind { negative, colour, slide };
    struct Case {
        float tone;
        double size;
        Kind kind;
        double mean, spread;
    };
    for (const Case& c : {Case{0.02f, 2.3, negative, 0.4982, 0.1202}, Case{0.18f, 2.3, colour, 0.4920, 0.2067},
                          Case{0.5f, 2.3, slide, 0.4952, 0.1179}, Case{0.9f, 2.3, negative, 0.4992, 0.0338},
                          Case{0.02f, 0.6, slide, 0.4998, 0.0428}, Case{0.18f, 0.6, negative, 0.4990, 0.0698},
                          Case{0.5f, 0.6, colour, 0.4988, 0.0852}, Case{0.9f, 0.6, slide, 0.4993, 0.0281}}) {
        ParticleOptions o;
        o.size = c.size;
        o.mono = c.kind != colour;
        o.slide = c.kind == slide;
        o.seed = 9;
        o.softness = 0.15;
        const std::vector<float> f = particleField(flat({240, 160}, c.tone), nullptr, o).readBack();
        double sum = 0, squares = 0;
        const double n = double(f.size() / 4);
        for (std::size_t i = 0; i < f.size(); i += 4) sum += f[i], squares += double(f[i]) * f[i];
        const double mean = sum / n, spread = std::sqrt(squares / n - mean * mean);
        EXPECT_NEAR(mean, c.mean, 0.003) << c.tone << ", size " << c.size << ", kind " << c.kind;
        EXPECT_NEAR(spread / c.spread, 1.0, 0.03) << c.tone << ", size " << c.size << ", kind " << c.kind;
    }
}

K58_AT_EACH_WIDER_VECTOR_WIDTH(ParticleGrainAtEachWidth);

TEST_P(ParticleGrainAtEachWidth, TheKernelsDrawTheSameFieldAsOneAtATimeBitForBit) {
    // The kernels that count eight or sixteen pixels at once must round exactly as the one
    // that counts one: same discs, same counts, whatever the width of the picture.
    struct Case {
        Extent size;
        double grain;  // grain size in pixels
        bool mono;
        double focus;
        double softness;
    };
    const Image sharpSmall = sharpnessMapSmall(detailed({120, 80}));
    for (const Case& c : {Case{{37, 23}, 2.3, true, 0, 0.15},   // a field of the picture's size
                          Case{{53, 19}, 0.6, true, 0, 0},      // supersampled
                          Case{{45, 31}, 3, false, 0.5, 0.4},   // three channels, softened out of focus
                          Case{{5, 9}, 1.2, false, 0, 1},       // narrower than one run of lanes
                          Case{{64, 12}, 0.2, true, 1, 0},      // tiny grain, many discs a cell
                          Case{{150, 40}, 12, false, 0, 0},       // discs wider than a run of lanes
                          Case{{300, 37}, 2.3, true, 0, 0.15}}) {   // tiles across and down, cells of three discs or more
        ParticleOptions o;
        o.size = c.grain;
        o.mono = c.mono;
        o.focus = c.focus;
        o.softness = c.softness;
        o.seed = 77;
        const Image img = detailed(c.size);
        const Image* sharp = c.focus > 0 ? &sharpSmall : nullptr;
        const std::vector<float> one =
            test::atWidth(cpu::VectorWidth::scalar, [&] { return particleField(img, sharp, o).readBack(); });
        const std::vector<float> wide = particleField(img, sharp, o).readBack();
        ASSERT_EQ(wide.size(), one.size());
        EXPECT_EQ(std::memcmp(wide.data(), one.data(), one.size() * sizeof(float)), 0)
            << c.size.width << " × " << c.size.height << ", grain " << c.grain;
    }
}

TEST(ParticleGrain, FieldsAreKeptOnlyForInteractiveRendersAtMostThree) {
    ParticleFieldCache cache;
    const Image img = detailed({80, 60});
    EditSettings s = grainy(GrainType::particle);
    const Image still = grain(img, s, 0.2, 5, false, &cache);
    EXPECT_EQ(cache.size(), 0u);
    const Image live = grain(img, s, 0.2, 5, true, &cache);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(grain(img, s, 0.2, 5, true, &cache).readBack(), live.readBack());
    EXPECT_EQ(cache.size(), 1u);
    // A drag that changes only another slider reuses the kept field even though the picture moved.
    const Image brighter = img.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] *= 1.01f;
    });
    grain(brighter, s, 0.2, 5, true, &cache);
    EXPECT_EQ(cache.size(), 1u);
    for (double size : {10.0, 20.0, 30.0}) {
        s.grainSize = size;
        grain(img, s, 0.2, 5, true, &cache);
        EXPECT_LE(cache.size(), 3u);
    }
    EXPECT_EQ(cache.size(), 1u);  // the fourth key emptied the three before it
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);

    // The store rule by itself, from several threads at once.
    ParticleFieldCache shared;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                ParticleKey key;
                key.seed = t * 100 + i;
                shared.store(key, img);
                shared.find(key);
                EXPECT_LE(shared.size(), 3u);
            }
        });
    for (auto& th : threads) th.join();
    ParticleKey zero, negativeZero;
    negativeZero.size = -0.0;
    EXPECT_EQ(zero, negativeZero);
}

TEST(ParticleGrain, AKeptFieldGivesTheGrainOfAFieldMadeForTheFrame) {
    // Widths off a multiple of four (the kept mono field's rows are padded), pictures tall
    // enough for several bands, and the grains that keep a field in each of its forms.
    struct Case {
        const char* name;
        Extent extent;
        double colour, dissolve, size;
    };
    for (const Case& c : {Case{"mono", {2051, 300}, 0, 0, 35}, Case{"mono, fine", {203, 77}, 0, 0, 5},
                          Case{"colour", {1027, 600}, 40, 0, 35}, Case{"mono, dissolving", {2050, 290}, 0, 30, 35}}) {
        SCOPED_TRACE(c.name);
        EditSettings s = grainy(GrainType::particle);
        s.grainColor = c.colour;
        s.dissolve = c.dissolve;
        s.grainSize = c.size;
        const Image img = detailed(c.extent);
        const auto made = grain(img, s, 1, 7, true, nullptr).readBack();
        ParticleFieldCache cache;
        EXPECT_EQ(grain(img, s, 1, 7, true, &cache).readBack(), made);
        ASSERT_EQ(cache.size(), 1u);
        EXPECT_EQ(grain(img, s, 1, 7, true, &cache).readBack(), made);
        EXPECT_EQ(cache.size(), 1u);
    }
}

TEST(ParticleGrain, AKeptFieldIsFoundAgainOnlyForTheGrainItWasMadeFor) {
    // A live frame takes the kept field when only the picture's colours or the grain's
    // strength moved; any input the field is drawn from makes a new one, which gives the grain
    // a cold render of that frame gives.
    const EditSettings base = [] {
        EditSettings s = grainy(GrainType::particle);
        s.grainSize = 35;
        s.grainSoftness = 15;
        return s;
    }();
    const Image img = detailed({203, 77});
    const Image brighter = img.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] *= i % 4 == 3 ? 1.0f : 1.2f;
    });
    struct Case {
        const char* name;
        void (*change)(EditSettings&);
        bool newField;
        Extent extent{203, 77};
        double unit = 1, seed = 7;
        bool brighter = false;
    };
    const auto none = [](EditSettings&) {};
    for (const Case& c : {Case{"the picture brighter", none, false, {203, 77}, 1, 7, true},
                          Case{"grain amount", [](EditSettings& s) { s.grain = 30; }, false},
                          Case{"tone response", [](EditSettings& s) { s.grainTone = 20; }, false},
                          Case{"grain size", [](EditSettings& s) { s.grainSize = 60; }, true},
                          Case{"softness", [](EditSettings& s) { s.grainSoftness = 60; }, true},
                          Case{"focus", [](EditSettings& s) { s.grainFocus = 50; }, true},
                          Case{"colour", [](EditSettings& s) { s.grainColor = 40; }, true},
                          Case{"slide film", [](EditSettings& s) { s.dye = DyeResponse::slide; }, true},
                          Case{"rated under", [](EditSettings& s) { s.filmExposure = -1; }, true},
                          Case{"pushed", [](EditSettings& s) { s.push = 1; }, true},
                          Case{"format", [](EditSettings& s) { s.format = FilmFormat::f120; }, true},
                          Case{"seed", none, true, {203, 77}, 1, 8},
                          Case{"size unit", none, true, {203, 77}, 1.5, 7},
                          Case{"picture size", none, true, {204, 77}, 1, 7}}) {
        SCOPED_TRACE(c.name);
        EditSettings s = base;
        c.change(s);
        const Image picture = c.extent == img.extent() ? (c.brighter ? brighter : img) : detailed(c.extent);
        ParticleFieldCache cache;
        grain(img, base, 1, 7, true, &cache);
        ASSERT_EQ(cache.size(), 1u);
        const std::vector<float> warm = grain(picture, s, c.unit, c.seed, true, &cache).readBack();
        EXPECT_EQ(cache.size(), c.newField ? 2u : 1u);
        if (c.newField) {
            EXPECT_EQ(warm, grain(picture, s, c.unit, c.seed, true, nullptr).readBack());
        }
    }
}

K58_AT_EACH_VECTOR_WIDTH(ParticleFieldAtEachWidth);

TEST_P(ParticleFieldAtEachWidth, FieldsKeepTheirPixelsToTheBit) {
    // The fields' bits as they were before their reductions took the rows side by side and a
    // mono field one channel alone: any change to a field's pixels shows here.
    const auto digest = [](const Image& image) {
        std::uint64_t h = 1469598103934665603ull;
        for (float f : image.readBack()) {
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
        return h;
    };
    struct Case {
        bool mono, interactive;
        double size, focus;
        std::uint64_t whole, band;  // the field, and its rows 37 … 100
    };
    const Image sharpSmall = sharpnessMapSmall(detailed({120, 80}));
    const Image img = detailed({301, 157});
    for (const Case& c : {Case{true, false, 0.6, 0, 0xe7dbd2688bca2e6aull, 0xe45450bb7e7992ffull},
                          Case{true, false, 0.6, 0.5, 0x3941abc2325b0712ull, 0xa119d9b12915e834ull},
                          Case{true, true, 0.6, 0, 0x9962b5bc65a9e415ull, 0xf2f306c97a43cf80ull},
                          Case{true, false, 1.5, 0.5, 0xacc8f413c3f2b689ull, 0x9258d0b84644595cull},
                          Case{true, false, 3, 0, 0x50f9d09babcd0fbbull, 0xdb5ca562d42a6589ull},
                          Case{false, false, 0.6, 0, 0x38b88e1f1b191f36ull, 0xcd364b5e17e07617ull},
                          Case{false, true, 0.6, 0.5, 0x8e6c109f27669480ull, 0x76b3e2e8ae759e7eull},
                          Case{false, false, 1.5, 0, 0xf57111f1308429a5ull, 0x51dfa2c2e34195eeull},
                          Case{false, false, 3, 0.5, 0xd1f97ba7e5f18300ull, 0x49c617c507eee87dull}}) {
        SCOPED_TRACE(testing::Message() << (c.mono ? "mono" : "colour") << (c.interactive ? ", live" : "") << ", size "
                                        << c.size << ", focus " << c.focus);
        ParticleOptions o;
        o.size = c.size, o.mono = c.mono, o.interactive = c.interactive, o.focus = c.focus, o.softness = 0.15, o.seed = 11;
        const Image* sharp = c.focus > 0 ? &sharpSmall : nullptr;
        EXPECT_EQ(digest(particleField(img, sharp, o)), c.whole);
        EXPECT_EQ(digest(particleFieldRows(img, sharp, o, 37, 101)), c.band);
    }
}

TEST_P(ParticleFieldAtEachWidth, AMonoFieldOneValueAPixelHoldsTheRedOfItsPixels) {
    // Where a supersampled mono field comes one value a pixel (a row of an image a quarter as
    // wide each), those values are its pixels' red, bit for bit; any other field is RGBA still.
    struct Case {
        Extent size;
        bool mono;
        double grain, focus;
        int y0, y1;
        bool live = false;  // a live frame's field, supersampled less
    };
    const Image sharpSmall = sharpnessMapSmall(detailed({120, 80}));
    for (const Case& c : {Case{{301, 157}, true, 0.6, 0, 0, 157}, Case{{301, 157}, true, 0.6, 0.5, 37, 101},
                          Case{{130, 45}, true, 0.3, 0, 5, 44}, Case{{301, 157}, false, 0.6, 0, 37, 101},
                          Case{{301, 157}, true, 3, 0, 37, 101}, Case{{301, 157}, true, 0.6, 0, 0, 157, true}}) {
        SCOPED_TRACE(testing::Message() << c.size.width << " × " << c.size.height << (c.mono ? " mono" : " colour")
                                        << ", grain " << c.grain << ", focus " << c.focus << (c.live ? ", live" : ""));
        ParticleOptions o;
        o.size = c.grain, o.mono = c.mono, o.focus = c.focus, o.softness = 0.15, o.seed = 11, o.interactive = c.live;
        const Image img = detailed(c.size);
        const Image* sharp = c.focus > 0 ? &sharpSmall : nullptr;
        const Image rgba = particleFieldRows(img, sharp, o, c.y0, c.y1);
        o.onePerPixel = true;
        const Image values = particleFieldRows(img, sharp, o, c.y0, c.y1);
        if (!c.mono || particleSupersampling(c.grain, c.live) <= 1.001) {
            EXPECT_EQ(values.readBack(), rgba.readBack());
            continue;
        }
        ASSERT_EQ(values.extent(), (Extent{(c.size.width + 3) / 4, c.y1 - c.y0}));
        const std::vector<float> v = values.readBack(), px = rgba.readBack();
        for (int y = 0; y < c.y1 - c.y0; ++y)
            for (int x = 0; x < c.size.width; ++x)
                ASSERT_EQ(std::memcmp(&v[std::size_t(y) * std::size_t(values.width()) * 4 + std::size_t(x)],
                                      &px[(std::size_t(y) * std::size_t(c.size.width) + std::size_t(x)) * 4], sizeof(float)),
                          0)
                    << "row " << y << ", column " << x;
    }
}

TEST(FilmGrain, StageReadsSeedAndInteractivityFromTheContext) {
    ParticleFieldCache cache;
    SourceInfo info;
    info.seed = 321;
    StageContext ctx;
    ctx.info = &info;
    ctx.unit = 0.2;
    ctx.interactive = true;
    ctx.particles = &cache;
    const Image img = detailed({64, 48});
    const EditSettings s = grainy(GrainType::particle);
    const Image out = grainStage(img, s, ctx);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(out.readBack(), grain(img, s, 0.2, 321, true, nullptr).readBack());
    ctx.info = nullptr;
    ctx.particles = nullptr;
    EXPECT_EQ(grainStage(img, s, ctx).readBack(), grain(img, s, 0.2, 0, true, nullptr).readBack());
}

TEST(FilmGrain, APictureWithColourWorkPendingGetsTheGrainOfItsFlattenedSelf) {
    // Pictures large enough for several bands, so a band that reads rows above its own (a
    // supersampled field, the dissolve's blur) would see grain already put in.
    struct Case {
        GrainType type;
        Extent extent;
        double unit, dissolve;
    };
    const Case cases[] = {
        {GrainType::particle, {2048, 700}, 3.75, 0},  // a field of the picture's own size
        {GrainType::particle, {512, 300}, 1, 0},      // supersampled
        {GrainType::classic, {1100, 1000}, 1, 40},    // dissolving
        {GrainType::fine, {1100, 1000}, 1, 0},
    };
    for (const Case& c : cases) {
        EditSettings s = grainy(c.type);
        s.dissolve = c.dissolve;
        const Image plain = detailed(c.extent);
        const Image pending = plain.applied([](float* px, std::size_t n) {
            for (std::size_t i = 0; i < n * 4; ++i) px[i] *= 1.0f;
        });
        const std::vector<float> expected = grain(plain, s, c.unit, 99, false, nullptr).readBack();
        EXPECT_EQ(grain(pending, s, c.unit, 99, false, nullptr).readBack(), expected) << int(c.type);
        EXPECT_EQ(pending.readBack(), plain.readBack()) << int(c.type);
    }
}

// A live frame's grain from a kept field goes on as the picture's pending work is run; its
// pixels must be those of the grain laid on the flattened picture, whatever the pending work
// (a plain kernel, one that reads its pixels' places, the live bloom's glow), handed over or
// shared, and where the picture is too small for the live tone range's reading.
TEST(ParticleGrain, ALiveFrameWithPendingWorkGetsTheGrainOfItsFlattenedSelf) {
    struct Case {
        const char* name;
        Extent extent;
        int work;  // 0 plain, 1 placed, 2 the live bloom
        bool handedOver;
    };
    for (const Case& c : {Case{"plain", {2051, 830}, 0, true}, Case{"placed", {1603, 900}, 1, false},
                          Case{"placed, handed over", {1603, 900}, 1, true}, Case{"bloom", {1600, 1067}, 2, true},
                          Case{"small", {700, 300}, 1, true}}) {
        SCOPED_TRACE(c.name);
        const EditSettings s = grainy(GrainType::particle);
        const Image plain = detailed(c.extent);
        auto pending = [&] {
            if (c.work == 0)
                return plain.applied([](float* px, std::size_t n) {
                    for (std::size_t i = 0; i < n * 4; ++i) px[i] *= 0.9f;
                });
            if (c.work == 1)
                return plain.applied(PlacedKernel([](float* px, std::size_t n, SpanStart at) {
                    for (std::size_t i = 0; i < n; ++i, px += 4)
                        for (int k = 0; k < 3; ++k) px[k] *= 1 + 0.01f * float((at.x + int(i)) % 7) + 0.02f * float(at.y % 5);
                }));
            EditSettings b = EditSettings().bypassing(EditSettings::filmSections());
            b.filmOn = true;
            b.bloom = 30;
            StageContext live;
            live.unit = 1;
            live.interactive = true;
            return bloomStage(Image::fromPixels(plain.extent(), plain.readBack()), b, live);
        };
        ASSERT_TRUE(pending().hasPendingKernels());
        const Image flat = pending().flattened();
        ParticleFieldCache keptFlat, keptPending;
        const std::vector<float> first = grain(flat, s, 1, 7, true, &keptFlat).readBack();
        const std::vector<float> expected = grain(flat, s, 1, 7, true, &keptFlat).readBack();
        EXPECT_EQ(grain(pending(), s, 1, 7, true, &keptPending).readBack(), first);
        ASSERT_EQ(keptPending.size(), 1u);
        Image shared = pending();
        const Image other = shared;  // another value holds its buffer
        const Image second = c.handedOver ? grain(pending(), s, 1, 7, true, &keptPending) : grain(shared, s, 1, 7, true, &keptPending);
        const std::vector<float> got = second.readBack();
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0);
        EXPECT_TRUE(other.hasPendingKernels());
    }
}

// A live frame's glow and film vignette handed to the grain stage go on in its pass over the
// kept field's rows: the pixels must be those of the glow and the vignette left pending on the
// picture and the grain laid on after, at every vector width, whether the picture has work
// pending or none, is handed over or shared, its rows cut into spans with a short last one,
// its glow planes reduced or full size; and where no field is kept, the same as well.
K58_AT_EACH_VECTOR_WIDTH(FilmInGrainAtEachWidth);

TEST_P(FilmInGrainAtEachWidth, TheFilmLaidOnWithTheGrainGivesThePixelsOfItsPendingKernels) {
    struct Case {
        const char* name;
        Extent extent;
        double unit, halation, vignette;
        bool pending, handedOver, kept;
    };
    const Case cases[] = {
        {"glow and vignette", {1603, 900}, 1, 40, 30, true, true, true},
        {"glow alone, shared", {1603, 900}, 1, 40, 0, true, false, true},
        {"vignette alone, nothing pending", {1030, 517}, 1, 0, 60, false, true, true},
        {"full-size glow planes", {1120, 747}, 0.7, 60, 20, true, true, true},
        {"nothing pending, shared", {1603, 900}, 1, 40, 30, false, false, true},
        {"no field kept", {640, 400}, 1, 40, 30, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditSettings s = grainy(GrainType::particle);
        s.grainColor = 0, s.grainLayers = false, s.grainDensity = 0, s.dissolve = 0;
        s.halation = c.halation, s.vignette = c.vignette;
        ParticleFieldCache cache;
        SourceInfo info;
        info.seed = 5;
        StageContext ctx;
        ctx.info = &info, ctx.unit = c.unit, ctx.interactive = true, ctx.particles = c.kept ? &cache : nullptr;
        // Bright enough to glow, some channels past 1.
        const Image scene = detailed(c.extent).applied([](float* px, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) px[4 * i] *= 2.4f, px[4 * i + 1] *= 1.9f, px[4 * i + 2] *= 1.3f;
        });
        const Image plain = scene.flattened();
        const auto picture = [&] {
            Image own = Image::fromPixels(plain.extent(), plain.readBack());
            return c.pending ? std::move(own).applied(PlacedKernel([](float* px, std::size_t n, SpanStart at) {
                for (std::size_t i = 0; i < n; ++i, px += 4) px[1] *= 1 + 0.01f * float((at.x + int(i)) % 5);
            }))
                             : own;
        };
        const FilmBeforeGrain film{c.halation > 0 ? halationGlowStage(plain, s, ctx, nullptr) : nullptr, s.vignette / 100};
        ASSERT_EQ(film.glow != nullptr, c.halation > 0);
        const auto pendingFilm = [&] {
            return grainStage(filmVignette(withHalation(picture(), film.glow.get()), film.vignette), s, ctx).readBack();
        };
        (void)pendingFilm();  // the first frame makes the field and keeps it
        ASSERT_EQ(grainTakesFilm(picture(), s, ctx), c.kept);
        const std::vector<float> expected = pendingFilm();
        Image given = picture();
        const Image other = given;  // another value holds its buffer
        const std::vector<float> got =
            (c.handedOver ? grainStage(picture(), s, ctx, {}, nullptr, &film) : grainStage(given, s, ctx, {}, nullptr, &film))
                .readBack();
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0);
        EXPECT_EQ(other.readBack(), picture().readBack());
    }
}

// The stage lays the particle field on the picture band by band (grey grain straight from
// the field's tiles); whichever way, its pixels are those of the whole field laid on by the
// grain kernel, also when it works in the picture's own buffer.
TEST(FilmGrain, ParticleBandsGiveTheWholeFieldLaidOnByTheKernel) {
    struct Case {
        Extent extent;  // bands of 112 rows at a width of 4100, its last tile's columns too few for a run of lanes
        double grainColor, focus;
        bool handedOver;
        double unit = 3.75;  // 1: a grain fine enough to be supersampled, a mono one laid on one value a pixel
    };
    for (const Case& c : {Case{{4100, 300}, 0, 0, false}, Case{{4100, 300}, 0, 0, true}, Case{{4100, 300}, 0, 40, true},
                          Case{{4100, 140}, 30, 0, true}, Case{{701, 300}, 0, 0, false, 1}, Case{{701, 300}, 0, 40, true, 1},
                          Case{{701, 150}, 30, 0, true, 1}}) {
        EditSettings s = grainy(GrainType::particle);
        s.grainColor = c.grainColor;
        s.grainFocus = c.focus;
        const double unit = c.unit, seed = 17;
        const Image img = detailed(c.extent);
        const GrainPlan plan = grainPlan(s, unit);
        ASSERT_EQ(particleSupersampling(plan.s0, false) > 1.001, c.unit == 1);
        ParticleOptions o;
        o.size = plan.s0, o.softness = plan.softness, o.focus = plan.focus, o.seed = seed, o.mono = plan.mono;
        const Image sharp = plan.focus > 0 ? sharpnessMapSmall(img) : Image();
        const Image field = particleField(img, sharp.empty() ? nullptr : &sharp, o);
        GrainApply p;
        p.amount = float(plan.strength * s.grain / 100 * 0.5 * (1 + 0.8 * plan.softness));
        p.color = float(s.grainColor / 100);
        p.tone = float(s.grainTone / 100 * 0.45);
        const std::vector<float> expected = grainApplied(img, img, field, field, toneRange(img), p).readBack();
        const Image out = c.handedOver ? grain(Image::fromPixels(img.extent(), img.readBack()), s, unit, seed, false, nullptr)
                                       : grain(img, s, unit, seed, false, nullptr);
        EXPECT_EQ(out.readBack(), expected) << c.extent.height << " rows, colour " << c.grainColor << ", focus " << c.focus
                                            << (c.handedOver ? ", handed over" : "") << ", unit " << c.unit;
    }
}

// A superseded render stops grain between its bands, the stage that takes most of a film
// frame's time, instead of finishing a picture nobody will see.
TEST(FilmGrain, AStoppedRenderGrainsNoFurtherBand) {
    const EditSettings s = grainy(GrainType::classic);
    const Extent e{2048, 600};  // bands of 256 rows at this width
    const Image input = detailed(e);
    std::stop_source stopped;
    stopped.request_stop();
    Image handed = detailed(e);  // handed over whole: grained in its own buffer
    const Image out = grain(std::move(handed), s, 0.3, 5, false, nullptr, stopped.get_token());
    EXPECT_EQ(rowsOf(out, 520, 600).readBack(), rowsOf(input, 520, 600).readBack());
    EXPECT_NE(rowsOf(grain(input, s, 0.3, 5, false, nullptr), 520, 600).readBack(), rowsOf(input, 520, 600).readBack());
}
}  // namespace film_grain_test
