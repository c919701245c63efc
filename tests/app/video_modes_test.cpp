/*
 * Runs the executable's video modes as child processes and judges them by exit status, the text on
 * each output stream, the movie written and what is left in the folder. Fixture tests share a
 * small still and a 12-frame clip made afresh in a temporary folder, and probe the finished movies
 * for codec, size and frame count. The refusal tests also check that the source clip is unchanged
 * and that no stray output remains. The last two tests need more control over the child, so one
 * drives it through QProcess to interrupt it and the other runs it under a memory limit.
 */
#include "app_fixtures.h"
#include "platform/video_writer.h"
#include "support/clip_writer.h"
#include "support/movie_probe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <csignal>

using namespace k58;
using k58::test::joined;
using k58::test::runK58;

namespace video_modes_test {
namespace {

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
int lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

class VideoModes : public testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running, so the tests below can use
        // the probe without checking for the tools again.
        if (!test::haveFFmpegTools()) GTEST_SKIP() << "ffprobe is not installed (scripts/setup-deps)";
        test::writeTestJPEG(dir / "still.jpg", 96, 64);
        test::writeClip(dir / "clip.mov", {.frames = 12});
    }
    test::TempDir dir;
};

}  // namespace

TEST_F(VideoModes, TestClipOfHalfASecond) {
    const auto out = dir / "test.mov";
    const auto r = runK58({"--make-test-clip", (dir / "still.jpg").string(), out.string(), "--log", "slog3", "--seconds",
                           "0.5", "--static"});
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the text
    // starts with this phrase. The rest of the line may vary.
    EXPECT_EQ(r.out.rfind("wrote test clip in ", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
    const test::ProbedMovie probed = test::probeMovie(out);  // kept: `v` points into it
    const test::ProbedStream* v = probed.first("video");
    ASSERT_NE(v, nullptr);
    // Half a second at 24 frames a second: 0.5 × 24 = 12.
    EXPECT_EQ(v->frames, 12);
    EXPECT_EQ(v->profile, "HQ");
    // The still is only 96 pixels wide, so this width comes from the mode and not from the
    // picture.
    EXPECT_EQ(v->width, 1920);
}

TEST_F(VideoModes, VideoRenderInTheCodecAsked) {
    // A non-empty `warning` is a prefix pattern whose last character, the '*', is cut off before
    // comparing. An empty one means that no warning may appear at all.
    struct Case { std::vector<std::string> options; const char* out; const char* codec; int width; const char* warning; };
    // The clip is 64 wide, so 64 means unscaled and "--long 32" halves it. "H264" in capitals is
    // not accepted as a codec name: the run warns, then writes ProRes, as the .mov name alone does
    // for edit.mov. Each case has its own output name, so no case can pass on a movie left by
    // another.
    const Case cases[] = {
        {{"--codec", "h264", "--long", "32"}, "web.mp4", "h264", 32, ""},
        {{}, "web2.mp4", "h264", 64, ""},                      // the extension names H.264
        {{"--codec", "hevc"}, "hevc.mov", "hevc", 64, ""},
        {{}, "edit.mov", "prores", 64, ""},
        {{"--codec", "h264"}, "quicktime.mov", "h264", 64, ""},  // QuickTime holds H.264 too
        {{"--codec", "H264"}, "fallback.mov", "prores", 64, "warning: --codec \u201CH264\u201D*"},
        {{"--look", "no-such-look"}, "nolook.mov", "prores", 64, ""},  // graded without a look
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--render-video", (dir / "clip.mov").string(), (dir / c.out).string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(joined(args));
        const auto r = runK58(args, 120);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind("rendered video in ", 0), 0u) << r.out;
        EXPECT_NE(r.err.find("rendering video: 100%"), std::string::npos) << "progress goes to standard error";
        const std::string warning = c.warning;
        if (!warning.empty())
            EXPECT_EQ(r.err.rfind(warning.substr(0, warning.size() - 1), 0), 0u) << r.err;
        else
            EXPECT_EQ(r.err.find("warning:"), std::string::npos) << r.err;
        const test::ProbedMovie probed = test::probeMovie(dir / c.out);  // kept: `v` points into it
        const test::ProbedStream* v = probed.first("video");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->codec, c.codec);
        EXPECT_EQ(v->width, c.width);
        EXPECT_EQ(v->frames, 12);
    }
}

