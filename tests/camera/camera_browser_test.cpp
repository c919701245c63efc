/*
 * Drives the camera browser, and the import built on it, against simulated cameras. A test plugs a
 * camera into its rig, starts a download, a tether or an import, and then calls rig.run() so that
 * the pending work is carried out; checks made before run() pin down what has to happen within the
 * call itself. Results come back through callbacks that fill the test's local variables. CardRig
 * adds a small card of files and a text log of download progress, which the download and import
 * tests compare. The last test covers the helpers for skip keys, folders and messages without any
 * camera.
 */
#include "camera/camera_import.h"
#include "camera_fixture.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace k58 {
namespace {

namespace fs = std::filesystem;
using test::CameraRig;
using test::TempDir;

// Turns the Sony remote behaviour off. The tests that need that behaviour use a plain CameraRig
// with its default spec instead.
SimulatedCameraSpec ordinary() { return {.name = std::string("Canon EOS R5"), .vendor = 0x04A9, .sonyRemote = false}; }

// An ordinary camera holding a card's worth of files.
struct CardRig : CameraRig {
    // Each file's size is its name's length times 100, so a test can work a size out by hand:
    // "IMG_0001.JPG" has 12 characters and gives 1200 bytes, "README" gives 600. Three names count
    // as photos; the sidecar, the sound file and the name without an extension must be passed
    // over.
    explicit CardRig(SimulatedCameraSpec spec = ordinary()) : CameraRig(spec) {
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.CR3", "MVI_0003.MP4", "IMG_0001.XMP", "SND_0004.WAV", "README"})
            test::writeFileBytes(frames / name, std::vector<std::uint8_t>(std::string_view(name).size() * 100, 7));
        // The browser may report changes that have nothing to do with downloads, so a line is
        // logged only when downloading() differs from the value seen last. The callback holds this
        // rig's address, so the rig has to stay where it was built.
        browser->setOnChange([this] {
            if (browser->downloading() != last) {
                last = browser->downloading();
                progress.push_back(last ? std::to_string(last->done) + "/" + std::to_string(last->total) : "none");
            }
        });
    }
    // Starts empty, meaning no download is running. That is why "none" is logged only after a
    // download has been seen, and a test that starts none ends with an empty log.
    std::optional<CameraBrowser::Progress> last;
    std::vector<std::string> progress;
};

TEST(CameraBrowsing, PhotosAreImagesRawFilesAndClipsByTheirExtension) {
    CardRig rig;
    rig.plugIn();
    ASSERT_EQ(rig.browser->cameras().size(), 1u);
    EXPECT_TRUE(rig.browser->ready().count(rig.key()));
    std::vector<std::string> names;
    for (const CameraFile& f : CameraBrowser::photos(*rig.camera)) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.CR3", "MVI_0003.MP4"}));
}

TEST(CameraBrowsing, DownloadingAllCountsEveryFileAndGivesThoseThatArrived) {
    CardRig rig;
    rig.plugIn();
    rig.camera->failDownload("IMG_0002.CR3");
    TempDir into;
    std::optional<std::vector<fs::path>> got;
    // The first "0/3" is expected before run(), so the total is known and announced inside this
    // call.
    rig.browser->downloadAll(rig.camera, {}, into / "new", [&](std::vector<fs::path> files) { got = std::move(files); });
    EXPECT_EQ(rig.progress, (std::vector<std::string>{"0/3"}));
    rig.run();
    // The failed file still moves the count on: progress reaches 3/3 although two files arrive.
    // Done means dealt with, not saved, and without that a single failure would leave the download
    // looking unfinished.
    EXPECT_EQ(rig.progress, (std::vector<std::string>{"0/3", "1/3", "2/3", "3/3", "none"}));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 2u);
    EXPECT_EQ(test::folderNames(into / "new"), (std::vector<std::string>{"IMG_0001.JPG", "MVI_0003.MP4"}));
}

