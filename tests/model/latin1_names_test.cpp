// A photo whose file name is not UTF-8 (Latin-1, as an old camera card or a Windows share
// leaves it) opened, edited and exported from the window's model, as a UTF-8 name is.
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/engine_calls.h"
#include "model/export_calls.h"
#include "model/export_model.h"
#include "model/import_calls.h"
#include "model/import_model.h"
#include "model/library_model_calls.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_current_url.h"
#include "model/looks_model.h"
#include "model/merge_model.h"
#include "model/photos_model.h"
#include "model/camera_model.h"
#include "model/lab_host.h"

#include "edit/edit_store.h"
#include "engine/export_options.h"
#include "import/importer.h"
#include "library/catalogue_store.h"
#include "library/known_photo.h"
#include "library/library_source.h"
#include "platform/codec.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/name_text.h"
#include "platform/video.h"
#include "projects/project_creation.h"
#include "projects/project_records.h"
#include "projects/shot_filing.h"
#include "projects/shot_list.h"
#include "camera/camera_browser.h"
#include "camera/simulated_camera.h"
#include "camera/studio_set.h"
#include "import/import_settings.h"
#include "retail/ghost.h"
#include "retail/retail_export.h"
#include "retail/retailer_spec.h"
#include "support/clip_writer.h"
#include "support/file_url.h"
#include "support/heic_depth_writer.h"
#include "support/photo_writer.h"
#include "support/product_scene.h"
#include "tools/merge.h"

#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;
using namespace k58::test;

