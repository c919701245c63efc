// libgphoto2 run for real: its "Directory Browse" driver shows a folder as a camera, so the
// libgphoto2 path is browsed, listed, downloaded and imported from without a USB camera.
#include "camera/camera_browser.h"
#include "camera/camera_import.h"
#include "camera/gphoto_camera.h"
#include "import/importer.h"
#include "platform/codec.h"

#include "support/dng_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>

namespace k58 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Lays out a temporary folder as a camera card, with two photos and a sidecar, and browses it
// through CameraBrowser over GphotoBrowser. The constructor settles the scheduler before it
// returns, so a test can read cameras() at once without running anything itself.
struct FolderCamera {
    FolderCamera() {
        card = root / "DCIM" / "100K58";
        fs::create_directories(card);
        writeImage(Image::constant({64, 48}, 0.4f, 0.2f, 0.1f), card / "IMG_0001.JPG", {});
        test::DngSpec dng;
        test::writeDng(card / "IMG_0002.DNG", dng);
        // The sidecar is here to be left out: the card holds three files, yet the tests expect
        // photos() to give two.
        test::writeFileBytes(card / "IMG_0002.XMP", {'<', 'x', '/', '>'});
        GphotoBrowser::Options options;
        // The camera's work runs on the hand-driven scheduler, so settle() carries it to its end
        // and no test has to wait on a real thread.
        options.runs = CameraWorker::Runs::onTheSchedulersWorkers;
        options.folders = {root.path()};
        options.usb = false;
        browser = std::make_unique<CameraBrowser>(scheduler, std::make_unique<GphotoBrowser>(scheduler, options));
        browser->start();
        scheduler.settle();
    }
    // Members are destroyed in reverse order, so the browser goes first, while the scheduler it
    // was built on and the folder it shows still exist.
    ManualScheduler scheduler;
    TempDir root;
    fs::path card;
    std::unique_ptr<CameraBrowser> browser;
};

TEST(GphotoDirectory, AFolderIsBrowsedListedAndDownloadedThroughLibgphoto2) {
    FolderCamera rig;
    ASSERT_EQ(rig.browser->cameras().size(), 1u);
    const auto camera = rig.browser->cameras()[0];
    EXPECT_EQ(camera->name(), std::optional<std::string>("Directory Browse"));
    EXPECT_TRUE(camera->hasOpenSession());
    EXPECT_TRUE(rig.browser->ready().count(CameraBrowser::key(*camera)));
    EXPECT_FALSE(rig.browser->canShoot(*camera));  // the driver has no shutter
    EXPECT_FALSE(rig.browser->sonyRemote().count(CameraBrowser::key(*camera)));
    EXPECT_TRUE(rig.browser->remoteStatus().empty());
    std::vector<std::string> names;
    for (const CameraFile& f : CameraBrowser::photos(*camera)) {
        names.push_back(f.folder + "/" + f.name);
        EXPECT_EQ(f.size, std::int64_t(fs::file_size(rig.card / f.name))) << f.name;
    }
    // Sorted so that the comparison does not depend on the order in which the driver lists the
    // folder.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"/DCIM/100K58/IMG_0001.JPG", "/DCIM/100K58/IMG_0002.DNG"}));

    TempDir into;
    // The optional tells a callback that never ran from one that ran with an empty list; the
    // assertion on it must come before got->size().
    std::optional<std::vector<fs::path>> got;
    rig.browser->downloadAll(camera, {}, into.path(), [&](std::vector<fs::path> files) { got = std::move(files); });
    rig.scheduler.settle();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 2u);
    for (const fs::path& f : *got) EXPECT_EQ(test::fileBytes(f), test::fileBytes(rig.card / f.filename())) << f;
    // Downloading again never replaces what is there.
    got.reset();
    // Both names are now taken in the target folder, so the second download puts "-2" before the
    // extension: IMG_0001.JPG arrives as IMG_0001-2.JPG and the folder ends with four files.
    rig.browser->downloadAll(camera, {}, into.path(), [&](std::vector<fs::path> files) { got = std::move(files); });
    rig.scheduler.settle();
    EXPECT_EQ(test::folderNames(into.path()),
              (std::vector<std::string>{"IMG_0001-2.JPG", "IMG_0001.JPG", "IMG_0002-2.DNG", "IMG_0002.DNG"}));
}

