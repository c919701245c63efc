/*
 * Runs the --render mode of the executable and checks what it prints, the status it ends with and
 * the image or missing image it leaves. A fixture gives each test a new folder with a small photo,
 * a cube and an edit, and a table runner turns rows of options into renders with expected results.
 * Further tests read pixels back to show that edits, looks, clip times and learned cubes take
 * effect, and a long table pins the failures. Some tests change the environment or the processor
 * mask of the test process for a run and put them back before any ASSERT.
 */
#include "app_fixtures.h"
#include "looks/cube_file.h"
#include "platform/codec.h"
#include "support/clip_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sched.h>

using namespace k58;
using k58::test::joined;
using k58::test::runK58;

namespace {

// A cube that swaps red and blue: a valid 3-D look.
void writeSwapCube(const std::filesystem::path& path) {
    // Two points a side are enough, because swapping channels is linear and interpolation between
    // the corners gives it exactly. Red runs fastest, as in a .cube table: the entry for r = 1, g
    // = 0, b = 0 holds (0, 0, 1), so pure red becomes pure blue.
    const int n = 2;
    std::vector<float> v;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) v.insert(v.end(), {float(b), float(g), float(r), 1.0f});
    LookLibrary::writeCube(v, n, "Swap", path);
}

// One render per case: the output's format, size and look, and what standard error held.
struct OptionCase {
    std::vector<std::string> options;  // CUBE stands for a valid cube file, DIR for the test folder
    ImageFormat format;
    int width, height;
    // Compared with the name in the line the run prints, which is "no look" when nothing chose
    // one.
    std::string lookName;
    std::string err = "";  // DIR stands for the test folder; a "*" ending makes it a prefix
};

// GoogleTest builds a new object of this class for each test, so folder, photo and counter are
// never shared between tests.
class RenderMode : public testing::Test {
protected:
    void SetUp() override {
        photo = dir / "photo.jpg";
        test::writeTestJPEG(photo);
        writeSwapCube(dir / "swap.cube");
        // Each temporary stream closes at the end of its own statement, so the files are complete
        // before any run reads them. This one is a 1D LUT, kept for the test of refused cubes.
        std::ofstream(dir / "oneD.cube") << "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n";
        std::ofstream(dir / "bright.json") << R"({"exposure": 1.5, "filmOn": false})";
    }
    void expectRenders(const std::vector<OptionCase>& cases);
    test::TempDir dir;
    std::filesystem::path photo;
    // Numbers the outputs of one test as out-0, out-1 and so on, so a file left by an earlier row
    // can't pass for the result of a later one.
    int outputs = 0;
};

}  // namespace

// Renders the photo once for each row and compares warnings, look name, format and size. A failing
// ASSERT ends this function at that row but doesn't end the test that called it.
void RenderMode::expectRenders(const std::vector<OptionCase>& cases) {
    // Used on the options and on the expected warning alike, so both name the same real path.
    auto filled = [&](std::string text) {
        for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir.path().string());
        return text;
    };
    // Applied with regex_match, which must cover the whole output: one line, with the time to two
    // decimals, and nothing else.
    const std::regex success("rendered (.+) in [0-9]+\\.[0-9]{2}s\n");
    for (const auto& c : cases) {
        // An extension that names no format, so "--format" alone chooses; without one, a JPEG's.
        const auto given = std::find(c.options.begin(), c.options.end(), "--format");
        // A bare --format at the end of the options has no value and doesn't count as named. Such
        // a row writes to a .jpg name and so gets a JPEG.
        const bool named = given != c.options.end() && given + 1 != c.options.end();
        const auto out = dir / ("out-" + std::to_string(outputs++) + (named ? ".out" : ".jpg"));
        std::vector<std::string> args{"--render", photo.string(), out.string()};
        // CUBE is replaced only when it is the whole option, while DIR may stand inside a longer
        // one.
        for (auto o : c.options) args.push_back(o == "CUBE" ? (dir / "swap.cube").string() : filled(o));
        // Matches the one row whose options go ahead of --render. A plain --long row has two
        // options and keeps the usual order.
        if (c.options.size() == 4 && c.options[0] == "--long" && c.options[1] == "12")
            args = {"--long", "12", "--format", "tiff", "--render", photo.string(), out.string()};
        const auto r = runK58(args);
        ASSERT_EQ(r.status, 0) << joined(args) << r.err;
        const std::string err = filled(c.err);
        // The star covers wording the row doesn't pin. The count of line feeds then makes sure
        // that the rest is still a single line.
        if (!err.empty() && err.back() == '*') {
            EXPECT_EQ(r.err.rfind(err.substr(0, err.size() - 1), 0), 0u) << joined(args) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else {
            // Rows without a warning expect an empty string, so this also proves that a good
            // option prints nothing on standard error.
            EXPECT_EQ(r.err, err) << joined(args);
        }
        std::smatch m;
        ASSERT_TRUE(std::regex_match(r.out, m, success)) << joined(args) << r.out;
        EXPECT_EQ(m[1], c.lookName) << joined(args);
        const auto info = readImageInfo(out);
        ASSERT_TRUE(info) << joined(args);
        EXPECT_EQ(info->format, c.format) << joined(args);
        EXPECT_EQ(info->storedSize, (Extent{c.width, c.height})) << joined(args);
    }
}