namespace {

// Puts files, folders and clips whose names hold bytes that are not valid UTF-8 through the model
// and the libraries under it, and checks that the exact bytes come out at the far end. A test
// writes a real file under dir or just forms a path, hands it over as urlOfPath, and turns the
// resulting URL or stored text back into a path to compare. The first three tests spell their
// names out; the later ones loop over namedPlaces. Work that runs through the scheduler has to be
// settled before its results are read. Rows share one dir, and often one model, so they use a
// folder of their own or clear what the row before left.
class Latin1NamesTest : public ModelTest {};

// A conversion that replaces invalid bytes would turn acute and grave into the same name, and utf8
// looks like acute once it is shown. The three widths, 40, 44 and 48, tell which file was really
// decoded.
TEST_F(Latin1NamesTest, APhotoOpensFromItsFolderAndExportsUnderItsOwnName) {
    makeModel();
    // A C++ hex escape swallows every hex digit after it, so these names work only because a dot
    // or another backslash follows the byte. A letter from a to f there would change the
    // character.
    const fs::path acute = dir / "caf\xE9.jpg", grave = dir / "caf\xE8.jpg", utf8 = dir / "caf\xC3\xA9.jpg";
    writeDatedJPEG(acute, std::nullopt, 40, 30);
    writeDatedJPEG(grave, std::nullopt, 44, 30);
    writeDatedJPEG(utf8, std::nullopt, 48, 30);

    // Opened as the command line and a file manager's drop give it: its folder, with it open.
    core_calls::photosModel(*model).open({urlOfPath(acute)});
    scheduler.settle();
    // One file was opened but three are listed, because the source becomes the whole folder, as
    // the check on its kind confirms.
    ASSERT_EQ(core_calls::photos(*model).size(), 3u);
    ASSERT_TRUE(library_model_calls::librarySource(*model));
    EXPECT_EQ(library_model_calls::librarySource(*model)->kind, LibrarySource::Kind::folder);
    ASSERT_TRUE(core_calls::currentURL(*model));
    EXPECT_EQ(pathOfUrl(*core_calls::currentURL(*model)), acute);
    // GoogleTest evaluates the streamed text only when the check fails. That is when the optional
    // holds a message, so the dereference is not reached on a pass.
    EXPECT_FALSE(core_calls::errorMessage(*model)) << *core_calls::errorMessage(*model);
    ASSERT_TRUE(core_calls::info(*model));
    ASSERT_TRUE(core_calls::proxy(*model));
    EXPECT_EQ(core_calls::info(*model)->pixelSize.width, 40) << "the file's own pixels";

    // Nothing is settled between commit and load, so the test also relies on the edit being in the
    // store by the time commit returns.
    core_calls::editModel(*model).apply([](EditSettings& s) { s.exposure = 0.5; });
    core_calls::editModel(*model).commit();
    ASSERT_TRUE(EditStore::load(urlOfPath(acute)));
    EXPECT_EQ(EditStore::load(urlOfPath(acute))->exposure, 0.5);
    // With edits keyed by a lossy form of the name, grave would find the 0.5 saved for acute.
    EXPECT_FALSE(EditStore::load(urlOfPath(grave))) << "only the photo edited has an edit";

    // Each of the others opens too: its own pixels, not its neighbour's.
    for (const auto& [file, width] : {std::pair{grave, 44}, {utf8, 48}}) {
        // Compares paths, not shown names. When no photo matches, at ends equal to the size and
        // the assertion below stops the test before select gets a bad index.
        std::size_t at = 0;
        while (at < core_calls::photos(*model).size() && pathOfUrl(core_calls::photos(*model)[at].url) != file) ++at;
        ASSERT_LT(at, core_calls::photos(*model).size()) << file;
        core_calls::photosModel(*model).select(int(at));
        scheduler.settle();
        EXPECT_FALSE(core_calls::errorMessage(*model)) << *core_calls::errorMessage(*model);
        ASSERT_TRUE(core_calls::info(*model) && core_calls::proxy(*model)) << file;
        EXPECT_EQ(core_calls::info(*model)->pixelSize.width, width) << file;
    }
    EXPECT_EQ(core_calls::photos(*model)[0].url, QUrl::fromLocalFile(QString::fromStdString(utf8.string())))
        << "a UTF-8 name keeps the URL it always had, first in file-manager order";

    ExportOptions options;
    options.format = ExportFormat::jpeg;
    // These two names read the same on screen but differ in bytes, so both must land in one folder
    // with neither replacing nor renaming the other.
    core_calls::exportModel(*model).exportPhotos({urlOfPath(acute), urlOfPath(utf8)}, options, dir / "out");
    scheduler.settle();
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "caf\xE9.jpg")) << "the export keeps the name's bytes";
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "caf\xC3\xA9.jpg"));
    // A width of 40 read back shows that this file holds acute's pixels and not those of the 48
    // pixel wide photo exported with it.
    const auto info = readImageInfo(dir / "out" / "caf\xE9.jpg");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->storedSize.width, 40);
}

// Follows one photo from a card to the library: scan finds it, runImport copies it, the date in
// the file picks the folder, and the rule gives the rating.
TEST_F(Latin1NamesTest, ACardsPhotoIsImportedUnderItsNameWithItsDateAndItsRules) {
    ModelState& m = makeModel();
    const fs::path card = dir / "card";
    // The letter t ends the hex escape here. The date 2026:05:01 is what the folder 2026-05-01
    // below is made from.
    writeDatedJPEG(card / "DCIM" / "f\xEAte.jpg", "2026:05:01 10:00:00", 40, 30, "Canon", "Canon EOS R5");
    ImportRule canon;
    // The rule is written in lower case while the file says Canon, so the match cannot depend on
    // case.
    canon.camera = "canon";
    canon.rating = 3;
    // The rules have to be in place before runImport, as the rating is looked for on the imported
    // copy with no later step to apply it.
    import_calls::setImportRules(m, {canon});
    ImportSettings s;
    s.destination = (dir / "lib").string();
    s.naming = ImportNaming::keep;
    // The scan starts at the card's root and has to find the photo one level down, in DCIM.
    const auto files = Importer::scan(card);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(core_calls::importModel(m).runImport(files, s));
    scheduler.settle();
    const fs::path copied = dir / "lib" / "2026-05-01" / "f\xEAte.jpg";
    ASSERT_TRUE(fs::is_regular_file(copied)) << "filed by the photo's own date, under its own name";
    const LibraryData data = core_calls::catalogueModel(m).catalogue().copy();
    ASSERT_EQ(data.lastImport.size(), 1u);
    // The last import is kept as text keys, so the key goes through LibraryStore::url before its
    // path can be compared with the copy's.
    EXPECT_EQ(pathOfUrl(LibraryStore::url(data.lastImport[0])), copied);
    // The rating is looked up under the copy's URL in the library, not under the URL the photo had
    // on the card.
    EXPECT_EQ(core_calls::catalogueModel(m).meta(urlOfPath(copied)).rating, 3) << "the camera's rule matched";
}

