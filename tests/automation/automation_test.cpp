#include "automation/automation.h"

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "engine/engine.h"
#include "platform/files.h"
#include "support/photo_writer.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <set>

namespace k58 {
namespace automation_test {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

QUrl url(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

Look look(std::string id, std::string name) {
    Look l;
    l.id = std::move(id);
    l.name = std::move(name);
    return l;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

TEST(Automation, FindsALookByIdThenNameThenPartOfAName) {
    const std::vector<Look> looks{look("golden-hour-400", "Golden Hour 400"), look("x", "Coastal Slide"),
                                  look("golden", "Something else")};
    struct Case {
        std::string text;
        std::optional<std::string> id;
    } cases[] = {
        {"golden", "golden"},                     // an exact id wins over a containing name
        {"golden hour 400", "golden-hour-400"},   // name ignoring case
        {"COASTAL", "x"},                         // part of a name
        {"thing", "golden"},
        {"nothing like it", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = Automation::findLook(c.text, looks);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.id) << c.text;
    }
    EXPECT_EQ(Automation::findLook("golden", {looks[0], looks[1]})->id, "golden-hour-400") << "third pass";
}

TEST(Automation, ApplyingALookChangesOnlyTheLookAndStrength) {
    TempDir dir;
    const fs::path a = dir / "a.jpg", b = dir / "b.jpg";
    test::writeDatedJPEG(a);
    test::writeDatedJPEG(b);
    writeFileAtomically(dir / "notes.txt", "text");
    writeFileAtomically(dir / "noext", "x");
    EditSettings edited;
    edited.exposure = 1.5;
    edited.strength = 40;
    EditStore::save(edited, url(b));

    const Look golden = look("golden-hour-400", "Golden Hour 400");
    struct Case {
        std::optional<double> strength;
        double wantA, wantB;
    } cases[] = {{200, 150, 150}, {-5, 0, 0}, {62.5, 62.5, 62.5}, {std::nullopt, 62.5, 62.5}};
    for (const auto& c : cases) {
        const int n = Automation::applyLook(golden, {a, dir / "missing.jpg", dir / "notes.txt", dir / "noext", b, a},
                                            c.strength);
        EXPECT_EQ(n, 3) << "a named twice counts twice; the rest are skipped";
        EXPECT_EQ(EditStore::load(url(a))->strength, c.wantA);
        EXPECT_EQ(EditStore::load(url(b))->strength, c.wantB);
    }
    const EditSettings back = *EditStore::load(url(b));
    EXPECT_EQ(back.lookID, "golden-hour-400");
    EXPECT_EQ(back.exposure, 1.5) << "everything else stays";

    // Without a strength, a photo without an edit keeps the default 100.
    const fs::path c = dir / "c.jpg";
    test::writeDatedJPEG(c);
    EXPECT_EQ(Automation::applyLook(golden, {c}, std::nullopt), 1);
    EXPECT_EQ(EditStore::load(url(c))->strength, 100);
}

TEST(Automation, BatchPathsSkipOptionsAndTheirValuesAndOpenFolders) {
    TempDir dir;
    test::writeDatedJPEG(dir / "f/IMG_10.jpg");
    test::writeDatedJPEG(dir / "f/IMG_2.jpg");
    test::writeDatedJPEG(dir / "f/sub/deep.jpg");
    const std::vector<std::string> args{"k58",         "--apply-look", "Golden", (dir / "one.jpg").string(),
                                        "--strength",  "80",           "-x",     "--other",
                                        "--export",    "Web",          "--out",  "/tmp/o",
                                        (dir / "f").string()};
    const auto paths = Automation::batchPaths(args);
    const std::vector<fs::path> want{dir / "one.jpg", fs::absolute("-x"), dir / "f/IMG_2.jpg", dir / "f/IMG_10.jpg"};
    EXPECT_EQ(paths, want);
    EXPECT_TRUE(Automation::batchAsked({"k58", "--apply-look", "x"}));
    EXPECT_FALSE(Automation::batchAsked({"k58", "x", "--apply-look"}));
}

TEST(Automation, ExportsIntoExportsBesideThePhotoWithoutOverwriting) {
    TempDir dir;
    test::writeDatedJPEG(dir / "a.jpg", std::nullopt, 64, 48);
    writeFileAtomically(dir / "broken.jpg", "not a jpeg");
    ExportPreset preset = ExportPreset::builtIns()[4];  // two outputs, into "Full size" and "Web"
    preset.outputs[0].options.format = ExportFormat::png;
    Engine engine;
    const std::vector<fs::path> files{dir / "a.jpg", dir / "broken.jpg", dir / "missing.jpg"};
    auto first = Automation::exportPhotos(files, preset, std::nullopt, {}, engine);
    auto second = Automation::exportPhotos(files, preset, std::nullopt, {}, engine);
    EXPECT_EQ(first.written, (std::vector<fs::path>{dir / "Exports/Full size/a.png", dir / "Exports/Web/a.jpg"}));
    EXPECT_EQ(second.written, (std::vector<fs::path>{dir / "Exports/Full size/a 2.png", dir / "Exports/Web/a 2.jpg"}));
    // Each output of a photo that fails is named, with why.
    ASSERT_EQ(first.failed.size(), 3u);
    EXPECT_EQ(first.failed[0].file, dir / "broken.jpg");
    EXPECT_EQ(first.failed[0].reason.rfind("K-58 can't open", 0), 0u) << first.failed[0].reason;
    EXPECT_EQ(first.failed[2], (Automation::PhotoFailure{dir / "missing.jpg", "there is no such file"}));

    // The options' suffix follows the name its template makes.
    ExportPreset suffixed = ExportPreset::builtIns()[1];
    suffixed.outputs[0].options.suffix = "-web";
    EXPECT_EQ(Automation::exportPhotos({dir / "a.jpg"}, suffixed, dir / "web", {}, engine).written,
              std::vector<fs::path>{dir / "web/a-web.jpg"});

    ExportPreset escaping = ExportPreset::builtIns()[1];
    escaping.outputs[0].subfolder = "../../escaped";
    escaping.outputs[0].naming = "..";
    auto inside = Automation::exportPhotos({dir / "a.jpg"}, escaping, dir / "out", {}, engine);
    EXPECT_EQ(inside.written, std::vector<fs::path>{dir / "out/escaped/a.jpg"});
}

// Photos rendered at once still get names of their own and are told in their order.
TEST(Automation, ManyPhotosAtOnceKeepTheirOrderAndNames) {
    TempDir dir;
    std::vector<fs::path> files;
    for (int i = 0; i < 12; ++i) {
        files.push_back(dir / ("in" + std::to_string(i % 3)) / "same.jpg");
        if (!fs::exists(files.back())) test::writeDatedJPEG(files.back(), std::nullopt, 64, 48);
    }
    Engine engine;
    std::vector<fs::path> told;
    std::vector<std::size_t> counts;
    const auto outcome = Automation::exportPhotos(
        files, ExportPreset::builtIns()[1], dir / "out", {}, engine,
        [&](std::size_t done, std::size_t total, const fs::path&) {
            counts.push_back(done);
            EXPECT_EQ(total, files.size());
        },
        [&](const fs::path& f) { told.push_back(f); });
    EXPECT_TRUE(outcome.failed.empty());
    ASSERT_EQ(outcome.written.size(), files.size());
    EXPECT_EQ(told, outcome.written);
    std::set<fs::path> names(outcome.written.begin(), outcome.written.end());
    EXPECT_EQ(names.size(), files.size()) << "no two photos wrote one file";
    EXPECT_EQ(outcome.written.front(), dir / "out/same.jpg");
    EXPECT_EQ(outcome.written.back(), dir / "out/same 12.jpg");
    EXPECT_EQ(counts.size(), files.size());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
}

// The batch's lines with progress, as a terminal shows them.
TEST(ApplyLookBatch, ProgressIsOneLinePerPhotoAndFailuresAreNamed) {
    TempDir dir;
    test::writeDatedJPEG(dir / "in/IMG_1.jpg", std::nullopt, 64, 48);
    writeFileAtomically(dir / "in/IMG_2.jpg", "not a jpeg");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = Automation::runBatch({"k58", "--apply-look", "golden", (dir / "in").string(), (dir / "gone.jpg").string(),
                                             "--export", "web", "--out", (dir / "out").string()},
                                            out, err, true);
    auto text = [](std::FILE* f) {
        std::rewind(f);
        std::string s;
        for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(char(c));
        std::fclose(f);
        return s;
    };
    const std::string o = text(out), e = text(err);
    EXPECT_EQ(status, 1) << "a photo failed";
    EXPECT_EQ(lines(o), (std::vector<std::string>{"Applied \u201cGolden Hour 400\u201d to 2 photos", (dir / "out/IMG_1.jpg").string()}));
    const auto errs = lines(e);
    ASSERT_EQ(errs.size(), 4u) << e;
    EXPECT_EQ(errs[0], "K-58: couldn't give the look to " + (dir / "gone.jpg").string() + ": there is no such file");
    EXPECT_TRUE(errs[1] == "[1/2] IMG_1.jpg" || errs[1] == "[1/2] IMG_2.jpg") << e;
    EXPECT_EQ(errs[2].rfind("[2/2] IMG_", 0), 0u) << e;
    EXPECT_EQ(errs[3].rfind("K-58: couldn't export " + (dir / "in/IMG_2.jpg").string() + ": K-58 can't open", 0), 0u) << e;
}

// ---- the batch through the executable ----

test::RunResult runK58(const std::vector<std::string>& args) { return test::runProgram(K58_EXE, args, 120); }

TEST(ApplyLookBatch, GradesAFolderAndExportsWithAPreset) {
    TempDir dir;
    test::writeDatedJPEG(dir / "in/IMG_1.jpg", std::nullopt, 64, 48);
    test::writeDatedJPEG(dir / "in/IMG_2.jpg", std::nullopt, 64, 48);
    writeFileAtomically(dir / "in/readme.txt", "x");
    const auto r = runK58({"--apply-look", "golden", (dir / "in").string(), "--strength", "80", "--export", "web",
                           "--out", (dir / "out").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"Applied \u201cGolden Hour 400\u201d to 2 photos",
                                                      (dir / "out/IMG_1.jpg").string(),
                                                      (dir / "out/IMG_2.jpg").string()}));
    const auto edit = EditStore::load(url(dir / "in/IMG_1.jpg"));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->lookID, "golden-hour-400");
    EXPECT_EQ(edit->strength, 80);
    EXPECT_EQ(test::folderNames(dir / "out"), (std::vector<std::string>{"IMG_1.jpg", "IMG_2.jpg"}));
}

TEST(ApplyLookBatch, TheLinesAndStatusOfEachCase) {
    TempDir dir;
    test::writeDatedJPEG(dir / "one.jpg", std::nullopt, 64, 48);
    test::writeDatedJPEG(dir / "two.jpg", std::nullopt, 64, 48);
    const std::string one = (dir / "one.jpg").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--apply-look", "Golden Hour 400", one}, 0, "Applied \u201cGolden Hour 400\u201d to 1 photo\n", ""},
        {{"--apply-look", "golden", (dir / "missing.jpg").string()}, 1, "Applied \u201cGolden Hour 400\u201d to 0 photos\n",
         "K-58: couldn't give the look to " + (dir / "missing.jpg").string() + ": there is no such file\n"},
        {{"--apply-look", "no such look", one}, 1, "", "K-58: no look called \u201cno such look\u201d\n"},
        // Checked before the first photo: nothing is changed.
        {{"--apply-look", "golden", (dir / "two.jpg").string(), "--export", "no such preset"}, 1, "",
         "K-58: no export preset called \u201cno such preset\u201d (the presets are Instagram, Web, Print, Client proofs, "
         "Full size + web)\n"},
        {{"--apply-look", "golden", one, "--out", (dir / "unused").string()}, 0,
         "Applied \u201cGolden Hour 400\u201d to 1 photo\n", ""},
    };
    for (const auto& c : cases) {
        const auto r = runK58(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
    }
    EXPECT_FALSE(fs::exists(dir / "unused")) << "--out without --export changes nothing";
    EXPECT_FALSE(EditStore::load(url(dir / "two.jpg"))) << "an unknown preset leaves every edit alone";
    EXPECT_FALSE(fs::exists(dir / "Exports"));
}

TEST(ApplyLookBatch, EditsThatCannotBeSavedAreToldAndFailTheBatchBeforeAnyExportedFileIsNamed) {
    // A file where the edits' folder belongs: every save fails, while the exports (which
    // go on beside the saves) succeed.
    TempDir dir;
    test::writeDatedJPEG(dir / "one.jpg", std::nullopt, 64, 48);
    test::writeDatedJPEG(dir / "two.jpg", std::nullopt, 64, 48);
    const fs::path edits = EditStore::folder(), kept = edits.parent_path() / "Edits (kept by the test)";
    std::error_code ec;
    fs::rename(edits, kept, ec);
    writeFileAtomically(edits, "not a folder");
    const auto r = runK58({"--apply-look", "golden", (dir / "one.jpg").string(), (dir / "two.jpg").string(), "--export",
                           "web", "--out", (dir / "out").string()});
    fs::remove(edits, ec);
    fs::rename(kept, edits, ec);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"Applied \u201cGolden Hour 400\u201d to 0 photos",
                                                      (dir / "out/one.jpg").string(), (dir / "out/two.jpg").string()}));
    for (const char* photo : {"one.jpg", "two.jpg"})
        EXPECT_NE(r.err.find("K-58: couldn't give the look to " + (dir / photo).string() + ": its edit couldn't be saved"),
                  std::string::npos)
            << r.err;
}

}  // namespace
}  // namespace automation_test
}  // namespace k58

