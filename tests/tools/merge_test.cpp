// Merging photos: the toolkit's measures, the HDR merge, panorama stitching and focus
// stacking on generated scenes whose truth is known.
#include "edit/photo_url.h"
#include "engine/source_info.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/exif_facts.h"
#include "platform/metadata.h"
#include "support/temp_dir.h"
#include "support/vector_width.h"
#include "tools/focus_stack.h"
#include "tools/merge.h"
#include "tools/merge_internal.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <random>

using namespace k58;
namespace fs = std::filesystem;

namespace merge_test {
namespace {

// A scene of overlapping rectangles of many sizes and tones over a soft gradient: corners
// for feature matching, edges for sharpness, no repeating pattern. Values in 0.02…1.
Image scene(int w, int h, unsigned seed = 7) {
    std::vector<float> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * w + x) * 4];
            p[0] = 0.15f + 0.2f * float(x) / w;
            p[1] = 0.2f + 0.15f * float(y) / h;
            p[2] = 0.25f;
            p[3] = 1;
        }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 1);
    const int count = w * h / 900;
    for (int i = 0; i < count; ++i) {
        const int rw = 3 + int(u(rng) * u(rng) * w / 6), rh = 3 + int(u(rng) * u(rng) * h / 6);
        const int x0 = int(u(rng) * w) - rw / 2, y0 = int(u(rng) * h) - rh / 2;
        const float tone = 0.02f + 0.98f * u(rng) * u(rng);
        const float c[3] = {tone * (0.7f + 0.3f * u(rng)), tone, tone * (0.7f + 0.3f * u(rng))};
        for (int y = std::max(0, y0); y < std::min(h, y0 + rh); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x0 + rw); ++x)
                std::copy_n(c, 3, &px[(std::size_t(y) * w + x) * 4]);
    }
    return gaussianBlur(Image::fromPixels({w, h}, std::move(px)), 0.7);
}

Image scaledBy(const Image& image, float gain, bool clip) {
    return image.applied([gain, clip](float* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) {
                const float v = p[i * 4 + c] * gain;
                p[i * 4 + c] = clip ? std::clamp(v, 0.0f, 1.0f) : v;
            }
    }).flattened();
}

// The image moved by (dx, dy) whole pixels, edge pixels repeated into the gap.
Image shifted(const Image& image, int dx, int dy) {
    const int w = image.width(), h = image.height();
    std::vector<float> out(std::size_t(w) * h * 4);
    const Image flat = image.flattened();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx = std::clamp(x - dx, 0, w - 1), sy = std::clamp(y - dy, 0, h - 1);
            std::copy_n(flat.data() + (std::size_t(sy) * w + sx) * 4, 4, &out[(std::size_t(y) * w + x) * 4]);
        }
    return Image::fromPixels({w, h}, std::move(out));
}

// The median of |ln(a) − ln(b)| over the green channel where b exceeds 0.02, pixels at
// least `margin` from the edge.
double medianLogError(const Image& a, const Image& b, int margin = 4) {
    std::vector<double> errors;
    for (int y = margin; y < std::min(a.height(), b.height()) - margin; y += 3)
        for (int x = margin; x < std::min(a.width(), b.width()) - margin; x += 3) {
            const float s = b.pixel(x, y)[1];
            if (s <= 0.02f) continue;
            errors.push_back(std::abs(std::log(std::max(a.pixel(x, y)[1], 0.0f) + 0.001) - std::log(s + 0.001)));
        }
    if (errors.empty()) return 1;
    std::nth_element(errors.begin(), errors.begin() + std::ptrdiff_t(errors.size() / 2), errors.end());
    return errors[errors.size() / 2];
}

// The mean absolute difference of the green channel over a rectangle of a and the same
// rectangle of b moved by (ox, oy).
double meanDifference(const Image& a, const Image& b, RectI r, int ox = 0, int oy = 0) {
    double sum = 0;
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x, ++n) sum += std::abs(a.pixel(x, y)[1] - b.pixel(x + ox, y + oy)[1]);
    return n ? sum / n : 1;
}

// The mean magnitude of the four-neighbour Laplacian of green over a rectangle: how sharp it is.
double detail(const Image& img, RectI r) {
    double sum = 0;
    int n = 0;
    for (int y = r.y + 1; y < r.y + r.height - 1; ++y)
        for (int x = r.x + 1; x < r.x + r.width - 1; ++x, ++n)
            sum += std::abs(img.pixel(x - 1, y)[1] + img.pixel(x + 1, y)[1] + img.pixel(x, y - 1)[1] +
                            img.pixel(x, y + 1)[1] - 4 * img.pixel(x, y)[1]);
    return n ? sum / n : 0;
}

std::vector<float> pixelsOf(const std::vector<std::array<float, 3>>& colours) {
    std::vector<float> out;
    for (const auto& c : colours) out.insert(out.end(), {c[0], c[1], c[2], 1.0f});
    return out;
}

QUrl urlOf(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

}  // namespace

// ---- the toolkit ----