TEST_F(RenderMode, EachOptionShapesTheOutput) {
    // The photo is 48 by 32, so a long edge of 24 gives 24 by 16 and one of 12 gives 12 by 8. The
    // value 99999999999 doesn't fit in 32 bits, yet must still mean full size without a warning.
    expectRenders({
        {{}, ImageFormat::jpeg, 48, 32, "no look"},
        {{"--format", "png"}, ImageFormat::png, 48, 32, "no look"},
        {{"--format", "tiff"}, ImageFormat::tiff, 48, 32, "no look"},
        {{"--format", "heic"}, ImageFormat::heic, 48, 32, "no look"},
        {{"--format"}, ImageFormat::jpeg, 48, 32, "no look"},  // no value: the extension's
        {{"--long", "24"}, ImageFormat::jpeg, 24, 16, "no look"},
        {{"--long", "+24"}, ImageFormat::jpeg, 24, 16, "no look"},
        {{"--long", "4000"}, ImageFormat::jpeg, 48, 32, "no look"},  // never enlarged
        {{"--long", "99999999999"}, ImageFormat::jpeg, 48, 32, "no look"},
        {{"--space", "displayP3", "--format", "png"}, ImageFormat::png, 48, 32, "no look"},
        {{"--space", "adobeRGB"}, ImageFormat::jpeg, 48, 32, "no look"},
        {{"--time", "2.5"}, ImageFormat::jpeg, 48, 32, "no look"},
        {{"--cube", "CUBE"}, ImageFormat::jpeg, 48, 32, "Cube"},
        {{"--set", "exposure=1", "--set", "contrast=20"}, ImageFormat::jpeg, 48, 32, "no look"},
        {{"--settings", "DIR/bright.json"}, ImageFormat::jpeg, 48, 32, "no look"},
        {{"--evaluate-cube", "CUBE"}, ImageFormat::jpeg, 48, 32, "no look"},  // without --against: passed over
        // Options may stand before the mode flag.
        {{"--long", "12", "--format", "tiff"}, ImageFormat::tiff, 12, 8, "no look"},
    });
}

TEST_F(RenderMode, WhatIsPassedOverKeepsItsDefaultWithOneWarningLine) {
    std::ofstream(dir / "broken.json") << "{ not json";
    // A folder with the name of a settings file: the path exists but can't be read as an edit.
    std::filesystem::create_directory(dir / "folder.json");
    const std::string spaceWarning = "warning: --space “P3” isn't sRGB, displayP3 or adobeRGB; writing sRGB\n";
    const std::string keyWarning = "warning: --set “exposur=1” names no setting of the edit; passed over\n";
    // Every row must still end with status 0 and a photo of full size; only the warning differs.
    // In the last row two options are passed over, and their lines are expected in the order
    // setting, then space.
    expectRenders({
        {{"--long", "1.5"}, ImageFormat::jpeg, 48, 32, "no look",
         "warning: --long “1.5” isn't a whole number of pixels; rendering at full size\n"},
        {{"--long", "big"}, ImageFormat::jpeg, 48, 32, "no look",
         "warning: --long “big” isn't a whole number of pixels; rendering at full size\n"},
        {{"--space", "P3"}, ImageFormat::jpeg, 48, 32, "no look",
         "warning: --space “P3” isn't sRGB, displayP3 or adobeRGB; writing sRGB\n"},
        {{"--time", "soon"}, ImageFormat::jpeg, 48, 32, "no look",
         "warning: --time “soon” isn't a number of seconds; using 0\n"},
        {{"--set", "lookID=gone"}, ImageFormat::jpeg, 48, 32, "no look",
         "warning: the edit's look “gone” matches no look; the photo is rendered without it\n"},
        {{"--set", "exposur=1"}, ImageFormat::jpeg, 48, 32, "no look", keyWarning},
        {{"--set", "exposure"}, ImageFormat::jpeg, 48, 32, "no look",
         "warning: --set “exposure” isn't KEY=VALUE; passed over\n"},
        {{"--settings", "DIR/missing.json"}, ImageFormat::jpeg, 48, 32, "no look",
         "warning: --settings file “DIR/missing.json” doesn't exist; the default edit is used\n"},
        {{"--settings", "DIR/broken.json"}, ImageFormat::jpeg, 48, 32, "no look",
         "warning: --settings file “DIR/broken.json” isn't an edit K-58 can read; the default edit is used\n"},
        {{"--settings", "DIR/folder.json"}, ImageFormat::jpeg, 48, 32, "no look",
         "warning: --settings file “DIR/folder.json” *"},
        // A line break in a name is written as an escape: still one line.
        {{"--settings", "DIR/two\nlines.json"}, ImageFormat::jpeg, 48, 32, "no look",
         "warning: --settings file “DIR/two\\nlines.json” doesn't exist; the default edit is used\n"},
        // Each thing passed over has its own line.
        {{"--set", "exposur=1", "--space", "P3"}, ImageFormat::jpeg, 48, 32, "no look", keyWarning + spaceWarning},
    });
}

