#include "engine/log_footage.h"

#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "engine/stage_context.h"
#include "support/vector_width.h"
#include "synthetic_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include <gtest/gtest.h>

using namespace k58;
using k58::test::imageOf;
using k58::test::atWidth;

namespace {

constexpr LogProfile kLogProfiles[] = {LogProfile::slog3, LogProfile::appleLog, LogProfile::vlog, LogProfile::canonLog3,
                                       LogProfile::fLog,  LogProfile::fLog2,    LogProfile::nLog};

// The working value whose sRGB encoding is the code value.
float workingOf(double code) {
    return float(code <= 0.04045 ? code / 12.92 : std::pow((code + 0.055) / 1.055, 2.4));
}

}  // namespace

TEST(LogFootage, EveryDecodeUndoesItsEncode) {
    for (LogProfile p : kLogProfiles) {
        for (double x = -0.01; x <= 16; x = x < 0.02 ? x + 0.0005 : x * 1.07) {
            // The F-Log curves switch at slightly different points going each way.
            if (p == LogProfile::fLog && x > 0.0008 && x < 0.001) continue;
            const double back = logToLinear(logEncode(x, p), p);
            // N-Log holds values below its toe at the toe.
            const double expected = p == LogProfile::nLog ? std::max(x, -0.0075) : x;
            EXPECT_NEAR(back, expected, 1e-5 * std::max(std::fabs(expected), 0.01)) << label(p) << " at " << x;
        }
    }
    EXPECT_EQ(logEncode(0.3, LogProfile::none), 0.3);
    EXPECT_EQ(logToLinear(0.3, LogProfile::none), 0.3);
    // S-Log3 at code 0.41 (10-bit 423.16).
    EXPECT_NEAR(logToLinear(0.41, LogProfile::slog3), 0.1853, 1e-4);
}

TEST(LogFootage, FilmicShoulder) {
    struct Case { double in, out; };
    for (const Case& c : {Case{0.18, 0.18}, Case{0.09, 0.18 * std::exp2(-1.12)}, Case{0.18 * std::exp2(0.4), 0.18 * std::exp2(0.4)},
                          Case{0, 0}, Case{-0.2, -0.2}})
        EXPECT_NEAR(logFilmic(c.in), c.out, 1e-9) << c.in;
    double previous = 0;
    for (double x = 0.2; x < 1e6; x *= 1.5) {
        const double y = logFilmic(x);
        EXPECT_GE(y, previous) << x;
        EXPECT_LE(y, 0.18 * std::exp2(2.47)) << x;
        previous = y;
    }
}

TEST(LogFootage, GamutMatrices) {
    const auto id = logGamutMatrix(LogProfile::none);
    EXPECT_EQ(id, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    for (LogProfile p : {LogProfile::fLog, LogProfile::fLog2, LogProfile::nLog})
        EXPECT_EQ(logGamutMatrix(p), logGamutMatrix(LogProfile::appleLog)) << label(p);
    // Every camera gamut is white at D65: equal channels stay (nearly) equal.
    for (LogProfile p : kLogProfiles) {
        const auto m = logGamutMatrix(p);
        for (int row = 0; row < 3; ++row) EXPECT_NEAR(m[3 * row] + m[3 * row + 1] + m[3 * row + 2], 1, 2e-3) << label(p) << row;
    }
    // The primaries of sRGB give its own matrix.
    const auto srgb = rgbToXYZ({0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290});
    const double expected[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(srgb[i], expected[i], 2e-4) << i;
}

TEST(LogFootage, DecodesAPictureIntoTheWorkingSpace) {
    const Image plain = Image::constant({4, 2}, 0.3f, 0.3f, 0.3f, 1).flattened();
    EXPECT_TRUE(k58::test::untouched(plain, logToDisplay(plain, LogProfile::none)));
    for (LogProfile p : kLogProfiles) {
        // Mid grey and one stop below, encoded as the camera would, come back through the shoulder.
        for (double x : {0.18, 0.09}) {
            const float v = workingOf(logEncode(x, p));
            const auto out = logToDisplay(Image::constant({2, 2}, v, v, v, 1), p).pixel(1, 1);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c] / logFilmic(x), 1, 5e-3) << label(p) << " " << x;
            EXPECT_EQ(out[3], 1);
        }
    }
    EditSettings s;
    StageContext context;
    EXPECT_FALSE(logFootageActive(s));
    EXPECT_TRUE(k58::test::untouched(plain, logFootageStage(plain, s, context)));
    s.logProfile = LogProfile::vlog;
    EXPECT_TRUE(logFootageActive(s));
    EXPECT_NE(logFootageStage(plain, s, context).pixel(0, 0)[0], 0.3f);
}