TEST(MergeGain, CountsOnlyPixelsUsableInBothFrames) {
    struct Case {
        const char* what;
        int usable;          // grey pixels: 0.1 + 0.005 i in a, 0.1 in b (ratios 1 + 0.05 i)
        float extra;         // a grey pixel of this value in a (0: none), 0.1 in b
        double expected;
    };
    const Case cases[] = {
        {"50 usable pixels give 1", 50, 0, 1.0},
        {"51 usable pixels give the 26th smallest ratio", 51, 0, 1 + 0.05 * 25},
        {"a largest channel of exactly 0.85 is not sampled", 50, 0.85f, 1.0},
        {"a luminance of exactly 0.01 is not sampled", 50, 0.01f, 1.0},
        {"one more usable pixel is sampled", 50, 0.5f, 1 + 0.05 * 25},
    };
    for (const Case& c : cases) {
        std::vector<float> a, b;
        for (int i = 0; i < c.usable; ++i) {
            const float v = 0.1f + 0.005f * float(i);
            a.insert(a.end(), {v, v, v, 1});
            b.insert(b.end(), {0.1f, 0.1f, 0.1f, 1});
        }
        if (c.extra > 0) {
            a.insert(a.end(), {c.extra, c.extra, c.extra, 1});
            b.insert(b.end(), {0.1f, 0.1f, 0.1f, 1});
        }
        EXPECT_NEAR(Merge::gain(a, b), c.expected, 1e-5) << c.what;
    }
}

TEST(MergeGain, AFrameAgainstItsDoubleIsOneHalf) {
    const Image a = scene(64, 48);
    const Image b = scaledBy(a, 2, false);
    EXPECT_NEAR(Merge::gain(Merge::floats(a).px, Merge::floats(b).px), 0.5, 1e-6);
}

TEST(MergeFloats, KeepsTheLayoutAndAnEmptyImageGivesFourZeros) {
    std::vector<float> px(3 * 2 * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = float(i) / 10;
    const Merge::Floats f = Merge::floats(Image::fromPixels({3, 2}, px));
    EXPECT_EQ(f.w, 3);
    EXPECT_EQ(f.h, 2);
    ASSERT_EQ(f.px.size(), 24u);
    EXPECT_EQ(f.px[0], 0.0f);
    EXPECT_FLOAT_EQ(f.px[5], 0.5f);
    EXPECT_EQ(Merge::floats(Image()).px, std::vector<float>(4, 0.0f));
}

TEST(MergeGrey, GainBringsMidGreyToWhite) {
    const Image grey = Image::constant({8, 8}, 0.5f, 0.5f, 0.5f);
    const auto white = Merge::grey(grey, 2);
    ASSERT_TRUE(white);
    EXPECT_EQ(white->px.front(), 255);
    const auto plain = Merge::grey(grey, 1);
    EXPECT_EQ(plain->px.front(), 188);  // 0.5 linear in sRGB
    EXPECT_FALSE(Merge::grey(Image(), 1));
}

TEST(MergeDivide, AveragesWhereWeightArrived) {
    float px[] = {0.2f, 0.4f, 0.6f, 0.5f, 1, 1, 1, 0.00001f};
    Merge::divide(px, 2);
    EXPECT_FLOAT_EQ(px[0], 0.4f);
    EXPECT_FLOAT_EQ(px[1], 0.8f);
    EXPECT_FLOAT_EQ(px[2], 1.2f);  // above 1 remains
    EXPECT_EQ(px[3], 1.0f);
    for (int c = 4; c < 8; ++c) EXPECT_EQ(px[c], 0.0f);
}

TEST(MergeTranslation, FindsTheShiftWithItsSign) {
    const Image base = scene(400, 300);
    const auto ref = Merge::grey(base, 1);
    struct Case {
        int dx, dy;
    };
    for (const Case c : {Case{0, 0}, Case{10, -6}, Case{-23, 14}}) {
        // The moving frame shows the scene moved by (dx, dy): moving it back lays it over.
        const auto moving = Merge::grey(shifted(base, c.dx, c.dy), 1);
        const PointF t = Merge::translation(*moving, *ref);
        EXPECT_NEAR(t.x, -c.dx, 0.5) << c.dx << "," << c.dy;
        EXPECT_NEAR(t.y, -c.dy, 0.5) << c.dx << "," << c.dy;
    }
    // A row of like squares on a smooth ground, two crops overlapping by a third: features
    // pair the wrong squares, the overlap that looks alike tells the right shift.
    std::vector<float> px(std::size_t(900) * 300 * 4);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 900; ++x) {
            float* p = &px[(std::size_t(y) * 900 + x) * 4];
            const bool square = y >= 200 && y < 260 && x % 100 >= 20 && x % 100 < 80;
            const float sky = 0.2f + 0.3f * float(y) / 300 + 0.05f * std::sin(x / 37.0f) * std::sin(y / 23.0f);
            p[0] = p[1] = p[2] = square ? 0.8f : sky;
            p[3] = 1;
        }
    const Image row = Image::fromPixels({900, 300}, std::move(px));
    const auto left = Merge::grey(crop(row, {0, 0, 450, 300}), 1), right = Merge::grey(crop(row, {300, 0, 450, 300}), 1);
    const PointF t = Merge::translation(*right, *left);
    EXPECT_NEAR(t.x, 300, 0.5);
    EXPECT_NEAR(t.y, 0, 0.5);
    // Nothing to register: no offset.
    const auto flat = Merge::grey(Image::constant({200, 200}, 0.3f, 0.3f, 0.3f), 1);
    const PointF none = Merge::translation(*flat, *flat);
    EXPECT_NEAR(none.x, 0, 0.5);
    EXPECT_NEAR(none.y, 0, 0.5);
}

