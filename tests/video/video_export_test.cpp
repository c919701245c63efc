#include "clip_fixtures.h"

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/source_info.h"
#include "platform/error.h"
#include "platform/video_reader.h"
#include "support/clip_writer.h"
#include "support/movie_probe.h"
#include "support/photo_writer.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"
#include "video/video_export.h"
#include "video/video_track.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>

#include <QUrl>

#include <sys/resource.h>

using namespace k58;
using k58::test::TempDir;

namespace {

std::vector<std::string> hiddenFiles(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& name : test::folderNames(folder))
        if (name.starts_with(".")) out.push_back(name);
    return out;
}

// Where each packet of the first picture track lies in the file: (offset, size).
std::vector<std::pair<long, long>> picturePackets(const std::filesystem::path& file) {
    const auto r = test::runProgram(
        "ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pos,size", "-of", "json", file.string()}, 60);
    std::vector<std::pair<long, long>> out;
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    if (j.is_discarded() || !j.contains("packets")) return out;
    for (const auto& p : j["packets"]) out.emplace_back(std::stol(p["pos"].get<std::string>()), std::stol(p["size"].get<std::string>()));
    return out;
}

}  // namespace

class VideoExportTest : public testing::Test {
protected:
    void SetUp() override {
        if (!test::haveFFmpegTools()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed (scripts/setup-deps)";
    }
    VideoExportReport run(const std::filesystem::path& source, const std::filesystem::path& to, VideoCodec codec,
                          EditSettings settings = {}, std::optional<int> longEdge = std::nullopt) {
        VideoExportJob job;
        job.source = source;
        job.settings = settings;
        job.codec = codec;
        job.longEdge = longEdge;
        job.to = to;
        return VideoClip::exportClip(job, engine);
    }
    TempDir dir;
    const Engine engine;
};

TEST_F(VideoExportTest, EachCodecKeepsRateTagsSoundAndTimecode) {
    struct Case {
        VideoCodec codec;
        const char* soundCodec;
        const char* out;
        const char* codecName;
        const char* profile;
        const char* tag;
        const char* brand;
        bool soundKept;  // copied packet for packet; else encoded as AAC
    };
    const Case cases[] = {
        {VideoCodec::prores422, "pcm_s16le", "a.mov", "prores", "Standard", "apcn", "qt  ", true},
        {VideoCodec::prores4444, "aac", "b.mov", "prores", "4444", "ap4h", "qt  ", true},
        {VideoCodec::hevc, "pcm_s16le", "c.mov", "hevc", "Main 10", "hvc1", "qt  ", true},
        {VideoCodec::h264, "aac", "d.mp4", "h264", "High", "avc1", "isom", true},
        {VideoCodec::h264, "pcm_s16le", "e.mp4", "h264", "High", "avc1", "isom", false},  // MPEG-4 holds no PCM
        {VideoCodec::h264, "pcm_s16le", "f.mov", "h264", "High", "avc1", "qt  ", true},   // QuickTime holds both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const auto sound = dir / ("sound-" + std::string(c.soundCodec) + ".mov");
        if (!std::filesystem::exists(sound)) { ASSERT_TRUE(test::writeSound(sound, c.soundCodec, 1.5)); }
        test::FixtureClip clip;
        clip.rate = {24000, 1001};
        clip.frames = 36;
        clip.timecode = "01:00:00:00";
        clip.sound = sound;
        const auto source = dir / ("source-" + std::string(c.soundCodec) + ".mov");
        if (!std::filesystem::exists(source)) test::writeFixture(source, clip);

        const VideoExportReport report = run(source, dir / c.out, c.codec);
        EXPECT_EQ(report.frames, 36);
        EXPECT_EQ(report.unread, 0);
        EXPECT_EQ(report.missingAtEnd, 0);
        EXPECT_FALSE(report.soundLeftOut);
        EXPECT_TRUE(report.note("x.mov").empty());

        const test::ProbedMovie movie = test::probeMovie(dir / c.out);
        EXPECT_EQ(movie.brand, c.brand);
        const test::ProbedStream* v = movie.first("video");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->codec, c.codecName);
        EXPECT_EQ(v->profile, c.profile);
        EXPECT_EQ(v->tag, c.tag);
        EXPECT_EQ(v->width, 96);
        EXPECT_EQ(v->height, 64);
        EXPECT_EQ(v->frames, 36);
        EXPECT_EQ(v->rate, "24000/1001");
        EXPECT_EQ(v->averageRate, "24000/1001");
        EXPECT_NEAR(v->duration, 36 * 1001.0 / 24000, 1e-3);
        EXPECT_EQ(v->primaries, "bt709");
        EXPECT_EQ(v->transfer, "bt709");
        EXPECT_EQ(v->matrix, "bt709");
        EXPECT_EQ(v->range, "tv");
        EXPECT_EQ(v->timecode, "01:00:00:00");
        if (c.soundKept) {
            EXPECT_EQ(test::packetChecksums(dir / c.out, "a"), test::packetChecksums(source, "a"));
        } else {
            const test::ProbedStream* a = movie.first("audio");
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->codec, "aac");
            EXPECT_NEAR(a->duration, 1.5, 0.05);
        }
    }
    EXPECT_TRUE(hiddenFiles(dir.path()).empty());
}

