/*
 * Makes short test clips from a generated still with makeTestClip and checks them in two ways: the
 * stream facts that ffprobe reports, and the pixels that VideoClip::frame decodes. The still holds
 * four flat patches of known linear values, so a patch's place tells how the picture was scaled,
 * panned or centred, and its colour tells whether the encoding can be undone. The matrix test
 * needs no files. The others share a fixture that gives them a temporary folder and the still.
 */
#include "clip_fixtures.h"

#include "engine/log_footage.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "support/movie_probe.h"
#include "support/temp_dir.h"
#include "video/test_clip.h"
#include "video/video_track.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace k58;
using k58::test::TempDir;

namespace {

// A still of four linear patches side by side: grey, red, a bright highlight, blue.
void writeStill(const std::filesystem::path& path, Extent size) {
    std::vector<float> px(size.pixelCount() * 4);
    const std::array<std::array<float, 3>, 4> patches{{{0.18f, 0.18f, 0.18f}, {0.5f, 0.1f, 0.05f}, {0.9f, 0.9f, 0.9f}, {0.05f, 0.1f, 0.4f}}};
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            // Integer division picks the patch: at 640 wide, x 0 to 159 gives 0 and x 639 gives 3,
            // so the index never reaches 4.
            const auto& c = patches[std::size_t(x * 4 / size.width)];
            float* p = px.data() + (std::size_t(y) * std::size_t(size.width) + std::size_t(x)) * 4;
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 1;
        }
    WriteOptions options;
    options.format = ImageFormat::tiff;
    writeImage(Image::fromPixels(size, std::move(px)), path, options);
}

// Takes linear light to an sRGB code in 0 to 1; the tests multiply by 255 to compare with 8-bit
// codes.
double srgbEncode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

}  // namespace

TEST(TestClipMaths, InvertedMatrixUndoesIt) {
    for (LogProfile p : {LogProfile::slog3, LogProfile::appleLog, LogProfile::vlog, LogProfile::nLog}) {
        // Both matrices are row-major, entry (i, j) at 3 * i + j, so the sum below is one entry of
        // m times its inverse and must match the identity.
        const auto m = logGamutMatrix(p), inv = VideoClip::invert3(m);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double sum = 0;
                for (int k = 0; k < 3; ++k) sum += m[std::size_t(3 * i + k)] * inv[std::size_t(3 * k + j)];
                EXPECT_NEAR(sum, i == j ? 1 : 0, 1e-9);
            }
    }
    // A diagonal matrix has an inverse that can be read off: 1/2, 1/4 and 1/0.5.
    const auto id = VideoClip::invert3({2, 0, 0, 0, 4, 0, 0, 0, 0.5});
    EXPECT_DOUBLE_EQ(id[0], 0.5);
    EXPECT_DOUBLE_EQ(id[4], 0.25);
    EXPECT_DOUBLE_EQ(id[8], 2);
}

class TestClipFiles : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test goes on without the
        // still.
        if (!test::haveFFmpegTools()) GTEST_SKIP() << "ffprobe is not installed (scripts/setup-deps)";
        writeStill(dir / "still.tif", {640, 360});
    }
    TempDir dir;
};

