/*
 * Checks the video codec table and the way clips are described, trimmed and read, from pure text
 * helpers up to decoded pixels. The first tests run tables of inputs and expected results and need
 * no files. The VideoClipFiles tests write a small clip into their own temporary folder, then
 * compare what VideoClip reports with the numbers it was written with. The last two tests read
 * clips stored with the sources, and also run VideoReader beside VideoClip so that both ways to a
 * frame have to agree.
 */
#include "clip_fixtures.h"

#include "edit/edit_settings.h"
#include "engine/render_ops.h"
#include "engine/source_info.h"
#include "support/movie_probe.h"
#include "platform/video_reader.h"
#include "support/temp_dir.h"
#include "video/video_codec.h"
#include "video/video_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QUrl>

using namespace k58;
using k58::test::TempDir;

namespace video_track_test {
namespace {

// VideoClip::info takes a URL while the other clip calls here take a path. QString::fromStdString
// reads its bytes as UTF-8, so the path must be in that encoding.
QUrl urlOf(const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

}  // namespace

// The raw names are matched exactly: a change of case, a shortened name or the empty string gives
// no codec. "h265" is refused too, although the title of hevc mentions H.265.
TEST(VideoCodecTable, NamesExtensionsAndRawValues) {
    struct Case { VideoCodec codec; const char* raw; const char* title; const char* ext; bool network; };
    const Case cases[] = {
        {VideoCodec::prores422, "prores422", "ProRes 422", "mov", false},
        {VideoCodec::prores4444, "prores4444", "ProRes 4444", "mov", false},
        {VideoCodec::hevc, "hevc", "HEVC (H.265)", "mov", false},
        {VideoCodec::h264, "h264", "H.264", "mp4", true},
    };
    for (const Case& c : cases) {
        // The function returns an optional, and comparing it whole makes an unknown name a failed
        // check instead of a read of an empty value.
        EXPECT_EQ(videoCodecFromRaw(c.raw), c.codec);
        EXPECT_STREQ(title(c.codec), c.title);
        EXPECT_STREQ(fileExtension(c.codec), c.ext);
        EXPECT_EQ(optimisedForNetwork(c.codec), c.network);
    }
    for (const char* raw : {"", "H264", "ProRes422", "prores", "h265"}) EXPECT_FALSE(videoCodecFromRaw(raw)) << raw;
}

// Minutes are not carried into hours: 3725 s is 62 × 60 + 5, so "62:05". Frames appear only with a
// frame rate and are cut, not rounded: 0.999 × 25 = 24.975 gives frame 24, so the text never shows
// a frame 25. A time that is negative or not finite reads "0:00", even when a rate is given.
TEST(VideoClipText, TimecodeReadsMinutesSecondsAndFrames) {
    struct Case { double seconds; std::optional<double> fps; const char* text; };
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, "0:00"},
        {std::numeric_limits<double>::infinity(), 24.0, "0:00"},
        {-3, std::nullopt, "0:00"},
        {3725, std::nullopt, "62:05"},
        {1.5, 24.0, "0:01.12"},
        {59.999, 25.0, "0:59.24"},
        {10, std::nullopt, "0:10"},
        {0, 30.0, "0:00.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(VideoClip::timecode(c.seconds, c.fps), c.text) << c.seconds;
}

// Tags without a name of their own, the empty one included, fall back to "Video"; "hev1" does so
// while "hvc1" is HEVC.
TEST(VideoClipText, CodecNamesByTag) {
    struct Case { const char* tag; const char* name; };
    const Case cases[] = {{"ap4h", "ProRes 4444"}, {"apch", "ProRes 422 HQ"}, {"apcn", "ProRes 422"},
                          {"apcs", "ProRes 422 LT"}, {"avc1", "H.264"},        {"hvc1", "HEVC"},
                          {"hev1", "Video"},         {"mp4v", "Video"},        {"", "Video"}};
    for (const Case& c : cases) EXPECT_EQ(VideoClip::codecName(c.tag), c.name) << c.tag;
    // The argument counts clockwise quarter turns and the result is the EXIF orientation value,
    // which is why 1, 6, 3, 8 are not in rising order.
    EXPECT_EQ(VideoClip::orientation(0), 1);
    EXPECT_EQ(VideoClip::orientation(1), 6);
    EXPECT_EQ(VideoClip::orientation(2), 3);
    EXPECT_EQ(VideoClip::orientation(3), 8);
}

// The tag is recognised in either case, with or without the underscore, and inside a longer tag. A
// missing tag gives no log profile, just as a Rec. 709 one does.
TEST(VideoClipText, AppleLogIsSuggestedByItsTransferTag) {
    struct Case { std::optional<std::string> transfer; LogProfile profile; };
    const Case cases[] = {{std::string("Apple_Log"), LogProfile::appleLog}, {std::string("AppleLog"), LogProfile::appleLog},
                          {std::string("x-apple_log-v1"), LogProfile::appleLog}, {std::string("bt709"), LogProfile::none},
                          {std::string("ITU_R_709_2"), LogProfile::none}, {std::nullopt, LogProfile::none}};
    for (const Case& c : cases) EXPECT_EQ(VideoClip::suggestedProfile(c.transfer), c.profile) << c.transfer.value_or("none");
}

TEST(VideoClipTrim, RangeOnlyWhenTheTrimCutsMoreThanAHair) {
    struct Case { double start, end, duration; std::optional<TimeRange> range; };
    const Case cases[] = {
        {0, 0, 10, std::nullopt},
        {0.0005, 10, 10, std::nullopt},         // cuts less than a millisecond
        {1, 1.05, 10, std::nullopt},            // keeps exactly 0.05 s
        {1, 1.06, 10, TimeRange{1, 1.06}},
        {2, 20, 10, TimeRange{2, 10}},          // the out point cut to the clip
        {-3, 4, 10, TimeRange{0, 4}},           // a negative in point counts as 0
        {12, 0, 10, std::nullopt},              // an in point past the end keeps nothing
        {0, 9.5, 10, TimeRange{0, 9.5}},
        {std::nan(""), 5, 10, TimeRange{0, 5}},
    };
    for (const Case& c : cases) {
        EditSettings s;
        s.trimStart = c.start;
        s.trimEnd = c.end;
        const auto r = VideoClip::trimRange(s, c.duration);
        // Has to stop the test on a mismatch: past this line both ranges exist or neither does, so
        // testing r alone is enough before c.range is read.
        ASSERT_EQ(r.has_value(), c.range.has_value()) << c.start << "…" << c.end;
        if (r) {
            EXPECT_NEAR(r->start, c.range->start, 1.0 / 600);
            EXPECT_NEAR(r->end, c.range->end, 1.0 / 600);
        }
    }
}

TEST(VideoClipFacts, SeedFollowsTheFrame) {
    SourceInfo info;
    info.isVideo = true;
    info.fps = 25;
    info.seed = 3221;
    // Two seconds at 25 fps is frame 50, and the seed changes with that frame. A source not marked
    // as video keeps frame 0 and its own seed, whatever the time.
    const SourceInfo at = info.at(2);
    EXPECT_EQ(at.frame, 50);
    EXPECT_EQ(at.seed, 4191);
    SourceInfo photo;
    photo.seed = 3221;
    EXPECT_EQ(photo.at(2).seed, 3221);
    EXPECT_EQ(photo.at(2).frame, 0);
}

// GoogleTest builds a new fixture object for each test, so clips of the same name in different
// tests don't share a TempDir.
class VideoClipFiles : public testing::Test {
protected:
    TempDir dir;
};

TEST_F(VideoClipFiles, TrackAndInfoOfAClip) {
    test::FixtureClip clip;
    clip.rate = {25, 1};
    clip.frames = 30;
    test::writeFixture(dir / "CLIP.MOV", clip);
    ASSERT_TRUE(VideoClip::isVideo(dir / "CLIP.MOV"));
    const auto t = VideoClip::track(dir / "CLIP.MOV");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size, (Extent{96, 64}));
    EXPECT_EQ(t->orientation, 1);
    EXPECT_DOUBLE_EQ(t->fps, 25);
    // 30 frames at 25 fps last 30 / 25 = 1.2 s; the camera text below shows this as "0:01" because
    // it is written without frames.
    EXPECT_NEAR(t->duration, 1.2, 1e-3);
    EXPECT_EQ(t->codec, "ProRes 422 HQ");
    EXPECT_EQ(t->transfer, "bt709");
    EXPECT_EQ(VideoClip::suggestedProfile(dir / "CLIP.MOV"), LogProfile::none);