// Sound a QuickTime movie cannot hold as it stands, though FFmpeg's table of its codecs lists
// it (Opus from a WebM recording, FLAC), is encoded as AAC instead of failing the movie.
TEST_F(VideoExportTest, SoundQuickTimeCannotHoldIsEncodedAsAac) {
    struct Case { const char* soundCodec; const char* soundFile; const char* source; VideoEncoding pictures; };
    const Case cases[] = {
        {"libopus", "opus.mka", "opus-source.mp4", VideoEncoding::h264},  // MPEG-4 holds Opus, QuickTime does not
        {"flac", "flac.mka", "flac-source.mov", VideoEncoding::prores422HQ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soundCodec);
        if (!test::writeSound(dir / c.soundFile, c.soundCodec, 1.5)) GTEST_SKIP() << "this ffmpeg has no " << c.soundCodec;
        if (!VideoWriter::canEncode(c.pictures)) GTEST_SKIP() << "this FFmpeg has no H.264 encoder (libx264)";
        test::FixtureClip clip;
        clip.encoding = c.pictures;
        clip.frames = 36;
        clip.sound = dir / c.soundFile;
        ASSERT_NO_THROW(test::writeFixture(dir / c.source, clip));
        const auto out = dir / (std::string(c.soundCodec) + "-export.mov");
        ASSERT_NO_THROW(run(dir / c.source, out, VideoCodec::prores422));
        const test::ProbedMovie movie = test::probeMovie(out);
        const test::ProbedStream* a = movie.first("audio");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->codec, "aac");
        EXPECT_NEAR(a->duration, 1.5, 0.05);
        ASSERT_NE(movie.first("video"), nullptr);
        EXPECT_EQ(movie.first("video")->frames, 36);
    }
    EXPECT_TRUE(hiddenFiles(dir.path()).empty());
}

