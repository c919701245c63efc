/*
 * Drives VideoWriter from start to finish on tiny generated pictures and checks the result from
 * outside, with ffprobe, packet checksums, atom offsets and folder listings, or by decoding frames
 * again through Video. The usual path is options, then frames written at rising positions, then
 * finish(), which puts the movie under its own name. Until then the frames go to a hidden
 * temporary file in the same folder, so several tests look for dot files as well as for the movie.
 * Tests about cancelling, failure, prepared frames or two writers at once handle the writer
 * directly, because the moment it finishes or is destroyed is what they examine.
 */
#include "platform/error.h"
#include "platform/video.h"
#include "platform/video_writer.h"
#include "support/clip_writer.h"
#include "support/movie_probe.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>

#include <sys/prctl.h>

using namespace k58;
using k58::test::TempDir;

namespace video_writer_test {
namespace {

// A picture that changes from frame to frame: a horizontal ramp and a frame-numbered band.
Image picture(Extent size, int frame) {
    // Four floats a pixel, rows packed without padding, which is what the index arithmetic below
    // assumes.
    std::vector<float> px(size.pixelCount() * 4);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            float* p = px.data() + (std::size_t(y) * std::size_t(size.width) + std::size_t(x)) * 4;
            p[0] = float(x) / float(size.width);
            // Only the lower half depends on the frame. Frames 0, 1, 2 and 3 give 0, 0.37, 0.74
            // and 0.11, and as 37 and 100 share no factor, a level comes back only after 100
            // frames.
            p[1] = y < size.height / 2 ? 0.2f : float((frame * 37) % 100) / 100.0f;
            p[2] = 0.5f;
            p[3] = 1;
        }
    return Image::fromPixels(size, std::move(px));
}

// The loop index serves both as the picture's number and as its position in the movie, so
// positions run from 0 without gaps. Leaving out finish() would lose the movie when the writer
// goes out of scope.
void writeMovie(const std::filesystem::path& to, VideoWriterOptions options, int frames) {
    VideoWriter writer(to, options);
    for (int i = 0; i < frames; ++i) writer.write(picture(options.size, i), i);
    writer.finish();
}

// A movie with sound and a timecode made by FFmpeg's own generators, to copy sound from.
bool makeSoundClip(const std::filesystem::path& to, const std::string& audioCodec, double seconds = 1) {
    // Picture and tone get the same length, so at the default of one second the clip matches the
    // 24 frames the sound tests write. The -y lets a clip replace an earlier one of the same name
    // without a question.
    const auto r = test::runProgram(
        "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=24:duration=" + std::to_string(seconds),
                   "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds),
                   "-c:v", "mpeg4", "-c:a", audioCodec, "-timecode", "01:00:00:00", to.string()},
        60);
    // A failed run, for example from an FFmpeg without the wanted audio encoder, comes back as
    // false, and callers assert on it before using the clip.
    return r.status == 0;
}

// Finds a writer's temporary movie without knowing its name, since it begins with a dot. An empty
// result after a movie is finished means nothing was left beside it.
std::vector<std::string> hiddenFiles(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& name : test::folderNames(folder))
        if (name.starts_with(".")) out.push_back(name);
    return out;
}

}  // namespace