TEST_F(Latin1NamesTest, AClipOpensAndExportsUnderItsOwnName) {
    makeModel();
    const fs::path clip = dir / "f\xEAte.mp4";
    // A default ClipSpec gives a picture of 64 by 48, the size checked on opening and again on the
    // exported clip.
    writeClip(clip, ClipSpec{});
    core_calls::photosModel(*model).open({urlOfPath(clip)});
    scheduler.settle();
    EXPECT_FALSE(core_calls::errorMessage(*model)) << *core_calls::errorMessage(*model);
    ASSERT_TRUE(core_calls::info(*model));
    EXPECT_TRUE(core_calls::info(*model)->isVideo);
    EXPECT_EQ(core_calls::info(*model)->pixelSize.width, 64);
    ExportOptions options;
    options.videoCodec = VideoCodec::h264;
    core_calls::exportModel(*model).exportPhotos({urlOfPath(clip)}, options, dir / "out");
    scheduler.settle();
    // Fatal, because the lines below read the exported file. The toast is printed on a failure
    // since it may say why the export stopped.
    ASSERT_TRUE(fs::is_regular_file(dir / "out" / "f\xEAte.mp4")) << core_calls::toast(*model).value_or("");
    const ClipInfo exported = Video::info(dir / "out" / "f\xEAte.mp4");
    EXPECT_EQ(exported.pixelSize.width, 64) << "graded at the clip's own size, read from the clip itself";
    EXPECT_EQ(exported.pixelSize.height, 48);
}

// Each feature that names files after a photo or keeps its path, over the rows of namedPlaces.
// A folder of the row's own, for features that list or fill a whole folder.
std::string rowFolder(const NamedPlace& c) { return "row" + std::to_string(&c - namedPlaces); }

TEST_F(Latin1NamesTest, AMergeIsWrittenBesideItsPhotosUnderTheFirstOnesName) {
    makeModel();
    // A lambda a row, so that a row that stops at an ASSERT leaves the others to run.
    for (const NamedPlace& c : namedPlaces) [&] {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        // Only the first photo carries the row's name. The second has a plain one, so the name of
        // the result shows which of the two it was taken from.
        const fs::path folder = dir / c.folder, first = folder / (std::string(c.name) + ".png"), second = folder / "b.png";
        fs::create_directories(folder);
        WriteOptions o;
        o.format = ImageFormat::png;
        // Two frames of one size at levels 0.1 and 0.4, a ratio of four, stand for two exposures
        // of the same subject.
        writeImage(greyImage({96, 64}, 0.1f), first, o);
        writeImage(greyImage({96, 64}, 0.4f), second, o);
        // Clears the message of the row before, so a toast printed by a failing check belongs to
        // this row.
        core_calls::setToast(*model, std::nullopt);
        // Replaces the strip left by the previous row. The photo that should name the result comes
        // first both here and in the selection.
        core_calls::setPhotos(*model, {PhotoItem{urlOfPath(first)}, PhotoItem{urlOfPath(second)}});
        core_calls::setSelection(*model, {urlOfPath(first), urlOfPath(second)});
        core_calls::mergeModel(*model).merge(MergeKind::hdr);
        scheduler.settle();
        const fs::path made = folder / (std::string(c.name) + "-HDR.tif");
        EXPECT_TRUE(fs::is_regular_file(made)) << core_calls::toast(*model).value_or("");
        ASSERT_TRUE(core_calls::currentURL(*model));
        EXPECT_EQ(pathOfUrl(*core_calls::currentURL(*model)), made) << "the result opens";
        // This comparison suits only valid UTF-8: QString::fromStdString puts replacement
        // characters in place of bad bytes, so for the other rows it would build the URL of a
        // different file.
        if (isValidUtf8(made.native())) {
            EXPECT_EQ(*core_calls::currentURL(*model), QUrl::fromLocalFile(QString::fromStdString(made.string()))) << "the URL it always had";
        }
    }();
}

