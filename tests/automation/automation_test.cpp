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

namespace k58 {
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
    EXPECT_EQ(first, (std::vector<fs::path>{dir / "Exports/Full size/a.png", dir / "Exports/Web/a.jpg"}));
    EXPECT_EQ(second, (std::vector<fs::path>{dir / "Exports/Full size/a 2.png", dir / "Exports/Web/a 2.jpg"}));

    ExportPreset escaping = ExportPreset::builtIns()[1];
    escaping.outputs[0].subfolder = "../../escaped";
    escaping.outputs[0].naming = "..";
    auto inside = Automation::exportPhotos({dir / "a.jpg"}, escaping, dir / "out", {}, engine);
    EXPECT_EQ(inside, std::vector<fs::path>{dir / "out/escaped/a.jpg"});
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
    const std::string one = (dir / "one.jpg").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--apply-look", "Golden Hour 400", one}, 0, "Applied \u201cGolden Hour 400\u201d to 1 photo\n", ""},
        {{"--apply-look", "golden", (dir / "missing.jpg").string()}, 0, "Applied \u201cGolden Hour 400\u201d to 0 photos\n", ""},
        {{"--apply-look", "no such look", one}, 1, "", "K-58: no look called \u201cno such look\u201d\n"},
        {{"--apply-look", "golden", one, "--export", "no such preset"}, 1,
         "Applied \u201cGolden Hour 400\u201d to 1 photo\n", "K-58: no export preset called \u201cno such preset\u201d\n"},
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
    EXPECT_FALSE(fs::exists(dir / "Exports"));
}

}  // namespace
}  // namespace k58