TEST_F(VideoExportTest, TrimmedExportAt2997KeepsTheTrimmedPart) {
    ASSERT_TRUE(test::writeSound(dir / "sound.mov", "aac", 2.5));
    test::FixtureClip clip;
    clip.rate = {30000, 1001};
    clip.frames = 60;
    clip.timecode = "00:00:10:00";
    clip.sound = dir / "sound.mov";
    test::writeFixture(dir / "clip.mov", clip);
    EditSettings s;
    s.trimStart = 10 * 1001 / 30000.0;  // frame 10
    s.trimEnd = 40 * 1001 / 30000.0;    // up to frame 40
    const VideoExportReport report = run(dir / "clip.mov", dir / "cut.mp4", VideoCodec::h264, s);
    EXPECT_EQ(report.frames, 30);
    EXPECT_TRUE(report.note("clip.mov").empty());

    const test::ProbedMovie movie = test::probeMovie(dir / "cut.mp4");
    const test::ProbedStream* v = movie.first("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->frames, 30);
    EXPECT_EQ(v->rate, "30000/1001");
    EXPECT_NEAR(v->duration, 30 * 1001.0 / 30000, 1e-3);
    EXPECT_EQ(v->timecode, "00:00:10:10");  // the first frame kept is the tenth
    EXPECT_EQ(test::frameShown(VideoClip::frame(dir / "cut.mp4", 0)), 10);
    EXPECT_EQ(test::frameShown(VideoClip::frame(dir / "cut.mp4", 29 * 1001 / 30000.0)), 39);

    const auto source = test::packetChecksums(dir / "clip.mov", "a"), kept = test::packetChecksums(dir / "cut.mp4", "a");
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(std::search(source.begin(), source.end(), kept.begin(), kept.end()), source.end())
        << "the sound is a run of the source's packets";
    const test::ProbedStream* a = movie.first("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a->duration, 1.001, 0.05);
}

TEST_F(VideoExportTest, TrimPointsAtTheFirstAndLastFrames) {
    test::FixtureClip clip;
    clip.frames = 24;  // one second at 24 fps
    test::writeFixture(dir / "clip.mov", clip);
    struct Case { double start, end; int frames, first, last; };
    const Case cases[] = {
        {0, 0, 24, 0, 23},
        {1 / 24.0, 0, 23, 1, 23},         // in at the second frame
        {0, 23 / 24.0, 23, 0, 22},        // out at the last frame's start: it is cut
        {1 / 24.0, 23 / 24.0, 22, 1, 22},
        {0, 1.0, 24, 0, 23},              // out at the very end cuts nothing
        {23 / 24.0, 0, 24, 0, 23},        // the last frame alone is too short a trim: the whole clip
        {0, 0.04, 24, 0, 23},             // 0.05 s or less: the whole clip
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "…" << c.end);
        EditSettings s;
        s.trimStart = c.start;
        s.trimEnd = c.end;
        const auto out = dir / ("trim" + std::to_string(n++) + ".mov");
        const VideoExportReport report = run(dir / "clip.mov", out, VideoCodec::prores422, s);
        EXPECT_EQ(report.frames, c.frames);
        EXPECT_EQ(report.unread + report.missingAtEnd, 0);
        const test::ProbedMovie probed = test::probeMovie(out);  // kept: `v` points into it
        const test::ProbedStream* v = probed.first("video");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->frames, c.frames);
        EXPECT_NEAR(v->duration, c.frames / 24.0, 1e-3);
        EXPECT_EQ(test::frameShown(VideoClip::frame(out, 0)), c.first);
        EXPECT_EQ(test::frameShown(VideoClip::frame(out, (c.frames - 1) / 24.0)), c.last);
    }
}