TEST_F(RenderMode, TheOutputsExtensionChoosesTheFormat) {
    struct Case {
        std::string name;
        std::vector<std::string> options;
        std::optional<ImageFormat> format;  // none: refused
        std::string named = "";              // the format a refused name's extension names
    };
    // A name with a known extension decides the format, and --format may repeat it but not
    // contradict it. Capitals and the spellings tif, tiff and jpeg are all understood. A refused
    // row must give --format and a value, since the check below reads options[1].
    const std::vector<Case> cases{
        {"a.tif", {}, ImageFormat::tiff},
        {"b.TIFF", {}, ImageFormat::tiff},
        {"c.png", {}, ImageFormat::png},
        {"d.heic", {}, ImageFormat::heic},
        {"e.jpeg", {}, ImageFormat::jpeg},
        {"f", {"--format", "png"}, ImageFormat::png},  // no extension: --format names the format
        {"g.out", {"--format", "heic"}, ImageFormat::heic},
        {"g.tif", {"--format", "tiff"}, ImageFormat::tiff},
        {"h.tif", {"--format", "jpeg"}, std::nullopt, "tiff"},
        {"i.png", {"--format", "jpeg"}, std::nullopt, "png"},
        {"j.jpg", {"--format", "png"}, std::nullopt, "jpeg"},
    };
    for (const auto& c : cases) {
        const auto out = dir / c.name;
        std::vector<std::string> args{"--render", photo.string(), out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = runK58(args);
        if (!c.format) {
            EXPECT_EQ(r.status, 1) << joined(args);
            // For h.tif with --format jpeg the message names jpeg as the format asked for and tiff
            // as the one the extension stands for.
            EXPECT_EQ(r.err, "error: --format " + c.options[1] + " contradicts the extension of \u201C" + c.name +
                                 "\u201D, which names " + c.named + ".\n");
            EXPECT_FALSE(std::filesystem::exists(out)) << joined(args);
            // A refused row has no file, so there is nothing to read back.
            continue;
        }
        ASSERT_EQ(r.status, 0) << joined(args) << r.err;
        const auto info = readImageInfo(out);
        ASSERT_TRUE(info) << joined(args);
        EXPECT_EQ(info->format, *c.format) << joined(args);
    }
}

// "--bitdepth" as vips's: a PNG of 16 bits a sample, 8 without it.
TEST_F(RenderMode, ABitDepthForDeeperPngs) {
    for (const auto& [options, bits] : {std::pair{std::vector<std::string>{}, 8}, std::pair{std::vector<std::string>{"--bitdepth", "16"}, 16},
                                        std::pair{std::vector<std::string>{"--bitdepth", "8"}, 8}}) {
        // The number of options is part of the name, because two rows expect 8 bits: they write
        // depth-8-0.png and depth-8-2.png and never the same file.
        const auto out = dir / ("depth-" + std::to_string(bits) + "-" + std::to_string(options.size()) + ".png");
        std::vector<std::string> args{"--render", photo.string(), out.string()};
        args.insert(args.end(), options.begin(), options.end());
        const auto r = runK58(args);
        ASSERT_EQ(r.status, 0) << joined(args) << r.err;
        const auto bytes = test::fileBytes(out);
        ASSERT_GT(bytes.size(), 25u);
        // Byte 24 follows the 8 bytes of the signature, 4 of chunk length, 4 of chunk type, 4 of
        // width and 4 of height. Reading it from the file checks the stored depth without a
        // decoder that might convert it.
        EXPECT_EQ(int(bytes[24]), bits) << joined(args) << ": the bit depth of the PNG header";
    }
}

TEST_F(RenderMode, TheEditReachesThePixels) {
    // Renders under the given name and returns the mean level of the result, so edits can be
    // compared by brightness. It uses EXPECT, since a lambda that returns a value can't hold an
    // ASSERT.
    auto render = [&](const std::string& name, std::vector<std::string> options) {
        std::vector<std::string> args{"--render", photo.string(), (dir / name).string()};
        args.insert(args.end(), options.begin(), options.end());
        const auto r = runK58(args);
        EXPECT_EQ(r.status, 0) << joined(args) << r.err;
        return test::meanLevel(dir / name);
    };
    const double plain = render("plain.png", {"--format", "png"});
    // The same exposure is given once by --set and once by a settings file. Both ways must
    // brighten the mean by more than half.
    EXPECT_GT(render("set.png", {"--format", "png", "--set", "exposure=1.5"}), plain * 1.5);
    EXPECT_GT(render("file.png", {"--format", "png", "--settings", (dir / "bright.json").string()}), plain * 1.5);
    // A patch that cannot apply warns and renders the edit before it.
    const auto r = runK58({"--render", photo.string(), (dir / "warned.png").string(), "--format", "png", "--set",
                           "exposure=bright"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "warning: --set values didn't apply; check names and values\n");
    // The bad value must leave the default edit, so the mean equals the plain one but for
    // rounding.
    EXPECT_NEAR(test::meanLevel(dir / "warned.png"), plain, 1e-3);
    // The cube look swaps red and blue.
    ASSERT_EQ(runK58({"--render", photo.string(), (dir / "swap.png").string(), "--format", "png", "--cube",
                      (dir / "swap.cube").string()})
                  .status,
              0);
    // The spot is redder than it is blue in the plain render, which is checked first, since
    // otherwise the reversed order after the swap would prove nothing.
    const auto before = readImage(dir / "plain.png").pixel(40, 4), after = readImage(dir / "swap.png").pixel(40, 4);
    EXPECT_GT(before[0], before[2]);
    EXPECT_LT(after[0], after[2]);
}

// A clip renders through the photo render mode too: the frame at the time asked for,
// upright and at its size.
TEST_F(RenderMode, AClipRendersTheFrameAtItsTime) {
    test::writeClip(dir / "clip.mkv", {.codec = "ffv1"});  // 12 frames at 24 a second
    // At 0.3 s the clip is at 0.3 × 24 = 7.2 frames, so frame 7 is on show.
    for (const auto& [time, frame] : {std::pair{"0", 0}, std::pair{"0.3", 7}}) {
        const auto out = dir / ("frame-" + std::to_string(frame) + ".png");
        const auto r = runK58({"--render", (dir / "clip.mkv").string(), out.string(), "--format", "png", "--time", time});
        ASSERT_EQ(r.status, 0) << r.err;
        const Image image = readImage(out);
        ASSERT_EQ(image.extent(), (Extent{64, 48}));
        const auto p = image.pixel(32, 24);
        // Finds the frame whose known colour is closest to the middle pixel. Naming the nearest
        // frame, instead of asking for an exact colour, leaves room for small conversion errors.
        int nearest = -1;
        double best = 1e9;
        for (int i = 0; i < 12; ++i) {
            double worst = 0;
            for (int k = 0; k < 3; ++k) {
                const double v = p[std::size_t(k)];
                // The pixel is linear light and the clip's colours are codes from 0 to 255, so the
                // sRGB curve is applied first: 0.5 becomes about 0.735, or code 187.5.
                const double code = 255 * (v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
                worst = std::max(worst, std::fabs(code - test::clipColour(i)[std::size_t(k)]));
            }
            // A frame is judged by its worst channel, so one that agrees in two channels and
            // misses the third can't win. On a tie the earlier frame stays.
            if (worst < best) best = worst, nearest = i;
        }
        EXPECT_EQ(nearest, frame) << "at " << time << " s";
    }
}

// A "film scan" made from the photo by a warming cube: calibrating against it learns a
// look that moves the photo towards the scan, and matching to it does the same by grading.
TEST_F(RenderMode, CalibrationAndMatchingMoveThePhotoTowardsTheOther) {
    // A scene with structure to line up: coloured blocks over a gradient.
    photo = dir / "scene.png";
    {
        const int w = 360, h = 240;
        // RGBA with every value at 1 to begin with. The loops below write the first three channels
        // only, so alpha stays opaque.
        std::vector<float> px(std::size_t(w) * h * 4, 1.0f);
        // A fixed seed, so the blocks fall in the same places on every run and a failure can be
        // repeated.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(0, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float* q = &px[(std::size_t(y) * w + x) * 4];
                q[0] = 0.1f + 0.5f * float(x) / w, q[1] = 0.15f + 0.4f * float(y) / h, q[2] = 0.3f;
            }
        for (int i = 0; i < 300; ++i) {
            // Blocks are 8 to 31 pixels wide and 6 to 21 high.
            const int bw = 8 + int(24 * unit(random)), bh = 6 + int(16 * unit(random));
            // The start is scaled by the room left beside the block, w - bw and h - bh, so a block
            // never runs over the edge and the writes below stay inside px.
            const int x0 = int(float(w - bw) * unit(random)), y0 = int(float(h - bh) * unit(random));
            // Channels lie between 0.02 and 0.92, clear of pure black and full white.
            const float c[3] = {0.02f + 0.9f * unit(random), 0.02f + 0.9f * unit(random), 0.02f + 0.9f * unit(random)};
            for (int y = y0; y < y0 + bh; ++y)
                for (int x = x0; x < x0 + bw; ++x)
                    for (int k = 0; k < 3; ++k) px[(std::size_t(y) * w + x) * 4 + std::size_t(k)] = c[k];
        }
        WriteOptions options;
        options.format = ImageFormat::png;
        writeImage(Image::fromPixels(Extent{w, h}, std::move(px)), photo, options);
    }
    // The "film" warms: red lifted, blue lowered.
    {
        // Red goes from 0 to 0.1 and stays at 1 at the top, green is unchanged, and blue falls to
        // 0.7 of its value. Eight corners describe this exactly, since each channel is a straight
        // line.
        std::vector<float> v;
        for (int b = 0; b < 2; ++b)
            for (int g = 0; g < 2; ++g)
                for (int r = 0; r < 2; ++r) v.insert(v.end(), {0.1f + 0.9f * float(r), float(g), 0.7f * float(b), 1.0f});
        LookLibrary::writeCube(v, 2, "Warm", dir / "warm.cube");
    }
    // The scan is rendered from the same photo, so the two show the same scene at the same size
    // and differ in colour alone.
    const auto scan = dir / "scan.png";
    ASSERT_EQ(runK58({"--render", photo.string(), scan.string(), "--cube", (dir / "warm.cube").string()}).status, 0);
    ASSERT_EQ(runK58({"--render", photo.string(), (dir / "plain.png").string()}).status, 0);
    // The mean of red minus blue over the picture, one number that rises as the colours get
    // warmer.
    auto redOverBlue = [](const std::filesystem::path& file) {
        const Image image = readImage(file);
        double r = 0, b = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) r += image.pixel(x, y)[0], b += image.pixel(x, y)[2];
        return (r - b) / (image.width() * image.height());
    };
    const double plain = redOverBlue(dir / "plain.png"), target = redOverBlue(scan);
    // The starting gap has to be clear, because the checks below only ask that it gets smaller.
    ASSERT_GT(std::fabs(plain - target), 0.05);

    const auto calibrated = dir / "calibrated.png", cubeOut = dir / "learned.cube";
    auto r = runK58({"--render", photo.string(), calibrated.string(), "--calibrate", scan.string(), "--cube-out",
                     cubeOut.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    // regex_search, since this line is one of several in the output. The first number is the
    // difference before the learned look and the second the one after it.
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("colour difference ([0-9.]+) \u2192 ([0-9.]+)\n"))) << r.out;
    EXPECT_LT(std::stod(m[2]), std::stod(m[1])) << r.out;
    EXPECT_NE(r.out.find("rendered Calibrated in"), std::string::npos) << r.out;
    // The printed figures are the program's own, so the written pixels are measured here as well.
    EXPECT_LT(std::fabs(redOverBlue(calibrated) - target), std::fabs(plain - target));
    // The learned cube has to be a valid file that can be read again.
    EXPECT_EQ(LookLibrary::parseCube(cubeOut).size, 33);

    // Each line of the list is a pair, the photo and its scan with a tab between them; one line
    // gives the "1 pairs" of the report.
    std::ofstream(dir / "list.txt") << photo.string() << "\t" << scan.string() << "\n";
    r = runK58({"--render", photo.string(), (dir / "pooled.png").string(), "--calibrate-list",
                (dir / "list.txt").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("pooled 1 pairs: ", 0), 0u) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "pooled.png"));  // the list run only reports

    r = runK58({"--render", photo.string(), (dir / "eval.png").string(), "--evaluate-cube",
                (dir / "swap.cube").string(), "--against", scan.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // Either four numbers or the words EVAL failed are accepted, and the status is 0 in both
    // cases.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("EVAL( [0-9.]+){4}\n|EVAL failed\n"))) << r.out;

    const auto matched = dir / "matched.png";
    r = runK58({"--render", photo.string(), matched.string(), "--match", scan.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Matching must close part of the gap, not all of it.
    EXPECT_LT(std::fabs(redOverBlue(matched) - target), std::fabs(plain - target));
}

TEST_F(RenderMode, FailuresEndWithOneErrorLineAndNoFile) {
    std::ofstream(dir / "junk.jpg") << "not a photo";
    std::filesystem::create_directory(dir / "folder");
    const std::string keep = (dir / "keep.jpg").string();
    // An output that exists already; a run that fails must not have emptied or replaced it.
    std::ofstream(keep) << "earlier output";
    std::ofstream(dir / "pairs.txt") << photo.string() << "\t" << (dir / "junk.jpg").string() << "\n";
    // The alpha is 0 in every pixel, so as a reference it opens without trouble but has no colour
    // to match.
    writeImage(Image::constant({16, 16}, 0, 0, 0, 0), dir / "clear.png", {.format = ImageFormat::png});
    struct Case {
        std::vector<std::string> args;
        std::string err;  // exact, or a prefix when it ends in "*"
    };
    const std::string p = photo.string(), out = (dir / "out.jpg").string();
    const std::string hard = (dir / "hard.jpg").string(), soft = (dir / "soft.jpg").string();
    // Two more names for the photo's own file. They have to exist before the folder is listed
    // below, or they would count as new.
    std::filesystem::create_hard_link(photo, hard);
    std::filesystem::create_symlink(photo, soft);
    // Kept from before the runs, because the last check compares the photo with it byte for byte.
    const std::vector<std::uint8_t> photoBytes = test::fileBytes(photo);
    // Every row must end with status 1 and print nothing on standard output. Paths such as
    // keep.jpg/out.png use a file where a folder is needed, so the write can't succeed. A junk
    // scan fails with the same words whether it is named directly or stands in a list.
    const Case cases[] = {
        {{"--render", (dir / "junk.jpg").string(), out}, "error: K-58 can't open “junk.jpg”.\n"},
        {{"--render", (dir / "missing.jpg").string(), out}, "error: K-58 can't open “missing.jpg”.\n"},
        {{"--render", (dir / "junk.jpg").string(), keep}, "error: K-58 can't open “junk.jpg”.\n"},
        {{"--render", p, (dir / "no-folder" / "out.jpg").string()}, "error: Can't write a JPEG file there.\n"},
        {{"--render", p, (dir / "keep.jpg" / "out.png").string(), "--format", "png"},
         "error: Can't write a PNG file there.\n"},
        {{"--render", p, (dir / "folder").string()}, "error: *"},
        {{"--render", p, ""}, "error: *"},
        {{"--render", "", out}, "error: K-58 can't open “”.\n"},
        // Control characters in a name are written as escapes, so the error stays one line.
        {{"--render", (dir / "bad\nname\x1b[31m.jpg").string(), out}, "error: K-58 can't open “bad\\nname\\x1b[31m.jpg”.\n"},
        {{"--render", p, out, "--cube", (dir / "oneD.cube").string()},
         "error: oneD.cube is a 1D LUT. K-58 needs a 3D .cube.\n"},
        {{"--render", p, out, "--cube", (dir / "junk.jpg").string()},
         "error: junk.jpg isn't a valid 3D .cube file: it has no LUT_3D_SIZE line.\n"},
        {{"--render", p, out, "--cube", (dir / "none.cube").string()}, "error: Couldn't read none.cube.\n"},
        {{"--render", p, out, "--long", "0"}, "error: --long needs a long edge of at least 1 pixel.\n"},
        {{"--render", p, out, "--long", "-5"}, "error: --long needs a long edge of at least 1 pixel.\n"},
        // Film calibration and grade matching stop at a scan, list or reference that can't be read.
        {{"--render", p, out, "--calibrate", (dir / "junk.jpg").string()}, "error: K-58 can't open “junk.jpg”.\n"},
        {{"--render", p, out, "--calibrate-list", (dir / "none.txt").string()}, "error: *"},
        {{"--render", p, out, "--calibrate-list", (dir / "pairs.txt").string()}, "error: K-58 can't open “junk.jpg”.\n"},
        {{"--render", p, out, "--match", (dir / "junk.jpg").string()}, "error: K-58 can't open “junk.jpg”.\n"},
        {{"--render", p, out, "--match", (dir / "clear.png").string()},
         "error: The reference photo “clear.png” shows nothing to match: it is all clear.\n"},
        {{"--render", p, out, "--evaluate-cube", (dir / "none.cube").string(), "--against", p},
         "error: Couldn't read none.cube.\n"},
        // A look asked for must be there, and only one thing may choose it.
        {{"--render", p, out, "--look", "no-such-look"},
         "error: --look “no-such-look” matches no look (k58 --list-looks lists them).\n"},
        {{"--render", p, out, "--look", "golden-hour-400", "--cube", (dir / "swap.cube").string()},
         "error: --cube and --look each choose the look; give one of them.\n"},
        // A name that promises a format the render cannot write.
        {{"--render", p, (dir / "out.webp").string()},
         "error: “out.webp” is named as a WebP image, which K-58 can't write; name the file .jpg, .tif, .png or .heic.\n"},
        {{"--render", p, (dir / "out.dng").string(), "--format", "tiff"},
         "error: “out.dng” is named as a camera raw file, which K-58 can't write; name the file .jpg, .tif, .png or .heic.\n"},
        // Deeper samples only where the format has them.
        {{"--render", p, (dir / "deep.png").string(), "--bitdepth", "10"},
         "error: --bitdepth 10 doesn't fit PNG, which takes 8 or 16 bits a sample.\n"},
        {{"--render", p, out, "--bitdepth", "16"}, "error: --bitdepth 16 doesn't fit JPEG, which takes 8 bits a sample.\n"},
        {{"--render", p, (dir / "deep.heic").string(), "--bitdepth", "many"},
         "error: --bitdepth many doesn't fit HEIC, which takes 8, 10 or 12 bits a sample.\n"},
        // The photo itself, by its own name, a hard link or a symbolic link.
        {{"--render", p, p}, "error: “" + p + "” is the photo being rendered; write the render under another name.\n"},
        {{"--render", p, hard}, "error: “" + hard + "” is the photo being rendered; write the render under another name.\n"},
        {{"--render", p, soft}, "error: “" + soft + "” is the photo being rendered; write the render under another name.\n"},
        // The render comes first among the modes.
        {{"--bench-live", p, "--render", (dir / "junk.jpg").string(), out}, "error: K-58 can't open “junk.jpg”.\n"},
    };
    // Taken after all the inputs are in place, so any difference later comes from a run, a
    // temporary file left behind included.
    const auto before = test::folderNames(dir.path());
    for (const auto& c : cases) {
        const auto r = runK58(c.args);
        EXPECT_EQ(r.status, 1) << joined(c.args);
        EXPECT_EQ(r.out, "") << joined(c.args);
        if (c.err.back() == '*') {
            EXPECT_EQ(r.err.rfind(c.err.substr(0, c.err.size() - 1), 0), 0u) << joined(c.args) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err) << joined(c.args);
        }
        // Nothing new in the folder, no half-written file, the earlier output intact.
        EXPECT_EQ(test::folderNames(dir.path()), before) << joined(c.args);
        // One row names this folder as its output, and nothing may be left inside it.
        EXPECT_TRUE(test::folderNames(dir / "folder").empty()) << joined(c.args);
    }
    std::ifstream in(keep);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "earlier output");
    // Three rows write to the photo by one of its names. Its bytes show that it wasn't opened for
    // writing before the refusal.
    EXPECT_EQ(test::fileBytes(photo), photoBytes);
}

TEST_F(RenderMode, NeedsTheBuiltInLooksEvenWithoutALook) {
    // Copied into a string at once, because the pointer from getenv may no longer hold after the
    // next setenv.
    const std::string kept = std::getenv("QUILLFERN_LOOKS") ? std::getenv("QUILLFERN_LOOKS") : "";
    // The path is never created, so the run finds no looks there. The variable belongs to the
    // whole test process and is therefore changed for this one run only.
    setenv("QUILLFERN_LOOKS", (dir / "no-looks").c_str(), 1);
    const auto r = runK58({"--render", photo.string(), (dir / "out.jpg").string()});
    setenv("QUILLFERN_LOOKS", kept.c_str(), 1);
    EXPECT_EQ(r.status, 1);
    // The library's own sentence, on one line.
    EXPECT_EQ(r.err.rfind("error: Couldn't ", 0), 0u) << r.err;
    // The message is matched by its opening words, so the count makes sure that it ends after one
    // line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.jpg"));
}

TEST_F(RenderMode, ABuiltInLookByItsId) {
    const auto out = dir / "look.jpg";
    const auto r = runK58({"--render", photo.string(), out.string(), "--look", "golden-hour-400"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The option takes the id, and the report shows the look's name.
    EXPECT_EQ(r.out.rfind("rendered Golden Hour 400 in ", 0), 0u) << r.out;
    // The look changes the colours of the plain render.
    ASSERT_EQ(runK58({"--render", photo.string(), (dir / "plain.jpg").string()}).status, 0);
    // The sign of the change doesn't matter, only that the mean level moves by more than rounding
    // would.
    EXPECT_GT(std::abs(test::meanLevel(out) - test::meanLevel(dir / "plain.jpg")), 1e-3);
}

TEST_F(RenderMode, ColourTabLookLayersFindTheirBuiltInLooks) {
    // A Colour-tab layer names a built-in look by id; the render must find it.
    std::ofstream(dir / "layer.json")
        << R"({"colour": {"layers": [{"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "lookID": "silver-400", "amount": 100}]}})";
    // Both renders use the same photo and format, so the settings file with the layer is the only
    // difference between them.
    auto plain = runK58({"--render", photo.string(), (dir / "plain.png").string(), "--format", "png"});
    auto layered = runK58({"--render", photo.string(), (dir / "layered.png").string(), "--format", "png",
                           "--settings", (dir / "layer.json").string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(layered.status, 0) << layered.err;
    // The black-and-white look takes the colour out.
    const Image a = readImage(dir / "plain.png"), b = readImage(dir / "layered.png");
    // The largest gap between the channels of one pixel, over every fourth pixel each way. A grey
    // pixel gives 0, so the result tells how much colour is left at most.
    auto spread = [](const Image& img) {
        float worst = 0;
        for (int y = 0; y < img.height(); y += 4)
            for (int x = 0; x < img.width(); x += 4) {
                auto p = img.pixel(x, y);
                worst = std::max(worst, std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}));
            }
        return worst;
    };
    // The photo must have visible colour to begin with, or halving the spread would mean nothing.
    EXPECT_GT(spread(a), 0.05f);
    EXPECT_LT(spread(b), spread(a) * 0.5f);
}