    const SourceInfo info = VideoClip::info(urlOf(dir / "CLIP.MOV"));
    EXPECT_TRUE(info.isVideo);
    EXPECT_FALSE(info.isRAW);
    EXPECT_EQ(info.asShotKelvin, 5500);
    EXPECT_EQ(info.pixelSize, (Size{96, 64}));
    EXPECT_EQ(info.camera, "ProRes 422 HQ · 96×64 · 25 fps · 0:01");
    EXPECT_DOUBLE_EQ(info.fps, 25);
    EXPECT_NEAR(info.duration, 1.2, 1e-3);
}

TEST_F(VideoClipFiles, PortraitClipIsTurnedRight) {
    test::FixtureClip clip;
    clip.quarterTurns = 1;
    clip.markTopLeft = true;
    test::writeFixture(dir / "portrait.mov", clip);
    const auto t = VideoClip::track(dir / "portrait.mov");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->orientation, 6);
    EXPECT_EQ(t->size, (Extent{64, 96}));
    const Image frame = VideoClip::frame(dir / "portrait.mov", 0);
    EXPECT_EQ(frame.extent(), (Extent{64, 96}));
    // A clockwise quarter turn takes stored (x, y) to (63 - y, x) in the 64 wide picture, so this
    // point comes from stored (4, 7), inside the marked corner. A turn the other way would have
    // the right size but fail here.
    EXPECT_GT(test::codes(frame, 56, 4)[0], 250) << "the stored top-left corner is at the top right";
}