// GoogleTest builds a new fixture object for each test, so each has its own directory object. It
// also outlives the writers declared in a test's body, which still need the folder when they are
// destroyed.
class VideoWriterTest : public testing::Test {
protected:
    void SetUp() override {
        // Skipping here, in SetUp, keeps the test body from running at all, so the bodies may use
        // the tools without asking again.
        if (!test::haveFFmpegTools()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed (scripts/setup-deps)";
    }
    TempDir dir;
};

TEST_F(VideoWriterTest, EachEncodingIsWhatFFprobeReads) {
    // The rate is both given to the writer and expected back from the probe; the fields after it
    // are only expectations.
    struct Case {
        VideoEncoding encoding;
        const char* file;
        Rational rate;
        const char* codec;
        const char* profile;
        const char* tag;
        const char* pixelFormat;  // as FFmpeg's decoder gives it
        const char* brand;
    };
    const Case cases[] = {
        {VideoEncoding::prores422HQ, "hq.mov", {24, 1}, "prores", "HQ", "apch", "yuv422p10le", "qt  "},
        {VideoEncoding::prores422, "standard.mov", {24000, 1001}, "prores", "Standard", "apcn", "yuv422p10le", "qt  "},
        {VideoEncoding::prores4444, "4444.mov", {30000, 1001}, "prores", "4444", "ap4h", "yuv444p12le", "qt  "},
        {VideoEncoding::hevc, "hevc.mov", {25, 1}, "hevc", "Main 10", "hvc1", "yuv420p10le", "qt  "},
        {VideoEncoding::h264, "h264.mp4", {24000, 1001}, "h264", "High", "avc1", "yuv420p", "isom"},
    };
    constexpr int kFrames = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A missing encoder fails the test here instead of being passed over, and ends it, so the
        // cases after it do not run.
        ASSERT_TRUE(VideoWriter::canEncode(c.encoding)) << VideoWriter::encoderName(c.encoding);
        VideoWriterOptions options;
        options.encoding = c.encoding;
        options.size = {96, 64};
        options.frameRate = c.rate;
        writeMovie(dir / c.file, options, kFrames);

        // Must stay alive as long as the stream pointer below, which points into it.
        const test::ProbedMovie movie = test::probeMovie(dir / c.file);
        EXPECT_EQ(movie.brand, c.brand);
        const test::ProbedStream* v = movie.first("video");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->codec, c.codec);
        EXPECT_EQ(v->profile, c.profile);
        EXPECT_EQ(v->tag, c.tag);
        EXPECT_EQ(v->pixelFormat, c.pixelFormat);
        EXPECT_EQ(v->width, 96);
        EXPECT_EQ(v->height, 64);
        EXPECT_EQ(v->frames, kFrames);
        // Comparing the fraction as text keeps it exact: 24000/1001 must come back as just that,
        // not as a rounded 23.976.
        const std::string rate = std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den);
        EXPECT_EQ(v->rate, rate);
        EXPECT_EQ(v->averageRate, rate);
        // Twelve frames last 0.5005 s at 24000/1001 and 0.5 s at 24/1. That is less than the
        // tolerance, so it is the rate strings above that tell such neighbours apart.
        EXPECT_NEAR(v->duration, kFrames / c.rate.value(), 1e-3);
        EXPECT_EQ(v->primaries, "bt709");
        EXPECT_EQ(v->transfer, "bt709");
        EXPECT_EQ(v->matrix, "bt709");
        EXPECT_EQ(v->range, "tv");
        // The container's own colour atom, beside the stream's tags.
        EXPECT_GE(test::atomOffset(dir / c.file, "colr"), 0);
    }
    EXPECT_TRUE(hiddenFiles(dir.path()).empty());
}

TEST_F(VideoWriterTest, MPEG4IsOptimisedForNetworkUse) {
    VideoWriterOptions options;
    options.encoding = VideoEncoding::h264;
    options.size = {64, 48};
    writeMovie(dir / "web.mp4", options, 6);
    const long moov = test::atomOffset(dir / "web.mp4", "moov"), mdat = test::atomOffset(dir / "web.mp4", "mdat");
    // Checked before the comparison, because a negative offset for the index would pass the
    // less-than below by itself.
    ASSERT_GE(moov, 0);
    ASSERT_GE(mdat, 0);
    EXPECT_LT(moov, mdat) << "the index comes before the media";
}

// x264's frames go on 4 KB pages while an encoder asked for them lives, and the process's own
// setting comes back once the last of two writers at once is gone (a window that went on
// without 2 MB pages would be slower); an H.264 writer not asked, and other encoders, leave it alone.
TEST_F(VideoWriterTest, LargePagesAreOffOnlyWhileAnH264EncoderAskedForSmallPagesLives) {
    // The kernel's flag belongs to the whole process, not to a writer, which is why two writers
    // can get in each other's way. A failed call returns -1 and so reads as not off.
    const auto largePagesOff = [] { return ::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1; };
    ASSERT_FALSE(largePagesOff()) << "the test process starts with large pages allowed";
    struct Case {
        VideoEncoding encoding;
        bool asked;
        bool off;
    };
    // The first case asks and gets small pages, the second is H.264 that does not ask, and the
    // third asks with an encoder for which the request has no effect.
    for (const Case c : {Case{VideoEncoding::h264, true, true}, Case{VideoEncoding::h264, false, false},
                         Case{VideoEncoding::prores422, true, false}}) {
        // An encoder that is not available drops only its own case here.
        if (!VideoWriter::canEncode(c.encoding)) continue;
        SCOPED_TRACE(std::string(VideoWriter::encoderName(c.encoding)) + (c.asked ? " asked" : " not asked"));
        VideoWriterOptions options;
        options.encoding = c.encoding;
        options.smallPages = c.asked;
        options.size = {64, 48};
        // Held in an optional so that reset() can destroy it at a chosen point while the second
        // writer is still in scope.
        std::optional<VideoWriter> first(std::in_place, dir / "first.mov", options);
        EXPECT_EQ(largePagesOff(), c.off);
        std::optional<VideoWriter> second(std::in_place, dir / "second.mov", options);
        // The writers go in the order they came. If each one simply put back the setting it had
        // found, the first would turn large pages on again here, under the second.
        first.reset();
        EXPECT_EQ(largePagesOff(), c.off) << "while the second writer lives";
        second->write(picture(options.size, 0), 0);
        second->finish();
        second.reset();
        // Asked after the writer is destroyed, not right after finish(), so the test ties the
        // setting to the writer's lifetime.
        EXPECT_FALSE(largePagesOff()) << "once the last writer is gone";
    }
}