TEST(MergeFile, IsALinearHalfFloatTiffThatKeepsHighlights) {
    test::TempDir dir;
    const fs::path file = dir / "merged.tif";
    std::vector<float> px = pixelsOf({{0.0f, 0.25f, 0.5f}, {1.0f, 3.5f, 12.0f}, {-0.05f, 0.001f, 0.18f}, {2, 2, 2}});
    Merge::writeLinearTIFF(Image::fromPixels({2, 2}, px), file);
    const Image back = readImage(file);
    ASSERT_EQ(back.extent(), (Extent{2, 2}));
    const auto got = back.readBack();
    for (std::size_t i = 0; i < px.size(); ++i)
        EXPECT_NEAR(got[i], px[i], std::max(0.002f, std::abs(px[i]) * 0.002f)) << "sample " << i;
    EXPECT_TRUE(SourceInfo::read(urlOf(file)).isHDR) << "a merge edits like a raw photo";
    // Values a half float cannot hold: nothing non-finite reaches the file.
    const float nan = std::nanf(""), inf = INFINITY;
    Merge::writeLinearTIFF(Image::fromPixels({2, 1}, pixelsOf({{nan, inf, -inf}, {1e6f, 0.5f, 0.5f}})), file);
    const auto odd = readImage(file).readBack();
    for (float v : odd) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(odd[0], 0.0f);
    EXPECT_NEAR(odd[4], 65504.0f, 1.0f) << "a value beyond the largest half is held at it";
}

TEST(MergeFile, ReplacesOnlyWhenAsked) {
    test::TempDir dir;
    const fs::path file = dir / "IMG_1-HDR.tif";
    { std::ofstream(file) << "someone else's"; }
    EXPECT_THROW(Merge::writeLinearTIFF(Image::constant({4, 4}, 1, 1, 1), file, false), QuillfernError);
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "someone else's") << "a file that appeared meanwhile is kept";
    Merge::writeLinearTIFF(Image::constant({4, 4}, 1, 1, 1), file, true);
    EXPECT_EQ(readImage(file).width(), 4) << "an existing file is replaced when asked";
    EXPECT_EQ(test::folderNames(dir.path()), std::vector<std::string>{"IMG_1-HDR.tif"}) << "nothing left beside it";
}

TEST(MergeOutput, TakesTheFirstFreeNameBesideTheFirstPhoto) {
    test::TempDir dir;
    const std::vector<QUrl> targets{urlOf(dir / "IMG_0412.CR3"), urlOf(dir / "IMG_0413.CR3")};
    EXPECT_EQ(Merge::output(targets, MergeKind::panorama), dir / "IMG_0412-Pano.tif");
    EXPECT_EQ(Merge::output(targets, MergeKind::focus), dir / "IMG_0412-Stack.tif");
    std::ofstream(dir / "IMG_0412-HDR.tif") << "x";
    std::ofstream(dir / "IMG_0412-HDR-2.tif") << "x";
    EXPECT_EQ(Merge::output(targets, MergeKind::hdr), dir / "IMG_0412-HDR-3.tif");
}

TEST(MergeRun, StopsBeforeWritingAnything) {
    test::TempDir dir;
    std::stop_source stop;
    stop.request_stop();
    const Image base = scene(96, 64);
    EXPECT_THROW(Merge::hdr({base, scaledBy(base, 4, true)}, true, MergeRun{{}, stop.get_token()}), MergeCancelled);
    const MergedPicture picture{{64, 64}, [](int, int, float* dst) { std::fill_n(dst, 64 * 4, 0.5f); }};
    EXPECT_THROW(Merge::writeLinearTIFF(picture, dir / "x.tif", MergeRun{{}, stop.get_token()}, 0.7, true),
                 MergeCancelled);
    EXPECT_TRUE(test::folderNames(dir.path()).empty());
}

// ---- HDR ----

TEST(HdrWeight, TrustsTheFramesThatExposedAPixelWell) {
    const float clipped[4] = {1, 1, 1, 1}, dark[4] = {0.3f, 0.3f, 0.3f, 1}, deep[4] = {0.001f, 0.001f, 0.001f, 1};
    // A clipped pixel keeps only the floor weight in a frame with a high cut.
    EXPECT_NEAR(Merge::hdrWeight(clipped, clipped, 1, 1, 1, 1, 0, 1), 0.0001f, 1e-9);
    EXPECT_NEAR(Merge::hdrWeight(clipped, clipped, 1, 1, 1, 0, 0, 1), 1.0f, 1e-6) << "the darkest keeps highlights";
    EXPECT_NEAR(Merge::hdrWeight(deep, deep, 1, 1, 0, 1, 0, 1), 1.0f, 1e-6) << "the brightest keeps shadows";
    EXPECT_NEAR(Merge::hdrWeight(deep, deep, 1, 1, 1, 1, 0, 1), 0.0001f, 1e-9);
    EXPECT_NEAR(Merge::hdrWeight(dark, dark, 4, 1, 1, 1, 0, 2), 0.5f, 1e-6) << "divided by the frame count";
    // Without deghosting the reference does not matter; with it, disagreement lowers the weight.
    EXPECT_EQ(Merge::hdrWeight(dark, deep, 1, 1, 1, 1, 0, 1), Merge::hdrWeight(dark, dark, 1, 1, 1, 1, 0, 1));
    EXPECT_LT(Merge::hdrWeight(dark, deep, 1, 1, 1, 1, 1, 1), 0.01f);
    EXPECT_NEAR(Merge::hdrWeight(dark, dark, 1, 1, 1, 1, 1, 1), 1.0f, 1e-6);
}

