#include "platform/error.h"
#include "platform/files.h"
#include "platform/video.h"
#include "platform/video_reader.h"
#include "support/clip_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

using namespace k58;
using k58::test::ClipSpec;
using k58::test::clipColour;
using k58::test::Rgb8;
using k58::test::TempDir;

namespace video_test {
namespace {

// A pixel of a working-space image back in sRGB code values.
std::array<double, 3> encoded(const Image& image, int x, int y) {
    const auto p = image.pixel(x, y);
    std::array<double, 3> out{};
    for (int k = 0; k < 3; ++k) {
        const double v = p[std::size_t(k)] / (p[3] > 0 ? p[3] : 1);
        out[std::size_t(k)] = 255 * (v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
    }
    return out;
}

double worstDifference(const std::array<double, 3>& a, const Rgb8& b) {
    double worst = 0;
    for (int k = 0; k < 3; ++k) worst = std::max(worst, std::fabs(a[std::size_t(k)] - b[std::size_t(k)]));
    return worst;
}

// The frame of the default clip whose colour the centre of `image` shows.
int frameShown(const Image& image, int frames = 12) {
    const auto c = encoded(image, image.width() / 2, image.height() / 2);
    int best = -1;
    double bestDiff = 1e9;
    for (int i = 0; i < frames; ++i)
        if (double d = worstDifference(c, clipColour(i)); d < bestDiff) bestDiff = d, best = i;
    return best;
}

std::string cannotRead(const std::string& name) { return "K-58 can't read a frame of \u201C" + name + "\u201D."; }

}  // namespace

TEST(Video, MovieExtensionsInAnyCase) {
    for (const char* name : {"clip.mov", "CLIP.MOV", "a.Mp4", "b.m4v", "c.avi", "d.MKV", "e.mts", "f.m2ts", "g.webm",
                             "h.mxf", "/photos/Trip 2024/i.MoV"})
        EXPECT_TRUE(Video::isVideo(name)) << name;
    for (const char* name : {"a.jpg", "a.dng", "a.mov.jpg", "mov", ".mov", "", "a.", "a.movie"})
        EXPECT_FALSE(Video::isVideo(name)) << name;
}

TEST(Video, FactsOfAClip) {
    TempDir dir;
    test::writeClip(dir / "clip.mp4");
    const ClipInfo info = Video::info(dir / "clip.mp4");
    EXPECT_EQ(info.pixelSize, (Extent{64, 48}));
    EXPECT_DOUBLE_EQ(info.fps, 24);
    EXPECT_NEAR(info.duration, 0.5, 0.01);
    EXPECT_EQ(info.summary, "MPEG-4 · 64×48 · 24 fps · 0:00");

    ClipSpec fast;
    fast.fps = 30;
    fast.frames = 15;
    fast.codec = "ffv1";
    test::writeClip(dir / "fast.mkv", fast);
    const ClipInfo f = Video::info(dir / "fast.mkv");
    EXPECT_DOUBLE_EQ(f.fps, 30);
    EXPECT_NEAR(f.duration, 0.5, 0.04);
    EXPECT_EQ(f.summary, "FFV1 · 64×48 · 30 fps · 0:00");
}

TEST(Video, UnreadableClipsGiveDefaultFacts) {
    TempDir dir;
    writeFileAtomically(dir / "broken.mov", std::string(4096, 'x'));
    for (const auto& p : {dir / "missing.mp4", dir / "broken.mov", dir.path()}) {
        const ClipInfo info = Video::info(p);
        EXPECT_EQ(info, ClipInfo{}) << p;
        EXPECT_DOUBLE_EQ(info.fps, 24);
    }
}

TEST(Video, FrameAtATimeIsTheLastFrameStartingByThen) {
    TempDir dir;
    test::writeClip(dir / "clip.mp4");
    struct Case { double time; int frame; };
    const Case cases[] = {
        {0, 0}, {0.02, 0}, {1.0 / 24, 1}, {0.2, 4}, {0.25, 6}, {0.3, 7}, {7.0 / 24, 7}, {11.0 / 24, 11}, {0.49, 11},
        {0.1, 2},  // asked after a later one: every read seeks afresh
        // Before the start the first frame, past the end the last.
        {-1, 0}, {0.5, 11}, {5, 11}, {std::nan(""), 0}, {1e300, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time);
        const Image frame = Video::frame(dir / "clip.mp4", c.time);
        ASSERT_EQ(frame.extent(), (Extent{64, 48}));
        EXPECT_EQ(frameShown(frame), c.frame);
        EXPECT_LE(worstDifference(encoded(frame, 32, 24), clipColour(c.frame)), 4);
        EXPECT_FLOAT_EQ(frame.pixel(5, 5)[3], 1);
    }
}

TEST(Video, LosslessFramesKeepTheirColour) {
    TempDir dir;
    ClipSpec spec;
    spec.codec = "ffv1";
    spec.colours = {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {200, 40, 90}};
    spec.frames = 4;
    test::writeClip(dir / "lossless.mkv", spec);
    for (int i = 0; i < spec.frames; ++i) {
        const Image frame = Video::frame(dir / "lossless.mkv", i / 24.0);
        SCOPED_TRACE(testing::Message() << "frame " << i);
        // Only the 4:2:0 studio-range round trip stands between written and read colour.
        EXPECT_LE(worstDifference(encoded(frame, 10, 10), spec.colours[std::size_t(i)]), 1.5);
    }
    // Black and white are the ends of the working range, linear in between.
    EXPECT_NEAR(Video::frame(dir / "lossless.mkv", 0).pixel(3, 3)[0], 0, 0.002);
    EXPECT_NEAR(Video::frame(dir / "lossless.mkv", 1 / 24.0).pixel(3, 3)[1], 1, 0.01);
    EXPECT_NEAR(Video::frame(dir / "lossless.mkv", 2 / 24.0).pixel(3, 3)[2], 0.2158, 0.01);
}

// An iPhone's HDR video is HLG in BT.2020, HDR10 is PQ: their codes are light of their own
// curves, the reference white (HLG's 75 % signal, PQ's 203 cd/m²) at the working space's 1. Grey
// frames, so only the curve is seen (a grey's colour difference codes are the same in any
// matrix); the frames' own tags decide.
TEST(Video, HdrFramesAreReadThroughTheirOwnCurve) {
    const auto hlg = [](double e) {
        constexpr double a = 0.17883277, b = 1 - 4 * a, c = 0.55991073;
        const double scene = e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
        return 1000 * std::pow(scene, 1.2) / 203;  // BT.2100's system gamma for a grey
    };
    const auto pq = [](double e) {
        const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                     c3 = 2392.0 / 4096 * 32, p = std::pow(e, 1 / m2);
        return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) / 203;
    };
    const auto srgb = [](double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); };
    struct Case {
        const char* name;
        int transfer;
        double (*light)(double);
    };
    const Case cases[] = {{"HLG", 18 /* AVCOL_TRC_ARIB_STD_B67 */, +hlg},
                          {"PQ", 16 /* AVCOL_TRC_SMPTE2084 */, +pq},
                          {"BT.709, as before", 0, +srgb}};
    const std::vector<test::Rgb8> greys{{64, 64, 64}, {128, 128, 128}, {191, 191, 191}, {148, 148, 148}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ClipSpec spec;
        spec.codec = "ffv1";
        spec.colours = greys;
        spec.frames = int(greys.size());
        spec.transfer = c.transfer;
        spec.primaries = c.transfer ? 9 /* AVCOL_PRI_BT2020 */ : 0;
        test::writeClip(dir / "hdr.mkv", spec);
        for (int i = 0; i < spec.frames; ++i) {
            const Image frame = Video::frame(dir / "hdr.mkv", i / 24.0);
            const double want = c.light(greys[std::size_t(i)][0] / 255.0);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(frame.pixel(10, 10)[k], want, 0.03 * want) << "grey " << int(greys[std::size_t(i)][0]) << " channel " << k;
        }
    }
}