TEST_F(VideoWriterTest, WorkingSpaceColoursSurviveTheRoundTrip) {
    // Flat patches in the working space: the writer's sRGB curve and matrix are the inverse
    // of what the clip reader applies.
    const std::array<std::array<float, 3>, 4> colours{{{0, 0, 0}, {1, 1, 1}, {0.2158f, 0.2158f, 0.2158f}, {0.6f, 0.05f, 0.1f}}};
    VideoWriterOptions options;
    options.encoding = VideoEncoding::prores4444;
    options.size = {64, 48};
    {
        VideoWriter writer(dir / "patches.mov", options);
        for (int i = 0; i < int(colours.size()); ++i) {
            const auto& c = colours[std::size_t(i)];
            writer.write(Image::constant(options.size, c[0], c[1], c[2]), i);
        }
        // The block ends with the movie complete and the writer gone, before any frame is read
        // back.
        writer.finish();
    }
    // Brings linear values to the 0 to 255 scale of sRGB codes, so the tolerance of 1.0 below
    // means one 8-bit step in shadows and highlights alike. The patch of 0.2158 becomes about 128.
    const auto encode = [](float v) {
        return 255.0 * (v <= 0.0031308f ? 12.92 * v : 1.055 * std::pow(double(v), 1 / 2.4) - 0.055);
    };
    for (int i = 0; i < int(colours.size()); ++i) {
        SCOPED_TRACE(i);
        // Frames are fetched by time, so this counts on the default frame rate being 24: patch 3
        // is asked for at 0.125 s.
        const Image frame = Video::frame(dir / "patches.mov", i / 24.0);
        // The middle of the 64 by 48 picture, away from its edges.
        const auto p = frame.pixel(32, 24);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(encode(p[std::size_t(k)]), encode(colours[std::size_t(i)][std::size_t(k)]), 1.0) << "channel " << k;
    }
}

TEST_F(VideoWriterTest, APictureWithWorkPendingIsWrittenAsItsFinishedPixels) {
    // Rows that differ, over bands of rows that do not divide the height: a picture read where
    // it lies must give each band its own rows, as the one with work pending gives them.
    VideoWriterOptions options;
    options.encoding = VideoEncoding::prores4444;
    options.size = {40, 38};
    // Blue is worked out from red, so it shows whether the pending step ran: at x = 30 red is 0.75
    // and blue becomes 0.7, where the plain picture has 0.5.
    const Image pending = picture(options.size, 3).applied([](float* px, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) px[4 * k + 2] = 0.1f + 0.8f * px[4 * k];
    });
    // Guards the point of the test: if the step had already been carried out, both movies would
    // take the same path and agreeing would prove nothing.
    ASSERT_TRUE(pending.hasPendingKernels());
    const Image finished = pending.flattened();
    ASSERT_FALSE(finished.hasPendingKernels());
    // Everything but the state of the picture is the same for both movies, so a difference between
    // them can only come from how prepare() reads it.
    for (const auto& [name, shown] : {std::pair{"pending.mov", pending}, std::pair{"finished.mov", finished}}) {
        VideoWriter writer(dir / name, options);
        writer.write(writer.prepare(shown), 0);
        writer.finish();
    }
    const Image a = Video::frame(dir / "pending.mov", 0), b = Video::frame(dir / "finished.mov", 0);
    ASSERT_EQ(a.extent(), options.size);
    ASSERT_EQ(b.extent(), options.size);
    // Goes through each row, since a band given the wrong rows would show there, but samples only
    // columns 0, 13, 26 and 39. Equality is exact because equal input to the same encoder should
    // decode alike.
    for (int y = 0; y < options.size.height; ++y)
        for (int x = 0; x < options.size.width; x += 13)
            for (std::size_t k = 0; k < 3; ++k) ASSERT_EQ(a.pixel(x, y)[k], b.pixel(x, y)[k]) << x << ", " << y;
    // And the rows are the picture's own: the blue ramp across, the band of the frame down.
    const auto p = b.pixel(30, 30);
    // Blue is about 0.7 at x = 30 and 0.2 at x = 5 before encoding, a gap far wider than coding
    // loss.
    EXPECT_GT(p[2], b.pixel(5, 30)[2]);
}

