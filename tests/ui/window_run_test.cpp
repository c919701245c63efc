// The windowed application run as a script runs it: on the offscreen platform (and once in
// a real X server under Xvfb), with a time limit on every run.
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <regex>

#include "support/temp_dir.h"

namespace k58::test {
namespace {

namespace fs = std::filesystem;

TEST(WindowRun, SnapshotOfAFolderHasTheWindowSize) {
    TempDir dir;
    std::string png = (dir / "window.png").string();
    auto r = runK58({"--open", photoFolder().string(), "--snapshot", png, "--quit", "--wait", "0.2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("snapshot 1500x940 -> " + png), std::string::npos) << r.out;
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1500, 940));
    // The photo is drawn: its sky-blue top shows in the middle of the window's upper half.
    QColor c = image.pixelColor(image.width() / 2, image.height() / 4);
    EXPECT_GT(c.blue(), c.red() + 30) << c.name().toStdString();
}

TEST(WindowRun, SnapshotOfTheColourTabWithAPin) {
    TempDir dir;
    std::string png = (dir / "colour.png").string();
    auto r = runK58({"--open", (photoFolder() / "photo-1.jpg").string(), "--tab", "colour", "--pin", "0.5,0.5",
                     "--pin-move", "40,0.02,0.05", "--snapshot", png, "--quit", "--wait", "0.2"});
    ASSERT_EQ(r.status, 0) << r.err;
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull()) << r.out;
    EXPECT_EQ(image.size(), QSize(1500, 940));
}

TEST(WindowRun, SnapshotUnderXvfb) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    TempDir dir;
    std::string png = (dir / "x11.png").string();
    auto r = runProgram("env", {"QT_QPA_PLATFORM=xcb", "xvfb-run", "-a", "-s", "-screen 0 1920x1200x24", K58_EXE,
                                "--open", photoFolder().string(), "--snapshot", png, "--quit", "--wait", "0.2"},
                        90);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull()) << r.out;
    EXPECT_EQ(image.size(), QSize(1500, 940));
}