TEST(Video, FrameScaledToTheLongEdge) {
    TempDir dir;
    test::writeClip(dir / "clip.mov");
    EXPECT_EQ(Video::frame(dir / "clip.mov", 0.25, 32).extent(), (Extent{32, 24}));
    EXPECT_EQ(Video::frame(dir / "clip.mov", 0.25, 64).extent(), (Extent{64, 48}));
    EXPECT_EQ(Video::frame(dir / "clip.mov", 0.25, 500).extent(), (Extent{64, 48}));
    EXPECT_EQ(frameShown(Video::frame(dir / "clip.mov", 0.25, 32)), 6);
}

// A camcorder's interlaced frame holds two moments a field apart: what moves between them
// must not show as a comb of alternate rows, in a still or in the frames a clip is read by.
TEST(Video, AnInterlacedFrameShowsOneMomentNotAComb) {
    TempDir dir;
    ClipSpec spec;
    spec.width = 128;
    spec.height = 96;
    spec.frames = 4;
    spec.codec = "mpeg2video";
    spec.fieldShift = 24;
    test::writeClip(dir / "camcorder.mkv", spec);
    // Where the white bar begins on each of its rows: the top field's place, 32, on all.
    const auto edges = [&](const Image& frame) {
        std::vector<int> out;
        for (int y = spec.height / 4 + 2; y < spec.height * 3 / 4 - 2; ++y) {
            int x = 0;
            const auto white = [&](int at) {
                const auto c = encoded(frame, at, y);
                return std::min({c[0], c[1], c[2]}) > 200;
            };
            while (x < frame.width() && !white(x)) ++x;
            out.push_back(x);
        }
        return out;
    };
    auto reader = VideoReader::open(dir / "camcorder.mkv");
    ASSERT_TRUE(reader);
    const auto read = reader->next();
    ASSERT_TRUE(read);
    for (const Image& frame : {Video::frame(dir / "camcorder.mkv", 0.05), read->picture()}) {
        ASSERT_EQ(frame.extent(), (Extent{128, 96}));
        for (const int x : edges(frame)) EXPECT_NEAR(x, 32, 2);
    }
}