TEST(HdrMerge, ABracketMergesBackToTheScene) {
    // One scene at −2, 0 and +2 stops, each frame clipped at white; the bright one moved.
    const Image base = scene(480, 320);
    const Image truth = scaledBy(base, 4, false);  // up to 4× white
    std::vector<Image> frames{scaledBy(base, 1, true), scaledBy(base, 4, true),
                              shifted(scaledBy(base, 16, true), 10, -6)};
    Merge::HdrPlan plan;
    std::vector<double> reports;
    const Image merged =
        Merge::hdr(frames, true, MergeRun{[&](double p) { reports.push_back(p); }, {}}, &plan).render();
    EXPECT_EQ(merged.extent(), base.extent());
    EXPECT_EQ(plan.reference, 1u);
    EXPECT_NEAR(plan.gains[0], 4, 0.05);
    EXPECT_NEAR(plan.gains[1], 1, 1e-9);
    EXPECT_NEAR(plan.gains[2], 0.25, 0.005);
    EXPECT_NEAR(plan.offsets[2].x, -10, 0.5);
    EXPECT_NEAR(plan.offsets[2].y, 6, 0.5);
    EXPECT_EQ(reports, (std::vector<double>{0.35, 0.55, 0.75}));
    // Stated tolerance: a median log error under 2 % away from the moved frame's border.
    EXPECT_LT(medianLogError(merged, truth, 16), 0.02);
    float brightest = 0;
    for (float v : merged.readBack()) brightest = std::max(brightest, v);
    EXPECT_GT(brightest, 3.0f) << "highlights the middle frame lost come back from the dark frame";
}

TEST(HdrMerge, EqualFramesKeepInputOrderAndTwoFramesTakeTheBrighter) {
    const Image base = scene(200, 150);
    Merge::HdrPlan plan;
    Merge::hdr({base, base, base}, false, {}, &plan);
    EXPECT_EQ(plan.reference, 1u);
    Merge::hdr({scaledBy(base, 4, true), base}, true, {}, &plan);
    EXPECT_EQ(plan.reference, 0u) << "the brighter of two is the reference";
    EXPECT_NEAR(plan.gains[1], 4, 0.1);
}

// The merge's own logarithm and exponential stay within a few float roundings of the
// library's over the ranges the weights give them.
TEST(HdrWeight, LanesLogAndExpAreTheLibrarysWithinRoundings) {
    struct Range {
        const char* name;
        bool log;
        double from, to;
    };
    const Range ranges[] = {{"log of shadows", true, 0.003, 0.1}, {"log near one", true, 0.5, 2.0},
                            {"log of highlights", true, 2.0, 1e6}, {"exp of agreement", false, -87.0, 0.0},
                            {"exp near zero", false, -0.01, 0.01}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.name);
        double worst = 0;
        for (int i = 0; i < 20000; i += 4) {
            merge_detail::Lanes v;
            for (int k = 0; k < 4; ++k) {
                const double t = double(i + k) / 20000;
                v[k] = float(r.log ? r.from * std::pow(r.to / r.from, t) : r.from + (r.to - r.from) * t);
            }
            const merge_detail::Lanes got = r.log ? merge_detail::logLanes(v) : merge_detail::expLanes(v);
            for (int k = 0; k < 4; ++k) {
                const double want = r.log ? std::log(double(v[k])) : std::exp(double(v[k]));
                // Units of the float's last place at the answer (a logarithm's near zero at its size of one).
                const double unit = std::ldexp(1.0, std::ilogb(std::max(std::abs(want), r.log ? 1.0 : 1e-38)) - 23);
                worst = std::max(worst, std::abs(double(got[k]) - want) / unit);
            }
        }
        EXPECT_LT(worst, 3.0);
    }
    // Where a deghosted weight needs them exactly: no difference, full agreement.
    EXPECT_EQ(merge_detail::expLanes(merge_detail::Lanes{0, 0, 0, 0})[0], 1.0f);
    EXPECT_LT(merge_detail::expLanes(merge_detail::Lanes{-1000, -1000, -1000, -1000})[0], 1e-37f);
}

// Deghosting's weights are worked out in lanes of their own: every vector width merges a
// bracket into the very pixels the plain code does.
K58_AT_EACH_VECTOR_WIDTH(HdrAtEachWidth);
TEST_P(HdrAtEachWidth, TheMergeIsThePlainOnesToTheBit) {
    const Image base = scene(203, 131);
    const std::vector<Image> frames{scaledBy(base, 1, true), scaledBy(base, 4, true),
                                    shifted(scaledBy(base, 16, true), 5, -3)};
    const std::vector<float> merged = Merge::hdr(frames, true, {}).render().readBack();
    const std::vector<float> plain =
        test::atWidth(cpu::VectorWidth::scalar, [&] { return Merge::hdr(frames, true, {}).render().readBack(); });
    EXPECT_EQ(merged, plain);
}