TEST_F(VideoExportTest, PortraitClipIsExportedUpright) {
    test::FixtureClip clip;
    clip.quarterTurns = 1;
    clip.markTopLeft = true;
    clip.frames = 6;
    test::writeFixture(dir / "portrait.mov", clip);
    run(dir / "portrait.mov", dir / "upright.mov", VideoCodec::prores422);
    const test::ProbedMovie probed = test::probeMovie(dir / "upright.mov");  // kept: `v` points into it
    const test::ProbedStream* v = probed.first("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width, 64);
    EXPECT_EQ(v->height, 96);
    EXPECT_EQ(v->rotation, 0) << "the frames are turned, so no player turns them again";
    const Image first = VideoClip::frame(dir / "upright.mov", 0);
    EXPECT_GT(test::codes(first, 56, 4)[0], 250);
    EXPECT_LT(test::codes(first, 4, 4)[0], 250);
}

TEST_F(VideoExportTest, VariableFrameRateClipKeepsEachFramesTime) {
    test::FixtureClip clip;
    clip.frames = 20;
    clip.rate = {30, 1};
    clip.timeBase = Rational{1, 600};
    for (int i = 0, t = 0; i < clip.frames; ++i) {  // a phone's pace: 30 and 24 frames a second in turn
        clip.times.push_back(t);
        t += i % 2 == 0 ? 20 : 25;
    }
    test::writeFixture(dir / "phone.mov", clip);
    auto reader = VideoReader::open(dir / "phone.mov");
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->facts().variableRate);
    const double sourceLength = test::probeMovie(dir / "phone.mov").first("video")->duration;

    const VideoExportReport report = run(dir / "phone.mov", dir / "vfr.mp4", VideoCodec::h264);
    EXPECT_EQ(report.frames, 20);
    const test::ProbedMovie probed = test::probeMovie(dir / "vfr.mp4");  // kept: `v` points into it
    const test::ProbedStream* v = probed.first("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->frames, 20);
    // The last frame lasts as long as a frame of the clip's pace.
    EXPECT_NEAR(v->duration, sourceLength, 25 / 600.0);
    for (int i : {3, 4, 11}) {
        const double t = clip.times[std::size_t(i)] / 600.0;
        EXPECT_EQ(test::frameShown(VideoClip::frame(dir / "vfr.mp4", t + 0.001)), i) << "frame " << i;
    }
}

TEST_F(VideoExportTest, DamagedPacketIsStatedAndItsPlaceKept) {
    test::FixtureClip clip;
    clip.frames = 24;
    test::writeFixture(dir / "damaged.mov", clip);
    const auto packets = picturePackets(dir / "damaged.mov");
    ASSERT_EQ(packets.size(), 24u);
    {
        // The ProRes frame's own header ("icpf" after its size) is gone.
        std::fstream f(dir / "damaged.mov", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(packets[10].first + 4);
        f.write("xxxx", 4);
    }
    const VideoExportReport report = run(dir / "damaged.mov", dir / "out.mov", VideoCodec::prores422);
    EXPECT_EQ(report.unread, 1);
    EXPECT_EQ(report.frames, 24);
    EXPECT_EQ(report.note("damaged.mov"),
              "K-58 couldn't read 1 frame of \u201Cdamaged.mov\u201D: the frame before each stands in its place.");
    const test::ProbedMovie probed = test::probeMovie(dir / "out.mov");  // kept: `v` points into it
    const test::ProbedStream* v = probed.first("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->frames, 24);
    EXPECT_EQ(test::frameShown(VideoClip::frame(dir / "out.mov", 10 / 24.0)), 9);
    EXPECT_EQ(test::frameShown(VideoClip::frame(dir / "out.mov", 11 / 24.0)), 11);
}

// An encoder that leaves repeated frames out (as a WebM's may) keeps the clip's pace in the
// index: the places without a frame show the frame before, and nothing was unreadable.
TEST_F(VideoExportTest, PlacesAnEncoderLeftEmptyShowTheFrameBeforeWithoutANote) {
    test::FixtureClip clip;
    clip.frames = 24;
    test::writeFixture(dir / "full.mov", clip);
    const auto made = test::runProgram("ffmpeg", {"-v", "error", "-y", "-i", (dir / "full.mov").string(), "-vf",
                                                  "select='not(between(n,5,8))'", "-c:v", "ffv1",
                                                  (dir / "gaps.mkv").string()},
                                       60);
    ASSERT_EQ(made.status, 0) << made.err;
    auto reader = VideoReader::open(dir / "gaps.mkv");
    ASSERT_TRUE(reader);
    ASSERT_FALSE(reader->facts().variableRate);  // Matroska reports the pace, not the frames
    const VideoExportReport report = run(dir / "gaps.mkv", dir / "out.mov", VideoCodec::prores422);
    EXPECT_EQ(report.frames, 24);
    EXPECT_EQ(report.unread, 0);
    EXPECT_EQ(report.note("gaps.mkv"), "");
    for (const auto& [at, shown] : std::vector<std::pair<int, int>>{{4, 4}, {5, 4}, {8, 4}, {9, 9}})
        EXPECT_EQ(test::frameShown(VideoClip::frame(dir / "out.mov", at / 24.0)), shown) << "place " << at;
}

// A frame whose pixels are a shade from square (as ffmpeg's scale to an even side leaves them)
// is graded at the size it is written at: resampled a pixel wider before the grade and back
// after it, its one-pixel stripes were smeared where the two grids fall half a pixel apart.
TEST_F(VideoExportTest, AFrameAShadeFromSquareKeepsItsFinestDetail) {
    struct Case {
        const char* name;
        const char* size;
        const char* sar;
    } cases[] = {
        {"near_square.mkv", "64x36", "65/64"},  // shown 65 wide, written 64
        {"square.mkv", "64x36", "1"},
    };
    EditSettings settings;
    settings.sharpening = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = test::runProgram(
            "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                       std::string("nullsrc=s=") + c.size + ":r=24:d=0.25,geq=lum='if(mod(X,2),220,40)':cb=128:cr=128," +
                           "format=yuv444p,setsar=" + c.sar,
                       "-c:v", "ffv1", (dir / c.name).string()},
            60);
        ASSERT_EQ(made.status, 0) << made.err;
        const VideoExportReport report = run(dir / c.name, dir / "out.mov", VideoCodec::prores4444, settings);
        ASSERT_EQ(report.frames, 6);
        const Image frame = VideoClip::frame(dir / "out.mov", 0);
        ASSERT_EQ(frame.extent(), (Extent{64, 36}));
        // Every neighbouring pair of columns along the middle row stays about as far apart as
        // the source's 40 and 220.
        double weakest = 1e9;
        for (int x = 0; x + 1 < frame.width(); ++x)
            weakest = std::min(weakest, std::fabs(test::codes(frame, x, 18)[1] - test::codes(frame, x + 1, 18)[1]));
        EXPECT_GT(weakest, 120);
    }
}

// A Matroska file's duration is its longest track's, from its earliest start: sound that runs on
// after the picture, or whose encoder's delay starts it before, is no frame missing at the end.
TEST_F(VideoExportTest, SoundThatRunsLongerOrStartsEarlierIsNoFrameMissing) {
    test::FixtureClip clip;
    clip.frames = 24;
    test::writeFixture(dir / "picture.mov", clip);
    struct Case {
        const char* name;
        const char* sound;  // the sine's length in seconds
        const char* codec;
    } cases[] = {
        {"opus.mkv", "1.0", "libopus"},    // Opus's delay starts the sound before the picture
        {"longer.mkv", "1.2", "pcm_s16le"},  // the sound runs on after the last frame
        {"longer.webm", "1.2", "libopus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = test::runProgram(
            "ffmpeg", {"-v", "error", "-y", "-i", (dir / "picture.mov").string(), "-f", "lavfi", "-i",
                       std::string("sine=frequency=440:sample_rate=48000:duration=") + c.sound, "-map", "0:v", "-map", "1:a",
                       "-c:v", std::string(c.name).ends_with(".webm") ? "libvpx-vp9" : "ffv1", "-c:a", c.codec,
                       (dir / c.name).string()},
            120);
        ASSERT_EQ(made.status, 0) << made.err;
        const VideoExportReport report = run(dir / c.name, dir / "out.mov", VideoCodec::prores422);
        EXPECT_EQ(report.frames, 24);
        EXPECT_EQ(report.missingAtEnd, 0);
        EXPECT_EQ(report.note(c.name), "");
    }
}

TEST_F(VideoExportTest, ClipThatEndsEarlyIsExportedAsFarAsItGoes) {
    test::FixtureClip clip;
    clip.encoding = VideoEncoding::h264;  // an MPEG-4 file keeps its index at the front
    clip.frames = 48;
    test::writeFixture(dir / "cut.mp4", clip);
    std::filesystem::resize_file(dir / "cut.mp4", std::filesystem::file_size(dir / "cut.mp4") * 6 / 10);
    const VideoExportReport report = run(dir / "cut.mp4", dir / "out.mov", VideoCodec::prores422);
    EXPECT_GT(report.frames, 5);
    EXPECT_GT(report.missingAtEnd, 0);
    EXPECT_EQ(report.frames + report.missingAtEnd, 48);
    EXPECT_NE(report.note("cut.mp4").find("ends " + std::to_string(report.missingAtEnd) + " frames early"), std::string::npos)
        << report.note("cut.mp4");
    const test::ProbedMovie probed = test::probeMovie(dir / "out.mov");  // kept: `v` points into it
    const test::ProbedStream* v = probed.first("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->frames, report.frames);
}

// A clip cut without re-encoding keeps the frames before the cut for decoding, hidden by an
// edit list: they are neither exported nor counted as missing.
TEST_F(VideoExportTest, AClipCutByAnEditListIsNoClipThatEndsEarly) {
    const auto made = test::runProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=64x48:r=24:d=1", "-vf",
                                                  "format=yuv420p", "-c:v", "libx264", "-g", "1000", "-crf", "30",
                                                  (dir / "whole.mov").string()},
                                       120);
    ASSERT_EQ(made.status, 0) << made.err;
    const auto cut = test::runProgram(
        "ffmpeg", {"-v", "error", "-y", "-ss", "0.5", "-i", (dir / "whole.mov").string(), "-c", "copy", (dir / "cut.mov").string()}, 120);
    ASSERT_EQ(cut.status, 0) << cut.err;
    const VideoExportReport report = run(dir / "cut.mov", dir / "out.mov", VideoCodec::prores422);
    EXPECT_EQ(report.frames, 12);
    EXPECT_EQ(report.missingAtEnd, 0);
    EXPECT_EQ(report.note("cut.mov"), "");
}