// A display matrix that also mirrors (an editor's flip) is a mirror, not a half turn: the
// stored top-left mark lands where the flip and the turn take it, in a still and in a clip's
// frames.
TEST(Video, RotatedTrackIsUpright) {
    TempDir dir;
    struct Case { int rotation; bool mirrored; Extent size; int markX, markY; };
    const Case cases[] = {
        {0, false, {64, 48}, 4, 4},  {90, false, {48, 64}, 43, 4}, {180, false, {64, 48}, 59, 43},
        {270, false, {48, 64}, 4, 59}, {0, true, {64, 48}, 59, 4},  {90, true, {48, 64}, 4, 4},
        {180, true, {64, 48}, 4, 43},  {270, true, {48, 64}, 43, 59},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << (c.mirrored ? ", mirrored" : ""));
        ClipSpec spec;
        spec.rotation = c.rotation;
        spec.mirrored = c.mirrored;
        spec.markTopLeft = true;
        const auto path = dir / ((c.mirrored ? "flipped" : "turned") + std::to_string(c.rotation) + ".mp4");
        test::writeClip(path, spec);
        EXPECT_EQ(Video::info(path).pixelSize, c.size);
        auto reader = VideoReader::open(path);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->facts().mirrored, c.mirrored);
        const auto read = reader->next();
        ASSERT_TRUE(read);
        for (const Image& frame : {Video::frame(path, 0), read->picture()}) {
            ASSERT_EQ(frame.extent(), c.size);
            EXPECT_LE(worstDifference(encoded(frame, c.markX, c.markY), {255, 255, 255}), 4);
            EXPECT_GT(worstDifference(encoded(frame, c.size.width - 1 - c.markX, c.markY), {255, 255, 255}), 60);
            EXPECT_EQ(frameShown(frame), 0);
        }
    }
}