TEST(HdrMerge, SaysWhatIsWrong) {
    const Image base = scene(64, 48);
    try {
        Merge::hdr(std::vector<Image>{base}, true, {});
        FAIL();
    } catch (const QuillfernError& e) {
        EXPECT_STREQ(e.what(), "Choose two or more bracketed photos.");
    }
    try {
        Merge::hdr({Image(), Image()}, true, {});
        FAIL();
    } catch (const QuillfernError& e) {
        EXPECT_STREQ(e.what(), "Couldn't read the photos.");
    }
}

TEST(HdrMerge, WritesTheFileFromPhotosAndReportsOneLast) {
    test::TempDir dir;
    const Image base = scene(240, 160);
    std::vector<QUrl> urls;
    for (int i = 0; i < 3; ++i) {
        const fs::path p = dir / ("bracket-" + std::to_string(i) + ".tif");
        Merge::writeLinearTIFF(scaledBy(base, float(1 << (2 * i)), true), p);
        urls.push_back(urlOf(p));
    }
    std::vector<double> reports;
    const fs::path out = dir / "merged-HDR.tif";
    Merge::hdr(urls, true, out, MergeRun{[&](double p) { reports.push_back(p); }, {}});
    const Image merged = readImage(out);
    EXPECT_LT(medianLogError(merged, scaledBy(base, 4, false)), 0.02);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 0.15);
    EXPECT_EQ(reports.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    try {
        Merge::hdr({urls[0], urlOf(dir / "missing.tif")}, true, dir / "never.tif", {});
        FAIL();
    } catch (const QuillfernError& e) {
        EXPECT_STREQ(e.what(), "K-58 can't open \u201cmissing.tif\u201d.");
    }
    EXPECT_FALSE(fs::exists(dir / "never.tif"));
}

// ---- panorama ----

TEST(Panorama, FocalLengthInPixels) {
    struct Case {
        std::optional<double> eq, focal;
        double expected;
    };
    const Case cases[] = {{24, std::nullopt, 4000}, {std::nullopt, 50, 6000 * 50 / 36.0}, {std::nullopt, 4.2, 18000},
                          {std::nullopt, std::nullopt, 18000}, {5, 50, 6000 * 50 / 36.0}, {24, 50, 4000}};
    for (const Case& c : cases) EXPECT_NEAR(Merge::focalPixels(c.eq, c.focal, 6000, 4000), c.expected, 1e-6);
}

TEST(Panorama, CylindricalFrameIsNarrowerWithTransparentCorners) {
    const Image frame = Image::constant({600, 400}, 0.5f, 0.5f, 0.5f);
    double origin = 0;
    const Image warped = Merge::cylindrical(frame, 500, &origin);
    const double arc = 2 * 500 * std::atan(300.0 / 500);
    EXPECT_NEAR(warped.width(), arc, 2);
    EXPECT_LT(warped.width(), 600);
    EXPECT_EQ(warped.height(), 400);
    EXPECT_NEAR(origin, 300 - arc / 2, 1);
    EXPECT_EQ(warped.pixel(0, 0)[3], 0.0f);
    EXPECT_EQ(warped.pixel(warped.width() - 1, 399)[3], 0.0f);
    EXPECT_NEAR(warped.pixel(warped.width() / 2, 200)[3], 1.0f, 1e-5);
}

// The bicubic sample written out plainly: every tap in order, those outside left out.
void plainSample(const float* px, int w, int h, double x, double y, float* out) {
    out[0] = out[1] = out[2] = out[3] = 0;
    const double fx = x - 0.5, fy = y - 0.5;
    if (!(fx > -1.0 && fy > -1.0 && fx < double(w) && fy < double(h))) return;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    float wx[4], wy[4];
    merge_detail::cubicWeights(float(fx - x0), wx);
    merge_detail::cubicWeights(float(fy - y0), wy);
    for (int j = 0; j < 4; ++j) {
        const int sy = y0 - 1 + j;
        if (sy < 0 || sy >= h) continue;
        float acc[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const int sx = x0 - 1 + i;
            if (sx < 0 || sx >= w) continue;
            for (int c = 0; c < 4; ++c) acc[c] += wx[i] * px[(std::size_t(sy) * w + sx) * 4 + c];
        }
        for (int c = 0; c < 4; ++c) out[c] += wy[j] * acc[c];
    }
    out[3] = std::clamp(out[3], 0.0f, 1.0f);
}

// Inside, across the edges and beyond them the sample is the plain sum to the bit.
TEST(MergeSample, IsThePlainBicubicSumEverywhere) {
    const Image image = scaledBy(scene(37, 23), 3, false);
    const std::vector<float> px = image.readBack();
    int inside = 0;
    for (double y = -1.7; y < 25; y += 0.37)
        for (double x = -1.9; x < 40; x += 0.41) {
            float got[4], want[4];
            merge_detail::sample(px.data(), 37, 23, x, y, false, got);
            plainSample(px.data(), 37, 23, x, y, want);
            for (int c = 0; c < 4; ++c) ASSERT_EQ(got[c], want[c]) << x << ", " << y << " channel " << c;
            inside += x > 2 && x < 35 && y > 2 && y < 21;
        }
    EXPECT_GT(inside, 1000);
}

