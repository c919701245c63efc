// Cameras on a cable through the window's model, over the simulated camera on the hand-driven
// scheduler: tethered shooting into the watched day folder, a camera import handed to the card
// import, studio sets used on photos, and the shoot overlay kept and its ghost.
#include "model_fixture.h"

#include "camera/camera_browser.h"
#include "camera/camera_import.h"
#include "camera/gphoto_camera.h"
#include "camera/shoot_overlay.h"
#include "camera/simulated_camera.h"
#include "camera/studio_set.h"
#include "colour/grade_snapshot.h"
#include "edit/edit_store.h"
#include "import/import_settings.h"
#include "library/catalogue_store.h"
#include "library/photo_item.h"
#include "model/camera_model.h"
#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_url.h"
#include "model/studio_model.h"
#include "model/core_ids_messages.h"
#include "model/import_calls.h"
#include "platform/files.h"
#include "support/file_url.h"
#include "support/photo_writer.h"

#include <QDir>
#include <QScopeGuard>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace k58::test {
namespace {

namespace fs = std::filesystem;

// Runs the camera model against a simulated camera, or a folder served as a card, with time moved
// by the fixture's scheduler. A test builds a model, gives it a device browser, starts browsing
// and waits until the camera is listed as ready or as a connected Sony; only then does it shoot or
// import. Files end up under "lib" in the test's folder, which the saved import settings name.
// Results are read from the toasts, the folders on disk and the stores, and the set and overlay
// tests need no camera at all.
class CameraModelTest : public ModelTest {
protected:
    // A model whose camera browser sees one simulated camera (plugged in at once).
    ModelState& modelWithCamera(SimulatedCameraSpec spec) {
        ModelState& m = makeModel();
        // Only an empty folder gets the default, so a test that has filled a card of its own keeps
        // it.
        if (spec.folder.empty()) spec.folder = dir / "camera";
        fs::create_directories(spec.folder);
        auto platform = std::make_unique<SimulatedCameraBrowser>(scheduler);
        camera = std::make_shared<SimulatedCamera>(scheduler, spec);
        // Plugged in before the browser is moved into the model, since the local pointer is empty
        // after that. The fixture keeps its own share of the camera, so tests can still pass it to
        // the model or make a download fail.
        platform->plugIn(camera);
        core_calls::cameraModel(m).setDeviceBrowser(std::move(platform));
        // Every model built here has an import destination. A test that wants none has to save its
        // own settings after this call, or they are overwritten.
        ImportSettings s;
        s.destination = (dir / "lib").string();
        s.save(*defaults);
        return m;
    }
    // A camera whose card holds two photos, as the camera import tests use it.
    ModelState& modelWithTwoPhotos() {
        SimulatedCameraSpec spec;
        // Without the remote mode the camera is awaited in ready(), not in sonyRemote() as in the
        // tethering tests.
        spec.sonyRemote = false;
        spec.folder = dir / "card";
        writeDatedJPEG(spec.folder / "IMG_0001.JPG", "2026:11:30 10:00:00", 40, 30, "Canon", "Canon EOS R5");
        writeDatedJPEG(spec.folder / "IMG_0002.JPG", "2026:11:30 10:01:00", 41, 30, "Canon", "Canon EOS R5");
        return modelWithCamera(spec);
    }
    // Every toast shown from now on, in order.
    const std::vector<std::string>& toastsOf(ModelState& m) {
        // Shared with the connection, which the model may call while it goes, after the test.
        auto shown = std::make_shared<std::vector<std::string>>();
        // Only messages that set a toast are recorded; a notice that finds the toast cleared adds
        // nothing. Call this before the action under test, as earlier toasts are not collected.
        core_calls::onChanged(m, ChangeGroup::messages, core_calls::object(m), [&m, shown](CoreProp p) {
            if (p == core::toast && core_calls::toast(m)) shown->push_back(*core_calls::toast(m));
        });
        // The fixture holds the list as well, so the returned reference stays good for the rest of
        // the test, whatever becomes of the connection.
        toasts = shown;
        return *shown;
    }
    // Gives bare file names from all levels of the library, in no set order, so compare the count
    // or a single name. The iterator throws if "lib" does not exist yet.
    std::vector<fs::path> libraryFiles() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(dir / "lib"))
            if (e.is_regular_file()) out.push_back(e.path().filename());
        return out;
    }
    std::shared_ptr<std::vector<std::string>> toasts;
    // Runs the scheduler and moves its clock until `done` holds (at most `ms`).
    template <class F>
    bool waitUntil(F done, int ms = 8000) {
        // Work that needs no time to pass runs first, so a condition already met costs no clock
        // time. After that the clock moves 100 ms a step: the default 8000 allows up to 80 steps.
        // The condition is asked once more at the end, so it must bear being called repeatedly.
        scheduler.settle();
        for (int t = 0; t < ms && !done(); t += 100) scheduler.advance(Millis(100), true);
        return done();
    }
    // A model with one simulated Sony in PC Remote holding one frame, connected.
    CameraModel& sonyConnected() {
        SimulatedCameraSpec spec;
        spec.folder = dir / "shots";
        writeDatedJPEG(spec.folder / "DSC00001.JPG", "2026:11:30 10:00:00", 40, 30, "Sony", "ILCE-7M4");
        CameraModel& cm = core_calls::cameraModel(modelWithCamera(spec));
        cm.startBrowsing();
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // function has to return a reference. A failure is recorded and the calling test goes on.
        EXPECT_TRUE(waitUntil([&] { return cm.browser().sonyRemote().count(CameraBrowser::key(*camera)) > 0; }))
            << "the Sony camera in PC Remote is connected";
        return cm;
    }
    std::shared_ptr<SimulatedCamera> camera;
};