TEST(CameraBrowsing, DownloadingAllWhenEverythingWasImportedEndsAtOnce) {
    CardRig rig;
    rig.plugIn();
    std::set<std::string> skip;
    // Builds the key from the same name and size the browser sees, so every photo on the card is
    // skipped and nothing remains to fetch.
    for (const CameraFile& f : CameraBrowser::photos(*rig.camera)) skip.insert(CameraBrowser::fileKey(f.name, f.size));
    TempDir into;
    std::optional<std::vector<fs::path>> got;
    rig.browser->downloadAll(rig.camera, skip, into.path(), [&](std::vector<fs::path> files) { got = std::move(files); });
    ASSERT_TRUE(got);  // at once, before anything runs
    EXPECT_TRUE(got->empty());
    EXPECT_TRUE(rig.progress.empty());
}

TEST(CameraBrowsing, AnOrdinaryTetheredCameraSavesEveryFileItAdds) {
    CardRig rig;
    rig.plugIn();
    std::vector<fs::path> landed;
    rig.browser->onTetheredFile = [&](const fs::path& f) { landed.push_back(f); };
    EXPECT_TRUE(rig.browser->canShoot(*rig.camera));
    rig.browser->startTethering(rig.camera, rig.tether.path());
    EXPECT_TRUE(rig.camera->tetheringEnabled());
    rig.browser->takePicture(rig.camera);
    rig.run();
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].parent_path(), rig.tether.path());
    // Once stopped, the camera is told and its new files are not taken.
    rig.browser->stopTethering();
    EXPECT_FALSE(rig.camera->tetheringEnabled());
    rig.browser->takePicture(rig.camera);
    rig.run();
    EXPECT_EQ(landed.size(), 1u);
    // A frame-added event from a camera that is not a Sony remote one starts no fetch.
    rig.browser->startTethering(rig.camera, rig.tether.path());
    // Tethering is on again at this point, so it is the kind of camera, not a stopped tether, that
    // has to keep the event from starting a fetch.
    rig.camera->raiseEvent(ptpcode::sonyFrameAdded, ptpcode::sonyNewestFrame);
    rig.run();
    EXPECT_EQ(rig.camera->count(0x1008), 0);
}

TEST(CameraBrowsing, UnpluggingTheTetheringCameraEndsTethering) {
    CameraRig rig;
    // Needs a uuid of its own, so that the browser lists two cameras and can tell which one has
    // gone.
    auto other = std::make_shared<SimulatedCamera>(rig.scheduler, SimulatedCameraSpec{.uuid = "OTHER", .name = std::string("ZV-E10")});
    rig.usb->plugIn(other);
    rig.plugIn();
    ASSERT_EQ(rig.browser->cameras().size(), 2u);
    rig.browser->startTethering(rig.camera, rig.tether.path());
    rig.settleFetch();
    // The bystander goes first: losing a camera that isn't tethering must leave the tether alone.
    // Only the second unplug may end it.
    rig.usb->unplug(other);
    rig.run();
    EXPECT_EQ(rig.browser->tethering(), rig.camera);
    EXPECT_EQ(rig.browser->cameras().size(), 1u);
    rig.usb->unplug(rig.camera);
    rig.run();
    EXPECT_FALSE(rig.browser->tethering());
    EXPECT_TRUE(rig.browser->cameras().empty());
    EXPECT_FALSE(rig.browser->sonyRemote().count(rig.key()));
    EXPECT_FALSE(rig.browser->remoteStatus().count(rig.key()));
    EXPECT_TRUE(rig.browser->ready().count(rig.key()));  // kept for a camera that comes back
}

TEST(CameraBrowsing, StartAndStop) {
    // A Sony camera in PC Remote can shoot though its own shutter capability is off.
    CameraRig rig;
    rig.plugIn();
    EXPECT_FALSE(rig.camera->canTakePicture());
    EXPECT_TRUE(rig.browser->canShoot(*rig.camera));
    // Stopping closes the sessions and keeps the list; starting again opens them once more.
    rig.browser->stop();
    rig.run();
    EXPECT_FALSE(rig.browser->isBrowsing());
    EXPECT_FALSE(rig.camera->hasOpenSession());
    EXPECT_EQ(rig.browser->cameras().size(), 1u);
    rig.browser->start();
    rig.run();
    EXPECT_TRUE(rig.camera->hasOpenSession());
    EXPECT_EQ(rig.browser->cameras().size(), 1u);
    // With "--no-cameras" no camera is ever looked for.
    ManualScheduler scheduler;
    auto platform = std::make_unique<SimulatedCameraBrowser>(scheduler);
    // The camera is plugged in before start(), so the empty list below is due to the option and
    // not to a lack of cameras.
    platform->plugIn(std::make_shared<SimulatedCamera>(scheduler, SimulatedCameraSpec{}));
    CameraBrowser::Options options;
    options.noCameras = true;
    CameraBrowser none(scheduler, std::move(platform), options);
    none.start();
    scheduler.settle();
    EXPECT_FALSE(none.isBrowsing());
    EXPECT_TRUE(none.cameras().empty());
}