// The warp onto the cylinder filters rows across once for many samples, or samples one by
// one where the stretch is steep (a short focal length): either way each pixel is the
// bicubic sample of the frame where its angle and height fall.
TEST(Panorama, CylindricalWarpIsEachPixelsBicubicSample) {
    struct Case {
        const char* name;
        int w, h;
        double f;
    };
    const Case cases[] = {{"long lens, tiles cut short", 700, 300, 2100}, {"wide lens, steep corners", 531, 397, 150},
                          {"a strip", 1000, 70, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image frame = scaledBy(scene(c.w, c.h), 2, false);
        double origin = 0;
        const Image warped = Merge::cylindrical(frame, c.f, &origin);
        const std::vector<float> px = frame.readBack(), got = warped.readBack();
        const double cx = c.w * 0.5, cy = c.h * 0.5;
        std::size_t differ = 0;
        for (int j = 0; j < warped.height(); ++j)
            for (int i = 0; i < warped.width(); ++i) {
                const double theta = (origin + i + 0.5 - cx) / c.f;
                const double dy = j + 0.5 - cy;
                float want[4];
                plainSample(px.data(), c.w, c.h, c.f * std::tan(theta) + cx, dy * (1 / std::cos(theta)) + cy, want);
                for (int k = 0; k < 4; ++k)
                    differ += got[(std::size_t(j) * std::size_t(warped.width()) + std::size_t(i)) * 4 + std::size_t(k)] != want[k];
            }
        EXPECT_EQ(differ, 0u);
    }
}

TEST(Panorama, CoveredCellsTrimTheRaggedEdges) {
    const int w = 40, h = 20;
    std::vector<std::uint8_t> all(std::size_t(w) * h, 1);
    EXPECT_EQ(Merge::coveredCells(all, w, h), (RectI{1, 1, w - 2, h - 2})) << "full cover less one cell each side";
    EXPECT_EQ(Merge::coveredCells(std::vector<std::uint8_t>(16, 0), 4, 4), (RectI{0, 0, 4, 4}));
    // The top three rows and the right five columns uncovered.
    std::vector<std::uint8_t> ragged = all;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (y < 3 || x >= w - 5) ragged[std::size_t(y) * w + x] = 0;
    const RectI r = Merge::coveredCells(ragged, w, h);
    EXPECT_EQ(r, (RectI{1, 4, w - 5 - 2, h - 3 - 2}));
}

TEST(Panorama, TwoOverlappingCropsStitchBackToThePicture) {
    const Image base = scene(720, 300, 11);
    // Crops of 440 px overlapping by 160, the second 6 px lower; a long lens keeps the
    // cylinder nearly flat, so the stitch is the picture itself.
    const Image left = crop(base, {0, 6, 440, 280}), right = crop(base, {280, 12, 440, 280});
    const double f = 1e7;
    std::vector<double> reports;
    const Image pano =
        Merge::panorama({left, right}, {f, f}, MergeRun{[&](double p) { reports.push_back(p); }, {}}).render();
    EXPECT_NEAR(pano.width(), 720, 12);
    EXPECT_NEAR(pano.height(), 274, 12);
    // Where the stitch sits in the picture: the crop's offset, found by its best match.
    double best = 1e9;
    int bx = 0, by = 0;
    for (int oy = 0; oy <= 24; ++oy)
        for (int ox = 0; ox <= 12; ++ox) {
            const double d = meanDifference(pano, base, {40, 40, 80, 80}, ox, oy);
            if (d < best) best = d, bx = ox, by = oy;
        }
    // Seam error bound: across the overlap (the seam) the stitch differs from the picture by
    // under 1 % of its range on average.
    const RectI seam{300 - bx, 20, 120, pano.height() - 40};
    EXPECT_LT(meanDifference(pano, base, seam, bx, by), 0.01);
    EXPECT_LT(meanDifference(pano, base, {20, 20, pano.width() - 40, pano.height() - 40}, bx, by), 0.01);
    EXPECT_EQ(reports, (std::vector<double>{0.25, 0.6, 0.7, 0.8}));
}

TEST(Panorama, MatchesExposureToTheMiddleFrame) {
    const Image base = scene(720, 300, 5);
    const Image a = crop(base, {0, 0, 440, 300}), b = scaledBy(crop(base, {280, 0, 440, 300}), 2, false);
    const Image pano = Merge::panorama({a, b}, {1e7, 1e7}, {}).render();
    // The middle frame (index 1) keeps its exposure: the left part comes out twice as bright.
    const double ratio = pano.pixel(100, 150)[1] / base.pixel(100 + (pano.width() < 720 ? 0 : 0), 150)[1];
    EXPECT_GT(ratio, 1.6);
    EXPECT_LT(ratio, 2.5);
}

TEST(Panorama, FramesThatCannotBeRelatedPileUp) {
    const Image flat = Image::constant({300, 200}, 0.4f, 0.4f, 0.4f);
    const Image pano = Merge::panorama({flat, flat}, {1e7, 1e7}, {}).render();
    EXPECT_LT(pano.width(), 310) << "about one frame wide, and no error";
    try {
        Merge::panorama(std::vector<Image>{flat}, {1e7}, {});
        FAIL();
    } catch (const QuillfernError& e) {
        EXPECT_STREQ(e.what(), "Choose two or more overlapping photos.");
    }
}

// From files each frame is warped as it is read; a later, longer frame changes the scale of
// the registration copies, and the earlier frames' copies are made again. The file holds
// what stitching the decoded frames gives, progress rises to 1, and a stop while the frames
// are read writes nothing.
TEST(Panorama, FromFilesIsTheStitchOfTheDecodedFrames) {
    test::TempDir dir;
    const Image base = scene(720, 300, 11);
    const Image parts[] = {crop(base, {0, 6, 400, 280}), crop(base, {280, 12, 440, 280})};
    std::vector<QUrl> urls;
    for (int i = 0; i < 2; ++i) {
        const fs::path p = dir / ("part-" + std::to_string(i) + ".tif");
        Merge::writeLinearTIFF(parts[i], p);
        urls.push_back(urlOf(p));
    }
    std::vector<double> reports;
    const fs::path out = dir / "part-0-Pano.tif";
    Merge::panorama(urls, out, MergeRun{[&](double p) { reports.push_back(p); }, {}});
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), 0.12);
    EXPECT_EQ(reports.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));

    std::vector<Image> frames;
    std::vector<double> focal;
    for (const QUrl& url : urls) {
        frames.push_back(Merge::decodeFrame(url, 5000));
        focal.push_back(Merge::focalPixels(url, frames.back().width(), frames.back().height()));
    }
    const fs::path expected = dir / "expected.tif";
    Merge::writeLinearTIFF(Merge::panorama(frames, focal, {}), expected, {}, 0.8, true);
    const Image a = readImage(out), b = readImage(expected);
    ASSERT_EQ(a.extent(), b.extent());
    EXPECT_EQ(a.readBack(), b.readBack());

    std::stop_source stop;
    const fs::path never = dir / "never.tif";
    EXPECT_THROW(Merge::panorama(urls, never, MergeRun{[&](double) { stop.request_stop(); }, stop.get_token()}),
                 MergeCancelled);
    EXPECT_FALSE(fs::exists(never));
}

