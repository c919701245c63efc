// The self-test's harness: its report lines, waits, option reading and run order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "model/model_maker.h"
#include "platform/defaults_store.h"
#include "platform/tasks.h"
#include "platform/jpeg_memory.h"
#include "platform/vision.h"
#include "selftest/self_test.h"
#include "support/dng_writer.h"
#include "support/temp_dir.h"

namespace k58 {
namespace {

struct Harness : ::testing::Test {
    test::TempDir dir;
    ManualScheduler scheduler;
    std::unique_ptr<DefaultsStore> defaults = std::make_unique<DefaultsStore>(dir / "defaults.json");
    ModelOwner model = makeModelState(ModelEnvironment{&scheduler, defaults.get()});
    std::vector<std::string> lines;

    void SetUp() override {
        SelfTest::prepare(*model, {"k58"});
        SelfTest::setOutput([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override { SelfTest::setOutput({}); }
};

TEST_F(Harness, ChecksPrintTheirLineAndCountFailures) {
    SelfTest::check(true, "undo restores the previous step");
    SelfTest::check(false, "redo");
    SelfTest::check(false, "redo");
    EXPECT_EQ(lines, (std::vector<std::string>{"PASS  undo restores the previous step", "FAIL  redo", "FAIL  redo"}));
    EXPECT_EQ(SelfTest::failures, 2);
}

// Runs a task to its end on the hand-driven clock, 10 ms at a time; the time it took.
Millis drive(ManualScheduler& scheduler, Task task, const bool& done) {
    auto start = scheduler.now();
    std::move(task).start();
    for (int i = 0; i < 100000 && !done; ++i) scheduler.advance(Millis(10));
    return std::chrono::duration_cast<Millis>(scheduler.now() - start);
}

TEST_F(Harness, WaitsPollUntilTheConditionHoldsOrTheTimeIsUp) {
    struct Case {
        const char* what;
        double timeout;
        int trueAfterMs;  // the condition holds from this time on; -1 never
        bool expected;
        int minMs, maxMs;  // when the wait returned
    };
    const Case cases[] = {
        {"already true: no sleep", 30, 0, true, 0, 0},
        {"true after 1 s: the next poll sees it", 30, 1000, true, 1000, 1100},
        {"never true: false at the deadline", 2, -1, false, 2000, 2100},
        {"true only at the deadline: the last look sees it", 0.95, 950, true, 950, 1000},
    };
    for (const Case& c : cases) {
        auto start = scheduler.now();
        bool done = false, result = false;
        auto condition = [&] {
            auto t = std::chrono::duration_cast<Millis>(scheduler.now() - start).count();
            return c.trueAfterMs >= 0 && t >= c.trueAfterMs;
        };
        auto task = [&]() -> Task {
            result = co_await SelfTest::waitFor(c.timeout, condition);
            done = true;
        };
        Millis took = drive(scheduler, task(), done);
        EXPECT_TRUE(done) << c.what;
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_GE(took.count(), c.minMs) << c.what;
        EXPECT_LE(took.count(), c.maxMs) << c.what;
    }
}

TEST_F(Harness, ValueOptionsTakeTheNextArgumentAndATrailingOneIsAbsent) {
    SelfTest::prepare(*model, {"k58", "--open", "p", "--out", "/x/y", "--out", "/z", "--cube"});
    EXPECT_EQ(SelfTest::value("--out"), "/x/y");
    EXPECT_EQ(SelfTest::value("--cube"), std::nullopt);
    EXPECT_EQ(SelfTest::value("--ref"), std::nullopt);
    EXPECT_EQ(SelfTest::outputFolder(), std::filesystem::path("/x/y"));
    SelfTest::prepare(*model, {"k58", "--selftest", "--out"});
    EXPECT_EQ(SelfTest::outputFolder(), std::filesystem::temp_directory_path());
}

std::vector<std::string> names(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (const auto& s : SelfTest::plan(args)) out.push_back(s.name);
    return out;
}

TEST_F(Harness, TheRunOrderAndTheSelections) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> groups;
    };
    const std::vector<std::string> full{"classic", "film lab", "colour tab", "professional tools",
                                        "second film set", "third film set", "workflow", "selling and retouch",
                                        "shooting workflow", "further features", "studio", "studio, second set",
                                        "batch one", "edit safety", "grade matching", "look builder"};
    std::vector<std::string> withVideo = full;
    withVideo.insert(withVideo.begin() + 8, "video");
    const Case cases[] = {
        {{"k58", "--selftest"}, full},
        {{"k58", "--selftest", "--video", "clip.mov"}, withVideo},
        {{"k58", "--selftest", "--video"}, full},  // a trailing value option counts as absent
        {{"k58", "--selftest-new", "--match-only", "--safety-only"}, {"edit safety"}},
        {{"k58", "--selftest-new", "--batch1-only"}, {"batch one"}},
        {{"k58", "--selftest-new", "--builder-only", "--batch1-only"}, {"look builder"}},
        {{"k58", "--selftest-new", "--shoot-only"}, {"shooting workflow", "further features"}},
        {{"k58", "--selftest-new"}, {"selling and retouch", "shooting workflow", "further features"}},
        {{"k58", "--batch1-only"}, full},  // the selection flags need --selftest-new
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(c.args), c.groups) << c.args.back();
        // Every group of every selection runs something: none is only a name.
        for (const auto& step : SelfTest::plan(c.args)) EXPECT_TRUE(step.run) << step.name;
    }
}

TEST_F(Harness, TheSummaryAndTheExitStatus) {
    // The grade-matching group alone: with no photo open only its six synthetic checks run.
    SelfTest::prepare(*model, {"k58", "--selftest-new", "--match-only"});
    SelfTest::setOutput([this](const std::string& line) { lines.push_back(line); });
    int status = -1;
    bool done = false;
    auto task = [&]() -> Task {
        co_await SelfTest::run(*model, [&](int s) { status = s; });
        done = true;
    };
    // No photo opens: the first check fails after its 30 s wait, the rest still runs.
    drive(scheduler, task(), done);
    ASSERT_TRUE(done);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines.front(), "FAIL  photo opens and renders (0 photos in strip)");
    EXPECT_EQ(lines[1].rfind("PASS  a matte reference lifts the blacks (", 0), 0u) << lines[1];
    for (std::size_t i = 1; i < 7; ++i) EXPECT_EQ(lines[i].rfind("PASS  ", 0), 0u) << lines[i];
    EXPECT_EQ(lines.back(), "1 FAILED");
    EXPECT_EQ(status, 1);
}

TEST(SelfTestNumbers, ShortestFormOfADouble) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{1.0, "1.0"},   {-0.35, "-0.35"},   {12.5, "12.5"},    {1e-05, "1e-05"},  {0.0001, "0.0001"},
                          {0.0, "0.0"},   {100.0, "100.0"},   {1e16, "1e+16"},   {1.5e16, "1.5e+16"}, {123456.0, "123456.0"},
                          {0.1 + 0.2, "0.30000000000000004"}, {-2.5e-7, "-2.5e-07"}};
    for (const Case& c : cases) EXPECT_EQ(SelfTest::shortest(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace k58

namespace k58 {
namespace {

TEST_F(Harness, TheMaskMathsChecksAllPassOnTheRealEngine) {
    const std::int64_t before = SelfTest::failures;
    Engine engine;
    SelfTest::maskMaths(engine);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    ASSERT_EQ(lines.size(), 6u) << all;
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("PASS  ", 0), 0u) << line;
    EXPECT_EQ(SelfTest::failures, before);
}

TEST_F(Harness, TheSkinPatchChecksAllPassOnTheRealEngine) {
    const std::int64_t before = SelfTest::failures;
    Engine engine;
    SelfTest::portraitSkinChecks(engine);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    ASSERT_EQ(lines.size(), 3u) << all;
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("PASS  ", 0), 0u) << line;
    EXPECT_EQ(SelfTest::failures, before);
}

struct PortraitGroupCase {
    const char* name;
    std::optional<std::filesystem::path> photo;
    std::vector<std::string> starts;  // each printed line's beginning, in order
};

TEST_F(Harness, ThePortraitGroupOnAFaceAFolderAndAClip) {
    if (!vision::modelAvailable(vision::Model::faceDetector)) GTEST_SKIP() << "no face model: run scripts/setup-deps";
    const std::filesystem::path fixtures = std::filesystem::path(K58_SOURCE_DIR) / "tests/fixtures/vision";
    const std::vector<PortraitGroupCase> cases{
        {"a photo with a face", fixtures / "astronaut.jpg",
         {"PASS  faces are found for portrait retouching (1)", "PASS  skin smoothing", "PASS  \u2026and much more",
          "PASS  \u2026and keeps", "PASS  \u2026and leaves everything", "PASS  Brighten eyes",
          "PASS  portrait settings are saved"}},
        {"a photo without one", fixtures / "coffee.jpg", {"SKIP  faces are found for portrait retouching: no face", "PASS  skin smoothing", "PASS  \u2026and much more",
          "PASS  \u2026and keeps"}},
        {"a folder", fixtures, {"FAIL  portrait: decode"}},
        {"a clip", fixtures / "clip.mov", {"FAIL  portrait: the photo"}},
        {"nothing open", std::nullopt, {"FAIL  portrait: the photo"}},
    };
    Engine engine;
    for (const PortraitGroupCase& c : cases) {
        lines.clear();
        SelfTest::portraitPhotoChecks(engine, c.photo);
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        ASSERT_EQ(lines.size(), c.starts.size()) << c.name << "\n" << all;
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.starts[i], 0), 0u) << c.name << ": " << lines[i];
    }
}

