// What the command line refuses, and what it now accepts, case by case: the real executable
// with a time limit and the test's own support folder, each case's exit status and the
// error and warning lines it writes (progress lines aside).
#include "app_fixtures.h"
#include "platform/video_reader.h"
#include "platform/video_writer.h"
#include "support/clip_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace k58;
using k58::test::joined;
using k58::test::runK58;

namespace command_line_refusals_test {
namespace {

// The lines of standard error that say something went wrong or was changed.
std::vector<std::string> diagnostics(const std::string& err) {
    // Searching backwards from position 0 can match only at the start of a line, so a line that
    // merely mentions an error further on is dropped, as are usage lines. The order of the lines
    // is kept for the comparison.
    std::vector<std::string> out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("error: ", 0) == 0 || line.rfind("warning: ", 0) == 0) out.push_back(line);
    return out;
}

// One run for expectCases: the words to pass and everything that is compared afterwards. Leaving
// out the last field claims that the run adds no file.
struct Case {
    std::vector<std::string> args;  // DIR stands for the test's folder
    int status;
    std::vector<std::string> said;  // the error and warning lines, in order
    std::string written = "";       // a file the run must leave in DIR; "" for none new
};

// GoogleTest builds a new fixture for each test, so every test starts with a fresh folder holding
// these three files. Cases within one test share that folder, and files written by earlier cases
// stay for later ones.
class CommandLineRefusals : public testing::Test {
protected:
    void SetUp() override {
        test::writeTestJPEG(dir / "p.jpg");
        // An empty file is enough here: the catalogue cases only need a photo's path, and what
        // they store goes to a sidecar beside it.
        std::ofstream(dir / "IMG_1.CR3") << "";
        test::writeClip(dir / "clip.mov", {.frames = 6});
    }
    // Works on a copy, so the case tables keep their placeholder. A word may hold it anywhere, as
    // in "DIR/p.jpg", and words without it pass through unchanged.
    std::vector<std::string> filled(std::vector<std::string> args) const {
        for (std::string& a : args)
            for (std::size_t at; (at = a.find("DIR")) != std::string::npos;) a.replace(at, 3, dir.path().string());
        return args;
    }
    // Runs the cases in order and compares status, messages and folder contents for each. The
    // checks do not stop at a failure, so one bad case still lets the rest run; the trace names
    // the command line it belongs to.
    void expectCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            const std::vector<std::string> args = filled(c.args);
            SCOPED_TRACE(joined(args));
            // Taken anew for each case, so what earlier cases wrote counts as already present.
            // That is why only the first catalogue case names IMG_1.xmp: the following ones find
            // it there.
            const auto before = test::folderNames(dir.path());
            const auto r = runK58(args, 60);
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_EQ(diagnostics(r.err), c.said) << r.err;
            // A refused run must keep standard output empty, since a script may be reading it for
            // results.
            if (c.status != 0) {
                EXPECT_EQ(r.out, "");
            }
            auto after = test::folderNames(dir.path());
            // The expected file is taken out of the new listing, which must then equal the old
            // one. With "out" written, the names are the three fixture files plus "out", and
            // removing it leaves the three. The name therefore has to be new to the folder: had it
            // been listed before, the two would differ.
            if (!c.written.empty()) {
                EXPECT_TRUE(fs::is_regular_file(dir / c.written)) << c.written;
                std::erase(after, c.written);
            }
            EXPECT_EQ(after, before) << "nothing else is left in the folder";
        }
    }
    test::TempDir dir;
};

}  // namespace

// The refusals come from a missing or unknown extension, a bad format word, or a look that is
// absent or repeated. Format words are case-sensitive, so "PNG" is refused. With a valid --format,
// a name without an extension is accepted and used exactly as given: the file is "out", not
// "out.png".
TEST_F(CommandLineRefusals, TheRenderNamesItsFormatAndItsLookOnce) {
    expectCases({
        {{"--render", "DIR/p.jpg", "DIR/out"}, 1,
         {"error: \u201Cout\u201D names no format; name the file .jpg, .tif, .png or .heic, or give --format."}},
        {{"--render", "DIR/p.jpg", "DIR/out.data"}, 1,
         {"error: \u201Cout.data\u201D names no format; name the file .jpg, .tif, .png or .heic, or give --format."}},
        {{"--render", "DIR/p.jpg", "DIR/out.jpg", "--format", "webp"}, 1,
         {"error: --format webp isn't jpeg, heic, tiff or png."}},
        {{"--render", "DIR/p.jpg", "DIR/out.png", "--format", "PNG"}, 1, {"error: --format PNG isn't jpeg, heic, tiff or png."}},
        {{"--render", "DIR/p.jpg", "DIR/out.webp"}, 1,
         {"error: \u201Cout.webp\u201D is named as a WebP image, which K-58 can't write; name the file .jpg, .tif, .png or .heic."}},
        {{"--render", "DIR/p.jpg", "DIR/out.jpg", "--look"}, 1,
         {"error: --look needs the id of a look (k58 --list-looks lists them)."}},
        {{"--render", "DIR/p.jpg", "DIR/out.jpg", "--look", "golden-hour-400", "--look", "nocturne-cine"}, 1,
         {"error: --look is given 2 times; give one look."}},
        {{"--render", "DIR/p.jpg", "DIR/out", "--format", "png"}, 0, {}, "out"},
        {{"--render", "DIR/p.jpg", "DIR/one.jpg", "--look", "golden-hour-400"}, 0, {}, "one.jpg"},
    });
}

