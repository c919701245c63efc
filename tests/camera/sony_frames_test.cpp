/*
 * Drives tethered shooting against a simulated camera: a frame is announced, its information is
 * read, its bytes are downloaded, and a file is written into the tether folder and reported
 * through a callback. The scheduler moves only when a test runs it or waits, so a test can stop
 * between those steps and look at the state. Scripted answers stand for refusals, missing
 * responses and silence. Most tests start from a rig that is already tethering, and its list of
 * landed files shows what got through. Live view frames are covered at the end.
 */
#include "camera_fixture.h"

#include "library/photo_library.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace k58 {
namespace sony_frames_test {
namespace {

namespace fs = std::filesystem;
using test::CameraRig;
using test::folderNames;
using Answer = SimulatedCamera::Answer;

// The pattern depends on the seed, so two frames of equal length but different seeds have
// different bytes, and a mixed-up or cut file shows in a comparison.
std::vector<std::uint8_t> frameBytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(seed + i * 7);
    return b;
}

// A connected Sony camera shooting tethered into the rig's tether folder.
struct Tethered : CameraRig {
    // The callback is set before tethering starts so that no landed file is missed. It captures
    // this, so a rig must stay where it was built.
    Tethered() {
        plugIn();
        browser->onTetheredFile = [this](const fs::path& file) { landed.push_back(file); };
        browser->startTethering(camera, tether.path());
        settleFetch();  // the fetch of frames waiting when tethering starts finds none
    }
    // Filled in the order the browser reports the files.
    std::vector<fs::path> landed;
};

TEST(SonyFrames, TheShutterPressesBothButtonsAndTheFrameLandsInTheFolder) {
    Tethered rig;
    test::writeFileBytes(rig.frames / "DSC01234.ARW", frameBytes(5000, 1));
    rig.browser->takePicture(rig.camera);
    rig.run();
    // The two waits carry the shutter sequence through its pauses; the buttons are released along
    // the way.
    rig.wait(300);
    rig.wait(200);
    rig.run();
    // Half press, full press, then both released, in that order, each with its value.
    std::vector<std::string> presses;
    for (const auto& r : rig.camera->received()) {
        if (r.command.op != 0x9207) continue;
        ASSERT_TRUE(r.out && r.out->size() == 2);
        presses.push_back(PTP::hex(std::uint16_t(r.command.params.at(0))) + "=" + std::to_string((*r.out)[0]));
    }
    // 2 presses and 1 releases. The full press is let go before the half press, the reverse of the
    // order in which they went down.
    EXPECT_EQ(presses, (std::vector<std::string>{"0xD2C1=2", "0xD2C2=2", "0xD2C2=1", "0xD2C1=1"}));
    ASSERT_EQ(rig.landed.size(), 1u);
    EXPECT_EQ(rig.landed[0], rig.tether / "DSC01234.ARW");
    EXPECT_EQ(test::fileBytes(rig.landed[0]), frameBytes(5000, 1));
    EXPECT_EQ(rig.status(), "Connected. Last frame: DSC01234.ARW");
    EXPECT_EQ(folderNames(rig.tether.path()), (std::vector<std::string>{"DSC01234.ARW"}));
}

TEST(SonyFrames, AShutterWhoseHalfPressIsRefusedSaysSoAndStillReleases) {
    Tethered rig;
    // Only the first half press is refused; the release uses the same command and parameter and
    // must still go through.
    rig.camera->answer(0x9207, ptpcode::sonyHalfPress, Answer::refused(0x2019), 1);
    rig.browser->takePicture(rig.camera);
    rig.wait(300);
    rig.wait(200);
    // All four button commands are sent despite the refusal, so no button is left held down.
    EXPECT_EQ(rig.camera->count(0x9207), 4);
    EXPECT_EQ(rig.status(), CameraBrowser::noPictureText);
}

TEST(SonyFrames, WaitingForANewFrameTriesTwelveTimesOtherwiseThree) {
    for (bool waitForNew : {true, false}) {
        Tethered rig;
        // Starting to tether may already have asked for object information, so the test counts
        // from here.
        const int infos = rig.camera->count(0x1008);
        // The false keeps the camera from announcing the frame, so the fetch spawned below is the
        // only one.
        rig.camera->addFrame("DSC00010.ARW", frameBytes(64, 3), false);
        rig.camera->answer(0x1008, std::nullopt, Answer::refused(0x2019), 4);  // usable on the fifth try
        rig.scheduler.post([&] { rig.browser->scope().spawn(rig.browser->fetchSonyFrames(rig.camera, waitForNew)); });
        rig.run();
        // One pause of 300 ms for each of the four refusals.
        for (int i = 0; i < 4; ++i) rig.wait(300);
        if (waitForNew) {
            EXPECT_EQ(rig.landed.size(), 1u);
            EXPECT_EQ(rig.camera->count(0x1008) - infos, 6);  // five, then one more that finds nothing new
        } else {
            EXPECT_TRUE(rig.landed.empty());
            // Three tries all fall within the four refusals, so this fetch gives up before the
            // frame becomes usable.
            EXPECT_EQ(rig.camera->count(0x1008) - infos, 3);
        }
        EXPECT_TRUE(rig.browser->fetchingFrames().empty());
    }
}

TEST(SonyFrames, OneFetchTakesAtMostEightFrames) {
    Tethered rig;
    // Added without an announcement, so all ten are waiting when the single event below starts one
    // fetch.
    for (int i = 0; i < 10; ++i) rig.camera->addFrame("DSC" + std::to_string(100 + i) + ".ARW", frameBytes(32, std::uint8_t(i)), false);
    rig.camera->raiseEvent(ptpcode::sonyFrameAdded, ptpcode::sonyNewestFrame);
    rig.run();
    EXPECT_EQ(rig.landed.size(), 8u);
    EXPECT_EQ(rig.camera->framesWaiting(), 2u);
    // The two frames left over need another event; the first fetch does not start a second by
    // itself.
    rig.camera->raiseEvent(ptpcode::sonyFrameAdded, ptpcode::sonyNewestFrame);
    rig.run();
    EXPECT_EQ(rig.landed.size(), 10u);
    EXPECT_EQ(folderNames(rig.tether.path()).size(), 10u);
}

TEST(SonyFrames, AFrameAlreadyTakenIsNotTakenAgainAndNamesAreMadeFree) {
    Tethered rig;
    // Two files already hold the plain name and the -2 name, so the next free one is -3. Neither
    // may be overwritten.
    test::writeFileBytes(rig.tether / "DSC01234.ARW", {1});
    test::writeFileBytes(rig.tether / "DSC01234-2.ARW", {2});
    rig.camera->addFrame("DSC01234.ARW", frameBytes(100, 9));
    rig.run();
    EXPECT_EQ(rig.status(), "Connected. Last frame: DSC01234-3.ARW");
    ASSERT_EQ(rig.landed.size(), 1u);
    EXPECT_EQ(rig.landed[0].filename(), "DSC01234-3.ARW");
    // The same name and size again: the same frame, left alone until the next handshake.
    rig.camera->addFrame("DSC01234.ARW", frameBytes(100, 5));
    rig.run();
    EXPECT_EQ(rig.landed.size(), 1u);
    // The bytes differ from the first frame's (seed 5 against 9), yet name and size decide. The
    // frame stays on the camera.
    EXPECT_EQ(rig.camera->framesWaiting(), 1u);
}

TEST(SonyFrames, DownloadsThatFailSayWhyAndAreTriedAgain) {
    struct Case {
        const char* what;
        Answer answer;
        std::string status;
    } cases[] = {
        {"refused", Answer::refused(0x2002), "Couldn't download DSC00077.ARW (0x2002)."},
        {"no response", Answer::noResponse(), "Couldn't download DSC00077.ARW (no answer)."},
        {"an error", Answer::failed("Broken pipe."), "Couldn't download DSC00077.ARW (no answer)."},
    };
    for (Case& c : cases) {
        Tethered rig;
        // The failure is scripted for one download, so the second event meets a camera that works
        // again.
        rig.camera->answer(0x1009, ptpcode::sonyNewestFrame, c.answer, 1);
        rig.camera->addFrame("DSC00077.ARW", frameBytes(10, 1));
        rig.run();
        // The text of an error such as "Broken pipe." is not shown; it reads the same as a missing
        // response.
        EXPECT_EQ(rig.status(), c.status) << c.what;
        EXPECT_TRUE(rig.landed.empty()) << c.what;
        rig.camera->raiseEvent(ptpcode::sonyFrameAdded, ptpcode::sonyNewestFrame);
        rig.run();
        // A failed download must not mark the frame as taken, or this second fetch would skip it.
        EXPECT_EQ(rig.landed.size(), 1u) << c.what;
    }
    // Accepted with no bytes: the reason is the code that came.
    Tethered empty;
    empty.camera->addFrame("DSC00078.ARW", {});
    empty.run();
    EXPECT_EQ(empty.status(), "Couldn't download DSC00078.ARW (0x2001).");
}

TEST(SonyFrames, ACameraThatStopsAnsweringMidFetch) {
    Tethered rig;
    rig.camera->answer(0x1009, ptpcode::sonyNewestFrame, Answer::silent(), 1);
    rig.camera->addFrame("DSC00079.ARW", frameBytes(10, 1));
    rig.run();
    // The silent download keeps the fetch open, and the camera stays listed as fetching until the
    // answer limit ends it.
    EXPECT_EQ(rig.browser->fetchingFrames().size(), 1u);
    rig.wait(int(ptpAnswerLimit.count()));
    EXPECT_EQ(rig.status(), "Couldn't download DSC00079.ARW (no answer).");
    EXPECT_TRUE(rig.browser->fetchingFrames().empty());
}

TEST(SonyFrames, AFrameThatCannotBeSavedIsNotFetchedAgain) {
    Tethered rig;
    // A tether folder below a file cannot be made.
    test::writeFileBytes(rig.tether / "blocker", {0});
    rig.browser->startTethering(rig.camera, rig.tether / "blocker" / "Tethered");
    rig.settleFetch();
    rig.camera->addFrame("DSC00080.ARW", frameBytes(10, 1));
    rig.run();
    EXPECT_EQ(rig.status(), "Couldn't save DSC00080.ARW: Not a directory.");
    EXPECT_TRUE(rig.landed.empty());
    rig.camera->raiseEvent(ptpcode::sonyFrameAdded, ptpcode::sonyNewestFrame);
    rig.run();
    // The download itself succeeded, so the frame counts as taken even though the save failed.
    // This is the opposite of a failed download, which is tried again.
    EXPECT_EQ(rig.camera->count(0x1009, ptpcode::sonyNewestFrame), 1);
}

TEST(SonyFrames, ACameraSuppliedNameNeverLeavesTheFolder) {
    struct Case {
        std::string name;
        std::string saved;  // empty: refused
    } cases[] = {
        {"../x", "x"},
        {"../../etc/passwd", "passwd"},
        {"/abs/DSC1.ARW", "DSC1.ARW"},
        {"..", ""},
        {".", ""},
        {"dir/", ""},
        {std::string("DSC\0001.ARW", 9), "DSC1.ARW"},  // a zero unit never reaches the name
        {"DSC\x01.ARW", ""},
        {std::string(201, 'a'), ""},
    };
    for (const Case& c : cases) {
        Tethered rig;
        // The tether folder is placed one level down, so a name such as "../x" that climbed out
        // would land in the temporary folder, where the listing below finds it.
        const fs::path inner = rig.tether / "Tethered";
        rig.browser->startTethering(rig.camera, inner);
        rig.settleFetch();
        rig.camera->addFrame(c.name, frameBytes(10, 1));
        rig.run();
        if (c.saved.empty()) {
            EXPECT_TRUE(rig.landed.empty()) << c.name;
            EXPECT_EQ(rig.status(),
                      "Couldn't save " + c.name.substr(0, c.name.find('\0')) + ": The camera gave the frame a name that can't be used.")
                << c.name;
        } else {
            ASSERT_EQ(rig.landed.size(), 1u) << c.name;
            EXPECT_EQ(rig.landed[0], inner / c.saved) << c.name;
        }
        // Nothing anywhere but the one frame inside the tether folder.
        std::vector<fs::path> written;
        for (const auto& e : fs::recursive_directory_iterator(rig.tether.path()))
            if (!e.is_directory()) written.push_back(e.path());
        // Comparing the whole list also catches a stray partial file, or a file written for a
        // refused name.
        EXPECT_EQ(written, c.saved.empty() ? std::vector<fs::path>{} : std::vector<fs::path>{inner / c.saved}) << c.name;
    }
}

TEST(SonyFrames, TetheringStoppedWhileAFrameIsBeingWritten) {
    Tethered rig;
    rig.camera->addFrame("DSC00500.ARW", frameBytes(200000, 4));
    // The bytes have come; the write waits on its worker.
    rig.scheduler.runPosted();
    while (rig.scheduler.pendingPosts() > 0 || rig.browser->fetchingFrames().empty()) rig.scheduler.runPosted();
    // The rounds are capped at ten, so a write that never reaches a worker fails the assertion
    // below instead of hanging the test.
    for (int i = 0; i < 10 && rig.scheduler.pendingWorkers() == 0; ++i) rig.scheduler.runPosted();
    ASSERT_EQ(rig.scheduler.pendingWorkers(), 1u);
    // The stop falls between the download and the write, the moment when a frame could be lost or
    // left half done.
    rig.browser->stopTethering();
    // While it is being written, the folder lists no frame, half-written or otherwise.
    EXPECT_TRUE(PhotoLibrary::photos(rig.tether.path()).empty());
    rig.run();
    // The frame shot before the stop lands whole, and nothing else is left in the folder.
    EXPECT_EQ(folderNames(rig.tether.path()), (std::vector<std::string>{"DSC00500.ARW"}));
    EXPECT_EQ(test::fileBytes(rig.tether / "DSC00500.ARW"), frameBytes(200000, 4));
    // The callback still reports this frame, although tethering had stopped before the write ran.
    EXPECT_EQ(rig.landed.size(), 1u);
    EXPECT_FALSE(rig.browser->tethering());
    // Frames announced after the stop are not fetched.
    rig.camera->addFrame("DSC00501.ARW", frameBytes(10, 1));
    rig.run();
    EXPECT_EQ(rig.landed.size(), 1u);
}

TEST(SonyFrames, EventsStartAFetchOnlyFromTheTetheringRemoteCamera) {
    // Connected but not tethering: no fetch.
    CameraRig idle;
    idle.plugIn();
    // This form of addFrame also announces the frame, so the event does reach the browser.
    idle.camera->addFrame("DSC1.ARW", frameBytes(10, 1));
    idle.run();
    EXPECT_EQ(idle.camera->count(0x1008), 0);
    // An event while a fetch runs starts nothing; the running fetch still reads the new frame.
    Tethered rig;
    // The silent download holds the first fetch open while the second event arrives.
    rig.camera->answer(0x1009, ptpcode::sonyNewestFrame, Answer::silent(), 1);
    rig.camera->addFrame("DSC2.ARW", frameBytes(10, 1));
    rig.run();
    const int infos = rig.camera->count(0x1008);
    rig.camera->raiseEvent(ptpcode::sonyFrameAdded, ptpcode::sonyNewestFrame);
    rig.run();
    EXPECT_EQ(rig.camera->count(0x1008), infos);
}

TEST(SonyLiveView, AFrameIsTheJpegInsideTheObjectDecoded) {
    CameraRig rig;
    rig.plugIn();
    std::optional<Image> frame;
    bool done = false;
    // The coroutine uses the captures stored in this lambda object, so the lambda needs a name and
    // must outlive every run of it.
    auto fetch = [&]() -> CameraTask<> {
        frame = co_await rig.browser->sonyLiveFrame(rig.camera);
        done = true;
    };
    rig.browser->scope().spawn(fetch());
    rig.run();
    // Without this flag, a fetch that never finished would look the same as one that finished with
    // no frame.
    ASSERT_TRUE(done);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->extent(), (Extent{960, 640}));
    // Any code but OK gives no frame, whatever came with it.
    rig.camera->answer(0x1009, ptpcode::sonyLiveView, Answer::refused(0x2019));
    done = false;
    rig.browser->scope().spawn(fetch());
    rig.run();
    ASSERT_TRUE(done);
    // The variable still held the first image, so an empty value shows that the second fetch wrote
    // its own result.
    EXPECT_FALSE(frame);
}

}  // namespace
}  // namespace sony_frames_test
}  // namespace k58