TEST_F(VideoWriterTest, EightAndSixteenBitRGBFrames) {
    VideoWriterOptions options;
    options.encoding = VideoEncoding::prores4444;
    options.size = {32, 16};
    {
        VideoWriter writer(dir / "rgb.mov", options);
        std::vector<std::uint8_t> rgb8(32 * 16 * 3);
        for (std::size_t i = 0; i < rgb8.size(); i += 3) rgb8[i] = 200, rgb8[i + 1] = 40, rgb8[i + 2] = 90;
        // The second argument is the row length in bytes: 32 pixels of 3 bytes here, and 32 pixels
        // of four 16-bit samples, so 32 * 8, for the next frame.
        writer.write(writer.prepare(rgb8.data(), 32 * 3, RgbLayout::rgb8), 0);
        std::vector<std::uint16_t> rgba16(32 * 16 * 4);
        // Multiplying by 257 spreads an 8-bit code over 16 bits exactly, as 255 * 257 is 65535. So
        // 128 is stored as 32896 and should read back as 128.
        for (std::size_t i = 0; i < rgba16.size(); i += 4)
            rgba16[i] = 10 * 257, rgba16[i + 1] = 128 * 257, rgba16[i + 2] = 250 * 257, rgba16[i + 3] = 65535;
        writer.write(writer.prepare(rgba16.data(), 32 * 8, RgbLayout::rgba16), 1);
        writer.finish();
    }
    // Undoes the reader's conversion to linear light, so the results compare directly with the
    // codes put in.
    const auto code = [](const Image& f, int k) {
        const double v = f.pixel(16, 8)[std::size_t(k)];
        return 255.0 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
    };
    const Image first = Video::frame(dir / "rgb.mov", 0), second = Video::frame(dir / "rgb.mov", 1 / 24.0);
    EXPECT_NEAR(code(first, 0), 200, 1);
    EXPECT_NEAR(code(first, 1), 40, 1);
    EXPECT_NEAR(code(first, 2), 90, 1);
    EXPECT_NEAR(code(second, 0), 10, 1);
    EXPECT_NEAR(code(second, 1), 128, 1);
    EXPECT_NEAR(code(second, 2), 250, 1);
}