// A missing folder gives an empty list instead of an exception, and sorting makes the first entry
// the same on every run.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return out;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(CameraModelTest, TetheredFramesLandInTheWatchedDayFolderAndInTheStrip) {
    SimulatedCameraSpec spec;
    spec.folder = dir / "shots";
    writeDatedJPEG(spec.folder / "DSC00001.JPG", "2026:11:30 10:00:00", 40, 30, "Sony", "ILCE-7M4");
    ModelState& m = modelWithCamera(spec);
    CameraModel& cm = core_calls::cameraModel(m);
    cm.startBrowsing();
    CameraBrowser& b = cm.browser();
    ASSERT_TRUE(waitUntil([&] { return b.sonyRemote().count(CameraBrowser::key(*camera)) > 0; }))
        << "the Sony camera in PC Remote is connected";

    cm.startTethered(camera);
    ASSERT_TRUE(import_calls::watchedFolder(m));
    const fs::path folder = import_calls::watchedFolder(m)->toLocalFile().toStdString();
    // Only the parent is compared: the last part is the day's folder, whose name the test leaves
    // open.
    EXPECT_EQ(folder.parent_path(), dir / "lib" / "Tethered");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(b.tethering(), camera);
    EXPECT_NE(core_calls::toast(m).value_or("").find("Shooting tethered with ILCE-7M4"), std::string::npos) << core_calls::toast(m).value_or("");

    // The frame arrives later, as the scheduler runs, so the test waits for the frame count before
    // it looks in the folder.
    cm.takePicture(camera);
    ASSERT_TRUE(waitUntil([&] { return cm.tetheredFrames() == 1; }));
    const auto landed = filesIn(folder);
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].filename().string()[0] == '.', false) << "no hidden half-written name is left";
    // No photo was opened in this test, so the single one in the strip can only be the frame just
    // shot.
    ASSERT_EQ(core_calls::photos(m).size(), 1u) << "the watched folder brought the frame into the strip";
    EXPECT_EQ(core_calls::photos(m)[0].url.fileName().toStdString(), landed[0].filename().string());

    // Closing the camera sheet while tethering keeps the browser going; stopping ends the watch.
    cm.sheetClosed();
    EXPECT_TRUE(b.isBrowsing());
    cm.stopTethering();
    EXPECT_FALSE(b.tethering());
    EXPECT_FALSE(import_calls::watchedFolder(m));
    cm.sheetClosed();
    EXPECT_FALSE(b.isBrowsing());
}