// A frame read over its codes is the frame once its kernel runs, bit for bit; only an upright
// sRGB frame at its stored size is held so (turned, HDR or resampled frames are as before).
TEST(Video, AFrameReadOverItsCodesIsTheFrame) {
    TempDir dir;
    struct Case {
        const char* name;
        int rotation, transfer;
        bool smaller, overCodes;
    };
    const Case cases[] = {{"upright", 0, 0, false, true},
                          {"turned", 90, 0, false, false},
                          {"HLG", 0, 18 /* AVCOL_TRC_ARIB_STD_B67 */, false, false},
                          {"scaled", 0, 0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipSpec spec;
        spec.rotation = c.rotation;
        spec.transfer = c.transfer;
        spec.primaries = c.transfer ? 9 /* AVCOL_PRI_BT2020 */ : 0;
        spec.markTopLeft = true;
        const auto path = dir / (std::string(c.name) + (c.rotation ? ".mp4" : ".mkv"));  // a turn is MP4's
        test::writeClip(path, spec);
        auto reader = VideoReader::open(path);
        ASSERT_TRUE(reader);
        const auto read = reader->next();
        ASSERT_TRUE(read);
        const Extent size = c.smaller ? Extent{32, 24} : read->shown();
        bool overCodes = !c.overCodes;
        const Image held = read->picture(size, overCodes);
        EXPECT_EQ(overCodes, c.overCodes);
        EXPECT_EQ(held.pendingKernelCount(), c.overCodes ? 1u : 0u);
        const Image plain = read->picture(size).flattened(), run = held.flattened();
        ASSERT_EQ(run.extent(), plain.extent());
        const std::size_t n = plain.extent().pixelCount() * 4;
        EXPECT_TRUE(std::equal(plain.data(), plain.data() + n, run.data()));
    }
}

TEST(Video, UnreadableClipThrowsTheSentence) {
    TempDir dir;
    test::writeClip(dir / "whole.mp4");
    const std::string whole = readFile(dir / "whole.mp4").value_or("");
    writeFileAtomically(dir / "cut.mp4", whole.substr(0, whole.size() / 3));
    writeFileAtomically(dir / "noise.mp4", std::string(5000, '\x47'));
    writeFileAtomically(dir / "empty.mov", "");
    for (const char* name : {"missing.mp4", "cut.mp4", "noise.mp4", "empty.mov"}) {
        SCOPED_TRACE(name);
        try {
            Video::frame(dir / name, 0.1);
            ADD_FAILURE() << "a frame was read";
        } catch (const QuillfernError& e) {
            EXPECT_EQ(e.message(), cannotRead(name));
        }
    }
}

TEST(Video, NameThatLooksLikeAnAddressIsAFile) {
    TempDir dir;
    test::writeClip(dir / "clip.mp4");
    std::filesystem::copy_file(dir / "clip.mp4", dir / "http:clip.mp4");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const ClipInfo info = Video::info("http:clip.mp4");
    const Image frame = Video::frame("http:clip.mp4", 0.25);
    std::filesystem::current_path(previous);
    EXPECT_EQ(info.pixelSize, (Extent{64, 48}));
    EXPECT_EQ(frameShown(frame), 6);
}

TEST(Video, ClipWithoutPictureHasNoFrames) {
    TempDir dir;
    ClipSpec spec;
    spec.soundOnly = true;
    test::writeClip(dir / "sound.mkv", spec);
    const ClipInfo info = Video::info(dir / "sound.mkv");
    EXPECT_EQ(info.pixelSize, (Extent{0, 0}));
    EXPECT_DOUBLE_EQ(info.fps, 24);
    EXPECT_NEAR(info.duration, 0.5, 0.03);
    EXPECT_THROW(Video::frame(dir / "sound.mkv", 0), QuillfernError);
}

TEST(Video, FramesReadAtOnceFromManyThreads) {
    TempDir dir;
    test::writeClip(dir / "clip.mp4");
    std::array<int, 12> shown{};
    std::vector<std::thread> threads;
    for (int i = 0; i < 12; ++i)
        threads.emplace_back([&, i] { shown[std::size_t(i)] = frameShown(Video::frame(dir / "clip.mp4", i / 24.0, 32)); });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 12; ++i) EXPECT_EQ(shown[std::size_t(i)], i);
}
}  // namespace video_test
