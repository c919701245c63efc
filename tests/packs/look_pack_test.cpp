/*
 * Builds whole look packs in temporary folders and checks what lands on disk, what is reported and
 * which progress steps are called. Most tests start from nothingOn(), switch on the outputs they
 * need, run LookPack::build and compare the folder through filesIn(). The rest cover what happens
 * to a folder already there: replaced if it is an earlier pack, refused if it is someone else's,
 * left whole if the build is stopped. The last part runs the build in child processes and kills
 * them midway, using this same test program as the child.
 */
#include "packs/look_pack.h"
#include "packs/promo.h"

#include "engine/engine.h"
#include "looks/cube_file.h"
#include "looks/lightroom_xmp.h"
#include "looks/sold_look.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/trash.h"
#include "support/photo_writer.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"
#include "lut_oracle.h"

#include <QGuiApplication>
#include <QImageReader>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace k58;

namespace look_pack_test {
namespace {

// Creates the application object once per process and leaves it alive to the end. The arguments
// are static because Qt keeps referring to argc and argv for as long as the application exists.
void needGui() {
    static int argc = 1;
    static char name[] = "test_packs";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// Built on first use and shared by the tests of this process; a child process started below makes
// its own.
const Engine& engine() {
    static const Engine e;
    return e;
}

// A 5 × 5 × 5 cube of RGBA nodes with red running fastest. Warmth raises red and lowers blue: at
// 0.1 the middle node goes from 0.5 to 0.55 in red and to 0.45 in blue. Red's top node would be
// 1.1 and is held at 1. A negative warmth cools instead.
Look look(const std::string& id, const std::string& name, float warmth = 0.1f) {
    Look l;
    l.id = id;
    l.name = name;
    std::vector<float> cube;
    for (int b = 0; b < 5; ++b)
        for (int g = 0; g < 5; ++g)
            for (int r = 0; r < 5; ++r)
                cube.insert(cube.end(), {std::min(1.0f, r / 4.0f * (1 + warmth)), g / 4.0f, b / 4.0f * (1 - warmth), 1.0f});
    l.cube = ColourCube(5, cube);
    return l;
}

// With these switched off a pack still holds its readme and licence, so file counts in the tests
// start from 2. The version keeps its default, which gives the folder name "Pack v1.0".
PackOptions nothingOn(const std::string& name = "Pack") {
    PackOptions o;
    o.name = name;
    o.lightroom = o.cube = o.captureOne = o.dctl = o.videoLog = o.previews = o.promo = o.sliderVideo = o.zip =
        o.cameraMatched = false;
    return o;
}

struct Call {
    double fraction;
    std::string status;
};

struct Recorder {
    std::vector<Call> calls;
    // The callback holds a pointer to this recorder, so the recorder must outlive the build it is
    // given to.
    LookPack::Progress progress() {
        return [this](double f, const std::string& s) { calls.push_back({f, s}); };
    }
    std::vector<std::string> steps() const {  // the status texts, each once, in order
        // Merges neighbouring repeats alone: a status that returned after another one would be
        // listed again, which lets the tests see steps out of order.
        std::vector<std::string> out;
        for (const Call& c : calls)
            if (out.empty() || out.back() != c.status) out.push_back(c.status);
        return out;
    }
};

// Every file under the folder, relative to it, sorted.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> out;
    // Hidden files are included, folders are not, so an empty folder goes unnoticed here. A folder
    // that doesn't exist throws.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(e.path().lexically_relative(folder).string());
    // Byte order, not alphabetical as a reader expects: "LUTs (.cube)" comes before "Licence.txt"
    // because capital U sorts before small i. Expected lists must follow it.
    std::sort(out.begin(), out.end());
    return out;
}

QUrl url(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

}  // namespace

TEST(LookPack, StepsOfAPackOfNothingButItsTexts) {
    test::TempDir dir;
    Recorder rec;
    LookPack::Inputs in;
    in.looks = {look("a", "A"), look("b", "B")};
    in.options = nothingOn();
    const auto report = LookPack::build(in, engine(), dir.path(), rec.progress());
    // Two steps a look plus the texts and the end: 2 × 2 + 2 = 6. The video LUT step is announced
    // even with that output off.
    ASSERT_EQ(rec.calls.size(), 6u);
    const std::pair<double, const char*> expected[] = {
        {1.0 / 6, "Writing \u201cA\u201d"}, {2.0 / 6, "Video LUTs for \u201cA\u201d"}, {3.0 / 6, "Writing \u201cB\u201d"},
        {4.0 / 6, "Video LUTs for \u201cB\u201d"}, {5.0 / 6, "Readme and licence"}, {1.0, "Done"}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(rec.calls[i].fraction, expected[i].first) << i;
        EXPECT_EQ(rec.calls[i].status, expected[i].second) << i;
    }
    EXPECT_EQ(report.files, 2);
    EXPECT_EQ(report.folder, dir / "Pack v1.0");
    EXPECT_FALSE(report.zip);
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(filesIn(report.folder), (std::vector<std::string>{"Licence.txt", "Read me.txt"}));
    // Counted in bytes: the dash takes three in UTF-8, so the whole first line with its newline is
    // 21. This line matters beyond its looks, since a rebuild depends on the readme to recognise
    // its own folder.
    EXPECT_EQ(readFile(report.folder / "Read me.txt")->substr(0, 21), "Pack \u2014 version 1.0\n");
}

TEST(LookPack, EveryFormatOfTwoLooksWithACameraMatch) {
    test::TempDir dir;
    LookPack::Inputs in;
    // The slash and the outer spaces show where the typed name survives and where a file name has
    // to differ from it.
    in.looks = {look("f", "Fade"), look("d", " Dusk/Dawn ", 0.2f)};
    in.options = nothingOn("My / Pack: 1 ");
    in.options.version = "2";
    in.options.lightroom = in.options.cube = in.options.captureOne = in.options.videoLog = in.options.cameraMatched = true;
    CameraMatch cam;
    // Only the name of the camera is set, and the expected matched files below are made from the
    // look's own cube: a match with nothing else filled in leaves the colours as they were.
    cam.camera = "Cam A";
    in.matches = {cam};
    const auto report = LookPack::build(in, engine(), dir.path(), nullptr);
    // Plain and matched Lightroom files are 2 looks × 2 × 2 = 8, cubes 2 × 2 = 4, Capture One
    // styles 2 and the texts 2. The other 6 are video LUTs, three log formats a look.
    EXPECT_EQ(report.files, 22);
    // Slash and colon turn into hyphens, and the trailing space goes before the version is added.
    EXPECT_EQ(report.folder.filename(), "My - Pack- 1 v2");
    const fs::path f = report.folder;
    for (const char* path : {"Lightroom and Camera Raw/Profiles/Fade.xmp", "Lightroom and Camera Raw/Presets/Dusk-Dawn.xmp",
                             "Lightroom and Camera Raw/Camera matched/Cam A/Profiles/Fade \u2013 Cam A.xmp",
                             "Lightroom and Camera Raw/Camera matched/Cam A/Presets/Fade \u2013 Cam A.xmp",
                             "LUTs (.cube)/Dusk-Dawn.cube", "LUTs (.cube)/Camera matched/Cam A/Fade \u2013 Cam A.cube",
                             "Capture One/Dusk-Dawn.costyle", "Video LUTs (log footage)/Fade \u2013 SLog3.cube",
                             "Video LUTs (log footage)/Fade \u2013 AppleLog.cube",
                             "Video LUTs (log footage)/ Dusk-Dawn  \u2013 VLog.cube"})
        EXPECT_TRUE(fs::exists(f / path)) << path;
    // The profiles carry the names and groups as typed; the file names are made safe.
    const Lightroom::Package matched = Lightroom::package("Fade \u2013 Cam A", "My / Pack: 1  \u2013 Cam A",
                                                          LookPack::soldCube(in.looks[0], 33), 33, false, std::nullopt);
    EXPECT_EQ(*readFile(f / "Lightroom and Camera Raw/Camera matched/Cam A/Profiles/Fade \u2013 Cam A.xmp"), matched.profile);
    EXPECT_EQ(*readFile(f / "Lightroom and Camera Raw/Camera matched/Cam A/Presets/Fade \u2013 Cam A.xmp"), matched.preset);
    // Inside the XML the name is as typed but escaped; the hyphenated form belongs to the path
    // alone.
    EXPECT_NE(readFile(f / "Lightroom and Camera Raw/Profiles/Dusk-Dawn.xmp")->find(Lightroom::escaped(" Dusk/Dawn ")),
              std::string::npos);
    EXPECT_EQ(*LookLibrary::cubeTitle(f / "LUTs (.cube)/Dusk-Dawn.cube"), " Dusk/Dawn ");
    EXPECT_EQ(*LookLibrary::cubeTitle(f / "LUTs (.cube)/Camera matched/Cam A/Fade \u2013 Cam A.cube"), "Fade \u2013 Cam A");
    // One entry for each look, not one for the pack.
    EXPECT_EQ(report.captureOneError.size(), 2u);
    const std::string readme = *readFile(f / "Read me.txt");
    EXPECT_NE(readme.find("Camera matched: if you shoot Cam A, use"), std::string::npos);
    EXPECT_NE(readme.find("Capture One (folder"), std::string::npos);
    // One cube of each kind is enough here: plain, camera matched and for log footage.
    for (const char* cube : {"LUTs (.cube)/Fade.cube", "LUTs (.cube)/Camera matched/Cam A/Fade \u2013 Cam A.cube",
                             "Video LUTs (log footage)/Fade \u2013 SLog3.cube"})
        ASSERT_NO_FATAL_FAILURE(test::expectOCIOAgrees(f / cube));
}

TEST(LookPack, CameraMatchesOnlyWhenAskedForAndGiven) {
    test::TempDir dir;
    LookPack::Inputs in;
    in.looks = {look("f", "Fade")};
    in.options = nothingOn();
    in.options.cube = in.options.cameraMatched = true;
    // Asked for, but with no match given: no folder is made for it.
    const auto none = LookPack::build(in, engine(), dir.path(), nullptr);
    EXPECT_FALSE(fs::exists(none.folder / "LUTs (.cube)/Camera matched"));
    CameraMatch cam;
    cam.camera = "Cam A";
    in.matches = {cam};
    in.options.cameraMatched = false;
    // A new name gives this build its own folder; under the old one it would replace the pack just
    // checked.
    in.options.name = "Other";
    const auto off = LookPack::build(in, engine(), dir.path(), nullptr);
    EXPECT_FALSE(fs::exists(off.folder / "LUTs (.cube)/Camera matched"));
    EXPECT_EQ(readFile(off.folder / "Read me.txt")->find("Cam A"), std::string::npos);
    // One cube and the two texts.
    EXPECT_EQ(off.files, 3);
}

// Three forms: no problem gives the count alone, a single problem is quoted in full, and from two
// on they are counted and the reader is sent to the log.
TEST(LookPack, TheToastSaysWhatIsMissing) {
    LookPack::Report report;
    report.files = 12;
    PackOptions o;
    o.name = "Dusk";
    EXPECT_EQ(LookPack::madeMessage(o, report), "Made \u201cDusk\u201d: 12 files");
    report.problems = {"The zip of \u201cDusk v1.0\u201d couldn't be made: the disk is full."};
    EXPECT_EQ(LookPack::madeMessage(o, report),
              "Made \u201cDusk\u201d: 12 files. The zip of \u201cDusk v1.0\u201d couldn't be made: the disk is full.");
    report.problems.push_back("The cover couldn't be made.");
    EXPECT_EQ(LookPack::madeMessage(o, report), "Made \u201cDusk\u201d: 12 files. 2 things it should hold are missing: see the log.");
    o.name = std::string(10'000'000, 'n');
    report.problems.clear();
    // The name is cut to 80 characters before the ellipsis; the quotation marks and the file count
    // stay whole.
    EXPECT_EQ(LookPack::madeMessage(o, report), "Made \u201c" + std::string(80, 'n') + "\u2026\u201d: 12 files")
        << "a name of megabytes is cut";
}

TEST(LookPack, BuiltTwiceIntoOneFolder) {
    test::TempDir dir;
    LookPack::Inputs in;
    in.looks = {look("f", "Fade")};
    in.options = nothingOn();
    in.options.cube = in.options.zip = true;
    const auto first = LookPack::build(in, engine(), dir.path(), nullptr);
    ASSERT_TRUE(first.zip);
    // A file no build writes. It tells a folder that was set aside whole from one that was emptied
    // or written over.
    writeFileAtomically(first.folder / "left over.txt", "from the first build");
    in.looks = {look("d", "Dusk")};
    const auto second = LookPack::build(in, engine(), dir.path(), nullptr);
    EXPECT_EQ(second.folder, first.folder);
    // Neither the first look's cube nor the extra file remains: the second build replaces the
    // folder instead of merging into it.
    EXPECT_EQ(filesIn(second.folder), (std::vector<std::string>{"LUTs (.cube)/Dusk.cube", "Licence.txt", "Read me.txt"}));
    ASSERT_TRUE(second.replaced);
    EXPECT_TRUE(fs::exists(*second.replaced / "left over.txt"));  // in the Trash, not gone
    EXPECT_EQ(second.replaced->parent_path(), trashFolder() / "files");
    // The -Z1 option prints bare entry names in archive order. Folders have entries of their own,
    // and the first look's cube is missing, so the zip was made anew as well.
    const auto listed = test::runProgram("unzip", {"-Z1", second.zip->string()});
    EXPECT_EQ(listed.out, "Pack v1.0/\nPack v1.0/LUTs (.cube)/\nPack v1.0/LUTs (.cube)/Dusk.cube\nPack v1.0/Licence.txt\n"
                          "Pack v1.0/Read me.txt\n");
    // The -t option unpacks in memory and checks the checksums; status 0 means that every entry
    // passed.
    EXPECT_EQ(test::runProgram("unzip", {"-tq", second.zip->string()}).status, 0);
}

TEST(LookPack, AFolderOfThatNameThatWeDidNotMakeStopsTheBuild) {
    test::TempDir dir;
    LookPack::Inputs in;
    in.looks = {look("f", "Fade")};
    in.options = nothingOn("Portfolio");
    in.options.version = "2";
    // No readme, a foreign one, and one in the right form but for another pack. The last shows
    // that the form alone doesn't make a folder ours: the name has to fit too. The empty string
    // stands for writing none.
    for (const char* readme : {"", "My own notes\n", "Other \u2014 version 2\n"}) {
        const fs::path theirs = dir / "Portfolio v2";
        fs::remove_all(theirs);
        writeFileAtomically(theirs / "best.jpg", "a photo");
        if (*readme) writeFileAtomically(theirs / "Read me.txt", readme);
        Recorder rec;
        try {
            LookPack::build(in, engine(), dir.path(), rec.progress());
            FAIL() << "no error";
        } catch (const QuillfernError& e) {
            EXPECT_EQ(e.message(), "There's already a folder called \u201cPortfolio v2\u201d in " +
                                       dir.path().filename().string() +
                                       " that K-58 didn't make. Choose another folder, or rename or move that one.");
        }
        // Refused before the first progress call, so no time goes into a pack that has nowhere to
        // go.
        EXPECT_TRUE(rec.calls.empty());
        EXPECT_EQ(*readFile(theirs / "best.jpg"), "a photo");
        EXPECT_FALSE(fs::exists(theirs / "Licence.txt"));
    }
    // A file of that name is not ours either.
    fs::remove_all(dir / "Portfolio v2");
    writeFileAtomically(dir / "Portfolio v2", "a file");
    EXPECT_THROW(LookPack::build(in, engine(), dir.path(), nullptr), QuillfernError);
    EXPECT_EQ(*readFile(dir / "Portfolio v2"), "a file");
}

TEST(LookPack, PicturesOnTheSampleSkippingOneThatDoesNotDecode) {
    needGui();
    test::TempDir dir;
    test::writeDatedJPEG(dir / "wide.jpg", std::nullopt, 480, 320);
    // Opens with the JPEG start marker but holds no picture, so it has to be the decoding that
    // turns it down. It sits between two good samples to show that the one after it is still used.
    std::ofstream(dir / "broken.jpg") << "\xff\xd8 cut short";
    test::writeDatedJPEG(dir / "tall.jpg", std::nullopt, 300, 450);
    LookPack::Inputs in;
    in.looks = {look("w", "Warm"), look("c", "Cold", -0.2f)};
    in.samples = {url(dir / "wide.jpg"), url(dir / "broken.jpg"), url(dir / "tall.jpg")};
    in.options = nothingOn();
    in.options.author = "Ann";
    in.options.previews = in.options.promo = in.options.zip = true;
    // A folder apart from the samples, which lie directly in the temporary one.
    fs::create_directories(dir / "out");
    Recorder rec;
    const auto report = LookPack::build(in, engine(), dir / "out", rec.progress());
    const fs::path f = report.folder;
    // Numbers follow the samples that decoded, so the third file given becomes 2 and no gap is
    // left. The promo numbers run on across the looks, each having one picture and one
    // before-after per sample: 1 to 3 for Warm, 4 to 6 for Cold. The overview is 99 to sort last.
    EXPECT_EQ(filesIn(f), (std::vector<std::string>{
                              "Cover.jpg", "Licence.txt", "Previews/Cold \u2013 1.jpg", "Previews/Cold \u2013 2.jpg",
                              "Previews/Warm \u2013 1.jpg", "Previews/Warm \u2013 2.jpg",
                              "Promo (Instagram 4\u00d75)/01 \u2013 Warm.jpg",
                              "Promo (Instagram 4\u00d75)/02 \u2013 Warm before-after.jpg",
                              "Promo (Instagram 4\u00d75)/03 \u2013 Warm before-after.jpg",
                              "Promo (Instagram 4\u00d75)/04 \u2013 Cold.jpg",
                              "Promo (Instagram 4\u00d75)/05 \u2013 Cold before-after.jpg",
                              "Promo (Instagram 4\u00d75)/06 \u2013 Cold before-after.jpg",
                              "Promo (Instagram 4\u00d75)/99 \u2013 all looks.jpg", "Read me.txt"}));
    // Four previews, seven promo pictures, the cover and the two texts; the zip isn't counted.
    EXPECT_EQ(report.files, 14);
    // A sample that doesn't decode is passed over without being listed as a problem.
    EXPECT_TRUE(report.problems.empty());
    auto sizeOf = [](const fs::path& p) { return QImageReader(QString::fromStdString(p.string())).size(); };
    // The long edge becomes 2048, enlarged if need be: 320 × 2048 / 480 = 1365. The upright sample
    // gets the same numbers swapped.
    EXPECT_EQ(sizeOf(f / "Previews/Warm \u2013 1.jpg"), QSize(2048, 1365));
    EXPECT_EQ(sizeOf(f / "Previews/Warm \u2013 2.jpg"), QSize(1365, 2048));
    EXPECT_EQ(sizeOf(f / "Promo (Instagram 4\u00d75)/03 \u2013 Warm before-after.jpg"), QSize(1080, 1350));
    EXPECT_EQ(sizeOf(f / "Cover.jpg"), QSize(2400, int(Promo::coverHeight(2))));
    // The broken sample still has its step, and the promo pictures and the cover announce none of
    // their own.
    const std::vector<std::string> order{"Writing \u201cWarm\u201d", "Video LUTs for \u201cWarm\u201d",
                                         "Writing \u201cCold\u201d", "Video LUTs for \u201cCold\u201d",
                                         "Preparing wide.jpg", "Preparing broken.jpg", "Preparing tall.jpg",
                                         "Previews of \u201cWarm\u201d", "Previews of \u201cCold\u201d",
                                         "Readme and licence", "Zipping", "Done"};
    EXPECT_EQ(rec.steps(), order);
    for (std::size_t i = 1; i < rec.calls.size(); ++i) EXPECT_GE(rec.calls[i].fraction, rec.calls[i - 1].fraction) << i;
    // Each call but the last stays at or below 0.99, so a full bar means the build has really
    // ended.
    for (std::size_t i = 0; i + 1 < rec.calls.size(); ++i) EXPECT_LE(rec.calls[i].fraction, 0.99);
    ASSERT_TRUE(report.zip);
    EXPECT_EQ(test::runProgram("unzip", {"-tq", report.zip->string()}).status, 0);
}

TEST(LookPack, NoLooksButSamples) {
    test::TempDir dir;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::writeDatedJPEG(dir / name, std::nullopt, 120, 80);
    LookPack::Inputs in;
    in.samples = {url(dir / "a.jpg"), url(dir / "b.jpg"), url(dir / "c.jpg")};
    in.options = nothingOn();
    in.options.previews = true;
    Recorder rec;
    const auto report = LookPack::build(in, engine(), dir.path(), rec.progress());
    // 0 + (3 + 0) + 2 steps: three samples, the texts, done.
    ASSERT_EQ(rec.steps().size(), 5u);
    EXPECT_NEAR(rec.calls.front().fraction, 1.0 / 5, 1e-12);
    // Previews are on, but without a look there is nothing to render, and no empty output is
    // listed.
    EXPECT_EQ(filesIn(report.folder), (std::vector<std::string>{"Licence.txt", "Read me.txt"}));
}

TEST(LookPack, AStopEndsTheBuildWithoutDone) {
    test::TempDir dir;
    LookPack::Inputs in;
    in.looks = {look("a", "A"), look("b", "B")};
    in.options = nothingOn();
    in.options.cube = true;
    std::stop_source stop;
    Recorder rec;
    // The stop is requested from inside the first progress call, so the build is already under way
    // when it has to notice it.
    auto progress = [&](double f, const std::string& s) {
        rec.calls.push_back({f, s});
        stop.request_stop();
    };
    try {
        LookPack::build(in, engine(), dir.path(), progress, stop.get_token());
        FAIL() << "no error";
    } catch (const QuillfernError& e) {
        EXPECT_EQ(e.message(), "The look pack was stopped.");
    }
    EXPECT_NE(rec.calls.back().status, "Done");
    // It leaves nothing, hidden or not; the next build makes the pack.
    EXPECT_EQ(test::folderNames(dir.path()), std::vector<std::string>{});
    EXPECT_NO_THROW(LookPack::build(in, engine(), dir.path(), nullptr));
    EXPECT_EQ(test::folderNames(dir.path()), std::vector<std::string>{"Pack v1.0"});

    // Stopped while it rebuilds: the pack of the earlier build stays whole.
    const auto before = filesIn(dir / "Pack v1.0");
    // A third look makes the rebuild differ from the pack on disk, so any part of it that got
    // through would show in the comparison.
    in.looks.push_back(look("c", "C"));
    // A stop source can't be reset once a stop was requested. The callback refers to this
    // variable, so after the assignment it acts on the new source.
    stop = std::stop_source();
    EXPECT_THROW(LookPack::build(in, engine(), dir.path(), progress, stop.get_token()), QuillfernError);
    EXPECT_EQ(test::folderNames(dir.path()), std::vector<std::string>{"Pack v1.0"});
    EXPECT_EQ(filesIn(dir / "Pack v1.0"), before);
}

TEST(LookPack, AZipThatCannotBeMadeIsSaidAndThePackStillEnds) {
    test::TempDir dir;
    LookPack::Inputs in;
    in.looks = {look("f", "Fade")};
    in.options = nothingOn();
    in.options.zip = true;
    // A folder with something in it occupies the zip's path, so a finished zip can't be put there.
    writeFileAtomically(dir / "Pack v1.0.zip" / "mine.txt", "a folder of that name");
    Recorder rec;
    const auto report = LookPack::build(in, engine(), dir.path(), rec.progress());
    EXPECT_FALSE(report.zip);
    EXPECT_EQ(report.files, 2);
    ASSERT_EQ(report.problems.size(), 1u);
    // Searching backwards from position 0 tests for a prefix. The rest of the sentence is the
    // reason, which isn't pinned here.
    EXPECT_EQ(report.problems[0].rfind("The zip of \u201cPack v1.0\u201d couldn't be made", 0), 0u) << report.problems[0];
    EXPECT_EQ(rec.calls.back().status, "Done");
    EXPECT_EQ(*readFile(dir / "Pack v1.0.zip" / "mine.txt"), "a folder of that name");
}

TEST(LookPack, OnlyTheSliderVideo) {
    needGui();
    test::TempDir dir;
    test::writeDatedJPEG(dir / "a.jpg", std::nullopt, 300, 200);
    LookPack::Inputs in;
    in.looks = {look("w", "Warm")};
    in.samples = {url(dir / "a.jpg")};
    in.options = nothingOn();
    in.options.sliderVideo = true;
    fs::create_directories(dir / "out");
    Recorder rec;
    const auto report = LookPack::build(in, engine(), dir / "out", rec.progress());
    // The sample and look steps run beyond the total (2 × 1 + 2): the fraction holds at 0.99.
    EXPECT_EQ(filesIn(report.folder), (std::vector<std::string>{"Cover.jpg", "Licence.txt",
                                                                "Promo (Instagram 4\u00d75)/Warm \u2013 slider.mp4",
                                                                "Read me.txt"}));
    // The video, the cover and the two texts: the cover is made for the slider video too, with
    // previews and promo off.
    EXPECT_EQ(report.files, 4);
    // Six steps are announced against a total of four, so the fourth would already give 4 / 4. It
    // is held at 0.99 until the end.
    for (std::size_t i = 0; i + 1 < rec.calls.size(); ++i) EXPECT_LE(rec.calls[i].fraction, 0.99);
    EXPECT_EQ(rec.steps()[2], "Preparing a.jpg");
    EXPECT_EQ(rec.steps()[3], "Previews of \u201cWarm\u201d");
    EXPECT_DOUBLE_EQ(rec.calls.back().fraction, 1.0);
}
}  // namespace look_pack_test

namespace look_pack_test {
namespace {

// The pack the processes below rebuild: ten looks in three formats, and its zip.
LookPack::Inputs rebuiltPack(const std::string& first) {
    // The given word starts the name of each look and so of its files, which is how an old pack
    // and a new one are told apart by their file names.
    LookPack::Inputs in;
    for (int i = 0; i < 10; ++i)
        in.looks.push_back(look(std::to_string(i), first + " " + std::to_string(i), 0.02f * float(i)));
    in.options = nothingOn();
    in.options.lightroom = in.options.cube = in.options.captureOne = in.options.zip = true;
    return in;
}

// Every file of a pack folder with its bytes, by its path inside it.
std::map<std::string, std::string> packFiles(const fs::path& folder) {
    // Comparing two of these maps compares paths and contents at once.
    std::map<std::string, std::string> out;
    for (const std::string& name : filesIn(folder)) out[name] = *readFile(folder / name);
    return out;
}

// Starts this same test program as a child that runs the Builder test alone. The caller gets the
// process id, or -1 if the fork failed, and has to wait for the child.
pid_t startBuilder(const fs::path& destination, const fs::path& scratch) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so it exists in the child alone; in the parent the Builder test
        // stays skipped.
        setenv("K58_PACK_BUILDER", destination.c_str(), 1);
        setenv("TMPDIR", scratch.c_str(), 1);  // what a killed run leaves goes with the test's folder
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execl(self.c_str(), self.c_str(), "--gtest_filter=LookPackProcesses.Builder", static_cast<char*>(nullptr));
        // Reached when the exec failed. Without it the child would return and go on as a second
        // copy of the running tests; _exit also leaves the buffers inherited from the parent
        // unflushed.
        _exit(127);
    }
    return pid;
}

}  // namespace
}  // namespace look_pack_test