// After a tethered frame and a restart, the day's folder is found again under Folders, and
// the toast said where frames land (the whole path, a folder a click shows).
TEST_F(CameraModelTest, TheTetherFolderIsListedUnderFoldersAfterARestart) {
    CameraModel& cm = sonyConnected();
    // Read after sonyConnected(), which is what builds the model.
    ModelState& m = *model;
    cm.startTethered(camera);
    ASSERT_TRUE(import_calls::watchedFolder(m));
    const fs::path folder = import_calls::watchedFolder(m)->toLocalFile().toStdString();
    EXPECT_EQ(core_calls::toast(m).value_or(""), "Shooting tethered with ILCE-7M4: frames land in " + shownFolder(folder));
    EXPECT_EQ(core_calls::toastFolder(m), folder.string()) << "the toast does not lead to the folder";
    cm.takePicture(camera);
    ASSERT_TRUE(waitUntil([&] { return cm.tetheredFrames() == 1; }));
    cm.stopTethering();
    // The catalogue is flushed before the model goes, so that the next one finds the folder in
    // what was stored and not in memory.
    core_calls::catalogueModel(m).flush();
    dropModel();

    // From here on m and cm refer to a model that is gone; only the new one may be used.
    ModelState& again = makeModel();
    // The lambda returns the list by value, so what is searched below is a copy and not a
    // reference into the catalogue's data.
    const auto recent = core_calls::catalogueModel(again).catalogue().read([](const LibraryData& d) { return d.recentFolders; });
    EXPECT_NE(std::find(recent.begin(), recent.end(), folder.string()), recent.end())
        << "the tether folder is not under Folders after a restart";
    // A plain toast after it leads nowhere.
    core_calls::showToast(again, "Picked");
    EXPECT_FALSE(core_calls::toastFolder(again));
}

// A private run (its own support folder) keeps imports and tethered frames inside it.
TEST(ImportDestination, APrivateRunImportsIntoItsSupportFolder) {
    // The expectation below holds only in a run with its own support folder, so that is required
    // first.
    ASSERT_TRUE(isSupportRun());
    EXPECT_TRUE(insideSupportDirectory(ImportSettings{}.destination)) << ImportSettings{}.destination;
}

TEST_F(CameraModelTest, TetheringWithoutAnImportFolderSaysSoAndStartsNothing) {
    SimulatedCameraSpec spec;
    ModelState& m = modelWithCamera(spec);
    ImportSettings s;
    // modelWithCamera() has just saved a destination, so the empty one must be saved after it. The
    // model takes up the change without being rebuilt.
    s.destination.clear();
    s.save(*defaults);
    core_calls::cameraModel(m).startBrowsing();
    scheduler.settle();
    core_calls::cameraModel(m).startTethered(camera);
    EXPECT_FALSE(import_calls::watchedFolder(m));
    EXPECT_FALSE(core_calls::cameraModel(m).browser().tethering());
    EXPECT_NE(core_calls::toast(m).value_or("").find("Choose where imports go"), std::string::npos);
}

TEST_F(CameraModelTest, ACameraImportGoesThroughTheCardImportAndItsFolderGoesAfterTheCopy) {
    // A temporary folder of the test's own: other tests' imports come and go in the system's.
    const fs::path temp = dir / "tmp";
    fs::create_directories(temp);
    // Copied into a string at once, since the pointer from getenv may not survive the setenv that
    // follows. An unset variable is kept apart from an empty one, so that it can be unset again.
    const std::optional<std::string> oldTemp = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    setenv("TMPDIR", temp.c_str(), 1);
    // A scope guard, because a failing ASSERT returns early and later tests would otherwise
    // inherit this folder.
    const auto restore = qScopeGuard([&] { oldTemp ? setenv("TMPDIR", oldTemp->c_str(), 1) : unsetenv("TMPDIR"); });
    ModelState& m = modelWithTwoPhotos();
    auto importFolders = [] {
        std::vector<std::string> out;
        for (const QString& name : QDir(QDir::tempPath()).entryList({"K-58 camera *"}, QDir::Dirs)) out.push_back(name.toStdString());
        return out;
    };
    // If Qt used another temporary folder, the lists before and after could both be empty and
    // agree without proving anything.
    ASSERT_EQ(QDir::tempPath().toStdString(), temp.string());
    const auto before = importFolders();
    core_calls::cameraModel(m).startBrowsing();
    ASSERT_TRUE(waitUntil([&] { return core_calls::cameraModel(m).browser().ready().count(CameraBrowser::key(*camera)) > 0; }));
    core_calls::cameraModel(m).importFromCamera(camera);
    // Download and copy are two stages, and both have to be idle before the library is counted.
    ASSERT_TRUE(waitUntil([&] { return !import_calls::importProgress(m) && !core_calls::cameraModel(m).browser().downloading(); }));
    scheduler.settle();
    EXPECT_EQ(libraryFiles().size(), 2u);
    EXPECT_EQ(importFolders(), before) << "the camera import's folder is gone once copied";

    // A second import finds nothing new.
    core_calls::cameraModel(m).importFromCamera(camera);
    scheduler.settle();
    // The name in the toast is the simulated camera's own; the files on its card carry Canon's.
    EXPECT_EQ(core_calls::toast(m), "Nothing new on ILCE-7M4.");
}