// ---- focus stacking ----

TEST(FocusStack, WeightsFollowSharpnessToThePower) {
    EXPECT_NEAR(FocusStack::weight(0.2f, 1, 4) / FocusStack::weight(0.1f, 1, 4), 16, 0.2);
    EXPECT_EQ(FocusStack::weight(0.5f, 0.99f, 4), 0.0f) << "pixels outside the warped frame get no weight";
}

TEST(FocusStack, SharpnessMapFindsEdgesAndNotFlats) {
    const Image base = scene(300, 200);
    const FocusStack::SharpnessMap sharp = FocusStack::sharpness(base, 1.5);
    const FocusStack::SharpnessMap soft = FocusStack::sharpness(gaussianBlur(base, 3), 1.5);
    double a = 0, b = 0;
    for (int y = 10; y < 190; y += 7)
        for (int x = 10; x < 290; x += 7) a += sharp.at(x, y), b += soft.at(x, y);
    EXPECT_GT(a, 2 * b);
    const auto flat = FocusStack::sharpness(Image::constant({100, 100}, 0.3f, 0.3f, 0.3f), 12);
    EXPECT_GT(flat.step, 1) << "a wide smoothing keeps a coarser grid";
    EXPECT_NEAR(flat.at(50, 50), 0.0f, 1e-6);
}

TEST(FocusStack, AFocusSeriesStacksSharpEverywhere) {
    const int w = 480, h = 320;
    const Image base = scene(w, h, 3);
    const Image blurred = gaussianBlur(base, 3.0);
    auto halves = [&](bool sharpLeft) {
        std::vector<float> px = base.readBack();
        const std::vector<float> soft = blurred.readBack();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x < w / 2) != sharpLeft) std::copy_n(&soft[(std::size_t(y) * w + x) * 4], 4, &px[(std::size_t(y) * w + x) * 4]);
        return Image::fromPixels({w, h}, std::move(px));
    };
    // The first frame sharp on the left and moved 5 px right and 3 down; the reference
    // (the second) sharp on the right.
    std::vector<double> reports;
    const Image stacked = FocusStack::stack({shifted(halves(true), 5, 3), halves(false)}, 4,
                                            MergeRun{[&](double p) { reports.push_back(p); }, {}})
                              .render();
    // Cropped to the area both frames cover, less 2 pixels.
    EXPECT_NEAR(stacked.width(), w - 5 - 4, 2);
    EXPECT_NEAR(stacked.height(), h - 3 - 4, 2);
    const int ox = 2, oy = 2;  // the crop starts 2 px inside the reference's corner
    const RectI leftHalf{20, 20, w / 2 - 60, stacked.height() - 40};
    const RectI rightHalf{w / 2 + 30, 20, w / 2 - 70, stacked.height() - 40};
    for (const RectI& r : {leftHalf, rightHalf}) {
        const RectI inBase{r.x + ox, r.y + oy, r.width, r.height};
        EXPECT_GT(detail(stacked, r), 0.85 * detail(base, inBase)) << "sharp at x " << r.x;
        EXPECT_LT(meanDifference(stacked, base, r, ox, oy), 0.012) << "the scene at x " << r.x;
    }
    EXPECT_EQ(reports, (std::vector<double>{0.1 + 0.4 * 1 / 2, 0.7}));
}

TEST(FocusStack, SmoothAreasAreTheFramesMeanNotAHole) {
    const Image a = Image::constant({200, 150}, 0.2f, 0.3f, 0.4f), b = Image::constant({200, 150}, 0.4f, 0.5f, 0.6f);
    const Image stacked = FocusStack::stack({a, b}, 4, {}).render();
    const auto p = stacked.pixel(100, 75);
    EXPECT_EQ(p[3], 1.0f);
    EXPECT_NEAR(p[1], 0.4f, 1e-4);
    try {
        FocusStack::stack(std::vector<Image>{a}, 4, {});
        FAIL();
    } catch (const QuillfernError& e) {
        EXPECT_STREQ(e.what(), "Choose two or more photos of the focus bracket.");
    }
}