// A scene of shadows to highlights in several colours, in the working space: shown as it
// is it looks normal; encoded by a camera's log curve and shown as it is, it looks flat.
TEST(LogFootage, AFrameShownAsItIsLooksLikeLogOnlyWhenItIsLog) {
    auto scene = [](int x, int y) {
        const double t = x / 95.0;                         // left to right: deep shadow to bright highlight
        const double light = 0.004 * std::pow(400.0, t);   // 0.004 … 1.6
        const double hue = y / 64.0;
        return std::array<double, 3>{light * (0.6 + 0.4 * std::cos(6.283 * hue)), light * (0.6 + 0.4 * std::cos(6.283 * (hue - 0.33))),
                                     light * (0.6 + 0.4 * std::cos(6.283 * (hue - 0.67)))};
    };
    auto shown = [&](LogProfile p) {
        return imageOf(96, 64, [&](int x, int y) {
            const auto c = scene(x, y);
            std::array<float, 3> out{};
            for (int k = 0; k < 3; ++k)
                out[std::size_t(k)] = p == LogProfile::none ? float(std::min(c[std::size_t(k)], 1.0))
                                                             : workingOf(std::clamp(logEncode(c[std::size_t(k)], p), 0.0, 1.0));
            return out;
        });
    };
    EXPECT_FALSE(looksLikeLog(shown(LogProfile::none))) << "a normal picture";
    for (LogProfile p : kLogProfiles) EXPECT_TRUE(looksLikeLog(shown(p))) << label(p);
    // One flat colour, and a picture without colour, are no judge of a camera's curve.
    EXPECT_FALSE(looksLikeLog(Image::constant({32, 32}, 0.2f, 0.15f, 0.1f, 1)));
    EXPECT_FALSE(looksLikeLog(imageOf(96, 64, [](int x, int) {
        const float v = workingOf(0.2 + 0.4 * x / 95.0);
        return std::array<float, 3>{v, v, v};
    })));
}

K58_AT_EACH_VECTOR_WIDTH(LogFootageAtEachWidth);

// The picture's kernel against the published curves worked out in double precision: within a
// few parts in a million (a 16-bit code is 15 in a million), the same at every width.
TEST_P(LogFootageAtEachWidth, DecodesAsTheCurvesInDoublePrecision) {
    constexpr int kWidth = 37;  // not a multiple of the lanes: the last pixels of a span too
    for (LogProfile p : kLogProfiles) {
        const auto m = logGamutMatrix(p);
        std::vector<std::array<float, 3>> codes;
        for (int i = 0; i < kWidth * 9; ++i) {
            const double t = double(i) / (kWidth * 9 - 1);
            codes.push_back({float(t), float(std::fmod(t * 7.3, 1.0)), float(std::fmod(t * 3.1 + 0.2, 1.0))});
        }
        const Image in = imageOf(kWidth, 9, [&](int x, int y) -> std::array<float, 3> {
            const auto& c = codes[std::size_t(y * kWidth + x)];
            return {workingOf(c[0]), workingOf(c[1]), workingOf(c[2])};
        });
        const Image out = logToDisplay(in, p).flattened();
        const Image scalar = atWidth(cpu::VectorWidth::scalar, [&] { return logToDisplay(in, p).flattened(); });
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The code values the picture holds, read in double precision.
                const auto code = in.pixel(x, y);
                std::array<double, 3> lin{};
                for (int k = 0; k < 3; ++k) {
                    const double w = code[k];
                    lin[std::size_t(k)] = logToLinear(w <= 0.0031308 ? 12.92 * w : 1.055 * std::pow(w, 1 / 2.4) - 0.055, p);
                }
                const auto got = out.pixel(x, y);
                for (int k = 0; k < 3; ++k) {
                    const double want = logFilmic(m[std::size_t(3 * k)] * lin[0] + m[std::size_t(3 * k + 1)] * lin[1] +
                                                  m[std::size_t(3 * k + 2)] * lin[2]);
                    EXPECT_NEAR(got[k], want, 2e-4 * std::max(std::fabs(want), 0.01)) << label(p) << " at " << x << "," << y;
                }
                EXPECT_EQ(got, scalar.pixel(x, y)) << label(p) << " at " << x << "," << y;
            }
    }
}

