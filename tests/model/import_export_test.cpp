// Importing a card into the library and exporting photos through the window's queue.
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/export_model.h"
#include "model/import_model.h"
#include "model/export_calls.h"
#include "model/import_calls.h"
#include "model/core_calls_messages.h"

#include "edit/edit_store.h"
#include "export/export_queue.h"
#include "import/importer.h"
#include "library/catalogue_store.h"
#include "platform/files.h"
#include "support/file_url.h"
#include "support/photo_writer.h"

#include <QUrl>

#include <algorithm>

namespace k58::test {
namespace {

namespace fs = std::filesystem;

using k58::test::urlOf;

// Lists the regular files below root as sorted paths relative to it, so one comparison catches
// stray files as well as missing ones. Folders are left out of the list, and the sort is needed
// because directory iteration has no fixed order. A root that does not exist gives an empty list;
// without that check the iterator would throw.
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(e.path().lexically_relative(root).string());
    std::sort(out.begin(), out.end());
    return out;
}

class ImportExportTest : public ModelTest {};

TEST_F(ImportExportTest, ACardGoesInWithNamesBackupsCatalogueAndRulesAndASecondImportFindsNothingNew) {
    ModelState& m = makeModel();
    const fs::path card = dir / "card";
    writeDatedJPEG(card / "DCIM/100CAM/IMG_0001.JPG", "2026:11:30 10:00:00", 40, 30, "Canon", "Canon EOS R5");
    writeDatedJPEG(card / "DCIM/100CAM/IMG_0002.JPG", "2026:11:30 10:05:00", 41, 30, "Canon", "Canon EOS R5");
    writeDatedJPEG(card / "DCIM/101CAM/IMG_0003.JPG", "2026:12:01 09:00:00", 42, 30, "Nikon", "Z 8");
    // The hidden file sits beside real photos and has a photo's extension, so the count of three
    // after the scan shows that it was passed over.
    writeFileAtomically(card / "DCIM/100CAM/.hidden.JPG", "x");
    ImportRule canon;
    // The rule is written in lower case while the photos say "Canon", so the checks further down
    // also show that case does not matter in the match.
    canon.camera = "canon";
    canon.keywords = {"studio"};
    canon.rating = 2;
    canon.noiseReduction = 30;
    import_calls::setImportRules(m, {canon});

    ImportSettings s;
    s.destination = (dir / "lib").string();
    s.naming = ImportNaming::dateSequence;
    s.backup = (dir / "backup").string();
    const auto files = Importer::scan(card);
    ASSERT_EQ(files.size(), 3u);
    ASSERT_TRUE(core_calls::importModel(m).runImport(files, s));
    // Starting an import only hands the work over: nothing has been copied until the scheduler
    // runs, so progress must be read before settle() to be seen at 0 of 3. Afterwards there is no
    // progress value at all, not 3 of 3.
    EXPECT_EQ(import_calls::importProgress(m), (Progress{0, 3}));
    scheduler.settle();
    EXPECT_FALSE(import_calls::importProgress(m));
    // The sequence number starts again for each day: the two photos of 30 November become _0001
    // and _0002, and the one of 1 December is _0001 in its own folder. The backup must hold the
    // same tree as the library.
    const std::vector<std::string> want{"2026-11-30/2026-11-30_0001.JPG", "2026-11-30/2026-11-30_0002.JPG",
                                        "2026-12-01/2026-12-01_0001.JPG"};
    EXPECT_EQ(tree(dir / "lib"), want);
    EXPECT_EQ(tree(dir / "backup"), want);
    EXPECT_EQ(core_calls::toast(m), "Imported 3 files, with a backup copy");
    EXPECT_EQ(ImportSettings::load(*defaults), s) << "the settings are kept";

    const LibraryData data = core_calls::catalogueModel(m).catalogue().copy();
    EXPECT_EQ(data.imported.size(), 3u);
    ASSERT_EQ(data.lastImport.size(), 3u);
    const QUrl first = urlOf(dir / "lib" / want[0]);
    // The last import is recorded under the key of the copy in the library, not of the file on the
    // card.
    EXPECT_EQ(data.lastImport[0], LibraryStore::key(first));
    EXPECT_EQ(core_calls::catalogueModel(m).meta(first).keywords, std::vector<std::string>{"studio"}) << "the rule matched the Canon";
    EXPECT_EQ(core_calls::catalogueModel(m).meta(first).rating, 2);
    // A rule's results land in two places: keywords and rating in the catalogue, noise reduction
    // in the photo's stored edit.
    EXPECT_EQ(EditStore::load(first)->noiseReduction, 30);
    EXPECT_EQ(core_calls::catalogueModel(m).meta(urlOf(dir / "lib" / want[2])).rating, 0) << "not the Nikon";

    // The same file list is passed again, so the refusal comes from the record of earlier imports
    // and not from an empty scan. The unchanged tree shows that no renumbered copies were made.
    EXPECT_FALSE(core_calls::importModel(m).runImport(files, s));
    EXPECT_EQ(core_calls::toast(m), "Nothing new to import: all 3 files were imported before.");
    EXPECT_EQ(tree(dir / "lib"), want);
}

// A second import while the first copies is refused aloud: a camera's downloads handed over
// then are let go, and a silent refusal would look like an import that never reported.
TEST_F(ImportExportTest, AnImportWhileAnotherCopiesIsRefusedWithAToast) {
    ModelState& m = makeModel();
    writeDatedJPEG(dir / "card/IMG_0001.JPG", "2026:11:30 10:00:00", 40, 30);
    writeDatedJPEG(dir / "camera/IMG_0002.JPG", "2026:11:30 10:01:00", 41, 30);
    ImportSettings s;
    s.destination = (dir / "lib").string();
    s.folders = ImportFolders::none;
    // The scheduler is not run between the two calls, which keeps the first import unfinished when
    // the second one arrives.
    ASSERT_TRUE(core_calls::importModel(m).runImport({dir / "card/IMG_0001.JPG"}, s));
    bool released = false;
    EXPECT_FALSE(core_calls::importModel(m).runImport({dir / "camera/IMG_0002.JPG"}, s, [&] { released = true; }));
    EXPECT_EQ(core_calls::toast(m), "Another import is still copying: import these once it has finished.");
    EXPECT_FALSE(released) << "nothing was started, so the caller lets its files go itself";
    scheduler.settle();
    // Only the first file is there after everything has run, so the refused import was dropped and
    // not held back for later.
    EXPECT_EQ(tree(dir / "lib"), (std::vector<std::string>{"IMG_0001.JPG"}));
    EXPECT_EQ(core_calls::toast(m), "Imported 1 file");
}

TEST_F(ImportExportTest, TheQueueExportsASelectionOnceEachAndReportsFailures) {
    ModelState& m = makeModel();
    writeDatedJPEG(dir / "in/a.jpg", std::nullopt, 48, 32);
    writeDatedJPEG(dir / "in/b.jpg", std::nullopt, 48, 32);
    writeFileAtomically(dir / "in/bad.jpg", "not a picture");
    // The test relies on the preset at this position having two outputs, "Full size" as TIFF and
    // then "Web" as JPEG; the second is picked out by index near the end.
    ExportPreset fullAndWeb = ExportPreset::builtIns()[4];
    for (auto& o : fullAndWeb.outputs) o.options.longEdge = 24;
    const std::vector<QUrl> photos{urlOf(dir / "in/a.jpg"), urlOf(dir / "in/bad.jpg"), urlOf(dir / "in/b.jpg")};
    const auto id = core_calls::exportModel(m).enqueueExport(photos, fullAndWeb.outputs, "3 photos", dir / "out");
    ASSERT_TRUE(id);
    ASSERT_EQ(export_calls::exportJobs(m).size(), 1u);
    // The total counts files to write, not photos: 3 photos times 2 outputs make 6.
    EXPECT_EQ(export_calls::exportJobs(m)[0].total, 6);
    EXPECT_EQ(export_calls::exportProgress(m), (Progress{0, 6}));
    scheduler.settle();
    EXPECT_EQ(tree(dir / "out"), (std::vector<std::string>{"Full size/a.tiff", "Full size/b.tiff", "Web/a.jpg", "Web/b.jpg"}));
    const ExportJob& job = export_calls::exportJobs(m)[0];
    EXPECT_TRUE(job.finished);
    // The unreadable photo is tried for each output, so its name appears twice, and its failure
    // does not stop b.jpg, which comes after it in the selection.
    EXPECT_EQ(job.failed, (std::vector<std::string>{"bad.jpg", "bad.jpg"}));
    // The end message names the photo that failed and why.
    EXPECT_EQ(core_calls::toast(m).value_or("").rfind("3 photos: 2 failed: bad.jpg (", 0), 0u) << core_calls::toast(m).value_or("");
    // One failure is spelled out and the others are only counted: with 2 failures the message
    // names one and ends with "1 more".
    EXPECT_NE(core_calls::toast(m).value_or("").find(") and 1 more"), std::string::npos) << core_calls::toast(m).value_or("");
    ASSERT_EQ(job.reasons.size(), 2u);
    EXPECT_FALSE(job.reasons[0].empty());
    EXPECT_FALSE(export_calls::exportProgress(m));
    EXPECT_EQ(*defaults->text("export.folder"), (dir / "out").string());

    // Without a folder and no panel to ask, nothing is queued; a second job into the same
    // folder never reuses a name.
    EXPECT_FALSE(core_calls::exportModel(m).enqueueExport(photos, fullAndWeb.outputs, "again", std::nullopt));
    // This call writes straight into the folder it is given, without a subfolder per output, so
    // "out/Web" is named in full. The queue has already put a.jpg there, which makes the new file
    // "a 2.jpg".
    core_calls::exportModel(m).exportPhotos({urlOf(dir / "in/a.jpg")}, fullAndWeb.outputs[1].options, dir / "out/Web");
    scheduler.settle();
    EXPECT_TRUE(fs::exists(dir / "out/Web/a 2.jpg"));
    EXPECT_EQ(core_calls::toast(m), "Exported a.jpg");
    // Finished jobs stay in the list until they are cleared, which is why the first job could
    // still be inspected after it had ended.
    core_calls::exportModel(m).clearFinishedExports();
    EXPECT_TRUE(export_calls::exportJobs(m).empty());
}

}  // namespace
}  // namespace k58::test