TEST_F(VideoClipFiles, MovieWithoutPictures) {
    if (!test::haveFFmpegTools()) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup-deps)";
    ASSERT_TRUE(test::writeSound(dir / "sound.mov", "pcm_s16le", 1));
    EXPECT_FALSE(VideoClip::track(dir / "sound.mov"));
    const SourceInfo info = VideoClip::info(urlOf(dir / "sound.mov"));
    // A movie with sound alone still counts as video, but with an empty size, no duration and a
    // fallback of 24 fps, so that code dividing by the rate never meets zero.
    EXPECT_TRUE(info.isVideo);
    EXPECT_EQ(info.pixelSize, (Size{0, 0}));
    EXPECT_DOUBLE_EQ(info.fps, 24);
    EXPECT_DOUBLE_EQ(info.duration, 0);
    EXPECT_EQ(info.camera, "");
    EXPECT_TRUE(VideoClip::thumbnails(dir / "sound.mov", 14, 80).empty());
    EXPECT_EQ(VideoClip::suggestedProfile(dir / "sound.mov"), LogProfile::none);
}

TEST_F(VideoClipFiles, ThumbnailsAreEvenlySpaced) {
    test::FixtureClip clip;
    clip.size = {320, 180};
    clip.frames = 28;
    test::writeFixture(dir / "clip.mov", clip);
    const auto thumbs = VideoClip::thumbnails(dir / "clip.mov", 14, 80);
    ASSERT_EQ(thumbs.size(), 14u);
    for (const QImage& t : thumbs) {
        EXPECT_EQ(t.height(), 80);
        EXPECT_LE(t.width(), 240);
    }
    // The middle of each of 14 slices of 28 frames: frames 1, 3, 5... 27.
    const auto rgb = [](const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); };
    // Slice i covers frames 2i and 2i + 1, so i = 6 must show frame 13, at 13 / 24 s. First,
    // middle and last are compared, which exposes a drift in spacing that a check of the first
    // alone would miss. The small tolerance allows for scaling.
    for (int i : {0, 6, 13}) {
        SCOPED_TRACE(i);
        const QColor expected = rgb(*Offscreen::render(VideoClip::frame(dir / "clip.mov", (2 * i + 1) / 24.0)));
        const QColor got = rgb(thumbs[std::size_t(i)]);
        EXPECT_NEAR(got.red(), expected.red(), 3);
        EXPECT_NEAR(got.green(), expected.green(), 3);
        EXPECT_NEAR(got.blue(), expected.blue(), 3);
    }
    EXPECT_TRUE(VideoClip::thumbnails(dir / "clip.mov", 0, 80).empty());
}