// The decode read from tables against the stage's own: the decoder's every code of grey, the
// colours of a scene in the working gamut from six stops under to two over white (the shadows
// and the saturated colours, where the shoulder meets zero light, among them), and values no
// decoder gives (which take the curves), within a few millionths (a ten-thousandth beside
// N-Log's step); the same at every width.
TEST_P(LogFootageAtEachWidth, TheTabledDecodeIsTheStages) {
    for (LogProfile p : kLogProfiles) {
        SCOPED_TRACE(label(p));
        const auto toCamera = [&] {
            const auto m = logGamutMatrix(p);
            const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
            const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
            return std::array<double, 9>{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
                                         (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
                                         (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
        }();
        std::vector<std::array<float, 3>> px;
        for (int v = 0; v <= 65535; ++v) {
            const float w = workingOf(v / 65535.0);
            px.push_back({w, w, w});
        }
        constexpr int kSteps = 24;
        for (double gain : {1.0 / 64, 1.0 / 8, 1.0, 4.0})
            for (int b = 0; b <= kSteps; ++b)
                for (int g = 0; g <= kSteps; ++g)
                    for (int r = 0; r <= kSteps; ++r) {
                        const double x[3] = {gain * std::pow(r / double(kSteps), 2.2), gain * std::pow(g / double(kSteps), 2.2),
                                             gain * std::pow(b / double(kSteps), 2.2)};
                        std::array<float, 3> w{};
                        for (std::size_t k = 0; k < 3; ++k) {
                            const double camera = toCamera[3 * k] * x[0] + toCamera[3 * k + 1] * x[1] + toCamera[3 * k + 2] * x[2];
                            w[k] = workingOf(std::clamp(logEncode(camera, p), 0.0, 1.0));
                        }
                        px.push_back(w);
                    }
        for (float odd : {-0.2f, 1.5f, 1e-9f, std::numeric_limits<float>::quiet_NaN()}) px.push_back({odd, 0.3f, 0.5f});
        const int w = 1000, h = int((px.size() + w - 1) / w);
        px.resize(std::size_t(w) * std::size_t(h), {0.4f, 0.4f, 0.4f});
        const Image in = imageOf(w, h, [&](int x, int y) { return px[std::size_t(y * w + x)]; });
        const Image stage = logToDisplay(in, p).flattened();
        const Image tabled = logToDisplayByTables(in, p).flattened();
        const Image scalar = atWidth(cpu::VectorWidth::scalar, [&] { return logToDisplayByTables(in, p).flattened(); });
        double worst = 0;
        for (std::size_t i = 0; i < std::size_t(w) * std::size_t(h) * 4; ++i) {
            const float a = stage.data()[i], b = tabled.data()[i];
            if (std::isnan(a)) {
                EXPECT_TRUE(std::isnan(b)) << i;
                continue;
            }
            // Relative, but near no light as 0.5 is: the stage's own rounding where the gamut's
            // mixing cancels, and F-Log's step where its curve changes, are a few millionths there.
            worst = std::max(worst, std::fabs(double(a) - double(b)) / std::max(std::fabs(double(a)), 0.5));
        }
        // The bound the stage keeps to the published curves: N-Log's two pieces meet with a step
        // of a ten-thousandth, which the table's step across it shares out.
        EXPECT_LE(worst, 2e-4);
        std::printf("%s: the tables are within %.2g of the stage\n", std::string(label(p)).c_str(), worst);
        EXPECT_TRUE(std::equal(tabled.data(), tabled.data() + std::size_t(w) * std::size_t(h) * 4, scalar.data(),
                               [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }));
    }
}

// The decode read by code against the tabled decode of the codes' working values, bit for bit:
// every code in each channel, neighbours of every kind, and groups with codes too dark for the
// decode's table (those take the curves, the whole group of eight as the tabled decode takes it).
TEST_P(LogFootageAtEachWidth, TheDecodeByCodesIsTheTabledDecodeOfTheirValues) {
    std::vector<std::array<float, 3>> codes;
    for (int v = 0; v <= 65535; ++v)
        codes.push_back({float(v), float((v * 7919) % 65536), float(65535 - v)});
    for (int dark = 0; dark < 64; ++dark) codes.push_back({float(dark), 30000, 40000});
    for (int i = 0; i < 61; ++i) codes.push_back({float(20000 + i), float(i % 3 == 0 ? 5 : 52000), 65535});
    const int w = 997, h = int((codes.size() + w - 1) / w);  // rows not a multiple of the lanes
    codes.resize(std::size_t(w) * std::size_t(h), {32768, 32768, 32768});
    const Image in = imageOf(w, h, [&](int x, int y) { return codes[std::size_t(y * w + x)]; });
    const Image working = imageOf(w, h, [&](int x, int y) {
        const auto& c = codes[std::size_t(y * w + x)];
        return std::array<float, 3>{workingOf(c[0] / 65535.0), workingOf(c[1] / 65535.0), workingOf(c[2] / 65535.0)};
    });
    for (LogProfile p : kLogProfiles) {
        SCOPED_TRACE(label(p));
        const Image tabled = logToDisplayByTables(working, p).flattened();
        const Image byCodes = logToDisplayByCodes(in, p).flattened();
        const std::size_t n = std::size_t(w) * std::size_t(h) * 4;
        std::size_t differ = 0;
        for (std::size_t i = 0; i < n; ++i) differ += tabled.data()[i] != byCodes.data()[i];
        EXPECT_EQ(differ, 0u);
    }
    // With no profile, the codes' working values.
    const Image none = logToDisplayByCodes(in, LogProfile::none).flattened();
    EXPECT_TRUE(std::equal(none.data(), none.data() + std::size_t(w) * std::size_t(h) * 4, working.data()));
}

// The curves and the tables on values at their edges, the same bits at every width as at the
// scalar one (any NaN for a NaN): the decode table's ends and the floats beside them, greys whose
// mix crosses either end of the shoulder's table, zeros of both signs, subnormals, values past
// any code, infinities and NaNs, each alone in a channel and in all three, in rows of lengths
// that leave groups of eight part full.
TEST_P(LogFootageAtEachWidth, EdgeValuesGiveTheScalarBits) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float low = 0x1p-14f;  // where the decode's table starts
    std::vector<float> edges = {0.0f, -0.0f, 1e-40f, -1e-40f, std::nextafter(low, 0.0f), low, std::nextafter(low, 1.0f),
                                std::nextafter(1.0f, 0.0f), 1.0f, std::nextafter(1.0f, 2.0f), 1.5f, -0.2f, 4.0f,
                                100.0f, 1e30f, -1e30f, inf, -inf, nan, -nan};
    for (LogProfile p : kLogProfiles) {
        SCOPED_TRACE(label(p));
        const auto m = logGamutMatrix(p);
        const double rowSum = m[0] + m[1] + m[2];
        std::vector<std::array<float, 3>> px;
        for (const float e : edges) {
            px.push_back({e, 0.3f, 0.5f}), px.push_back({0.3f, e, 0.5f}), px.push_back({0.4f, 0.4f, e});
            px.push_back({e, e, e});
        }
        // Greys about the working value whose mix is at the shoulder table's ends.
        for (const double end : {0x1p-20, 0x1p12}) {
            double lo = 0, hi = 1e6;
            for (int i = 0; i < 200; ++i) {
                const double mid = (lo + hi) / 2;
                (logToLinear(CS::toEncoded(mid), p) * rowSum < end ? lo : hi) = mid;
            }
            for (int k = -40; k <= 40; ++k) {
                const float w = float(lo * (1 + k * 2e-7));
                px.push_back({w, w, w}), px.push_back({w, float(w * (1 + 4e-6)), w});
            }
        }
        for (const int width : {1, 7, 9, 13, 17}) {
            SCOPED_TRACE(width);
            const int h = int((px.size() + std::size_t(width) - 1) / std::size_t(width));
            const Image in = imageOf(width, h, [&](int x, int y) {
                const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
                return i < px.size() ? px[i] : std::array<float, 3>{0.4f, 0.4f, 0.4f};
            });
            const std::size_t n = 4 * std::size_t(width) * std::size_t(h);
            for (const bool tabled : {false, true}) {
                auto run = [&] { return (tabled ? logToDisplayByTables(in, p) : logToDisplay(in, p)).flattened(); };
                const Image got = run(), scalar = atWidth(cpu::VectorWidth::scalar, run);
                std::size_t differ = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    const float a = got.data()[i], b = scalar.data()[i];
                    differ += !(std::isnan(a) && std::isnan(b)) && std::memcmp(&a, &b, sizeof a) != 0;
                }
                EXPECT_EQ(differ, 0u) << (tabled ? "tabled" : "curves");
            }
        }
    }
}

TEST(FrameEffects, WobbleIsARepeatableSmoothDrift) {
    // Values worked out by hand from the hash and the eased blocks of five frames.
    struct Case { std::int64_t frame; double salt, value; };
    const Case cases[] = {{0, 1.7, -0.35384},   {10, 3.1, -0.485989},       {-1, 5.3, -0.2730872177597268},
                          {-5, 5.3, 0.5726195}, {7, 9.1, -0.0901669199671166}, {123456, 1.7, 0.22993827203438455}};
    for (const Case& c : cases) EXPECT_NEAR(wobble(c.frame, c.salt), c.value, 1e-12) << c.frame;
    for (std::int64_t f = -50; f < 500; ++f) {
        const double w = wobble(f, 3.1);
        EXPECT_EQ(w, wobble(f, 3.1));
        EXPECT_GE(w, -1);
        EXPECT_LE(w, 1);
    }
}

TEST(FrameEffects, WeaveAndFlickerOnlyForVideo) {
    // A picture that says where each pixel came from.
    const Image marked = imageOf(200, 100, [](int x, int y) -> std::array<float, 3> { return {float(x), float(y), 0}; });
    EXPECT_TRUE(k58::test::untouched(marked, weave(marked, 0, 12)));
    const int frame = 12;
    const Image woven = weave(marked, 1, frame);
    EXPECT_EQ(woven.extent(), marked.extent());
    // The centre moves by the shift (up on screen for a positive dy); the turn is tiny.
    const double dx = 0.0012 * wobble(frame, 1.7) * 200, dy = 0.0028 * wobble(frame, 5.3) * 100;
    const auto centre = woven.pixel(100, 50);
    EXPECT_NEAR(centre[0], 100 - dx, 0.05);
    EXPECT_NEAR(centre[1], 50 + dy, 0.05);

    EditSettings s;
    s.gateWeave = 100;
    s.flicker = 100;
    SourceInfo photo, video;
    video.isVideo = true;
    video.frame = frame;
    StageContext context;
    context.info = &photo;
    EXPECT_TRUE(gateWeaveActive(s));
    EXPECT_TRUE(k58::test::untouched(marked, gateWeaveStage(marked, s, context)));
    EXPECT_EQ(flickerGain(s, photo), 1);
    context.info = &video;
    EXPECT_EQ(gateWeaveStage(marked, s, context).pixel(100, 50), centre);
    EXPECT_DOUBLE_EQ(flickerGain(s, video), std::exp2(0.07 * wobble(frame, 3.1)));
    s.flicker = 0;
    EXPECT_EQ(flickerGain(s, video), 1);
}