TEST_F(Latin1NamesTest, AProjectKeepsEachPhotosPathThroughItsFile) {
    for (const NamedPlace& c : namedPlaces) [&] {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        const fs::path photo = dir / c.folder / (std::string(c.name) + ".jpg");
        writeDatedJPEG(photo, std::nullopt, 40, 30);
        const ProjectFile file = newProjectFile("Shoot", "Owner", {urlOfPath(photo)});
        ASSERT_EQ(file.photos.size(), 1u);
        // In memory the record holds the path's raw bytes. The choice between a plain path and a
        // file URL is made only when the project is encoded.
        EXPECT_EQ(file.photos[0].original, photo.string());
        EXPECT_EQ(file.photos[0].name, photo.filename().string());
        const std::string text = encodeProjectFile(file);
        // The encoded text must be UTF-8 whatever the path holds, so a path with other bytes
        // cannot be written as it is and goes in as a file URL.
        EXPECT_TRUE(isValidUtf8(text));
        if (isValidUtf8(photo.native()))
            EXPECT_NE(text.find("\"original\": \"" + photo.string() + "\""), std::string::npos) << "a plain path, as ever: " << text;
        else
            EXPECT_NE(text.find("\"original\": \"file:///"), std::string::npos) << text;
        // A collaborator reads the same file back to the same path.
        const auto back = decodeProjectFile(text);
        ASSERT_TRUE(back);
        // Compares the whole project, so a path that came back in its URL form, or any other field
        // changed by the trip, would fail here.
        EXPECT_EQ(*back, file);
        EXPECT_FALSE(photoRecordProblem(back->photos[0])) << *photoRecordProblem(back->photos[0]);
    }();
    // A project an older build wrote, and a damaged URL in place of a path, read as before.
    const std::string old = R"({"name": "Shoot", "created": "2024-05-01T09:30:00Z", "owner": "Owner", "photos": [)"
                            R"({"id": "0123456789abcdef0123", "name": "caf\u00e9.jpg", "original": "/card/caf\u00e9.jpg"},)"
                            R"({"id": "0123456789abcdef0124", "name": "x.jpg", "original": "file:///card/%ZZ.jpg"}]})";
    const auto read = decodeProjectFile(old);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->photos.size(), 2u);
    EXPECT_EQ(read->photos[0].original, "/card/caf\xC3\xA9.jpg");
    EXPECT_FALSE(photoRecordProblem(read->photos[0]));
    // The bad record does not make decoding fail: both photos are read, and photoRecordProblem is
    // what singles this one out. %ZZ is no valid escape, as Z is not a hex digit.
    EXPECT_TRUE(photoRecordProblem(read->photos[1])) << "not a plain path: left out with a message";
}