// ---- what a merged file carries ----

namespace {

// A JPEG of the picture with a camera, a lens and a moment of its own.
fs::path photoWithExif(const fs::path& file, const Image& picture, const std::string& taken, const std::string& model) {
    WriteOptions options;
    options.format = ImageFormat::jpeg;
    options.metadata.setText("Exif.Image.Make", "ACME");
    options.metadata.setText("Exif.Image.Model", model);
    options.metadata.setText("Exif.Photo.DateTimeOriginal", taken);
    options.metadata.setText("Exif.Photo.LensModel", "ACME 35mm");
    options.metadata.setText("Exif.Photo.FocalLengthIn35mmFilm", "10000");  // nearly flat cylinders
    writeImage(picture, file, options);
    return file;
}

}  // namespace

// Each merge keeps the first photo's camera, lens and date (the calendar files the result
// under the day it was shot), and a picture the merge fills everywhere has no alpha channel.
TEST(MergeFile, KeepsTheFirstPhotosMetadataAndHasNoAlphaWhenFilled) {
    test::TempDir dir;
    const Image base = scene(720, 300, 11);
    const std::vector<std::string> moments{"2019:05:04 10:11:12", "2019:05:04 10:11:13", "2019:05:04 10:11:14"};
    std::vector<QUrl> bracket, frames, focus;
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        bracket.push_back(urlOf(photoWithExif(dir / ("b" + n + ".jpg"), scaledBy(crop(base, {0, 0, 360, 240}), 0.5f * float(1 << i), true),
                                              moments[std::size_t(i)], "X" + n)));
        focus.push_back(urlOf(photoWithExif(dir / ("f" + n + ".jpg"), i == 1 ? base : gaussianBlur(base, 2.0),
                                            moments[std::size_t(i)], "X" + n)));
    }
    frames.push_back(urlOf(photoWithExif(dir / "p0.jpg", crop(base, {0, 6, 440, 280}), moments[0], "X0")));
    frames.push_back(urlOf(photoWithExif(dir / "p1.jpg", crop(base, {280, 12, 440, 280}), moments[1], "X1")));

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> merge;
    };
    const Case cases[] = {
        {"hdr", [&](const fs::path& to) { Merge::hdr(bracket, true, to, {}); }},
        {"panorama", [&](const fs::path& to) { Merge::panorama(frames, to, {}); }},
        {"focus", [&](const fs::path& to) { FocusStack::merge(focus, to, {}); }},
    };
    for (const Case& c : cases) {
        const fs::path out = dir / (std::string(c.name) + ".tif");
        c.merge(out);
        const Metadata md = readMetadata(out);
        EXPECT_EQ(md.text("Exif.Photo.DateTimeOriginal"), moments[0]) << c.name;
        EXPECT_EQ(md.text("Exif.Image.Model"), "X0") << c.name;
        EXPECT_EQ(md.text("Exif.Photo.LensModel"), "ACME 35mm") << c.name;
        EXPECT_EQ(md.orientation(), 1) << c.name;
        EXPECT_EQ(md.number("Exif.Image.SamplesPerPixel"), 3) << c.name << ": filled everywhere, no alpha";
        EXPECT_EQ(md.number("Exif.Image.SampleFormat"), 3) << c.name << ": still half floats";
        // The date as the library reads it for the calendar.
        const auto facts = readExifFacts(out);
        ASSERT_TRUE(facts) << c.name;
        EXPECT_EQ(facts->taken, moments[0]) << c.name;
        // Still the scene-linear picture the decoder takes back.
        const Image back = readImage(out);
        EXPECT_GT(back.width(), 200) << c.name;
        EXPECT_EQ(back.pixel(back.width() / 2, back.height() / 2)[3], 1.0f) << c.name;
    }
}

// A merge that leaves pixels empty keeps its alpha channel, and the empty pixels stay clear.
TEST(MergeFile, KeepsAlphaWhereTheMergeLeavesPixelsEmpty) {
    test::TempDir dir;
    const Extent size{40, 30};
    MergedPicture corners{size, [size](int y0, int y1, float* dst) {
                              for (int y = y0; y < y1; ++y)
                                  for (int x = 0; x < size.width; ++x) {
                                      float* p = dst + (std::size_t(y - y0) * std::size_t(size.width) + std::size_t(x)) * 4;
                                      const bool empty = x + y < 6;  // the top left corner
                                      p[0] = p[1] = p[2] = empty ? 0.0f : 0.5f;
                                      p[3] = empty ? 0.0f : 1.0f;
                                  }
                          }};
    for (const bool opaque : {false, true}) {
        corners.opaque = opaque;
        const fs::path out = dir / (opaque ? "filled.tif" : "corners.tif");
        Merge::writeLinearTIFF(corners, out, {}, 0, true);
        EXPECT_EQ(readMetadata(out).number("Exif.Image.SamplesPerPixel"), opaque ? 3 : 4);
        const Image back = readImage(out);
        EXPECT_EQ(back.pixel(0, 0)[3], opaque ? 1.0f : 0.0f);
        EXPECT_NEAR(back.pixel(20, 20)[1], 0.5f, 1e-3);
    }
}
}  // namespace merge_test