TEST_F(VideoModes, BadOperandsEndWithOneErrorLine) {
    // An `err` ending in '*' is a prefix of the whole error output, which must then be one line.
    // Any other `err` must equal the output from its last "error: " to the end, newline included.
    struct Case { std::vector<std::string> args; std::string err; };
    const std::string clip = (dir / "clip.mov").string(), still = (dir / "still.jpg").string();
    const Case cases[] = {
        {{"--make-test-clip", (dir / "missing.jpg").string(), (dir / "a.mov").string()}, "error: K-58 can't open*"},
        {{"--make-test-clip", still, (dir / "a.mov").string(), "--seconds", "-1"},
         "error: --seconds needs a length of at least 1/24 of a second.\n"},
        {{"--make-test-clip", still, (dir / "a.mov").string(), "--seconds", "inf"},
         "error: --seconds needs a length of at least 1/24 of a second.\n"},
        {{"--render-video", still, (dir / "a.mov").string()}, "error: \u201Cstill.jpg\u201D has no video.\n"},
        {{"--render-video", (dir / "missing.mov").string(), (dir / "a.mov").string()}, "error: \u201Cmissing.mov\u201D has no video.\n"},
        {{"--render-video", clip, (dir / "a.mp4").string(), "--codec", "prores422"},
         "error: ProRes 422 is written as a .mov file, not \u201Ca.mp4\u201D.\n"},
        {{"--render-video", clip, (dir / "a.mov").string(), "--long", "1"}, "error: --long needs a long edge of at least 2 pixels.\n"},
        {{"--render-video", clip, (dir / "no folder" / "a.mov").string()}, "error: Can't write a movie there.\n"},
        // The finished copy would take the clip's place.
        {{"--render-video", clip, clip}, "error: \u201Cclip.mov\u201D is the clip being exported; export it under another name.\n"},
        {{"--render-video", clip, (dir / "link.mov").string()},
         "error: \u201Clink.mov\u201D is the clip being exported; export it under another name.\n"},
    };
    // Must exist before the loop runs, as the last case writes through it. It has another name but
    // leads to the same clip, so comparing names alone would not catch it.
    std::filesystem::create_symlink(dir / "clip.mov", dir / "link.mov");
    // Size and time are taken before any run, so that the checks after the loop would show a clip
    // that had been rewritten.
    const auto clipBytes = std::filesystem::file_size(dir / "clip.mov");
    const auto clipTime = std::filesystem::last_write_time(dir / "clip.mov");
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const auto r = runK58(c.args, 60);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "") << "no line of success";
        if (c.err.back() == '*') {
            EXPECT_EQ(r.err.rfind(c.err.substr(0, c.err.size() - 1), 0), 0u) << r.err;
            EXPECT_EQ(lines(r.err), 1) << r.err;
        } else {
            // Drops whatever was printed before the error, such as a progress line. If there is no
            // "error: " at all, the whole text is compared, so the failure shows what was printed.
            EXPECT_EQ(r.err.substr(r.err.rfind("error: ") == std::string::npos ? 0 : r.err.rfind("error: ")), c.err);
            // The first and last occurrence are the same only when the phrase does not occur
            // twice.
            EXPECT_EQ(r.err.find("error: "), r.err.rfind("error: ")) << "one error line";
        }
    }
    // Several cases name a.mov as their output, so this one check after the loop covers them
    // together.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.mov"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.mp4"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.mov"));
    EXPECT_EQ(std::filesystem::file_size(dir / "clip.mov"), clipBytes);
    EXPECT_EQ(std::filesystem::last_write_time(dir / "clip.mov"), clipTime);
    for (const auto& name : test::folderNames(dir.path())) EXPECT_FALSE(name.starts_with(".")) << name;
}