TEST(WindowRun, FailedSnapshotWriteSaysSoAndExitsOne) {
    auto r = runK58({"--open", photoFolder().string(), "--snapshot", "/nonexistent-folder/a.png", "--quit", "--wait",
                     "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("snapshot failed"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" -> "), std::string::npos) << r.out;
}

// Nothing there to draw: a colour table, a text file, an empty folder, a device. The run
// still ends, and says the snapshot failed.
TEST(WindowRun, ASnapshotOfNothingToShowFailsAndEnds) {
    TempDir dir;
    { std::ofstream(dir / "look.cube") << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"; }
    { std::ofstream(dir / "notes.txt") << "not a photo\n"; }
    fs::create_directory(dir / "empty");
    for (const std::string& target : {(dir / "look.cube").string(), (dir / "notes.txt").string(),
                                     (dir / "empty").string(), std::string("/dev/zero")}) {
        const std::string png = (dir / "shot.png").string();
        auto r = runK58({"--open", target, "--snapshot", png, "--quit", "--wait", "0"});
        EXPECT_EQ(r.status, 1) << target << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("snapshot failed"), std::string::npos) << target << "\n" << r.out;
        EXPECT_FALSE(fs::exists(png)) << target;
    }
}

TEST(WindowRun, DragBenchmarkPrintsItsLine) {
    // A 60-step drag, its end and seven look clicks, each to its finished frame.
    auto r = runK58({"--open", photoFolder().string(), "--bench-drag", "60", "--quit", "--wait", "0"}, 110);
    ASSERT_EQ(r.status, 0) << r.err;
    // Every value reaches the screen (at least the last one's frame is shown), then the looks.
    std::regex line(R"(BENCH exposure 60 steps: median [0-9.]+ ms, p90 [0-9.]+ ms, max [0-9.]+ ms; ([0-9]+) frames )"
                    R"(shown, frame median [0-9.]+ ms, p90 [0-9.]+ ms\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, line)) << r.out;
    EXPECT_GE(std::stoi(m[1]), 1) << r.out;
    // The window's own share of those frames, one paint for each.
    std::smatch paint;
    ASSERT_TRUE(std::regex_search(r.out, paint, std::regex(R"(BENCH exposure paint: median [0-9.]+ ms, p90 [0-9.]+ ms, max [0-9.]+ ms; )"
                                                           R"(picture waited median [0-9.]+ ms, p90 [0-9.]+ ms \(([0-9]+) frames\)\n)")))
        << r.out;
    EXPECT_EQ(paint[1], m[1]) << r.out;
    // The drag's last frame is held against the settled frame of the same edit.
    std::smatch end;
    const std::regex endLine(R"(BENCH drag end: last live vs settled max difference ([0-9]+) codes)");
    ASSERT_TRUE(std::regex_search(r.out, end, endLine)) << r.out;
    EXPECT_LE(std::stoi(end[1]), 2) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(BENCH look click: median [0-9.]+ ms; finished frame median [0-9.]+ ms, max [0-9.]+ ms \([0-9]+ clicks\)\n)"))) << r.out;
}

// The window grows so a large photo's preview is as long as asked.
TEST(WindowRun, DragBenchmarkGrowsTheWindowToThePreviewEdge) {
    TempDir dir;
    const std::string large = (dir / "large.jpg").string();
    QImage big(2400, 1600, QImage::Format_RGB32);
    big.fill(QColor(90, 120, 160));
    ASSERT_TRUE(big.save(QString::fromStdString(large)));
    // A 2000-px drag takes 20 s on two free cores: the limit leaves room for a busy machine.
    auto grown = runK58({"--open", large, "--bench-drag", "8", "--preview-edge", "2000", "--quit", "--wait", "0"}, 110);
    EXPECT_EQ(grown.status, 0) << grown.err;
    std::smatch size;
    ASSERT_TRUE(std::regex_search(grown.out, size, std::regex("preview ([0-9]+)\u00d7([0-9]+)"))) << grown.out;
    EXPECT_GE(std::max(std::stoi(size[1]), std::stoi(size[2])), 1999) << grown.out;
    EXPECT_NE(grown.out.find("BENCH exposure 8 steps: median "), std::string::npos) << grown.out;
}

// A colour pin dragged on the Colour tab is timed as a slider is, and so is a stroke of the
// mask brush on the Masks tab, dab by dab.
TEST(WindowRun, DragBenchmarkTimesAPinAndABrush) {
    auto pin = runK58({"--open", photoFolder().string(), "--bench-drag", "8", "--bench-key", "pin", "--quit", "--wait",
                       "0"});
    EXPECT_EQ(pin.status, 0) << pin.err;
    EXPECT_NE(pin.out.find("BENCH pin 8 steps: median "), std::string::npos) << pin.out;
    auto brush = runK58({"--open", photoFolder().string(), "--bench-drag", "8", "--bench-key", "brush", "--quit",
                         "--wait", "0"});
    EXPECT_EQ(brush.status, 0) << brush.err;
    EXPECT_NE(brush.out.find("BENCH brush 8 steps: median "), std::string::npos) << brush.out;
}

// A quit or the screenshot (which fails, its folder missing, and ends the run) would follow the
// unknown key's line at once, so the run is watched for a while after that line, not to a limit.
TEST(WindowRun, DragBenchmarkOfAnUnknownKeyNeitherQuitsNorTakesTheScreenshot) {
    TempDir dir;
    std::string script = R"(
exe="$1"; log="$2"; folder="$3"; start="$4"; after="$5"
"$exe" --open "$folder" --bench-drag 4 --bench-key nope --wait 0 --snapshot /nonexistent-folder/b.png --quit >"$log" 2>&1 &
pid=$!
i=0
while [ $i -lt $((start * 20)) ] && kill -0 $pid 2>/dev/null && ! grep -q "BENCH unknown key" "$log"; do sleep 0.05; i=$((i + 1)); done
grep -q "BENCH unknown key" "$log" && sleep "$after"
if kill -0 $pid 2>/dev/null; then echo "still running"; kill -KILL $pid; fi
wait $pid
cat "$log"
)";
    std::string log = (dir / "k58.log").string();
    auto r = runProgram("sh", {"-c", script, "sh", K58_EXE, log, photoFolder().string(), std::to_string(childSeconds(20)),
                               std::to_string(childSeconds(2))},
                        childSeconds(40));
    EXPECT_NE(r.out.find("BENCH unknown key nope"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("still running"), std::string::npos) << "an unknown key neither quits nor takes the screenshot: "
                                                             << r.out << r.err;
    EXPECT_EQ(r.out.find("snapshot"), std::string::npos) << r.out;
}

TEST(WindowRun, ASecondLaunchHandsItsFilesToTheRunningOne) {
    if (std::system("command -v dbus-run-session >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "dbus-run-session is not installed";
    TempDir dir;
    std::string photo = (photoFolder() / "photo-1.jpg").string();
    // Its own session bus: the first launch claims the name, the second forwards and ends,
    // and the first says what it was handed before SIGTERM ends it.
    std::string script = R"(
exe="$1"; photo="$2"; log="$3"
QUILLFERN_DEBUG=1 "$exe" 2>"$log" >/dev/null &
first=$!
for i in $(seq 1 300); do grep -q "on the session bus" "$log" && break; sleep 0.1; done
grep -q "on the session bus" "$log" || { echo "first launch never claimed the name"; kill -TERM $first; exit 3; }
timeout "$4" "$exe" "$photo"
echo "second=$?"
for i in $(seq 1 100); do grep -q "handed over" "$log" && break; sleep 0.1; done
kill -TERM $first
wait $first
echo "first=$?"
)";
    std::string log = (dir / "first.log").string();
    auto r = runProgram("dbus-run-session", {"--", "sh", "-c", script, "sh", K58_EXE, photo, log, std::to_string(childSeconds(30))},
                        childSeconds(100));
    std::ifstream in(log);
    std::string firstErr((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(r.status, 0) << r.out << r.err << firstErr;
    EXPECT_NE(r.out.find("second=0"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("first=0"), std::string::npos) << "SIGTERM quits as the menu does: " << r.out;
    EXPECT_NE(firstErr.find("opening 1 file(s) handed over by another launch: " + photo), std::string::npos)
        << firstErr;
}

TEST(WindowRun, ScriptedRunsNeedAPrivateSupportFolder) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--bench-drag", "60", "--quit"},
                                          {"--open", photoFolder().string(), "--rate", "5", "--quit"}}) {
        auto r = runK58WithoutSupport(args, 20);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("QUILLFERN_SUPPORT"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Runs k58 as a person trying it out would, with a home folder of its own and no XDG
// folders set, and a support folder outside that home.
RunResult runInHome(const fs::path& home, const fs::path& support, const std::vector<std::string>& args) {
    std::vector<std::string> all{"-u", "XDG_CONFIG_HOME", "-u", "XDG_DATA_HOME", "-u", "XDG_CACHE_HOME",
                                 "-u", "XDG_STATE_HOME", "HOME=" + home.string(),
                                 "QUILLFERN_SUPPORT=" + support.string(),
                                 "QUILLFERN_LOOKS=" K58_SOURCE_DIR "/resources/Looks", K58_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram("env", all, childSeconds(60));
}

TEST(WindowRun, ARunWithItsOwnSupportFolderWritesNothingInTheHomeFolder) {
    TempDir dir;
    const fs::path home = dir / "home", first = dir / "first", second = dir / "second";
    fs::create_directories(home);
    const std::string photo = (photoFolder() / "photo-1.jpg").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"the window, with a new appearance and layout",
         {"--open", photoFolder().string(), "--appearance", "dark", "--layout", "dials", "--snapshot",
          (dir / "window.png").string(), "--quit", "--wait", "0.2"}},
        {"a render from the command line",
         {"--render", photo, (dir / "render.jpg").string(), "--look", "golden-hour-400", "--film"}},
    };
    for (const Case& c : cases) {
        const RunResult r = runInHome(home, first, c.args);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.out << r.err;
        EXPECT_EQ(folderNames(home), std::vector<std::string>{}) << c.name;
    }
    EXPECT_FALSE(folderNames(first).empty());
    // The next run with a folder of its own starts from the program's own settings.
    const RunResult r = runInHome(
        home, second, {"--open", photoFolder().string(), "--snapshot", (dir / "next.png").string(), "--quit", "--wait", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream defaults(second / "defaults.json");
    const std::string text((std::istreambuf_iterator<char>(defaults)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("dials"), std::string::npos) << "the layout of another run's folder: " << text;
    EXPECT_EQ(folderNames(home), std::vector<std::string>{});
}

}  // namespace
}  // namespace k58::test