// Values outside the range are refused and not clamped, unlike the catalogue's rating. "nan" needs
// its own case because every ordered comparison with NaN is false, so a test for "below 0 or above
// 150" alone would let it through.
TEST_F(CommandLineRefusals, TheBatchTakesAStrengthFromZeroTo150) {
    expectCases({
        {{"--apply-look", "golden", "DIR/p.jpg", "--strength", "999"}, 1,
         {"error: --strength \u201C999\u201D isn't a number from 0 to 150."}},
        {{"--apply-look", "golden", "DIR/p.jpg", "--strength", "-5"}, 1,
         {"error: --strength \u201C-5\u201D isn't a number from 0 to 150."}},
        {{"--apply-look", "golden", "DIR/p.jpg", "--strength", "high"}, 1,
         {"error: --strength \u201Chigh\u201D isn't a number from 0 to 150."}},
        {{"--apply-look", "golden", "DIR/p.jpg", "--strength", "nan"}, 1,
         {"error: --strength \u201Cnan\u201D isn't a number from 0 to 150."}},
        {{"--apply-look", "golden", "DIR/p.jpg", "--strength"}, 1, {"error: --strength needs a number from 0 to 150."}},
    });
    // In range, the look is given.
    const auto r = runK58(filled({"--apply-look", "golden", "DIR/p.jpg", "--strength", "150"}));
    // 150 itself is accepted, so the upper bound is inclusive. The word "golden" is enough to find
    // the look, and the message gives its full name.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Applied \u201CGolden Hour 400\u201D to 1 photo\n");
}