// One of the processes below: K58_PACK_BUILDER="FOLDER" builds the new pack there.
TEST(LookPackProcesses, Builder) {
    const char* to = std::getenv("K58_PACK_BUILDER");
    // In an ordinary run the variable isn't set, and this test must not build anywhere.
    if (!to) GTEST_SKIP() << "run by the test below";
    using namespace look_pack_test;
    LookPack::build(rebuiltPack("New"), engine(), to, nullptr);
}

// A rebuild killed at any moment leaves the earlier pack whole or the new one whole under
// the pack's name, and the next build leaves nothing else behind.
TEST(LookPackProcesses, AKilledRebuildLeavesOnePackWhole) {
    using namespace look_pack_test;
    test::TempDir dir, scratch;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    fs::create_directories(dir / "kept");
    // The new pack as a whole build makes it, and how long that takes.
    const auto began = std::chrono::steady_clock::now();
    // This undisturbed run serves twice: its files are the reference for a whole new pack, and its
    // duration sets the range of the kill times.
    const pid_t whole = startBuilder(dir.path(), scratch.path());
    int status = 0;
    ASSERT_EQ(waitpid(whole, &status, 0), whole);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto took = std::chrono::steady_clock::now() - began;
    const auto fresh = packFiles(dir / "Pack v1.0");
    // Ten looks with two Lightroom files, a cube and a Capture One style each, plus the two texts:
    // 10 × 4 + 2.
    ASSERT_EQ(fresh.size(), 42u);

    const fs::path kept = dir / "kept";
    // Built once and copied in for each round, so an untouched old pack can be compared byte for
    // byte.
    const auto old = LookPack::build(rebuiltPack("Old"), engine(), kept, nullptr);
    const auto earlier = packFiles(old.folder);
    const std::string earlierZip = *readFile(*old.zip);
    // Files of one build differ from another's only where a time or a random id is written.
    auto sameNames = [](const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
        // Equal sizes let the two iterators below advance together without either running past its
        // end.
        if (a.size() != b.size()) return false;
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x->first != y->first) return false;
        return a.at("Read me.txt") == b.at("Read me.txt");
    };
    // A fixed seed repeats the same fractions from run to run; where in the build they strike
    // still depends on the machine.
    std::mt19937 random(58);
    int oldKept = 0, newMade = 0;
    for (int round = 0; round < 8; ++round) {
        // The earlier pack and its zip back in place (what killed rounds left hidden stays).
        fs::remove_all(out / "Pack v1.0");
        // The copies below don't overwrite, so whatever the last round left under these names has
        // to go first.
        fs::remove(out / "Pack v1.0.zip");
        fs::copy(old.folder, out / "Pack v1.0", fs::copy_options::recursive);
        fs::copy_file(*old.zip, out / "Pack v1.0.zip");
        const pid_t pid = startBuilder(out, scratch.path());
        ASSERT_GT(pid, 0);
        // From a tenth of the measured time to a little beyond it: if a build took 2 s, the kill
        // falls between 0.2 s and 2.2 s. Late ones may find the build finished, which is why a new
        // pack is an accepted outcome.
        std::this_thread::sleep_for(std::uniform_real_distribution<double>(0.1, 1.1)(random) * took);
        ::kill(pid, SIGKILL);
        // Until this call a child that has already ended keeps its process id, so the kill can't
        // hit an unrelated process. Afterwards the child is certainly gone and its files no longer
        // change.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);

        const auto now = packFiles(out / "Pack v1.0");
        // The old pack must match in every byte. The new one was made by another run than the
        // reference, so file names and the readme are compared.
        const bool isOld = now == earlier, isNew = sameNames(now, fresh);
        EXPECT_TRUE(isOld || isNew) << "round " << round << ": " << now.size() << " files";
        (isOld ? oldKept : newMade)++;
        const auto zip = test::runProgram("unzip", {"-tq", (out / "Pack v1.0.zip").string()});
        EXPECT_EQ(zip.status, 0) << "round " << round << ": the zip beside it is whole";
        // An old folder must have its old zip beside it. With a new folder either zip is accepted,
        // as long as it is whole, because the kill can fall between the two replacements.
        if (isOld) {
            EXPECT_EQ(*readFile(out / "Pack v1.0.zip"), earlierZip) << round;
        }
    }
    // How the rounds split depends on timing, so the counts go into the test report and aren't
    // checked.
    RecordProperty("old_kept", oldKept);
    RecordProperty("new_made", newMade);
    // A build that runs to its end clears away what the killed ones left.
    const pid_t last = startBuilder(out, scratch.path());
    ASSERT_EQ(waitpid(last, &status, 0), last);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Shows that nothing the killed rounds left in the destination outlives a complete build.
    EXPECT_EQ(test::folderNames(out), (std::vector<std::string>{"Pack v1.0", "Pack v1.0.zip"}));
    EXPECT_TRUE(sameNames(packFiles(out / "Pack v1.0"), fresh));
}