namespace k58 {
namespace automation_test {
namespace {

// A script's exports go only where a person would put exports: never into the program's own
// folders or the system's, wherever a link leads.
TEST(Automation, ExportFoldersAScriptMayNotName) {
    TempDir dir;
    fs::create_directory_symlink("/etc", dir / "etc-link");
    struct Case {
        fs::path folder;
        std::string why;
    };
    const Case cases[] = {
        {dir / "Exports", ""},
        {dir / "new" / "deeper", ""},
        {"/var/tmp/k58-exports", ""},
        {"/run/media/someone/CARD/Exports", ""},
        {supportDirectory(), "it is a folder K-58 keeps its own files in"},
        {supportDirectory() / "Looks" / "x", "it is a folder K-58 keeps its own files in"},
        {defaultSupportDirectory(), "it is a folder K-58 keeps its own files in"},
        {configHome() / "autostart", "it is a folder K-58 keeps its own files in"},
        {"/", "it is a folder of the system"},
        {"/etc", "it is a folder of the system"},
        {"/usr/share/backgrounds", "it is a folder of the system"},
        {dir / "etc-link" / "cron.d", "it is a folder of the system"},
        {"/tmp/../etc", "it is a folder of the system"},
    };
    for (const Case& c : cases) EXPECT_EQ(Automation::forbiddenExportFolder(c.folder), c.why) << c.folder;
}

// Nor into the home's hidden folders (keys, settings, programs' files), the folders the desktop
// starts programs from at login or lists them in, or the temporary folders every user sees,
// whichever support folder this instance keeps.
TEST(Automation, ExportFoldersOfTheHomeAndDesktopAScriptMayNotName) {
    TempDir dir;
    const fs::path home = std::getenv("HOME");
    ASSERT_FALSE(home.empty());
    setenv("XDG_CONFIG_DIRS", (dir / "xdg").c_str(), 1);
    setenv("XDG_DATA_DIRS", (dir / "share" / "one").string().append(":").append((dir / "share" / "two").string()).c_str(), 1);
    fs::create_directories(home / "Pictures");
    fs::create_directories(home / ".ssh");
    fs::create_directory_symlink(home / ".ssh", home / "Pictures" / "keys");
    const std::string hidden = "it is a hidden folder of the home folder";
    const std::string desktop = "it is a folder the desktop starts or lists programs from";
    const std::string temporary = "it is the system's temporary folder";
    struct Case {
        fs::path folder;
        std::string why;
    };
    const Case cases[] = {
        {home / ".ssh", hidden},
        {home / ".config", hidden},
        {home / ".config" / "autostart", hidden},
        {home / ".local" / "share" / "applications", hidden},
        {home / ".cache" / "x", hidden},
        {home / "Pictures" / "keys", hidden},  // a link that leads into one
        {home / "Pictures" / "Exports", ""},
        {home / "Pictures" / ".thumbnails", ""},  // hidden, but not one of the home's own
        {home, ""},
        {home / "data" / "applications", desktop},  // XDG_DATA_HOME's
        {dir / "xdg" / "autostart", desktop},
        {dir / "share" / "two" / "applications" / "x", desktop},
        {dir / "share" / "two" / "Exports", ""},
        {"/tmp", temporary},
        {"/tmp/", temporary},
        {"/var/tmp", temporary},
        {"/tmp/k58-exports", ""},
        {dir / "Exports", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Automation::forbiddenExportFolder(c.folder), c.why) << c.folder;
    unsetenv("XDG_CONFIG_DIRS");
    unsetenv("XDG_DATA_DIRS");
}

}  // namespace
}  // namespace automation_test
}  // namespace k58
