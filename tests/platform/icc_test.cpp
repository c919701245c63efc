#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <lcms2.h>

#include "platform/icc_internal.h"
#include "support/vector_width.h"

namespace k58::detail {
namespace {

// The space's curve, exactly, on a working-space value clipped to 0…1, in 8-bit steps;
// what is not a number, or infinite, is taken as 0.
double exactLevel(ColourSpace space, float value, double top = 255) {
    const double v = std::isfinite(value) ? std::clamp(double(value), 0.0, 1.0) : 0.0;
    const double e = space == ColourSpace::linearSRGB ? v
                     : v <= 0.0031308                 ? 12.92 * v
                                                      : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return e * top;
}

K58_AT_EACH_VECTOR_WIDTH(OutputConversionAtEachWidth);

TEST_P(OutputConversionAtEachWidth, EightBitCodesAreTheRoundedCurveForEveryValue) {
    std::vector<float> values;
    // Floats in 0…1 in order of their bits, about 260 000 of them, and values either side.
    for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(1.0f); bits += 4093)
        values.push_back(std::bit_cast<float>(bits));
    for (float v : {-0.0f, -1e-30f, -1.0f, 1.0f, std::nextafter(1.0f, 2.0f), 2.0f, 1e30f, 1e-45f, 0.0031308f,
                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()})
        values.push_back(v);
    for (const ColourSpace space : {ColourSpace::sRGB, ColourSpace::linearSRGB}) {
        SCOPED_TRACE(int(space));
        std::vector<float> px;
        for (float v : values) px.insert(px.end(), {v, v, v, 1.0f});
        std::vector<std::uint8_t> out(px.size());
        fromWorkingSpace(space, SampleDepth::eight, px.data(), out.data(), values.size(), values.size());
        int wrong = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // The nearest code; where the curve falls within about 1e-5 of halfway (the
            // profiles' fixed-point primaries move values that much), either neighbour.
            const double level = exactLevel(space, values[i]);
            for (int c = 0; c < 3; ++c)
                if (std::abs(out[i * 4 + c] - level) > 0.5 + 255 * 2e-5 && wrong++ < 5)
                    ADD_FAILURE() << "value " << values[i] << " gave " << int(out[i * 4 + c]) << " for " << level;
            EXPECT_EQ(out[i * 4 + 3], 255);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_P(OutputConversionAtEachWidth, SixteenBitCodesAreTheRoundedCurveForEveryValue) {
    std::vector<float> values;
    // Floats in 0…1 in order of their bits, about two million, and values either side.
    for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(1.0f); bits += 509)
        values.push_back(std::bit_cast<float>(bits));
    for (float v : {-0.0f, -1e-30f, -1.0f, 1.0f, std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f), 2.0f, 1e30f,
                    1e-45f, 0.0031308f, std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        values.push_back(v);
    const std::vector<float> alphas = {1.0f, 0.5f, 0.0f};
    for (const ColourSpace space : {ColourSpace::sRGB, ColourSpace::linearSRGB}) {
        SCOPED_TRACE(int(space));
        std::vector<float> px;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const float v = values[i], a = i < alphas.size() ? alphas[i] : 1.0f;
            px.insert(px.end(), {v * a, v * a, v * a, a});
        }
        std::vector<std::uint16_t> out(px.size());
        fromWorkingSpace(space, SampleDepth::sixteen, px.data(), out.data(), values.size(), values.size());
        int wrong = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // The nearest code; the profiles' fixed-point primaries move a value by about
            // 2e-5 of itself, float arithmetic by far less than a hundredth of a code.
            const double level = exactLevel(space, values[i], 65535);
            for (int c = 0; c < 3; ++c)
                if (std::abs(out[i * 4 + c] - level) > 0.51 + level * 2e-5 && wrong++ < 5)
                    ADD_FAILURE() << "value " << values[i] << " gave " << out[i * 4 + c] << " for " << level;
            EXPECT_EQ(out[i * 4 + 3], i < alphas.size() ? std::lround(alphas[i] * 65535) : 65535);
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Opaque runs of pixels may take their codes several at a time: the same codes as pixel by
// pixel, which a row's transparent pixel sends the rest of its run to.
TEST_P(OutputConversionAtEachWidth, EightBitCodesOfOpaqueRunsAreThoseOfSinglePixels) {
    std::vector<float> values;
    for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(1.0f); bits += 1021)
        values.push_back(std::bit_cast<float>(bits));
    for (float v : {-0.0f, -1.0f, 1.0f, 2.0f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()})
        values.push_back(v);
    // Pixel 0 of each row transparent in the second picture; rows of 8 take the runs eight
    // at a time, rows of 24 sixteen and then eight.
    for (const std::size_t row : {std::size_t(8), std::size_t(24)}) {
        for (const ColourSpace space : {ColourSpace::sRGB, ColourSpace::adobeRGB, ColourSpace::linearSRGB}) {
            SCOPED_TRACE(int(space));
            SCOPED_TRACE(row);
            std::vector<float> opaque, broken;
            for (std::size_t i = 0; i < values.size(); ++i) {
                const float v = values[i];
                opaque.insert(opaque.end(), {v, v * 0.5f, v * 0.25f, 1.0f});
                if (i % row == 0)
                    broken.insert(broken.end(), {0.0f, 0.0f, 0.0f, 0.5f});
                else
                    broken.insert(broken.end(), {v, v * 0.5f, v * 0.25f, 1.0f});
            }
            const std::size_t count = values.size() / row * row;
            std::vector<std::uint8_t> a(count * 4), b(count * 4);
            fromWorkingSpace(space, SampleDepth::eight, opaque.data(), a.data(), count, row);
            fromWorkingSpace(space, SampleDepth::eight, broken.data(), b.data(), count, row);
            int wrong = 0;
            for (std::size_t i = 0; i < count; ++i)
                if (i % row != 0)
                    for (int c = 0; c < 4; ++c)
                        if (a[i * 4 + c] != b[i * 4 + c] && wrong++ < 5)
                            ADD_FAILURE() << "value " << values[i] << " channel " << c << ": " << int(a[i * 4 + c])
                                          << " in a run, " << int(b[i * 4 + c]) << " alone";
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A pixel with no alpha (0, −0, below 0 or not a number) gives codes of 0 whatever its colours,
// in runs of any length among opaque and part-transparent pixels, which give the codes they
// give alone.
TEST_P(OutputConversionAtEachWidth, PixelsWithoutAlphaAreZerosAndTheirNeighboursAsAlone) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float alphas[] = {0.0f, -0.0f, -0.5f, nan, 1.0f, 0.5f, 1e-8f, 1.0f};
    const float colours[] = {0.3f, inf, nan, -2.0f, 5.0f, 0.0f, 0.7f};
    std::vector<float> px;
    std::vector<bool> clear;
    // Runs of 1 to 40 pixels without alpha between runs of the others.
    for (int run = 1, k = 0; run <= 40; run += 3)
        for (int kind : {0, 1}) {
            for (int i = 0; i < (kind ? 5 + run % 7 : run); ++i, ++k) {
                const float a = kind ? alphas[4 + std::size_t(k) % 4] : alphas[std::size_t(k) % 4];
                const float c = colours[std::size_t(k) % 7];
                px.insert(px.end(), {c, c * 0.5f, 0.2f, a});
                clear.push_back(kind == 0);
            }
        }
    const std::size_t n = clear.size();
    for (const SampleDepth depth : {SampleDepth::eight, SampleDepth::sixteen})
        for (const ColourSpace space : {ColourSpace::sRGB, ColourSpace::adobeRGB, ColourSpace::displayP3}) {
            SCOPED_TRACE(int(space));
            const std::size_t bytes = depth == SampleDepth::eight ? 4 : 8;
            std::vector<std::uint8_t> row(n * bytes, 0xAB), alone(n * bytes, 0xCD);
            fromWorkingSpace(space, depth, px.data(), row.data(), n, n);
            for (std::size_t i = 0; i < n; ++i) fromWorkingSpace(space, depth, px.data() + i * 4, alone.data() + i * bytes, 1, 1);
            int wrong = 0;
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t b = 0; b < bytes; ++b) {
                    const int want = clear[i] ? 0 : alone[i * bytes + b];
                    if ((row[i * bytes + b] != want || alone[i * bytes + b] != (clear[i] ? 0 : want)) && wrong++ < 5)
                        ADD_FAILURE() << "pixel " << i << " byte " << b << ": " << int(row[i * bytes + b]) << " in the row, "
                                      << int(alone[i * bytes + b]) << " alone";
                }
            EXPECT_EQ(wrong, 0) << (bytes == 4 ? "8-bit" : "16-bit");
        }
}

// Premultiplied pixels (a cutout's product and edge, whose resampled alpha lies a hair either
// side of 1) take their 8-bit codes several at a time in a row: each the codes it has alone, for
// colours across the curve and alphas from none to beyond 1, not a number included, among runs
// without alpha and of opaque white.
TEST_P(OutputConversionAtEachWidth, EightBitCodesOfPremultipliedRunsAreThoseOfSinglePixels) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float alphas[] = {1.0f, std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f), 0.99999f, 0.5f,
                            0.5f / 255, 1.5f / 255, 2.5f / 255, 254.5f / 255, std::nextafter(0.5f / 255, 0.0f),
                            1e-30f, 0.0f, -0.25f, 3.0f, inf, nan, 0.3f};
    const float colours[] = {0.0f, 0.2f, 0.5f, 0.9999f, 1.0f, 1.2f, -0.1f, inf, nan, 0.0031308f, 1e-6f};
    std::vector<float> px;
    for (std::uint32_t bits = 0, k = 0; bits <= std::bit_cast<std::uint32_t>(1.0f); bits += 40009, ++k) {
        const float v = std::bit_cast<float>(bits), a = alphas[k % std::size(alphas)];
        px.insert(px.end(), {v * a, v * 0.5f * a, colours[k % std::size(colours)] * a, a});
        // Whole vectors and more of pixels without alpha, and of opaque white, now and then.
        if (k % 500 == 0)
            for (int i = 0; i < 40; ++i) px.insert(px.end(), {colours[std::size_t(i) % std::size(colours)], 0.5f, 1.0f, i % 2 ? nan : 0.0f});
        if (k % 500 == 250)
            for (int i = 0; i < 40; ++i) px.insert(px.end(), {1.0f, 1.0f, 1.0f, 1.0f});
    }
    const std::size_t n = px.size() / 4;
    for (const ColourSpace space : {ColourSpace::sRGB, ColourSpace::adobeRGB, ColourSpace::displayP3}) {
        SCOPED_TRACE(int(space));
        std::vector<std::uint8_t> row(n * 4, 0xAB), alone(n * 4, 0xCD);
        fromWorkingSpace(space, SampleDepth::eight, px.data(), row.data(), n, n);
        fromWorkingSpace(space, SampleDepth::eight, px.data(), alone.data(), n, 1);  // one-pixel rows
        int wrong = 0;
        for (std::size_t i = 0; i < n * 4; ++i)
            if (row[i] != alone[i] && wrong++ < 5)
                ADD_FAILURE() << "pixel " << i / 4 << " byte " << i % 4 << ": " << int(row[i]) << " in the row, "
                              << int(alone[i]) << " alone";
        EXPECT_EQ(wrong, 0);
    }
}

// Where each 8-bit code begins, found pixel by pixel (one-pixel rows), and the floats on
// either side of every start, taken eight at a time in opaque runs: a code's start off by one
// float within its bucket shows only there.
TEST_P(OutputConversionAtEachWidth, EightBitRunsChangeCodeAtTheSameFloatsAsSinglePixels) {
    for (const ColourSpace space : {ColourSpace::sRGB, ColourSpace::adobeRGB, ColourSpace::linearSRGB}) {
        SCOPED_TRACE(int(space));
        // Each code's start halved out for all codes at once, a one-pixel row each.
        auto alone = [&](const std::vector<std::uint32_t>& bits) {
            std::vector<float> px;
            for (std::uint32_t b : bits) {
                const float v = std::bit_cast<float>(b);
                px.insert(px.end(), {v, v, v, 1.0f});
            }
            std::vector<std::uint8_t> out(px.size());
            fromWorkingSpace(space, SampleDepth::eight, px.data(), out.data(), bits.size(), 1);
            return out;
        };
        const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
        std::vector<std::uint32_t> lo(255, 0), hi(255, one);  // code(lo) < k <= code(hi), k = 1 + index
        for (int step = 0; step < 32; ++step) {
            std::vector<std::uint32_t> mid(255);
            for (std::size_t i = 0; i < 255; ++i) mid[i] = lo[i] + (hi[i] - lo[i]) / 2;
            const std::vector<std::uint8_t> got = alone(mid);  // the red codes
            for (std::size_t i = 0; i < 255; ++i)
                if (hi[i] - lo[i] > 1) (got[i * 4] >= i + 1 ? hi[i] : lo[i]) = mid[i];
        }
        std::vector<std::uint32_t> bits;
        for (std::uint32_t h : hi)
            for (std::uint32_t b : {h - 1, h, h + 1}) bits.push_back(b);
        std::vector<float> values;
        for (std::uint32_t b : bits) values.push_back(std::bit_cast<float>(b));
        values.resize(values.size() / 8 * 8);
        std::vector<float> px;
        for (float v : values) px.insert(px.end(), {v, v, v, 1.0f});
        std::vector<std::uint8_t> runs(px.size());
        fromWorkingSpace(space, SampleDepth::eight, px.data(), runs.data(), values.size(), values.size());
        int wrong = 0;
        const std::vector<std::uint8_t> single = alone(bits);
        for (std::size_t i = 0; i < values.size(); ++i)
            for (int c = 0; c < 4; ++c)
                if (runs[i * 4 + c] != single[i * 4 + c] && wrong++ < 5)
                    ADD_FAILURE() << "value " << values[i] << " channel " << c << " gave " << int(runs[i * 4 + c])
                                  << " in a run, " << int(single[i * 4 + c]) << " alone";
        EXPECT_EQ(wrong, 0);
    }
}

// Rows of every length about the vectors' (opaque, or broken by a transparent pixel), in
// buffers holding only the row: each pixel's codes are those it has alone.
TEST_P(OutputConversionAtEachWidth, EightBitRowsOfAnyLengthAreTheirPixelsAlone) {
    for (const ColourSpace space : {ColourSpace::sRGB, ColourSpace::adobeRGB, ColourSpace::linearSRGB})
        for (const std::size_t n : {1, 7, 8, 9, 15, 16, 17, 23, 31, 33, 47})
            for (const bool broken : {false, true}) {
                SCOPED_TRACE(testing::Message() << int(space) << ", " << n << " pixels" << (broken ? ", one transparent" : ""));
                std::vector<float> px;
                std::uint32_t seed = std::uint32_t(n);
                for (std::size_t i = 0; i < n; ++i) {
                    float c[3];
                    for (float& v : c) v = 1.2f * float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24) - 0.1f;
                    const float a = broken && i == n / 2 ? 0.5f : 1.0f;
                    px.insert(px.end(), {c[0], c[1], c[2], a});
                }
                std::vector<std::uint8_t> row(4 * n), alone(4 * n);
                fromWorkingSpace(space, SampleDepth::eight, px.data(), row.data(), n, n);
                fromWorkingSpace(space, SampleDepth::eight, px.data(), alone.data(), n, 1);
                for (std::size_t i = 0; i < 4 * n; ++i) ASSERT_EQ(int(row[i]), int(alone[i])) << "pixel " << i / 4;
            }
}

// White runs (a product's background) in rows of every length about the vectors', broken by a
// pixel just off white, brighter than white or with alpha past 1, in each space (Display P3's
// matrix does not keep white at exactly 1): every pixel's codes are those it has alone.
TEST_P(OutputConversionAtEachWidth, WhiteRunsAreTheCodesOfAWhitePixelAlone) {
    const float below = std::nextafter(1.0f, 0.0f), above = std::nextafter(1.0f, 2.0f);
    const std::array<std::array<float, 4>, 5> odd = {{{below, 1, 1, 1}, {1, 1, below, 1}, {above, 1, 1, 1},
                                                      {1, 1, 1, 1.5f}, {1, 1, 1, 0.5f}}};
    for (const ColourSpace space : {ColourSpace::sRGB, ColourSpace::displayP3, ColourSpace::adobeRGB, ColourSpace::linearSRGB})
        for (const std::size_t n : {8, 16, 17, 40, 64})
            for (std::size_t k = 0; k <= odd.size(); ++k) {
                SCOPED_TRACE(testing::Message() << int(space) << ", " << n << " pixels, odd pixel " << k);
                std::vector<float> px;
                for (std::size_t i = 0; i < n; ++i) {
                    const bool isOdd = k < odd.size() && i == (n * 3 / 4 + k) % n;
                    const std::array<float, 4> p = isOdd ? odd[k] : std::array<float, 4>{1, 1, 1, 1};
                    px.insert(px.end(), p.begin(), p.end());
                }
                std::vector<std::uint8_t> row(4 * n), alone(4 * n);
                fromWorkingSpace(space, SampleDepth::eight, px.data(), row.data(), n, n);
                fromWorkingSpace(space, SampleDepth::eight, px.data(), alone.data(), n, 1);
                for (std::size_t i = 0; i < 4 * n; ++i) ASSERT_EQ(int(row[i]), int(alone[i])) << "pixel " << i / 4;
            }
}

// The sRGB profile as K-58 writes it, but for the primaries: Display P3's. The same size
// as the sRGB one, and the colours of Display P3.
std::vector<std::uint8_t> srgbNamedP3() {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const double srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    for (const auto& [tag, text] : {std::pair{cmsSigProfileDescriptionTag, "sRGB IEC61966-2.1"},
                                    std::pair{cmsSigCopyrightTag, "No copyright, use freely"}}) {
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", text);
        cmsWriteTag(profile, tag, mlu);
        cmsMLUfree(mlu);
    }
    cmsSetProfileVersion(profile, 2.1);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Photos with different profiles read in turn: each one's pixels come through its own
// profile's conversion every time, however the ones before were read.
TEST(ToWorkingSpace, EachProfileConvertsAsItsOwnWhateverWasReadBefore) {
    std::vector<std::uint16_t> samples;
    for (int i = 0; i < 4 * 257; ++i) samples.push_back(std::uint16_t(i * 85 % 65536));
    for (int i = 0; i < 257; ++i) samples[std::size_t(i) * 4 + 3] = 65535;
    std::vector<std::uint8_t> eight(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) eight[i] = std::uint8_t(samples[i] >> 8);
    const std::size_t n = samples.size() / 4;
    auto convert = [&](const std::vector<std::uint8_t>& profile, SampleDepth depth) {
        std::vector<float> out(samples.size());
        toWorkingSpace(profile, depth, depth == SampleDepth::eight ? static_cast<const void*>(eight.data()) : samples.data(),
                       out.data(), n, n);
        return out;
    };
    const std::vector<std::uint8_t>& srgb = iccProfile(ColourSpace::sRGB);
    const std::vector<std::uint8_t>& p3 = iccProfile(ColourSpace::displayP3);
    const std::vector<std::uint8_t> sameSize = srgbNamedP3();
    ASSERT_EQ(sameSize.size(), srgb.size());
    for (const SampleDepth depth : {SampleDepth::eight, SampleDepth::sixteen}) {
        SCOPED_TRACE(int(depth));
        const std::vector<float> first[3] = {convert(srgb, depth), convert(p3, depth), convert(sameSize, depth)};
        EXPECT_NE(first[0], first[1]);
        EXPECT_NE(first[0], first[2]);
        for (const int k : {2, 0, 1, 1, 2, 0}) {
            const std::vector<std::uint8_t>& profile = k == 0 ? srgb : k == 1 ? p3 : sameSize;
            EXPECT_EQ(convert(profile, depth), first[k]) << k;
        }
        // A copy of a profile's bytes is the same profile.
        EXPECT_EQ(convert(std::vector<std::uint8_t>(p3), depth), first[1]);
    }
}

// Which decodes may skip the taps a filter weighs by 0: integer samples read through the sRGB
// table or a profile's 8-bit tables, not float samples nor 16-bit ones a profile transforms
// directly (its unbounded float pipeline may give values no table was checked for).
TEST(ToWorkingSpace, OnlyTableReadIntegerSamplesAreSaidToStayFinite) {
    const std::vector<std::uint8_t> none;
    const std::vector<std::uint8_t>& srgb = iccProfile(ColourSpace::sRGB);
    const std::vector<std::uint8_t>& p3 = iccProfile(ColourSpace::displayP3);
    struct Case {
        const std::vector<std::uint8_t>* profile;
        SampleDepth depth;
        bool finite;
    };
    const Case cases[] = {
        {&none, SampleDepth::eight, true},    {&none, SampleDepth::sixteen, true}, {&none, SampleDepth::floating, false},
        {&srgb, SampleDepth::eight, true},    {&p3, SampleDepth::eight, true},     {&p3, SampleDepth::sixteen, false},
        {&p3, SampleDepth::floating, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workingSpaceStaysFinite(*c.profile, c.depth), c.finite)
            << c.profile->size() << " bytes of profile, depth " << int(c.depth);
}

}  // namespace
}  // namespace k58::detail