TEST_F(RenderMode, ARecipeWithAMillionPinsIsCutAndRenders) {
    // Other people's recipes may hold lists no edit made here has; they are cut when read.
    {
        // The inner block closes the stream, which writes out its buffer, before the run reads the
        // file.
        std::ofstream out(dir / "pins.json");
        out << R"({"filmOn": false, "colour": {"pins": [)";
        // A comma goes before each pin but the first, as JSON allows none after the last.
        for (int i = 0; i < 1000000; ++i) out << (i ? "," : "") << R"({"dH": 20})";
        out << "]}}";
    }
    const auto r = runK58({"--render", photo.string(), (dir / "pins.jpg").string(), "--settings",
                           (dir / "pins.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The warning gives the number kept, 256, and the number found, and the render goes on with
    // status 0.
    EXPECT_EQ(r.err, "K-58: a stored edit held more than K-58 makes; read only the first 256 colour pins of 1000000\n");
    EXPECT_TRUE(readImageInfo(dir / "pins.jpg"));
}

TEST_F(RenderMode, ReadsOnlyTheCubesOfTheLooksItUses) {
    // The built-in looks with every cube but one broken: a render with that one look (and
    // its film preset) never reads the others.
    const auto looks = dir / "looks";
    // Works on a copy, so the cubes in the source folder stay whole.
    std::filesystem::copy(K58_SOURCE_DIR "/resources/Looks", looks, std::filesystem::copy_options::recursive);
    for (const auto& file : std::filesystem::directory_iterator(looks))
        if (file.path().extension() == ".cube" && file.path().filename() != "golden-hour-400.cube")
            std::ofstream(file.path(), std::ios::trunc) << "LUT_1D_SIZE 2\n";
    const std::string kept = std::getenv("QUILLFERN_LOOKS") ? std::getenv("QUILLFERN_LOOKS") : "";
    setenv("QUILLFERN_LOOKS", looks.c_str(), 1);
    // Two runs on the same broken folder. This one uses the only good cube and must succeed with
    // --film as well; the next asks for a broken one and must fail, which proves that the cubes
    // were really spoilt.
    const auto r = runK58({"--render", photo.string(), (dir / "out.jpg").string(), "--look", "golden-hour-400", "--film"});
    const auto broken = runK58({"--render", photo.string(), (dir / "two.jpg").string(), "--look", "silver-400"});
    // Put back before the first ASSERT, which would leave the test and hand the broken folder to
    // the tests after it.
    setenv("QUILLFERN_LOOKS", kept.c_str(), 1);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("rendered Golden Hour 400 in ", 0), 0u) << r.out;
    EXPECT_EQ(broken.status, 1) << "the look the run uses is read, and its fault reported";
    // The fault is reported with the name of the cube that the look needs.
    EXPECT_EQ(broken.err, "error: silver-400.cube is a 1D LUT. K-58 needs a 3D .cube.\n");
}

TEST_F(RenderMode, OneCoreOfItsOwnPrintsNothingButTheRender) {
    // Under taskset to one core, a render large enough to free its buffers on several threads
    // at the end asks the thread library for no more threads than the process may run, so
    // nothing but the render's own line is printed.
    const auto large = dir / "large.jpg";
    test::writeTestJPEG(large, 4000, 3000);
    cpu_set_t saved, one;
    // The mask is saved first so that it can be restored. A pid of 0 means the calling thread, and
    // a child process inherits its mask, which is how the limit reaches the run.
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    CPU_ZERO(&one);
    // Takes the first core the process may use. Core 0 can't be assumed, since it may lie outside
    // the allowed set, and then setting the mask would fail.
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &saved)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const auto r = runK58({"--render", large.string(), (dir / "large-out.jpg").string(), "--look", "golden-hour-400", "--film"}, 120);
    // Restored before the result is checked, so a failure here doesn't hold later tests to one
    // core.
    sched_setaffinity(0, sizeof saved, &saved);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}