// A download failing part way is said in the card import's one toast: a user reading only
// "Imported 1 file" might clear a card whose other photo was never copied.
TEST_F(CameraModelTest, ACameraImportMissingSomeDownloadsSaysHowManyInItsOneToast) {
    ModelState& m = modelWithTwoPhotos();
    // Set before browsing starts. The file is still listed, so it counts as new and only its
    // download fails.
    camera->failDownload("IMG_0002.JPG");
    const std::vector<std::string>& toasts = toastsOf(m);
    core_calls::cameraModel(m).startBrowsing();
    ASSERT_TRUE(waitUntil([&] { return core_calls::cameraModel(m).browser().ready().count(CameraBrowser::key(*camera)) > 0; }));
    core_calls::cameraModel(m).importFromCamera(camera);
    // The toast is awaited too, as the two stages being idle does not yet show that the message is
    // out.
    ASSERT_TRUE(waitUntil([&] { return !core_calls::cameraModel(m).browser().downloading() && !import_calls::importProgress(m) && !toasts.empty(); }));
    scheduler.settle();
    // Comparing the whole list proves there was one toast, with no separate one for the failure: 2
    // new files, 1 failed, 1 imported.
    EXPECT_EQ(toasts, (std::vector<std::string>{"Imported 1 file; couldn't download 1 of the 2 new files from ILCE-7M4"}));
}

// The same through libgphoto2's own driver for a folder as a card: one file removed and one
// turned into a folder after the card was listed.
TEST_F(CameraModelTest, AFolderCardLosingFilesAfterListingSaysSoInTheImportsToast) {
    ModelState& m = makeModel();
    ImportSettings s;
    s.destination = (dir / "lib").string();
    s.save(*defaults);
    const fs::path card = dir / "card" / "DCIM" / "100K58";
    // The three files share date, size and camera and differ only in name, yet each is expected to
    // count as new.
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"})
        writeDatedJPEG(card / name, "2026:11:30 10:00:00", 40, 30, "Canon", "Canon EOS R5");
    GphotoBrowser::Options options;
    options.runs = CameraWorker::Runs::onTheSchedulersWorkers;
    options.folders = {dir / "card"};
    // The wait below needs exactly one camera, so USB is left out and a real one on the machine
    // cannot join the list.
    options.usb = false;
    core_calls::cameraModel(m).setDeviceBrowser(std::make_unique<GphotoBrowser>(scheduler, options));
    const std::vector<std::string>& toasts = toastsOf(m);
    CameraBrowser& browser = core_calls::cameraModel(m).browser();
    core_calls::cameraModel(m).startBrowsing();
    // The size is tested first, so the first entry is never read from an empty list.
    ASSERT_TRUE(waitUntil([&] { return browser.cameras().size() == 1 && browser.ready().count(CameraBrowser::key(*browser.cameras()[0])); }));
    const auto folderCard = browser.cameras()[0];
    ASSERT_EQ(CameraBrowser::photos(*folderCard).size(), 3u);
    fs::remove(card / "IMG_0002.JPG");
    fs::remove(card / "IMG_0003.JPG");
    // The name exists again but is no longer a file, which is a different failure from the missing
    // IMG_0002.JPG. Both must be counted, giving 2 of 3.
    fs::create_directory(card / "IMG_0003.JPG");
    core_calls::cameraModel(m).importFromCamera(folderCard);
    ASSERT_TRUE(waitUntil([&] { return !browser.downloading() && !import_calls::importProgress(m) && !toasts.empty(); }));
    scheduler.settle();
    EXPECT_EQ(toasts, (std::vector<std::string>{"Imported 1 file; couldn't download 2 of the 3 new files from Directory Browse"}));
    EXPECT_EQ(libraryFiles(), (std::vector<fs::path>{"IMG_0001.JPG"}));
    core_calls::cameraModel(m).browser().stop();
}