TEST(CameraImport, NewPhotosGoToTheCardImportAndTheirFolderWaitsForTheCopy) {
    CardRig rig;
    rig.plugIn();
    std::vector<fs::path> handed;
    // Optional so that a hand-over with an empty note can be told from no hand-over at all.
    std::optional<std::string> note;
    std::function<void()> copied;
    std::vector<std::string> toasts;
    // One photo was imported before: its signature (name, size, content) leaves it on the camera.
    const std::vector<std::string> imported{"IMG_0001.JPG|1200|0123456789abcdef"};
    // The signature's first two fields match the card's 12-character name and 1200 bytes, so two
    // of the three photos are new.
    importFromCamera(*rig.browser, rig.camera, imported,
                     [&](std::vector<fs::path> files, std::string said, std::function<void()> whenCopied) {
                         handed = std::move(files);
                         note = std::move(said);
                         copied = std::move(whenCopied);
                     },
                     [&](const std::string& t) { toasts.push_back(t); });
    rig.run();
    ASSERT_EQ(handed.size(), 2u);
    const fs::path folder = handed[0].parent_path();
    EXPECT_EQ(folder.filename().string().substr(0, 12), "K-58 camera ");
    // The prefix takes 12 characters, which leaves 6 that vary from one import to the next.
    EXPECT_EQ(folder.filename().string().size(), 18u);
    EXPECT_EQ(test::folderNames(folder), (std::vector<std::string>{"IMG_0002.CR3", "MVI_0003.MP4"}));
    EXPECT_EQ(note, std::optional<std::string>(""));  // everything new arrived
    EXPECT_TRUE(toasts.empty());
    // However long the copy takes, the files stay until it has finished.
    rig.wait(600000);
    EXPECT_TRUE(fs::exists(handed[0]));
    // The receiver of the files decides when their folder may go: calling this removes the folder
    // with all it holds, so it must come after the last read.
    copied();
    EXPECT_FALSE(fs::exists(folder));
}

// Runs once with a camera name and once without, as the message has to read well either way. The
// toast is checked without run(), so it must come from within importFromCamera, before any
// download starts.
TEST(CameraImport, NothingNewSaysSoAndLeavesNoFolder) {
    for (const std::optional<std::string>& name : {std::optional<std::string>("Canon EOS R5"), std::optional<std::string>()}) {
        SimulatedCameraSpec spec = ordinary();
        spec.name = name;
        CardRig rig(spec);
        rig.plugIn();
        std::vector<std::string> imported;
        for (const CameraFile& f : CameraBrowser::photos(*rig.camera))
            imported.push_back(CameraBrowser::fileKey(f.name, f.size) + "|fedcba9876543210");
        std::vector<std::string> toasts;
        bool handed = false;
        importFromCamera(*rig.browser, rig.camera, imported, [&](auto, auto, auto) { handed = true; },
                         [&](const std::string& t) { toasts.push_back(t); });
        EXPECT_FALSE(handed);
        EXPECT_EQ(toasts, (std::vector<std::string>{name ? "Nothing new on Canon EOS R5." : "Nothing new on the camera."}));
        EXPECT_TRUE(rig.progress.empty());
    }
    // Every download failing is no "nothing new": the card still holds photos never copied.
    CardRig failing;
    failing.plugIn();
    for (const char* n : {"IMG_0001.JPG", "IMG_0002.CR3", "MVI_0003.MP4"}) failing.camera->failDownload(n);
    std::vector<std::string> toasts;
    // With an empty list of earlier imports all three photos are new, and all three fail.
    importFromCamera(*failing.browser, failing.camera, {}, [](auto, auto, auto) {}, [&](const std::string& t) { toasts.push_back(t); });
    failing.run();
    EXPECT_EQ(toasts, (std::vector<std::string>{"Couldn't download any of the 3 new files from Canon EOS R5."}));
    EXPECT_EQ(noneArrivedFrom(std::nullopt, 1), "Couldn't download the new file from the camera.");
}