TEST(GphotoDirectory, ImportFromTheFolderCameraThroughTheCardImport) {
    FolderCamera rig;
    ASSERT_EQ(rig.browser->cameras().size(), 1u);
    const auto camera = rig.browser->cameras()[0];
    TempDir library;
    ImportSettings settings;
    settings.destination = (library / "K-58").string();
    // Without dated or named subfolders the copies land directly in K-58, which is where the test
    // looks for them.
    settings.folders = ImportFolders::none;
    std::vector<std::string> imported;
    fs::path temporary;
    // Plays the part of the card import: it plans against the signatures taken so far, copies,
    // remembers the new signatures and calls copied() last. The order matters because the files
    // handed over sit in a temporary folder that is gone once the scheduler has settled.
    auto handOver = [&](std::vector<fs::path> files, std::string note, std::function<void()> copied) {
        EXPECT_EQ(note, "");
        // The parent folder is kept so the test can see it both during the copy and after it;
        // at(0) throws if an empty list were handed over.
        temporary = files.at(0).parent_path();
        const ImportPlan plan = Importer::plan(files, settings, std::set<std::string>(imported.begin(), imported.end()));
        const ImportCopies copies = Importer::copy(plan, settings.destination, std::nullopt, {});
        // These signatures are what make the second import below find nothing new. On the first
        // call the list is empty, so both photos count as new.
        imported.insert(imported.end(), copies.signatures.begin(), copies.signatures.end());
        EXPECT_TRUE(fs::exists(temporary));  // the sources are there for the whole copy
        copied();
    };
    std::vector<std::string> toasts;
    auto toast = [&](const std::string& t) { toasts.push_back(t); };
    importFromCamera(*rig.browser, camera, imported, handOver, toast);
    rig.scheduler.settle();
    EXPECT_EQ(test::folderNames(library / "K-58"), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.DNG"}));
    EXPECT_FALSE(temporary.empty());
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(toasts.empty());
    // Once imported, the camera has nothing new.
    importFromCamera(*rig.browser, camera, imported, handOver, toast);
    // This time handOver adds no files; the outcome is a single toast with the camera's name in
    // it.
    rig.scheduler.settle();
    EXPECT_EQ(toasts, (std::vector<std::string>{"Nothing new on Directory Browse."}));
}

// The card taken out after it was listed: the import says nothing arrived, never that
// there was nothing new, and hands nothing over.
TEST(GphotoDirectory, ACardGoneBeforeTheImportIsNoCardWithNothingNew) {
    FolderCamera rig;
    ASSERT_EQ(rig.browser->cameras().size(), 1u);
    const auto camera = rig.browser->cameras()[0];
    ASSERT_EQ(CameraBrowser::photos(*camera).size(), 2u);
    // The camera was listed before this, so its listing still holds two photos. The import
    // therefore sets out to fetch 2 new files and both downloads fail, which is where the 2 in the
    // toast comes from.
    fs::remove_all(rig.root / "DCIM");
    bool handed = false;
    std::vector<std::string> toasts;
    importFromCamera(*rig.browser, camera, {}, [&](auto, auto, auto) { handed = true; },
                     [&](const std::string& t) { toasts.push_back(t); });
    rig.scheduler.settle();
    // With no file arrived there is nothing to plan or copy, so the outcome is told by a toast and
    // the hand-over is not called.
    EXPECT_FALSE(handed);
    EXPECT_EQ(toasts, (std::vector<std::string>{"Couldn't download any of the 2 new files from Directory Browse."}));
}

// Files that vanish or cannot be read after the card was listed: the import gets those that
// arrived and a note of how many of the new files never came, never a silent short count.
TEST(GphotoDirectory, FilesLostAfterListingAreCountedInTheHandOver) {
    // One way of spoiling IMG_0002.DNG after the listing. asRoot says whether the case also holds
    // when the tests run as root.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        bool asRoot;
    } cases[] = {
        {"removed", [](const fs::path& f) { fs::remove(f); }, true},
        {"a folder in its place", [](const fs::path& f) { fs::remove(f), fs::create_directory(f); }, true},
        {"unreadable", [](const fs::path& f) { fs::permissions(f, fs::perms::none); }, false},
    };
    // Root reads a file whatever its mode bits say, so the "unreadable" case would download both
    // photos and break the expectation of one. Only that case is passed over; the other two still
    // run.
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        if (root && !c.asRoot) {
            std::cout << "[ skipped ] " << c.what << ": permissions do not stop root\n";
            continue;
        }
        // A new card for each case, because spoil damages the folder and the listing has to be
        // made while both files are still whole.
        FolderCamera rig;
        ASSERT_EQ(rig.browser->cameras().size(), 1u);
        const auto camera = rig.browser->cameras()[0];
        ASSERT_EQ(CameraBrowser::photos(*camera).size(), 2u);
        c.spoil(rig.card / "IMG_0002.DNG");
        std::vector<std::string> names;
        std::string note;
        std::vector<std::string> toasts;
        // A partial success goes through the hand-over and not a toast: one file arrives, the note
        // says 1 of 2 is missing, and toasts stays empty.
        importFromCamera(*rig.browser, camera, {},
                         [&](std::vector<fs::path> files, std::string said, std::function<void()> copied) {
                             for (const fs::path& f : files) names.push_back(f.filename().string());
                             note = std::move(said);
                             copied();
                         },
                         [&](const std::string& t) { toasts.push_back(t); });
        rig.scheduler.settle();
        EXPECT_EQ(names, (std::vector<std::string>{"IMG_0001.JPG"})) << c.what;
        EXPECT_EQ(note, "couldn't download 1 of the 2 new files from Directory Browse") << c.what;
        EXPECT_TRUE(toasts.empty()) << c.what;
        // The overload with an error code is needed because in the "removed" case the path no
        // longer exists, and the throwing one would end the test there.
        std::error_code ec;  // so the temporary card can be removed
        fs::permissions(rig.card / "IMG_0002.DNG", fs::perms::owner_all, ec);
    }
}