TEST_F(Harness, TheHdrGroupIsSilentWithoutARawPhoto) {
    const auto jpeg = dir / "photo.jpg";
    const auto bytes = jpegData(Image::constant({1800, 1200}, 0.5f, 0.5f, 0.5f), ColourSpace::sRGB, 0.9);
    test::writeFileBytes(jpeg, *bytes);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"k58"}, {"k58", "--open"}, {"k58", "--open", dir.path().string()},
          {"k58", "--open", jpeg.string()}}) {
        lines.clear();
        SelfTest::prepare(*model, args);
        SelfTest::hdrTests(*model, dir.path());
        EXPECT_TRUE(lines.empty()) << args.back();
        EXPECT_EQ(SelfTest::failures, 0);
    }
}

TEST_F(Harness, TheHdrGroupPassesOnARawPhotoWithBrightParts) {
    test::DngSpec spec;
    spec.width = 1800;
    spec.height = 1200;
    // The grey quadrant at 0.7 goes well above white at +1.3 EV.
    spec.quadrants[3] = {0.7, 0.7, 0.7};
    test::writeDng(dir / "raw.dng", spec);
    SelfTest::prepare(*model, {"k58", "--open", (dir / "raw.dng").string()});
    SelfTest::hdrTests(*model, dir.path());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("PASS  HDR export (HEIC): gain map and headroom written", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("PASS  HDR export (JPEG): an Ultra HDR file", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("info  ", 0), 0u) << lines[2];
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "hdr.heic"));
    EXPECT_TRUE(std::filesystem::exists(dir / "hdr.jpg"));
}

TEST_F(Harness, TheHdrGroupFailsOnceWhenItsExportsCannotBeWritten) {
    test::DngSpec spec;
    test::writeDng(dir / "raw.dng", spec);
    std::filesystem::create_directories(dir / "hdr.heic" / "inside");
    SelfTest::prepare(*model, {"k58", "--open", (dir / "raw.dng").string()});
    SelfTest::hdrTests(*model, dir.path());
    EXPECT_EQ(lines, (std::vector<std::string>{"FAIL  HDR export: files written"}));
    EXPECT_EQ(SelfTest::failures, 1);
}

}  // namespace
}  // namespace k58
