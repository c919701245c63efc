/*
 * Tests how a Sony camera in PC Remote is connected, reconnected and reported on, and how programs
 * that may hold a camera are found and named. Plugging in a simulated camera opens a session,
 * reads the device information and then walks the remote handshake; scripted answers make a chosen
 * step fail or stay silent. Answers have to be set before the camera is plugged in, because the
 * handshake starts there. Time passes only through the rig's waits, which lets the tests check
 * limits and pauses to the millisecond. The program search reads a made-up process table in a
 * temporary folder.
 */
#include "camera/camera_apps.h"
#include "camera_fixture.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace k58 {
namespace sony_remote_test {
namespace {

using test::CameraRig;
using Answer = SimulatedCamera::Answer;

const std::string connected = CameraBrowser::connectedText;

// Expected text once the handshake has begun: it names the step that failed and the reason.
std::string stopped(const std::string& step, const std::string& reason) {
    return "The camera stopped at \u201C" + step + "\u201D (" + reason +
           "). Turn it off and on, check it's in PC Remote, then Reconnect.";
}

// Expected text when the very first request, the device information, fails, before any handshake
// step.
std::string noAnswer(const std::string& reason) {
    return "The camera didn't answer (" + reason + "). Unplug it, turn it off and on, and plug it in again.";
}

TEST(SonyRemote, TheHandshakeConnectsACameraInPCRemote) {
    CameraRig rig;
    rig.plugIn();
    EXPECT_TRUE(rig.connected());
    EXPECT_EQ(rig.status(), connected);
    // A connected camera has an entry for fetched frames at once, even though the list is still
    // empty.
    ASSERT_TRUE(rig.browser->fetched().count(rig.key()));
    EXPECT_TRUE(rig.browser->fetched().at(rig.key()).empty());
    // The steps in order, each a command built as the wire wants it (transaction id 0).
    std::vector<std::string> steps;
    for (const auto& r : rig.camera->received()) {
        // The operation is written in hex but the parameters in decimal, so the 300 below is the
        // parameter as sent.
        std::string s = PTP::hex(r.command.op);
        for (std::uint32_t p : r.command.params) s += " " + std::to_string(p);
        steps.push_back(s);
        EXPECT_EQ(r.command.transaction, 0u);
        EXPECT_FALSE(r.out);
    }
    // Device information comes first, then connect phases 1 and 2, the device info request, phase
    // 3, and last the request for all properties. The 200 variant is absent because 300 was
    // accepted.
    EXPECT_EQ(steps, (std::vector<std::string>{"0x1001", "0x9201 1 0 0", "0x9201 2 0 0", "0x9202 300", "0x9201 3 0 0",
                                               "0x9209"}));
}

TEST(SonyRemote, EachStepThatFailsSaysWhereAndWhy) {
    struct Case {
        const char* what;
        std::uint16_t op;
        std::optional<std::uint32_t> param;
        Answer answer;
        int times;
        std::string status;
        bool connects;
    } cases[] = {
        {"phase 1 without a response", 0x9201, 1, Answer::noResponse(), -1, stopped("connect 1", "no answer"), false},
        {"phase 2 refused", 0x9201, 2, Answer::refused(0x201E), -1, stopped("connect 2", "0x201E"), false},
        {"phase 2 failed with an error", 0x9201, 2, Answer::failed("The device was disconnected."), -1,
         stopped("connect 2", "The device was disconnected."), false},
        {"300 refused, 200 taken", 0x9202, 300, Answer::refused(0x2002), -1, connected, true},
        {"both device infos refused", 0x9202, std::nullopt, Answer::refused(0x2019), -1, stopped("device info", "0x2019"),
         false},
        {"phase 3 refused", 0x9201, 3, Answer::refused(0x2002), -1, stopped("connect 3", "0x2002"), false},
        {"device information without a response", 0x1001, std::nullopt, Answer::noResponse(), -1, noAnswer("no answer"),
         false},
        {"device information refused", 0x1001, std::nullopt, Answer::refused(0x2019), -1, noAnswer("0x2019"), false},
        {"device information failed: the error is not shown", 0x1001, std::nullopt, Answer::failed("Broken pipe."), -1,
         noAnswer("no answer"), false},
    };
    for (const Case& c : cases) {
        CameraRig rig;
        // A row without a parameter matches every parameter of that operation, which is how one
        // row refuses both the 300 and the 200 request. A row that names 300 leaves 200 to
        // succeed, and the camera connects.
        rig.camera->answer(c.op, c.param, c.answer, c.times);
        rig.plugIn();
        EXPECT_EQ(rig.status(), c.status) << c.what;
        EXPECT_EQ(rig.connected(), c.connects) << c.what;
    }
}

TEST(SonyRemote, ACameraThatStopsAnsweringAtEachStep) {
    // The request waits at the step ("Connecting…"), until the answer limit passes.
    struct Case {
        std::uint16_t op;
        std::optional<std::uint32_t> param;
        std::string status;
    } cases[] = {
        {0x1001, std::nullopt, noAnswer("no answer")},
        {0x9201, 1, stopped("connect 1", "The camera stopped answering.")},
        {0x9201, 2, stopped("connect 2", "The camera stopped answering.")},
        {0x9202, 300, stopped("device info", "The camera stopped answering.")},  // 200 is then refused
        {0x9201, 3, stopped("connect 3", "The camera stopped answering.")},
        {0x9209, std::nullopt, connected},  // not answering the last step is not a failure
    };
    for (const Case& c : cases) {
        CameraRig rig;
        // Silent differs from an answer with no response: that one ends the request at once, while
        // silence leaves it open until the answer limit.
        rig.camera->answer(c.op, c.param, Answer::silent());
        // A failed 300 request is followed by one for 200, so that must be silent too, or the
        // camera would connect.
        if (c.op == 0x9202) rig.camera->answer(0x9202, 200, Answer::silent());
        rig.plugIn();
        // Until the device information arrives no status is shown, since the browser has not yet
        // begun the handshake.
        const std::string before = c.op == 0x1001 ? std::string("(none)") : CameraBrowser::connectingText;
        EXPECT_EQ(rig.status(), before) << PTP::hex(c.op);
        // One millisecond short of the limit nothing may have changed.
        rig.wait(int(ptpAnswerLimit.count()) - 1);
        EXPECT_EQ(rig.status(), before) << PTP::hex(c.op);
        // Some steps are tried more than once: device info twice, all properties up to three times
        // with a 300 ms pause after each. Three rounds of limit plus pause cover the longest case.
        for (int i = 0; i < 3; ++i) rig.wait(int(ptpAnswerLimit.count()) + 300);
        EXPECT_EQ(rig.status(), c.status) << PTP::hex(c.op);
        EXPECT_EQ(rig.connected(), c.op == 0x9209) << PTP::hex(c.op);
    }
}

TEST(SonyRemote, AllPropertiesRefusedThreeTimesStillConnectsAfter900ms) {
    CameraRig rig;
    rig.camera->answer(0x9209, std::nullopt, Answer::refused(0x2019));
    rig.plugIn();
    EXPECT_EQ(rig.status(), CameraBrowser::connectingText);
    rig.wait(899);
    EXPECT_FALSE(rig.connected());
    // Three tries with a 300 ms pause after each make 900 ms. All three are already spent at 899,
    // so the last pause must also run out before the camera connects.
    EXPECT_EQ(rig.camera->count(0x9209), 3);
    rig.wait(1);
    EXPECT_TRUE(rig.connected());
    EXPECT_EQ(rig.status(), connected);
    EXPECT_EQ(rig.camera->count(0x9209), 3);
}

TEST(SonyRemote, OrdinaryCamerasGetNoStatusLine) {
    struct Case {
        const char* what;
        SimulatedCameraSpec spec;
    } cases[] = {
        {"not a Sony at all", {.name = std::string("Canon EOS R5"), .vendor = 0x04A9, .sonyRemote = false}},
        {"a Sony that answers without the remote operation", {.vendor = 0x054C, .sonyRemote = false}},
    };
    for (Case& c : cases) {
        CameraRig rig(c.spec);
        rig.plugIn();
        EXPECT_EQ(rig.status(), "(none)") << c.what;
        EXPECT_FALSE(rig.connected()) << c.what;
        // The camera is usable as an ordinary one; it only lacks the remote status.
        EXPECT_TRUE(rig.browser->ready().count(rig.key())) << c.what;
    }
    // A device that answers nothing and is no possible Sony stays silent too.
    CameraRig quiet({.name = std::string("Nikon Z6"), .vendor = 0x04B0, .sonyRemote = false});
    // The same missing answer gives a possible Sony the "didn't answer" text, so the name and
    // vendor decide whether anything is shown.
    quiet.camera->answer(0x1001, std::nullopt, Answer::noResponse());
    quiet.plugIn();
    EXPECT_EQ(quiet.status(), "(none)");
}

TEST(SonyRemote, ReconnectClosesWaitsASecondAndShakesHandsAgain) {
    CameraRig rig;
    rig.plugIn();
    ASSERT_TRUE(rig.connected());
    const int before = rig.camera->count(0x1001);
    rig.browser->reconnect(rig.camera);
    // The connection is dropped and the text changed at once, before the scheduler has run
    // anything.
    EXPECT_FALSE(rig.connected());
    EXPECT_EQ(rig.status(), CameraBrowser::reconnectingText);
    rig.run();
    EXPECT_FALSE(rig.camera->hasOpenSession());
    // The session closes first and stays closed for a full second; at 999 ms it must not be open
    // yet.
    rig.wait(999);
    EXPECT_FALSE(rig.camera->hasOpenSession());
    rig.wait(1);
    EXPECT_TRUE(rig.connected());
    EXPECT_EQ(rig.camera->count(0x1001), before + 1);
    EXPECT_EQ(rig.status(), connected);
}

TEST(SonyRemote, ReconnectWithoutASessionOnlyOpensOne) {
    CameraRig rig;
    // The failure uses up one attempt, so the opening made by the reconnect succeeds.
    rig.camera->failSession({"The device is busy.", false});
    rig.plugIn();
    ASSERT_FALSE(rig.camera->hasOpenSession());
    rig.browser->reconnect(rig.camera);
    rig.wait(1000);
    EXPECT_TRUE(rig.connected());
}

TEST(CameraSessions, AFailedSessionNamesTheProgramsThatMayHoldTheCamera) {
    struct Case {
        std::optional<std::string> name;
        std::vector<std::string> apps;
        std::string message;
    } cases[] = {
        {std::string("ILCE-7M4"), {}, "Couldn't open ILCE-7M4: The device is busy."},
        {std::string("ILCE-7M4"), {"Shotwell"},
         "Couldn't open ILCE-7M4: The device is busy. Shotwell may be holding it: quit it and try again."},
        {std::nullopt, {"Shotwell", "darktable"},
         "Couldn't open the camera: The device is busy. Shotwell and darktable may be holding it: quit them and try "
         "again."},
    };
    for (const Case& c : cases) {
        CameraRig rig({.name = c.name}, c.apps);
        rig.camera->failSession({"The device is busy.", false});
        rig.plugIn();
        ASSERT_TRUE(rig.browser->message());
        // The wording follows the number of programs: none adds no hint, one gets "it", and two
        // are joined by "and" and get "them".
        EXPECT_EQ(*rig.browser->message(), c.message);
        EXPECT_EQ(rig.browser->cameras().size(), 1u);  // still listed
        EXPECT_TRUE(rig.browser->authorized());
    }
    CameraRig refused;
    // The flag marks a refusal of permission. It clears authorized, which a busy device above
    // leaves set.
    refused.camera->failSession({"Permission denied.", true});
    refused.plugIn();
    EXPECT_FALSE(refused.browser->authorized());
    EXPECT_EQ(CameraBrowser::otherAppsWarning({"Shotwell"}),
              "Shotwell is open and can take over a camera. If yours keeps saying \u201CConnecting\u2026\u201D, quit it and "
              "press Reconnect.");
    // Twelve characters are enough to show the plural verb.
    EXPECT_EQ(CameraBrowser::otherAppsWarning({"A", "B"}).substr(0, 12), "A and B are ");
    EXPECT_EQ(CameraBrowser::otherAppsWarning({}), "");
}

TEST(CameraApps, ReadFromTheProcessTable) {
    test::TempDir proc;
    // Builds one process folder in the form Linux uses: arguments separated by zero bytes in
    // cmdline, and the short name with a line end in comm.
    auto process = [&](const std::string& pid, const std::string& cmdline, const std::string& comm = "") {
        std::filesystem::create_directories(proc / pid);
        std::ofstream(proc / pid / "cmdline", std::ios::binary) << cmdline;
        if (!comm.empty()) std::ofstream(proc / pid / "comm") << comm << "\n";
    };
    // The length is passed because the text holds zero bytes; without it the string would end at
    // the first one. Here 40 characters and the closing zero make 41.
    process("12", std::string("/usr/libexec/gvfs-gphoto2-volume-monitor\0", 41));
    process("7", std::string("/usr/bin/shotwell\0--no-startup-progress\0", 40));
    // The first argument is only the interpreter, so the program has to be recognised from the
    // script path after it.
    process("300", std::string("/usr/bin/python3\0/usr/bin/rapid-photo-downloader\0", 49));
    process("301", std::string("/usr/bin/shotwell\0", 18));  // a second one: named once
    process("302", "", "darktable");                          // arguments unreadable: its short name
    process("40", std::string("/usr/bin/bash\0", 14));
    // A folder whose name is not a number must add nothing to the result.
    std::filesystem::create_directories(proc / "self");
    // The order follows the process numbers as numbers: 7, 12, 300, 302. Sorted as text, 12 would
    // come before 7. The shell is not listed.
    EXPECT_EQ(otherCameraApps(proc.path()),
              (std::vector<std::string>{"Shotwell", "GVFS's camera monitor (gvfs-gphoto2-volume-monitor)",
                                        "Rapid Photo Downloader", "darktable"}));
    test::TempDir empty;
    EXPECT_TRUE(otherCameraApps(empty.path()).empty());
}

}  // namespace
}  // namespace sony_remote_test
}  // namespace k58