TEST_F(TestClipFiles, LogClipIsProResHQAtTwentyFourFrames) {
    VideoClip::makeTestClip(dir / "still.tif", dir / "slog3.mov", LogProfile::slog3, 2.99, true);
    // Kept in a variable because v points into it.
    const test::ProbedMovie movie = test::probeMovie(dir / "slog3.mov");
    const test::ProbedStream* v = movie.first("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec, "prores");
    EXPECT_EQ(v->profile, "HQ");
    EXPECT_EQ(v->width, 1920);
    EXPECT_EQ(v->height, 1080);
    EXPECT_EQ(v->frames, 71);  // ⌊2.99 × 24⌋
    EXPECT_EQ(v->rate, "24/1");
    EXPECT_EQ(v->primaries, "bt709");
    EXPECT_EQ(v->transfer, "bt709");
    EXPECT_EQ(v->matrix, "bt709");
}

TEST_F(TestClipFiles, LogCodesDecodeBackToTheScene) {
    // Static, so the still's four patches stand at known places across the frame.
    for (LogProfile p : {LogProfile::slog3, LogProfile::vlog}) {
        SCOPED_TRACE(std::string(label(p)));
        const auto clip = dir / "log.mov";
        // 1/24 s is a single frame. Both profiles write to the same path, so each pass must read
        // its clip before the next one replaces it.
        VideoClip::makeTestClip(dir / "still.tif", clip, p, 1.0 / 24, false);
        const Image frame = VideoClip::frame(clip, 0);
        const std::array<std::array<float, 3>, 4> scene{{{0.18f, 0.18f, 0.18f}, {0.5f, 0.1f, 0.05f}, {0.9f, 0.9f, 0.9f}, {0.05f, 0.1f, 0.4f}}};
        const auto gamut = logGamutMatrix(p);
        for (int patch = 0; patch < 4; ++patch) {
            // Each patch is 480 wide in a 1920 frame, so these are the patch centres: 240, 720,
            // 1200 and 1680, halfway down.
            const auto px = frame.pixel(240 + 480 * patch, 540);
            std::array<double, 3> camera{};
            // The decoded pixel is linear, so it is encoded again to recover the stored log code,
            // which the profile's curve then turns into linear camera values. The gamut matrix
            // below takes those to the scene's primaries.
            for (int k = 0; k < 3; ++k) camera[std::size_t(k)] = logToLinear(srgbEncode(px[std::size_t(k)]), p);
            for (int k = 0; k < 3; ++k) {
                const double back = gamut[std::size_t(3 * k)] * camera[0] + gamut[std::size_t(3 * k + 1)] * camera[1] +
                                    gamut[std::size_t(3 * k + 2)] * camera[2];
                // The allowance is 3% plus a floor for dark channels: 0.0084 at 0.18, 0.0045 at
                // 0.05.
                EXPECT_NEAR(back, scene[std::size_t(patch)][std::size_t(k)], 0.03 * scene[std::size_t(patch)][std::size_t(k)] + 0.003)
                    << "patch " << patch << " channel " << k;
            }
        }
    }
}

TEST_F(TestClipFiles, PanningMovesFromTheLeftEdgeToTheRight) {
    VideoClip::makeTestClip(dir / "still.tif", dir / "pan.mov", LogProfile::none, 0.5, true);
    EXPECT_EQ(test::probeMovie(dir / "pan.mov").first("video")->frames, 12);
    // Scaled to 2400 wide: the first frame shows 0…1920 (grey at its left), the last 480…2400.
    const Image first = VideoClip::frame(dir / "pan.mov", 0), last = VideoClip::frame(dir / "pan.mov", 11 / 24.0);
    EXPECT_NEAR(test::codes(first, 10, 540)[0], 255 * srgbEncode(0.18), 2);
    // The last frame is offset by 480, so x 100 is 580 in the scaled still, just inside the
    // 600-wide grey patch, and x 140 is 620, in the red.
    EXPECT_NEAR(test::codes(last, 100, 540)[0], 255 * srgbEncode(0.18), 2);
    EXPECT_NEAR(test::codes(last, 140, 540)[0], 255 * srgbEncode(0.5), 2) << "the red patch starts at 600, 120 into the frame";
    EXPECT_NEAR(test::codes(last, 1910, 540)[2], 255 * srgbEncode(0.4), 2);

    // One frame is both the first and the last of the pan, so this settles which end it shows.
    VideoClip::makeTestClip(dir / "still.tif", dir / "one.mov", LogProfile::none, 1.0 / 24, true);
    EXPECT_NEAR(test::codes(VideoClip::frame(dir / "one.mov", 0), 10, 540)[0], 255 * srgbEncode(0.18), 2)
        << "a single panning frame shows the left edge";
}

TEST_F(TestClipFiles, WideAndTallStillsAreCentredVertically) {
    writeStill(dir / "wide.tif", {1000, 200});   // 1920 × 384 in the frame
    writeStill(dir / "tall.tif", {400, 600});    // 1920 × 2880, cut top and bottom
    VideoClip::makeTestClip(dir / "wide.tif", dir / "wide.mov", LogProfile::none, 1.0 / 24, false);
    VideoClip::makeTestClip(dir / "tall.tif", dir / "tall.mov", LogProfile::none, 1.0 / 24, false);
    const Image wide = VideoClip::frame(dir / "wide.mov", 0), tall = VideoClip::frame(dir / "tall.mov", 0);
    // The 384 rows of picture are centred in 1080, covering 348 to 731; rows 300 and 780 both lie
    // 48 or so outside.
    EXPECT_LT(test::codes(wide, 100, 300)[0], 3) << "a band above the panorama";
    EXPECT_NEAR(test::codes(wide, 100, 540)[0], 255 * srgbEncode(0.18), 2);
    EXPECT_LT(test::codes(wide, 100, 780)[0], 3) << "a band below it";
    EXPECT_NEAR(test::codes(tall, 100, 5)[0], 255 * srgbEncode(0.18), 2) << "the tall still fills the frame";
    EXPECT_NEAR(test::codes(tall, 100, 1075)[0], 255 * srgbEncode(0.18), 2);
}

TEST_F(TestClipFiles, FailuresNameWhatWentWrong) {
    EXPECT_THROW(VideoClip::makeTestClip(dir / "missing.tif", dir / "a.mov", LogProfile::none, 1, false), QuillfernError);
    try {
        // 0.01 s at 24 frames a second is 0.24 of a frame, which rounds down to none.
        VideoClip::makeTestClip(dir / "still.tif", dir / "a.mov", LogProfile::none, 0.01, false);
        FAIL() << "a clip of no frames";
    } catch (const QuillfernError& e) {
        EXPECT_STREQ(e.what(), "A test clip needs at least one frame.");
    }
    // Both failed calls name this file, so neither may leave one behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.mov"));
}