TEST_F(Latin1NamesTest, AFolderIsListedUnderFoldersAndOpensFromThere) {
    makeModel();
    for (const NamedPlace& c : namedPlaces) [&] {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        // rowFolder gets the row's number by subtracting the array's address from that of c, so c
        // must be a reference into namedPlaces and never a copy. With a folder of its own, each
        // row can expect exactly one photo.
        const fs::path folder = dir / rowFolder(c) / c.folder, photo = folder / (std::string(c.name) + ".jpg");
        writeDatedJPEG(photo, std::nullopt, 40, 30);
        core_calls::photosModel(*model).open({urlOfPath(folder)});
        scheduler.settle();
        const std::vector<std::string> recent = core_calls::catalogueModel(*model).catalogue().copy().recentFolders;
        ASSERT_FALSE(recent.empty());
        // The model is shared by the rows, so the front entry is this row's folder only if the
        // folder opened last is put first.
        EXPECT_EQ(recent.front(), folder.string());
        // Emptied so that the photo found below can only have come from openSource, not from the
        // open above.
        core_calls::setPhotos(*model, {});
        // The stored text is passed back just as it was read, as a click on the folder in the list
        // would need.
        core_calls::catalogueModel(*model).openSource(LibrarySource::folder(recent.front()));
        scheduler.settle();
        ASSERT_EQ(core_calls::photos(*model).size(), 1u) << core_calls::toast(*model).value_or("");
        EXPECT_EQ(pathOfUrl(core_calls::photos(*model)[0].url), photo);
    }();
}

TEST_F(Latin1NamesTest, AnExportFolderIsWrittenToAndOfferedAgain) {
    makeModel();
    for (const NamedPlace& c : namedPlaces) [&] {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        // The photos sit directly in dir and only the export folder is the row's own, so two rows
        // with the same name simply write the same photo again.
        const fs::path photo = dir / (std::string(c.name) + ".jpg"), out = dir / rowFolder(c) / c.folder;
        writeDatedJPEG(photo, std::nullopt, 40, 30);
        ExportOptions options;
        options.format = ExportFormat::jpeg;
        core_calls::exportModel(*model).exportPhotos({urlOfPath(photo)}, options, out);
        scheduler.settle();
        EXPECT_TRUE(fs::is_regular_file(out / photo.filename())) << core_calls::toast(*model).value_or("");
        // The next export's panel starts there.
        std::optional<fs::path> asked;
        // Stands in for the folder panel: it notes the folder it was offered and returns nothing,
        // as a cancelled panel would. It refers to this row's own variable, so each row installs a
        // new one.
        export_calls::chooseExportDestination(*model) = [&](const ExportDestinationRequest& r) -> std::optional<fs::path> {
            asked = r.startFolder;
            return std::nullopt;
        };
        // With no folder given the model has to ask. Nothing is settled before the check, so the
        // question must be put during this call.
        core_calls::exportModel(*model).exportPhotos({urlOfPath(photo), urlOfPath(photo)}, options, std::nullopt);
        EXPECT_EQ(asked, std::optional<fs::path>(out));
        // Kept for the next launch, with every other choice the defaults file holds.
        const DefaultsStore again(defaults->file());
        // again is a second store built from the same file, so it shows what was saved and not
        // what the model still holds in memory.
        ASSERT_TRUE(again.text("export.folder")) << "the defaults were saved";
        EXPECT_EQ(pathOfStoredText(*again.text("export.folder")), out);
    }();
}

TEST_F(Latin1NamesTest, ARetailImageIsNamedAfterItsPhoto) {
    for (const NamedPlace& c : namedPlaces) [&] {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        const fs::path photo = dir / rowFolder(c) / c.folder / (std::string(c.name) + ".png"), out = photo.parent_path() / "out";
        ProductScene scene;
        scene.width = 480;
        scene.height = 360;
        // The product's box runs from (170, 60) to (310, 270), whole inside the 480 by 360 frame
        // and centred across it, as 170 + 140 / 2 = 240.
        scene.x = 170, scene.y = 60, scene.w = 140, scene.h = 210;
        WriteOptions o;
        o.format = ImageFormat::png;
        // The folder has to exist before writeImage is called. The tests that use writeDatedJPEG
        // skip this step even for new folders.
        fs::create_directories(photo.parent_path());
        writeImage(productPhoto(scene), photo, o);
        RetailerSpec spec = newRetailerSpec();
        spec.name = "Square";
        spec.width = spec.height = 300;
        // Makes the output name the photo's own name without its extension. The spec's name,
        // Square, becomes the subfolder.
        spec.naming = "{name}";
        RetailExportJob job;
        job.photos = {{urlOfPath(photo), {}, {}, {}}};
        job.specs = {spec};
        job.folder = out;
        // Takes the engine's place: it ignores the edits, the look and the stop token and just
        // reads the file. The job therefore succeeds only if the URL it passes still leads to the
        // right bytes on disk.
        const auto develop = [](const QUrl& url, const EditSettings&, const Look*, double longEdge,
                                std::stop_token) -> std::optional<Image> { return readImage(pathOfUrl(url), int(longEdge)); };
        const RetailExportOutcome outcome = runRetailExport(job, develop);
        EXPECT_EQ(outcome.made, 1) << (outcome.failed.empty() ? "" : outcome.failed[0]);
        // Compares the full list, so the file must have the right name and be the only one
        // written.
        EXPECT_EQ(outcome.written, (std::vector<fs::path>{out / "Square" / (std::string(c.name) + ".jpg")}));
    }();
}