// Ctrl+C during a render: the run ends with status 1 and one line, leaving neither the
// movie nor its unfinished copy. The stop is sent once the first progress line shows the
// frames are being written, with nine tenths of the clip still to go.
TEST_F(VideoModes, AStoppedRenderLeavesNothing) {
    test::writeClip(dir / "long.mov", {.width = 640, .height = 480, .frames = 480});
    QProcess run;
    // The progress is on standard error: waiting on standard output would let a quick render
    // end before the stop is sent.
    run.setReadChannel(QProcess::StandardError);
    run.start(K58_EXE, {"--render-video", QString::fromStdString((dir / "long.mov").string()),
                        QString::fromStdString((dir / "out.mov").string())});
    ASSERT_TRUE(run.waitForStarted(10000));
    std::string err;
    // Chunks are gathered in `err` because a read may end in the middle of the phrase. The state
    // check ends the loop if the render exits without printing it.
    while (err.find("rendering video: ") == std::string::npos && run.state() != QProcess::NotRunning) {
        run.waitForReadyRead(1000);
        err += run.readAllStandardError().toStdString();
    }
    ASSERT_EQ(run.state(), QProcess::Running) << "the render ended before it could be stopped:\n" << err;
    ::kill(pid_t(run.processId()), SIGINT);
    // A render that ignores the stop is killed and waited for before the test fails, so that no
    // child process outlives it.
    if (!run.waitForFinished(60000)) {
        run.kill();
        run.waitForFinished(5000);
        FAIL() << "the stopped render did not end within a minute";
    }
    err += run.readAllStandardError().toStdString();
    // NormalExit means the program ended by itself after SIGINT; a process killed by the signal
    // would be reported as CrashExit.
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1) << err;
    EXPECT_EQ(run.readAllStandardOutput().toStdString(), "") << "no line of success";
    EXPECT_EQ(err.substr(err.find("error: ")), "error: the video render was stopped; nothing was written.\n") << err;
    // The exact list rules out both out.mov and any leftover under another name.
    EXPECT_EQ(test::folderNames(dir.path()), (std::vector<std::string>{"clip.mov", "long.mov", "still.jpg"}));
}

// A clip whose header declares 16000 × 16000 frames (a few kilobytes) is refused as a still
// of that size is, before any frame is decoded: in a run whose memory is limited, the refusal
// comes at once with the still's sentence, using less memory than one of its frames takes,
// where the same clip at its real size renders.
TEST(VideoModesMemory, FramesTooLargeForMemoryAreRefusedBeforeAnyIsDecoded) {
    test::TempDir dir;
    {
        // The writer lives in its own block, so it is finished and destroyed before the file is
        // copied.
        VideoWriterOptions options;
        options.size = {64, 48};
        VideoWriter writer(dir / "small.mov", options);  // ProRes, whose decoder takes each frame's stated size
        // Three bytes a pixel with no padding, which gives the row length of 64 * 3 = 192 bytes
        // passed below.
        const std::vector<std::uint8_t> grey(64 * 48 * 3, 128);
        for (int i = 0; i < 3; ++i) writer.write(writer.prepare(grey.data(), 64 * 3, RgbLayout::rgb8), i);
        writer.finish();
    }
    std::filesystem::copy_file(dir / "small.mov", dir / "huge.mov");
    test::declareFrameSize(dir / "huge.mov", 16000, 16000);
    // 3 GiB, or 3145728 KB, has room for about three of the huge frames. Decoding a single one
    // might therefore succeed, and the peak measured below is what would reveal it.
    constexpr std::uint64_t kLimit = std::uint64_t(3) << 30;
    // 16000 × 16000 × 4 bytes is 1024000000, which is 1000000 KB.
    constexpr long kOneFrameKB = 16000L * 16000 * 4 / 1024;  // 10-bit 4:2:2, as the decoder holds it
    const std::string refusal = "error: K-58 can't open \u201Chuge.mov\u201D: it is too large for the memory available.\n";
    // "CLIP" and "OUT" only hold places 1 and 2 of `args`; the loop puts the real paths there.
    struct Case { std::vector<std::string> args; std::string out; };
    const Case cases[] = {
        {{"--render-video", "CLIP", "OUT"}, "out.mov"},
        {{"--render", "CLIP", "OUT"}, "out.jpg"},  // a frame, decoded as the window decodes it
    };
    for (const Case& c : cases) {
        // The huge clip goes first, so its check that no output exists cannot meet the small
        // clip's output. The small clip then shows that the memory limit by itself does not stop
        // the mode from working.
        for (const char* clip : {"huge.mov", "small.mov"}) {
            std::vector<std::string> args = c.args;
            args[1] = (dir / clip).string();
            args[2] = (dir / c.out).string();
            SCOPED_TRACE(joined(args));
            const auto r = test::runProgram(K58_EXE, args, 60, kLimit);
            if (std::string(clip) == "small.mov") {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_TRUE(std::filesystem::exists(dir / c.out));
                std::filesystem::remove(dir / c.out);
                continue;
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, refusal);
            EXPECT_EQ(r.out, "");
            // A peak of zero would pass the next check without anything having been measured.
            EXPECT_GT(r.peakKB, 0);
            EXPECT_LT(r.peakKB, kOneFrameKB) << "a frame was decoded before the refusal";
            EXPECT_FALSE(std::filesystem::exists(dir / c.out));
        }
    }
    for (const auto& name : test::folderNames(dir.path())) EXPECT_FALSE(name.starts_with(".")) << name;
}

}  // namespace video_modes_test