TEST_F(CameraModelTest, UsingASetOnTheSelectionKeepsEachCropAndTheEditsItReplaced) {
    ModelState& m = makeModel();
    const QUrl a = photoURL("a.jpg"), b = photoURL("b.jpg");
    openFakePhoto({6000, 4000}, false, {a, b});
    const QUrl open = *core_calls::currentURL(m);
    // The three photos cover three cases: the open one changes in the model, a has a stored edit
    // with a crop to keep, and b has no edit at all.
    EditSettings square;
    square.crop.ratio = CropRatio::square;
    square.crop.rect = Rect{{0.25, 0}, {0.5, 1}};
    square.exposure = -1;
    EditStore::save(square, a);

    EditSettings setEdit;
    setEdit.exposure = 0.3;
    setEdit.contrast = 12;
    StudioSet set = setFromPhoto("Studio A", "Client", "", "/shoot/ref.jpg", "", std::nullopt, setEdit);
    core_calls::setSelection(m, {open, a, b});
    core_calls::cameraModel(m).useSet(set);

    EXPECT_EQ(core_calls::settings(m).exposure, 0.3);
    const EditSettings gotA = EditStore::load(a).value_or(EditSettings());
    EXPECT_EQ(gotA.exposure, 0.3);
    EXPECT_EQ(gotA.contrast, 12);
    EXPECT_EQ(gotA.crop, square.crop) << "each photo keeps its own crop";
    EXPECT_EQ(EditStore::load(b).value_or(EditSettings()).exposure, 0.3);
    const auto snapshots = SnapshotStore::load(a);
    ASSERT_EQ(snapshots.size(), 1u) << "the edit it replaced is kept";
    // The set's name goes into the snapshot's name, so the user can tell which set replaced the
    // edit.
    EXPECT_EQ(snapshots[0].name, "Before \u201CStudio A\u201D");
    EXPECT_TRUE(SnapshotStore::load(b).empty()) << "a photo without an edit had nothing to keep";
    EXPECT_EQ(core_calls::toast(m), "Used \u201CStudio A\u201D on 3 photos");
    EXPECT_TRUE(core_calls::editedURLs(m).count(a) && core_calls::editedURLs(m).count(b));
}

TEST_F(CameraModelTest, SavingASetFromTheOpenPhotoPutsItFirstInTheStore) {
    ModelState& m = makeModel();
    openFakePhoto();
    EditSettings s = core_calls::settings(m);
    s.exposure = 0.7;
    core_calls::setSettings(m, s);
    core_calls::cameraModel(m).saveSetFromCurrent("First", "", "");
    // The later save goes in front: after two saves "Client" is at index 0 and "First" at index 1.
    core_calls::cameraModel(m).saveSetFromCurrent("", "Client", "notes");
    const auto stored = SetStore::load();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].client, "Client");
    EXPECT_FALSE(stored[0].name.empty()) << "an empty name takes the folder's";
    EXPECT_EQ(stored[1].name, "First");
    ASSERT_TRUE(stored[1].settings);
    EXPECT_EQ(stored[1].settings->exposure, 0.7);
    EXPECT_EQ(stored[1].lookName, "Original");
    // The model's own list has to match the file in content and order after each save.
    EXPECT_EQ(core_calls::cameraModel(m).sets(), stored);
}

TEST_F(CameraModelTest, TheOverlayIsKeptAndTheGhostFollowsThePreviousPhoto) {
    ModelState& m = makeModel();
    const fs::path first = dir / "one.jpg", second = dir / "two.jpg";
    writeDatedJPEG(first, "2026:11:30 10:00:00", 64, 48, "Sony", "ILCE-7M4");
    writeDatedJPEG(second, "2026:11:30 10:01:00", 64, 48, "Sony", "ILCE-7M4");
    core_calls::setPhotos(m, {PhotoItem{urlOf(first)}, PhotoItem{urlOf(second)}});
    // The ghost comes from the photo before the current one, so index 1 is the first position that
    // can have one.
    core_calls::setCurrentIndex(m, 1);
    ShootOverlay o;
    o.kind = OverlayKind::ghost;
    o.opacity = 0.6;
    core_calls::cameraModel(m).setOverlay(o);
    // Read back before the scheduler runs: the overlay is stored at once, while the ghost's
    // picture needs the settle below.
    EXPECT_EQ(ShootOverlay::load(*defaults), o);
    scheduler.settle();
    EXPECT_FALSE(core_calls::studioModel(m).ghostImage().isNull()) << "the previous photo's picture";
    // Back to the first photo: nothing before it, so no ghost.
    core_calls::setCurrentIndex(m, 0);
    scheduler.settle();
    EXPECT_TRUE(core_calls::studioModel(m).ghostImage().isNull());
    // A request overtaken by a newer one does not publish.
    core_calls::setCurrentIndex(m, 1);
    // The scheduler is not settled after the index change, so the ghost it asked for is still
    // pending when the kind changes. If that older request published, a picture would show under
    // an overlay that is not a ghost.
    o.kind = OverlayKind::cover;
    core_calls::cameraModel(m).setOverlay(o);
    scheduler.settle();
    EXPECT_TRUE(core_calls::studioModel(m).ghostImage().isNull());
    EXPECT_EQ(core_calls::cameraModel(makeModel()).overlay(), o) << "a new window reads the kept overlay";
}

}  // namespace
}  // namespace k58::test