// Clips with pixels twice as wide as high, as another program wrote them: every reader shows
// them stretched, as players do, turned or not.
TEST(VideoClipAnamorphic, FramesAreShownAtTheirPixelsAspect) {
    const std::filesystem::path folder = std::filesystem::path(K58_SOURCE_DIR) / "tests" / "fixtures" / "video";
    struct Point { int x, y; std::array<int, 3> rgb; };
    struct Case { const char* file; Extent shown; int orientation; std::vector<Point> points; };
    const Case cases[] = {
        {"anamorphic.mp4", {128, 48}, 1, {{40, 40, {255, 0, 0}}, {100, 24, {0, 0, 255}}, {4, 2, {255, 255, 255}}, {12, 2, {255, 255, 255}}}},
        // The stored left half is at the bottom; the stored top-left corner at the bottom left.
        {"anamorphic_turned.mp4", {48, 128}, 8, {{40, 100, {255, 0, 0}}, {24, 20, {0, 0, 255}}, {2, 124, {255, 255, 255}}, {2, 116, {255, 255, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = folder / c.file;
        const auto t = VideoClip::track(path);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->size, c.shown);
        EXPECT_EQ(t->orientation, c.orientation);
        EXPECT_EQ(VideoClip::info(urlOf(path)).pixelSize, (Size{double(c.shown.width), double(c.shown.height)}));

        auto reader = VideoReader::open(path);
        ASSERT_TRUE(reader);
        const auto decoded = reader->next();
        ASSERT_TRUE(decoded);
        const Image frames[] = {VideoClip::frame(path, 0), decoded->picture()};
        for (const Image& frame : frames) {
            ASSERT_EQ(frame.extent(), c.shown);
            for (const Point& p : c.points) {
                const auto got = test::codes(frame, p.x, p.y);
                // A tolerance of 40 in 255 still tells red, blue and white apart without asking
                // for exact codes.
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[std::size_t(k)], p.rgb[std::size_t(k)], 40) << p.x << "," << p.y;
            }
        }
        // Scaled down, the shape is kept.
        EXPECT_EQ(VideoClip::frame(path, 0, 64).extent(), (c.shown.width > c.shown.height ? Extent{64, 24} : Extent{24, 64}));
    }
}

// A transport stream has no index: a seek by time lands anywhere, past its only key frame
// too. Its frames are still read at the start, in the middle and after a seek.
TEST(VideoClipTransportStream, FramesAreReadFromAClipWithoutAnIndex) {
    const auto path = std::filesystem::path(K58_SOURCE_DIR) / "tests" / "fixtures" / "video" / "camcorder.ts";
    const auto t = VideoClip::track(path);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size, (Extent{64, 48}));
    for (const double time : {0.0, 1.0, 1.9}) {
        SCOPED_TRACE(time);
        EXPECT_EQ(VideoClip::frame(path, time).extent(), (Extent{64, 48}));
    }
    auto reader = VideoReader::open(path);
    ASSERT_TRUE(reader);
    // One reader serves the three seeks, so going from 1.0 to 0.5 also tests a seek backwards
    // after frames have been read.
    for (const double time : {0.0, 1.0, 0.5}) {
        SCOPED_TRACE(time);
        reader->seek(time);
        const auto f = reader->next();
        ASSERT_TRUE(f);
        // Half a frame at 24 fps is about 0.021 s; a neighbouring frame is about 0.042 s away and
        // would fail.
        EXPECT_NEAR(f->time, time, 0.5 / 24);
        EXPECT_EQ(f->picture().extent(), (Extent{64, 48}));
    }
    EXPECT_EQ(VideoClip::thumbnails(path, 4, 24).size(), 4u);
}
}  // namespace video_track_test