TEST_F(Latin1NamesTest, ACubeFileBecomesALookNamedAfterIt) {
    makeModel();
    for (const NamedPlace& c : namedPlaces) [&] {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        const fs::path cube = dir / rowFolder(c) / c.folder / (std::string(c.name) + ".cube");
        fs::create_directories(cube.parent_path());
        // A size of 2 needs 2 x 2 x 2 = 8 rows, with red changing fastest. Each row equals its own
        // grid point, so the cube leaves colours as they are.
        writeFileAtomically(cube, "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
        core_calls::setToast(*model, std::nullopt);
        core_calls::looksModel(*model).importCubes({cube});
        const std::vector<Look> looks = core_calls::looksModel(*model).looks();
        ASSERT_FALSE(looks.empty());
        const Look& made = looks.back();
        EXPECT_TRUE(isValidUtf8(made.name)) << "a name to show";
        // A name for show may lose the bad bytes, so both sides are decoded as UTF-8 and compared
        // as text. The file's own bytes are not expected here.
        EXPECT_EQ(QString::fromStdString(made.name), QString::fromUtf8(c.name)) << "as the file's name shows it";
        ASSERT_TRUE(made.folder);
        EXPECT_TRUE(fs::is_directory(*made.folder)) << core_calls::toast(*model).value_or("");
    }();
}

TEST_F(Latin1NamesTest, APhotosDepthMapIsReadFromIt) {
    for (const NamedPlace& c : namedPlaces) [&] {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        const fs::path photo = dir / rowFolder(c) / c.folder / (std::string(c.name) + ".heic");
        fs::create_directories(photo.parent_path());
        std::vector<std::uint8_t> depth(64 * 64);
        // A ramp from left to right, the same in every row: column 63 gives 63 * 4 = 252, so the
        // values never wrap past a byte.
        for (std::size_t i = 0; i < depth.size(); ++i) depth[i] = std::uint8_t(i % 64 * 4);
        ASSERT_TRUE(writeHeicWithDepth(photo, 64, 64, depth));
        // The depth is asked for through the URL twice, once as a yes or no and once as a mask,
        // since each call has to find the file for itself.
        EXPECT_TRUE(engine_calls::hasDepth(urlOfPath(photo)));
        EXPECT_TRUE(engine_calls::depthMask(urlOfPath(photo), {64, 64}));
    }();
}

TEST_F(Latin1NamesTest, ASetKeepsThePhotoItWasSavedFrom) {
    makeModel();
    for (const NamedPlace& c : namedPlaces) [&] {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        const fs::path photo = dir / rowFolder(c) / c.folder / (std::string(c.name) + ".jpg");
        writeDatedJPEG(photo, std::nullopt, 40, 30);
        core_calls::photosModel(*model).open({urlOfPath(photo)});
        scheduler.settle();
        core_calls::cameraModel(*model).saveSetFromCurrent("", "Client", "");
        const std::vector<StudioSet> sets = SetStore::load();
        ASSERT_FALSE(sets.empty()) << "the sets were saved";
        // Earlier rows saved sets to the same store, so this check needs the newest set to come
        // first.
        const StudioSet& set = sets.front();
        ASSERT_TRUE(set.reference);
        // The reference is stored text, which may not be the bare path, so it is read with
        // pathOfStoredText. Only a valid UTF-8 path is also expected to be stored unchanged.
        EXPECT_EQ(pathOfStoredText(*set.reference), photo);
        if (isValidUtf8(photo.native())) { EXPECT_EQ(*set.reference, photo.string()) << "a plain path, as ever"; }
        EXPECT_TRUE(isValidUtf8(set.name)) << "named after the folder, as it is shown";
        EXPECT_EQ(QString::fromStdString(set.name), QString::fromUtf8(c.folder));
    }();
}

TEST_F(Latin1NamesTest, AShotsFramesAreFiledAndFoundThroughItsList) {
    for (const NamedPlace& c : namedPlaces) [&] {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        const fs::path folder = dir / rowFolder(c) / c.folder, frame = folder / (std::string(c.name) + ".jpg");
        fs::create_directories(folder);
        // The content is no picture, which is enough because filing only has to rename the frame
        // and record it.
        writeFileAtomically(frame, "x");
        Shot shot;
        shot.sku = "AB12";
        ShotList list{"L", {shot}};
        // Marks the shot as the current one, the shot that the frame is filed under. Its id is
        // read from the list, which holds its own copy of shot.
        list.current = list.shots[0].id;
        const Filing filed = fileToShotList(list, {frame}, {});
        ASSERT_EQ(filed.files.size(), 1u);
        EXPECT_EQ(filed.files[0].parent_path(), folder) << "renamed where it is";
        EXPECT_TRUE(fs::is_regular_file(filed.files[0]));
        // The list encoded is the one returned in filed, which knows the frame's new path; the
        // local list is not looked at again.
        const std::string text = encodeShotList(filed.list);
        EXPECT_TRUE(isValidUtf8(text));
        const auto back = decodeShotList(text);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->shots[0].files.size(), 1u);
        EXPECT_EQ(pathOfStoredText(back->shots[0].files[0]), filed.files[0]) << "the board opens the frame itself";
        if (isValidUtf8(folder.native())) { EXPECT_EQ(back->shots[0].files[0], filed.files[0].string()) << "a plain path, as ever"; }
    }();
}