// Each autodetection reloads libgphoto2's drivers and loses memory in its USB driver, so the
// browser asks again only when the devices change, and once more on the poll after, while a
// device that came settles.
TEST(GphotoBrowserPoll, AsksForCamerasOnlyWhenTheDevicesChange) {
    // One step of the script: the device list seen at that poll, then the running total of
    // detections and the number of cameras present once it is done.
    struct Poll {
        std::string devices;
        int detectionsSoFar;
        std::size_t cameras;
    };
    // Traced: poll 0 sees the hub for the first time (1), poll 1 is the one after a change (2),
    // and poll 2 asks nothing. The camera comes at poll 3 (3), poll 4 asks once more (4) and poll
    // 5 is quiet. It goes at poll 6 (5), with one more detection at poll 7 (6).
    const std::vector<Poll> polls = {
        {"hub\n", 1, 0}, {"hub\n", 2, 0}, {"hub\n", 2, 0},           {"hub\ncamera\n", 3, 1},
        {"hub\ncamera\n", 4, 1}, {"hub\ncamera\n", 4, 1}, {"hub\n", 5, 0}, {"hub\n", 6, 0},
    };
    // Adds less removals, so the count is the number of cameras present now and falls back to 0
    // when the camera is unplugged.
    struct Seen : CameraDeviceBrowser::Delegate {
        std::size_t cameras = 0;
        void browserDidAdd(const std::shared_ptr<CameraDevice>&) override { ++cameras; }
        void browserDidRemove(const std::shared_ptr<CameraDevice>&) override { --cameras; }
    } seen;
    ManualScheduler scheduler;
    // Both callbacks below read the script through this index by reference, so moving it is how
    // the test plugs and unplugs devices.
    std::size_t at = 0;
    int detections = 0;
    GphotoBrowser::Options options;
    options.runs = CameraWorker::Runs::onTheSchedulersWorkers;
    options.every = Millis(1000);
    options.devices = [&] { return polls.at(at).devices; };
    options.detect = [&] {
        ++detections;
        std::vector<std::pair<std::string, std::string>> found;
        if (polls.at(at).devices.find("camera") != std::string::npos) found.push_back({"Canon EOS R6", "usb:001,004"});
        return found;
    };
    GphotoBrowser browser(scheduler, options);
    browser.setDelegate(&seen);
    browser.start();
    scheduler.settle();
    for (at = 0; at < polls.size(); ++at) {
        // Poll 0 was already run by start() and settle(). For the later ones the index has moved
        // before the clock does, so the poll that comes due sees the new device list.
        if (at > 0) scheduler.advance(options.every, true);
        EXPECT_EQ(detections, polls[at].detectionsSoFar) << "poll " << at;
        EXPECT_EQ(seen.cameras, polls[at].cameras) << "poll " << at;
    }
    browser.stop();
    // The index is now 8, one past the last step, so a poll still running after stop() would make
    // polls.at throw.
    scheduler.advance(options.every, true);
}

}  // namespace
}  // namespace k58