TEST_F(VideoWriterTest, TimecodeAndRotationAreKept) {
    VideoWriterOptions options;
    options.encoding = VideoEncoding::prores422HQ;
    options.size = {96, 64};
    options.frameRate = {25, 1};
    options.timecode = "10:00:00:05";
    options.quarterTurns = 1;
    writeMovie(dir / "portrait.mov", options, 5);
    const test::ProbedMovie movie = test::probeMovie(dir / "portrait.mov");
    const test::ProbedStream* v = movie.first("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->timecode, "10:00:00:05");
    EXPECT_EQ(v->rotation, -90);  // ffprobe counts anticlockwise
    // The frames are stored as 96 by 64; with the quarter turn applied, the reader reports width
    // and height exchanged.
    EXPECT_EQ(Video::info(dir / "portrait.mov").pixelSize, (Extent{64, 96}));
}

TEST_F(VideoWriterTest, SoundIsCopiedPacketForPacket) {
    struct Case {
        const char* source;
        const char* audioCodec;
        const char* out;
        VideoEncoding encoding;
    };
    const Case cases[] = {
        {"aac.mp4", "aac", "aac.mp4", VideoEncoding::h264},
        {"aac.mov", "aac", "aac.mov", VideoEncoding::prores422},
        {"pcm.mov", "pcm_s16le", "pcm.mov", VideoEncoding::prores422HQ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const auto source = dir / ("source-" + std::string(c.source));
        ASSERT_TRUE(makeSoundClip(source, c.audioCodec));
        VideoWriterOptions options;
        options.encoding = c.encoding;
        options.size = {96, 64};
        // Starts at 0 and has no end, so the whole sound is taken.
        options.audio = AudioPassthrough{source, 0, std::nullopt};
        const auto out = dir / c.out;
        writeMovie(out, options, 24);
        const auto original = test::packetChecksums(source, "a"), copied = test::packetChecksums(out, "a");
        // Without this, two empty lists would count as a perfect copy.
        ASSERT_FALSE(original.empty());
        // Compares number, order and content of the packets at once; sound that had been decoded
        // and encoded again would not pass in general.
        EXPECT_EQ(copied, original);
        const test::ProbedMovie probed = test::probeMovie(out);  // kept: `a` points into it
        const test::ProbedStream* a = probed.first("audio");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->codec, c.audioCodec);
    }
}

TEST_F(VideoWriterTest, TrimmedSoundIsARunOfTheSourcePackets) {
    const auto source = dir / "source.mov";
    ASSERT_TRUE(makeSoundClip(source, "pcm_s16le", 2));
    VideoWriterOptions options;
    options.encoding = VideoEncoding::prores422;
    options.size = {96, 64};
    // Keeps the middle second of a two-second source.
    options.audio = AudioPassthrough{source, 0.5, 1.5};
    writeMovie(dir / "trimmed.mov", options, 24);
    const auto original = test::packetChecksums(source, "a"), copied = test::packetChecksums(dir / "trimmed.mov", "a");
    ASSERT_FALSE(copied.empty());
    // About half of the packets should remain. The wide limits, a quarter and three quarters,
    // leave room for cuts that fall inside a packet.
    EXPECT_LT(copied.size(), original.size() * 3 / 4);
    EXPECT_GT(copied.size(), original.size() / 4);
    // Looks for the copied packets as one unbroken stretch. An empty list would be found at the
    // very beginning, hence the check above that something was copied.
    const auto at = std::search(original.begin(), original.end(), copied.begin(), copied.end());
    EXPECT_NE(at, original.end()) << "the copied packets are a run of the source's";
    EXPECT_NE(at, original.begin()) << "the first half second is left out";
    const test::ProbedMovie probed = test::probeMovie(dir / "trimmed.mov");  // kept: `a` points into it
    const test::ProbedStream* a = probed.first("audio");
    ASSERT_NE(a, nullptr);
    // Whole packets are copied, so the length may miss the requested second by a little.
    EXPECT_NEAR(a->duration, 1.0, 0.05);
}

// MPEG-4 holds no PCM: its sound goes in as AAC, as every MPEG-4 writer makes it, and stays
// as long and as loud as it was.
TEST_F(VideoWriterTest, SoundTheContainerCannotHoldGoesInAsAac) {
    const auto source = dir / "pcm.mov";
    ASSERT_TRUE(makeSoundClip(source, "pcm_s16le", 1));
    VideoWriterOptions options;
    options.encoding = VideoEncoding::h264;
    options.size = {96, 64};
    options.audio = AudioPassthrough{source, 0, std::nullopt};
    VideoWriter writer(dir / "web.mp4", options);
    for (int i = 0; i < 24; ++i) writer.write(picture(options.size, i), i);
    writer.finish();
    const test::ProbedMovie movie = test::probeMovie(dir / "web.mp4");
    const test::ProbedStream* a = movie.first("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec, "aac");
    EXPECT_NEAR(a->duration, 1.0, 0.05);
    const auto pcm = test::readSound(source), aac = test::readSound(dir / "web.mp4");
    ASSERT_TRUE(pcm && aac);
    EXPECT_EQ(aac->sampleRate, 48000);
    // AAC is lossy, so loudness is compared as an overall level within a tenth, not sample by
    // sample.
    EXPECT_NEAR(aac->rms, pcm->rms, 0.1 * pcm->rms);
    // The writer is still in scope here, so it is finish(), not the destructor, that must have
    // cleared the hidden files.
    EXPECT_TRUE(hiddenFiles(dir.path()).empty());
}

TEST_F(VideoWriterTest, UnfinishedMovieLeavesTheDestinationAsItWas) {
    {
        // The inner block closes the stream, so the text is on disk before a writer is opened on
        // the same name.
        std::ofstream(dir / "keep.mov") << "the user's own file";
    }
    VideoWriterOptions options;
    options.size = {64, 48};
    {
        VideoWriter writer(dir / "keep.mov", options);
        for (int i = 0; i < 3; ++i) writer.write(picture(options.size, i), i);
        EXPECT_TRUE(std::filesystem::exists(writer.temporaryPath()));
        // Being in the same folder puts the temporary on the destination's file system, where a
        // rename can replace the old file in one step.
        EXPECT_EQ(writer.temporaryPath().parent_path(), dir.path());
    }  // never finished
    // Comparing the full listing shows both that the old file is there and that the temporary went
    // with the writer.
    EXPECT_EQ(test::folderNames(dir.path()), std::vector<std::string>{"keep.mov"});
    std::ifstream in(dir / "keep.mov");
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "the user's own file");

    VideoWriter cancelled(dir / "new.mov", options);
    cancelled.write(picture(options.size, 0), 0);
    cancelled.cancel();
    // The cancelled writer has not been destroyed yet, so cancel() itself must remove the
    // temporary.
    EXPECT_EQ(test::folderNames(dir.path()), std::vector<std::string>{"keep.mov"});

    // Finishing replaces the old file with the whole movie.
    writeMovie(dir / "keep.mov", options, 3);
    EXPECT_EQ(test::probeMovie(dir / "keep.mov").first("video")->frames, 3);
    EXPECT_EQ(test::folderNames(dir.path()), std::vector<std::string>{"keep.mov"});
}

TEST_F(VideoWriterTest, NoHiddenMovieIsLeftBesideTheOldOne) {
    VideoWriterOptions options;
    options.size = {64, 48};
    // One that cannot be put in place (a folder holds the name) goes.
    std::filesystem::create_directories(dir / "taken.mov" / "inside");
    {
        VideoWriter writer(dir / "taken.mov", options);
        writer.write(picture(options.size, 0), 0);
        try {
            writer.finish();
            FAIL() << "put in place over a folder";
        } catch (const QuillfernError& e) {
            // The text is checked as well as the type, which is why this is a try block and not
            // EXPECT_THROW.
            EXPECT_STREQ(e.what(), "Couldn't put the movie in place.");
        }
    }
    EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{});

    // What a killed export left is cleared by the next movie written in that folder; a movie
    // another writer is still writing there stays.
    const std::string left = ".6F9619FF-8B86-D011-B42D-00C04FC964FF.mov";
    { std::ofstream(dir / left) << "the first half of a movie"; }
    {
        // It has the dot and the extension of a temporary movie, so clearing up by those two alone
        // would delete it.
        std::ofstream(dir / ".notes.mov") << "not one of ours";
    }
    VideoWriter other(dir / "other.mov", options);
    other.write(picture(options.size, 0), 0);
    // The temporary's name is not known in advance, so the expected names are sorted to line up
    // with the listing.
    std::vector<std::string> hidden{".notes.mov", other.temporaryPath().filename().string()};
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(hiddenFiles(dir.path()), hidden) << "the leftover is gone";
    VideoWriter next(dir / "next.mov", options);
    // Opening another writer in the folder is the risky moment for a movie still being written
    // there, so this is asked before either one finishes.
    EXPECT_TRUE(std::filesystem::exists(other.temporaryPath()));
    next.write(picture(options.size, 0), 0);
    next.finish();
    other.finish();
    // The folder that blocked the first movie is still in its place, and the foreign dot file has
    // survived all the writers.
    EXPECT_EQ(test::folderNames(dir.path()), (std::vector<std::string>{".notes.mov", "next.mov", "other.mov", "taken.mov"}));
}

TEST_F(VideoWriterTest, BadRequestsAreRefused) {
    VideoWriterOptions options;
    options.size = {63, 48};
    EXPECT_THROW(VideoWriter(dir / "odd.mov", options), std::invalid_argument);
    // Each bad value is put right before the next is tried, so each refusal has a single cause.
    options.size = {64, 48};
    options.frameRate = {0, 1};
    EXPECT_THROW(VideoWriter(dir / "norate.mov", options), std::invalid_argument);
    options.frameRate = {24, 1};
    try {
        VideoWriter writer(dir / "no such folder" / "a.mov", options);
        FAIL() << "wrote into a folder that is not there";
    } catch (const QuillfernError& e) {
        EXPECT_STREQ(e.what(), "Can't write a movie there.");
    }
    VideoWriter writer(dir / "size.mov", options);
    EXPECT_THROW(writer.prepare(picture({32, 32}, 0)), std::invalid_argument);
    // The first position may be 5, so a movie need not begin at 0, but using 5 again is refused.
    writer.write(picture(options.size, 0), 5);
    EXPECT_THROW(writer.write(picture(options.size, 1), 5), std::invalid_argument);
}
}  // namespace video_writer_test