TEST_F(Latin1NamesTest, AGhostIsNamedAfterItsFrontShot) {
    for (const NamedPlace& c : namedPlaces) {
        const fs::path front = dir / c.folder / (std::string(c.name) + ".jpg");
        // No file is written: the name is worked out from the URL alone. It keeps the raw bytes,
        // drops .jpg and adds the ending.
        EXPECT_EQ(Ghost::ghostFileName(urlOfPath(front)), std::string(c.name) + "-ghost.tif") << c.folder << "/" << c.name;
    }
}

TEST_F(Latin1NamesTest, TheLabReadsThePhotosOfTheFolder) {
    for (const NamedPlace& c : namedPlaces) {
        const fs::path photo = dir / c.folder / (std::string(c.name) + ".jpg");
        // Checks both directions on paths that need not exist, so the lab's conversions agree with
        // the ones the rest of the program uses.
        EXPECT_EQ(labhost::pathOf(urlOfPath(photo)), photo) << c.folder << "/" << c.name;
        EXPECT_EQ(labhost::urlOf(photo), urlOfPath(photo)) << c.folder << "/" << c.name;
        QUrl copy = urlOfPath(photo);
        // The fragment marks a virtual copy and is no part of the file's name, so it has to be
        // gone from the path.
        copy.setFragment("copy-1");
        EXPECT_EQ(labhost::pathOf(copy), photo) << "a virtual copy reads its photo's file";
    }
}