// A clip whose first picture track is not enabled (as a proxy or depth track is): the one
// players show is graded and exported.
TEST_F(VideoExportTest, TheEnabledPictureTrackIsTheOneExported) {
    const auto made = test::runProgram(
        "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=red:s=32x24:r=24:d=0.25", "-f", "lavfi", "-i",
                   "testsrc=s=64x48:r=24:d=0.25", "-map", "0", "-map", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                   "-disposition:v:0", "0", "-disposition:v:1", "default", (dir / "two.mov").string()},
        120);
    ASSERT_EQ(made.status, 0) << made.err;
    const VideoExportReport report = run(dir / "two.mov", dir / "out.mov", VideoCodec::prores422);
    EXPECT_EQ(report.frames, 6);
    const test::ProbedMovie probed = test::probeMovie(dir / "out.mov");
    const test::ProbedStream* v = probed.first("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width, 64);
    EXPECT_EQ(v->height, 48);
}

TEST_F(VideoExportTest, CancelledHalfWayLeavesNoFile) {
    test::FixtureClip clip;
    clip.frames = 48;
    test::writeFixture(dir / "clip.mov", clip);
    {
        std::ofstream(dir / "kept.mov") << "an earlier export";
    }
    for (const char* name : {"new.mov", "kept.mov"}) {
        SCOPED_TRACE(name);
        std::stop_source stop;
        VideoExportJob job;
        job.source = dir / "clip.mov";
        job.to = dir / name;
        double last = 0;
        const VideoExportReport report = VideoClip::exportClip(
            job, engine,
            [&](double share) {
                last = share;
                if (share >= 0.4) stop.request_stop();
            },
            stop.get_token());
        EXPECT_TRUE(report.stopped);
        EXPECT_LT(last, 1.0);
        EXPECT_TRUE(hiddenFiles(dir.path()).empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "new.mov"));
    std::ifstream in(dir / "kept.mov");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "an earlier export");
}