// A mode with nothing to act on prints its usage and ends with status 2.
TEST_F(CommandLineRefusals, NothingToActOnIsAUsageError) {
    // Has its own record because expectCases drops the usage text, which must be compared here.
    // The error line is expected in full, the usage only by its beginning.
    struct Usage {
        std::vector<std::string> args;
        std::string line;
        std::string usage;
    };
    // The cases leave operands out in three ways: nothing follows the mode, an option stands where
    // an operand belongs, or an operand is an empty string. Options do not count as operands, so
    // "--library-get --tsv" still names no photo.
    const Usage cases[] = {
        {{"--render", "DIR/p.jpg"}, "error: --render needs 2 operands, the photo and the file to write.",
         "Usage: k58 --render IN OUT"},
        {{"--library-get"}, "error: --library-get needs at least one photo.", "Usage: k58 --library-get PHOTO"},
        {{"--library-get", "--tsv"}, "error: --library-get needs at least one photo.", "Usage: k58 --library-get PHOTO"},
        {{"--auto-baseline"}, "error: --auto-baseline needs at least one photo.", "Usage: k58 --auto-baseline PHOTO"},
        {{"--auto-baseline", "--tsv"}, "error: --auto-baseline needs at least one photo.", "Usage: k58 --auto-baseline PHOTO"},
        {{"--apply-look", "golden"}, "error: --apply-look needs the photos or folders to give the look to.",
         "Usage: k58 --apply-look NAME"},
        {{"--apply-look", "golden", "--strength", "80"}, "error: --apply-look needs the photos or folders to give the look to.",
         "Usage: k58 --apply-look NAME"},
        // An option where an operand belongs: the operands were left out (never a file named "--format").
        {{"--make-test-clip", "--static", "DIR/p.jpg"}, "error: --make-test-clip needs 2 operands.",
         "Usage: k58 --make-test-clip STILL CLIP"},
        {{"--render-video", "DIR/clip.mov", "--codec", "h264"}, "error: --render-video needs 2 operands.",
         "Usage: k58 --render-video SOURCE OUT"},
        {{"--c1-style", "--look", "golden-hour-400", "DIR/g.costyle"}, "error: --c1-style needs 2 operands.",
         "Usage: k58 --c1-style LOOK OUT.costyle"},
        {{"--learn-style", "DIR/p.jpg", "DIR/p.jpg", "--film"}, "error: --learn-style needs 3 operands.",
         "Usage: k58 --learn-style \"REF1|REF2|...\" PHOTO OUT.jpg"},
        {{"--c1-compare", "golden-hour-400", "DIR/p.jpg", "--film", "DIR/p.jpg", "DIR/p.jpg"},
         "error: --c1-compare needs 4 operands.", "Usage: k58 --c1-compare LOOK PHOTO WITH WITHOUT"},
        {{"--video-lut", "--input", "slog3"}, "error: --video-lut needs 1 operand.", "Usage: k58 --video-lut FOLDER"},
        // An empty path is nothing to act on either.
        {{"--video-lut", ""}, "error: --video-lut needs 1 operand.", "Usage: k58 --video-lut FOLDER"},
        {{"--make-test-clip", "DIR/p.jpg", ""}, "error: --make-test-clip needs 2 operands.",
         "Usage: k58 --make-test-clip STILL CLIP"},
        {{"--render-video", "", "DIR/out.mov"}, "error: --render-video needs 2 operands.",
         "Usage: k58 --render-video SOURCE OUT"},
        {{"--c1-style", "golden-hour-400", ""}, "error: --c1-style needs 2 operands.", "Usage: k58 --c1-style LOOK OUT.costyle"},
        {{"--learn-style", "", "DIR/p.jpg", "DIR/s.jpg"}, "error: --learn-style needs 3 operands.",
         "Usage: k58 --learn-style \"REF1|REF2|...\" PHOTO OUT.jpg"},
        {{"--write-chart", "--format", "png"}, "error: --write-chart needs 1 operand.", "Usage: k58 --write-chart OUT.tif"},
        {{"--chart-test", "--film"}, "error: --chart-test needs 1 operand.", "Usage: k58 --chart-test OUT.png"},
        {{"--masks", "DIR/p.jpg", "--size", "64"}, "error: --masks needs 2 operands.", "Usage: k58 --masks PHOTO FOLDER"},
        {{"--watch-folder", "--apply-look", "golden"}, "error: --watch-folder needs the folder to watch.",
         "Usage: k58 --watch-folder FOLDER"},
        {{"--apply-look", "--strength", "80", "DIR/p.jpg"}, "error: --apply-look needs the look to give.",
         "Usage: k58 --apply-look NAME"},
    };
    for (const Usage& c : cases) {
        const std::vector<std::string> args = filled(c.args);
        SCOPED_TRACE(joined(args));
        const auto r = runK58(args, 30);
        EXPECT_EQ(r.status, 2) << r.err;
        // The usage has to follow directly after the error line, and the error has to come first;
        // whatever follows the quoted beginning is left open.
        EXPECT_EQ(r.err.rfind(c.line + "\n" + c.usage, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // An empty folder is something to act on: the batch looks in it and finds no photo.
    fs::create_directory(dir / "empty");
    // Status 0 with a count of 0 separates this from a missing operand, which gives status 2.
    const auto r = runK58(filled({"--apply-look", "golden", "DIR/empty"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Applied \u201CGolden Hour 400\u201D to 0 photos\n");
}

// The order of the cases matters: all three write to the same photo, and the final read expects
// the values of the last. Words that cannot be stored as given change the value and warn, yet the
// run still ends with status 0.
TEST_F(CommandLineRefusals, TheCatalogueTakesTheFlagsWordsAndSaysWhatItClamped) {
    expectCases({
        {{"--library-set", "DIR/IMG_1.CR3", "7", "three"}, 0,
         {"warning: --library-set: the rating 7 is not between 0 and 5; stored 5",
          "warning: --library-set: the flag \u201Cthree\u201D is not picked, rejected, none or a number; stored 0"},
         "IMG_1.xmp"},
        // An empty word is a word like any other here, not a missing operand.
        {{"--library-set", "DIR/IMG_1.CR3", "3", ""}, 0,
         {"warning: --library-set: the flag \u201C\u201D is not picked, rejected, none or a number; stored 0"}},
        {{"--library-set", "DIR/IMG_1.CR3", "2", "picked"}, 0, {}},
    });
    // Reads back in a separate process, so the values must have been stored on disk. The last case
    // set rating 2 and "picked", which comes back as the number 1; the column after it is empty.
    const auto r = runK58(filled({"--library-get", "DIR/IMG_1.CR3"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, filled({"DIR/IMG_1.CR3"})[0] + "\t2\t1\t\n");
}

// QuickTime holds H.264 as well as ProRes; MPEG-4 holds no ProRes.
TEST_F(CommandLineRefusals, AnH264ExportMayBeAQuickTimeFile) {
    // Checked before any run, because without the encoder the first case would fail for a reason
    // that has nothing to do with the file name.
    if (!VideoWriter::canEncode(VideoEncoding::h264)) GTEST_SKIP() << "this FFmpeg has no H.264 encoder (libx264)";
    expectCases({
        {{"--render-video", "DIR/clip.mov", "DIR/h264.mov", "--codec", "h264"}, 0, {}, "h264.mov"},
        {{"--render-video", "DIR/clip.mov", "DIR/prores.mp4", "--codec", "prores422"}, 1,
         {"error: ProRes 422 is written as a .mov file, not \u201Cprores.mp4\u201D."}},
        {{"--render-video", "DIR/clip.mov", "DIR/h264.mkv", "--codec", "h264"}, 1,
         {"error: H.264 is written as a .mp4 or .mov file, not \u201Ch264.mkv\u201D."}},
    });
    // The first case's file is still in the folder. Opening it checks that the stream inside
    // really is H.264, which the exit status and the name alone would not show.
    const auto reader = VideoReader::open(dir / "h264.mov");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->facts().codec, "h264");
    EXPECT_EQ(reader->facts().fourcc, "avc1");
}

}  // namespace command_line_refusals_test