TEST_F(Latin1NamesTest, EditsChangedFromOutsideReloadOnlyTheirOwnPhoto) {
    makeModel();
    for (const NamedPlace& c : namedPlaces) [&] {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        // Two names that differ only in a byte that is not UTF-8.
        const fs::path folder = dir / rowFolder(c) / c.folder, changed = folder / (std::string(c.name) + ".jpg"),
                       other = folder / "caf\xE8.jpg";
        writeDatedJPEG(changed, std::nullopt, 40, 30);
        writeDatedJPEG(other, std::nullopt, 40, 30);
        core_calls::setPhotos(*model, {PhotoItem{urlOfPath(changed)}, PhotoItem{urlOfPath(other)}});
        // Starts from an empty set of edited photos, so whatever is in it below was put there by
        // reloadEdits.
        core_calls::setEditedURLs(*model, {});
        EditSettings s;
        s.exposure = 0.5;
        // Saved straight to the store, past the model, as another program's change would arrive.
        // It must come before reloadEdits, which has nothing to find otherwise.
        ASSERT_TRUE(EditStore::save(s, urlOfPath(changed)));
        core_calls::catalogueModel(*model).reloadEdits({urlOfPath(changed)});
        EXPECT_TRUE(core_calls::editedURLs(*model).count(urlOfPath(changed)));
        EXPECT_FALSE(core_calls::editedURLs(*model).count(urlOfPath(other))) << "its neighbour was not changed";
    }();
}

TEST_F(Latin1NamesTest, TetheredFramesLandInTheDayFolderAndTheStrip) {
    for (const NamedPlace& c : namedPlaces) [&] {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        // Unlike the other tests this one makes a model for each row, so browsing and tethering
        // start afresh every time.
        ModelState& m = makeModel();
        SimulatedCameraSpec spec;
        spec.folder = dir / rowFolder(c) / "shots";
        // The odd bytes come in twice: in the frame's name here and in the folder the frames are
        // saved to, set below.
        writeDatedJPEG(spec.folder / (std::string(c.name) + ".JPG"), "2026:11:30 10:00:00", 40, 30, "Sony", "ILCE-7M4");
        auto platform = std::make_unique<SimulatedCameraBrowser>(scheduler);
        auto camera = std::make_shared<SimulatedCamera>(scheduler, spec);
        // The camera is plugged in while platform still owns the browser. After the move below
        // that pointer is empty and must not be used.
        platform->plugIn(camera);
        core_calls::cameraModel(m).setDeviceBrowser(std::move(platform));
        ImportSettings settings;
        settings.destination = (dir / rowFolder(c) / c.folder).string();
        // Saved to the defaults before tethering starts, because startTethered is given only the
        // camera and has to find the destination by itself.
        settings.save(*defaults);
        // Steps the scheduler by 100 ms at most 80 times, 8000 ms in all, and stops once done
        // holds. The final call makes a timeout come back as false, which the assertions report.
        const auto waitUntil = [&](auto done) {
            scheduler.settle();
            for (int t = 0; t < 8000 && !done(); t += 100) scheduler.advance(Millis(100), true);
            return done();
        };
        CameraModel& cm = core_calls::cameraModel(m);
        cm.startBrowsing();
        // The camera must be listed by the browser before startTethered is called with it.
        ASSERT_TRUE(waitUntil([&] { return cm.browser().sonyRemote().count(CameraBrowser::key(*camera)) > 0; }));
        cm.startTethered(camera);
        ASSERT_TRUE(import_calls::watchedFolder(m));
        const fs::path folder = pathOfUrl(*import_calls::watchedFolder(m));
        // Checks only the folder above the day's folder, so the test does not depend on the name
        // of the day.
        EXPECT_EQ(folder.parent_path(), dir / rowFolder(c) / c.folder / "Tethered");
        EXPECT_TRUE(fs::is_directory(folder));
        cm.takePicture(camera);
        ASSERT_TRUE(waitUntil([&] { return cm.tetheredFrames() == 1; }));
        ASSERT_EQ(core_calls::photos(m).size(), 1u) << "the watched folder brought the frame into the strip";
        EXPECT_EQ(pathOfUrl(core_calls::photos(m)[0].url).parent_path(), folder);
        // Ends the session and closes the sheet before the next row makes its model.
        cm.stopTethering();
        cm.sheetClosed();
    }();
}

}  // namespace