// The disk filling half way: the export fails, rather than tells of a finished
// movie, and the earlier file and no temporary are left.
TEST_F(VideoExportTest, AFileThatCannotGrowHalfWayIsAnErrorAndKeepsTheEarlierFile) {
    test::FixtureClip clip;
    clip.size = {640, 360};
    clip.frames = 48;
    test::writeFixture(dir / "clip.mov", clip);
    struct Case {
        VideoCodec codec;
        const char* name;
        rlim_t limit;  // well short of the whole movie
    };
    for (const Case& c : {Case{VideoCodec::prores422, "out.mov", 48 << 10}, Case{VideoCodec::h264, "out.mp4", 4 << 10}}) {
        const std::string name = c.name;
        SCOPED_TRACE(name);
        {
            std::ofstream(dir / name) << "an earlier export";
        }
        rlimit was{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        rlimit small = was;
        small.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        bool failed = false;
        try {
            run(dir / "clip.mov", dir / name, c.codec);
        } catch (const QuillfernError&) {
            failed = true;
        }
        setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, oldSignal);
        EXPECT_TRUE(failed);
        EXPECT_TRUE(hiddenFiles(dir.path()).empty());
        std::ifstream in(dir / name);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "an earlier export");
    }
}

TEST_F(VideoExportTest, FinishedExportReplacesAndReportsTheEnd) {
    test::FixtureClip clip;
    clip.size = {640, 360};
    clip.frames = 6;
    test::writeFixture(dir / "clip.mov", clip);
    {
        std::ofstream(dir / "out.mov") << "old";
    }
    VideoExportJob job;
    job.source = dir / "clip.mov";
    job.to = dir / "out.mov";
    job.longEdge = 320;
    std::vector<double> shares;
    VideoClip::exportClip(job, engine, [&](double s) { shares.push_back(s); });
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    const test::ProbedMovie probed = test::probeMovie(dir / "out.mov");  // kept: `v` points into it
    const test::ProbedStream* v = probed.first("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width, 320);
    EXPECT_EQ(v->height, 180);
    EXPECT_TRUE(hiddenFiles(dir.path()).empty());
}

TEST_F(VideoExportTest, StillPhotoHasNoVideo) {
    test::writeDatedJPEG(dir / "photo.jpg");
    std::filesystem::copy_file(dir / "photo.jpg", dir / "photo.mov");
    for (const char* name : {"photo.jpg", "photo.mov", "missing.mov"}) {
        try {
            run(dir / name, dir / "out.mov", VideoCodec::prores422);
            ADD_FAILURE() << name << " exported";
        } catch (const QuillfernError& e) {
            EXPECT_EQ(std::string(e.what()), "\u201C" + std::string(name) + "\u201D has no video.");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mov"));
    EXPECT_TRUE(hiddenFiles(dir.path()).empty());
}

TEST_F(VideoExportTest, GradedFrameEqualsTheStillRenderOfIt) {
    test::FixtureClip clip;
    clip.size = {320, 180};
    clip.frames = 12;
    test::writeFixture(dir / "clip.mov", clip);
    const SourceInfo info = VideoClip::info(QUrl::fromLocalFile(QString::fromStdString((dir / "clip.mov").string())));
    // Film without grain within 2 codes; with grain (each frame its own, from its frame number)
    // within 3, ProRes keeping grain's finest detail a little less well. A frame graded with
    // its neighbour's grain is 6 codes or more off.
    struct Case { double grain; double tolerance; };
    for (const Case& c : {Case{0, 2.0}, Case{30, 3.0}}) {
        SCOPED_TRACE(testing::Message() << "grain " << c.grain);
        EditSettings s;
        s.contrast = 25;
        s.saturation = 20;
        s.warmth = 15;
        s.exposure = 0.3;
        s.filmOn = true;
        s.grain = c.grain;
        s.vignette = 40;
        const auto out = dir / ("graded" + std::to_string(int(c.grain)) + ".mov");
        run(dir / "clip.mov", out, VideoCodec::prores4444, s);
        const Cubes cubes = engine.cubes(s, nullptr, nullptr);
        for (int k : {0, 5, 11}) {
            SCOPED_TRACE(testing::Message() << "frame " << k);
            const double t = k / 24.0;
            const auto still = engine.process(VideoClip::frame(dir / "clip.mov", t), s, cubes, info.at(t), std::nullopt);
            ASSERT_TRUE(still);
            const Image graded = VideoClip::frame(out, t);
            ASSERT_EQ(graded.extent(), still->extent());
            double worst = 0;
            for (int y = 4; y < 180; y += 17)
                for (int x = 4; x < 320; x += 23) {
                    const auto a = test::codes(graded, x, y), b = test::codes(*still, x, y);
                    // A still written as 8-bit sRGB holds the colours beyond its gamut clamped, as the clip does.
                    for (int ch = 0; ch < 3; ++ch)
                        worst = std::max(worst, std::fabs(a[std::size_t(ch)] - std::clamp(b[std::size_t(ch)], 0.0, 255.0)));
                }
            EXPECT_LE(worst, c.tolerance);
        }
    }
}

namespace {

// A trim that starts between two frames, or on one: the first frame kept is the first that
// starts at or after the in point, and the export's timecode is that frame's.
struct TrimCase {
    Rational rate;
    std::string timecode;
    double start;
    int first;                 // the source frame the export starts with
    std::string firstTimecode;
    int frames;                // of the 48 of the source
};
const TrimCase trimCases[] = {
    {{24000, 1001}, "10:00:00:00", 1.0, 24, "10:00:01:00", 24},  // frame 23 starts at 0.959 s, before the in point
    {{24, 1}, "01:00:00:00", 1.0, 24, "01:00:01:00", 24},         // on a frame's start
    {{24, 1}, "01:00:00:00", 1.02, 25, "01:00:01:01", 23},        // within frame 24
    {{25, 1}, "00:59:59:20", 0.5, 13, "01:00:00:08", 35},
};

// Exports the trimmed copy of a clip made for the case; returns its report.
VideoExportReport exportTrimmed(const std::filesystem::path& dir, const TrimCase& c, const std::filesystem::path& out,
                                const Engine& engine) {
    test::FixtureClip clip;
    clip.rate = c.rate;
    clip.frames = 48;
    clip.timecode = c.timecode;
    const auto source = dir / ("source-" + out.stem().string() + ".mov");
    test::writeFixture(source, clip);
    VideoExportJob job;
    job.source = source;
    job.settings.trimStart = c.start;
    job.to = out;
    return VideoClip::exportClip(job, engine);
}

}  // namespace

TEST(VideoExportByOwnReader, TrimKeepsTheFirstFrameAtOrAfterTheInPointWithItsTimecode) {
    TempDir dir;
    const Engine engine;
    int n = 0;
    for (const TrimCase& c : trimCases) {
        SCOPED_TRACE(testing::Message() << c.rate.num << "/" << c.rate.den << " from " << c.start);
        const auto out = dir / ("trim" + std::to_string(n++) + ".mov");
        const VideoExportReport report = exportTrimmed(dir.path(), c, out, engine);
        EXPECT_EQ(report.frames, c.frames);
        EXPECT_EQ(report.unread + report.missingAtEnd, 0);
        const auto reader = VideoReader::open(out);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->facts().timecode.value_or(""), c.firstTimecode);
        EXPECT_EQ(test::frameShown(VideoClip::frame(out, 0)), c.first);
    }
}

TEST_F(VideoExportTest, TrimKeepsTheFirstFrameAtOrAfterTheInPointWithItsTimecode) {
    int n = 0;
    for (const TrimCase& c : trimCases) {
        SCOPED_TRACE(testing::Message() << c.rate.num << "/" << c.rate.den << " from " << c.start);
        const auto out = dir / ("probed" + std::to_string(n++) + ".mov");
        exportTrimmed(dir.path(), c, out, engine);
        const test::ProbedMovie probed = test::probeMovie(out);  // kept: `v` points into it
        const test::ProbedStream* v = probed.first("video");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->timecode, c.firstTimecode);
        EXPECT_EQ(v->frames, c.frames);
    }
}

// MPEG-4 holds no PCM: the clip's sound goes in as AAC, as long and as loud as it was, and a
// trim cuts it with the pictures.
TEST(VideoExportByOwnReader, PcmSoundGoesIntoAnMpeg4FileAsAac) {
    if (!VideoWriter::canEncode(VideoEncoding::h264)) GTEST_SKIP() << "this FFmpeg has no H.264 encoder (libx264)";
    TempDir dir;
    const Engine engine;
    test::ClipSpec tone;
    tone.soundOnly = true;
    tone.frames = 36;
    tone.toneHz = 440;
    test::writeClip(dir / "tone.mov", tone);
    test::FixtureClip clip;
    clip.frames = 36;  // 1.5 s
    clip.sound = dir / "tone.mov";
    test::writeFixture(dir / "clip.mov", clip);
    const auto source = test::readSound(dir / "clip.mov");
    ASSERT_TRUE(source);
    ASSERT_EQ(source->codec, "pcm_s16le");
    for (const double start : {0.0, 0.5}) {
        SCOPED_TRACE(testing::Message() << "from " << start);
        VideoExportJob job;
        job.source = dir / "clip.mov";
        job.settings.trimStart = start;
        job.codec = VideoCodec::h264;
        job.to = dir / ("web" + std::to_string(int(start * 10)) + ".mp4");
        const VideoExportReport report = VideoClip::exportClip(job, engine);
        EXPECT_FALSE(report.soundLeftOut);
        EXPECT_EQ(report.note("clip.mov"), "");
        const auto sound = test::readSound(job.to);
        ASSERT_TRUE(sound) << "no sound in the export";
        EXPECT_EQ(sound->codec, "aac");
        EXPECT_EQ(sound->sampleRate, 48000);
        EXPECT_EQ(sound->channels, 1);
        EXPECT_NEAR(sound->seconds, 1.5 - start, 0.05);
        EXPECT_NEAR(sound->rms, source->rms, 0.05 * source->rms);
    }
}