// Some downloads failing: the arrived files go to the card import with a note of how many
// of the new files never came, for its one toast; nothing is toasted here.
TEST(CameraImport, DownloadsThatFailPartWayAreNamedInTheHandOver) {
    // The count handed over is the card's three photos less the failing ones. The note starts in
    // lower case and has no full stop, unlike the toasts, because it becomes part of another
    // message.
    struct Case {
        std::vector<const char*> failing;
        std::optional<std::string> name;
        std::size_t handed;
        const char* note;
    } cases[] = {
        {{"IMG_0002.CR3"}, "Canon EOS R5", 2, "couldn't download 1 of the 3 new files from Canon EOS R5"},
        {{"IMG_0001.JPG", "MVI_0003.MP4"}, std::nullopt, 1, "couldn't download 2 of the 3 new files from the camera"},
    };
    for (const Case& c : cases) {
        SimulatedCameraSpec spec = ordinary();
        spec.name = c.name;
        CardRig rig(spec);
        rig.plugIn();
        for (const char* n : c.failing) rig.camera->failDownload(n);
        std::vector<fs::path> handed;
        std::string note;
        std::vector<std::string> toasts;
        importFromCamera(*rig.browser, rig.camera, {},
                         [&](std::vector<fs::path> files, std::string said, std::function<void()> copied) {
                             handed = std::move(files);
                             note = std::move(said);
                             // Called at once, which removes the folder; the paths kept in handed
                             // then name files that are gone, so only their number is checked.
                             copied();
                         },
                         [&](const std::string& t) { toasts.push_back(t); });
        rig.run();
        EXPECT_EQ(handed.size(), c.handed) << c.note;
        EXPECT_EQ(note, c.note);
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(toasts.empty()) << toasts.front();
    }
}

TEST(CameraImport, SkipSetAndTetherFolder) {
    // A signature is cut after its second field, a bare name and size passes unchanged, and an
    // entry without a separator is dropped.
    EXPECT_EQ(cameraSkipSet({"A.JPG|10|abc", "B.ARW|20", "broken"}), (std::set<std::string>{"A.JPG|10", "B.ARW|20"}));
    const auto day = Date::fromLocal(2026, 11, 30, 15, 4, 5);
    ASSERT_TRUE(day);
    const fs::path folder = tetherFolder("/home/me/Pictures/K-58", *day);
    EXPECT_EQ(folder, fs::path("/home/me/Pictures/K-58/Tethered/2026-11-30"));
    EXPECT_EQ(tetheringToast(std::string("ILCE-7M4"), folder),
              "Shooting tethered with ILCE-7M4: frames land in /home/me/Pictures/K-58/Tethered/2026-11-30");
    EXPECT_EQ(tetheringToast(std::nullopt, folder),
              "Shooting tethered with the camera: frames land in /home/me/Pictures/K-58/Tethered/2026-11-30");
    // The home folder reads as "~", and only a whole folder of it does.
    const char* home = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string was = home ? home : "";
    // The trailing slash is deliberate: the folder must still be shortened to "~/Pictures" with
    // exactly one slash.
    setenv("HOME", "/home/me/", 1);
    EXPECT_EQ(shownFolder(folder), "~/Pictures/K-58/Tethered/2026-11-30");
    // "/home/mel" begins with the same letters as "/home/me", so comparing plain text prefixes
    // would wrongly shorten it.
    EXPECT_EQ(shownFolder("/home/mel/Pictures"), "/home/mel/Pictures");
    // The environment is shared by every test in the process. A variable that was unset is removed
    // again rather than set to an empty string, which is a different state.
    if (home) setenv("HOME", was.c_str(), 1);
    else unsetenv("HOME");
    // Each call has to give a new folder; if two imports shared one, finishing the first would
    // delete files the second still needs.
    EXPECT_NE(cameraImportFolder(), cameraImportFolder());
}

}  // namespace
}  // namespace k58
