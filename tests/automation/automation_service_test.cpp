// The scripting commands called over a session bus of the test's own.
#include "automation/automation_service.h"
#include "edit/edit_settings.h"
#include "export/export_preset.h"
#include "edit/edit_store.h"
#include "platform/codec.h"
#include "platform/files.h"
#include "support/photo_writer.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDBusVariant>
#include <QUrl>

#include <cmath>
#include <cstdlib>
#include <set>

namespace k58 {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

TEST(AutomationService, CommandsOnTheSessionBusApplyALookAndExport) {
    if (std::system("command -v dbus-run-session >/dev/null 2>&1 && command -v dbus-send >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "dbus-run-session or dbus-send is not installed";
    TempDir dir;
    test::writeDatedJPEG(dir / "in/a.jpg", std::nullopt, 64, 48);
    test::writeDatedJPEG(dir / "in/b.jpg", std::nullopt, 64, 48);
    const std::string script = R"(
exe="$1"; a="$2"; b="$3"; out="$4"; log="$5"
"$exe" --automation-service >"$log" 2>&1 &
service=$!
for i in $(seq 1 200); do grep -q "on the session bus as" "$log" && break; sleep 0.1; done
name=$(sed -n 's/.*on the session bus as //p' "$log")
[ -n "$name" ] || { echo "never claimed a name"; cat "$log"; kill $service; exit 3; }
call() { dbus-send --session --print-reply --dest="$name" /org/k58vela/Automation "org.k58vela.Automation.$@"; }
echo "--apply"; call ApplyLook string:"golden hour" array:string:"$a","$b","/nowhere.jpg" variant:double:80 2>&1
echo "--text strength"; call ApplyLook string:golden array:string:"$a" variant:string:high 2>&1
echo "--no look"; call ApplyLook string:"no such look" array:string:"$a" variant:string: 2>&1
echo "--empty look"; call ApplyLook string: array:string:"$a" variant:string: 2>&1
echo "--missing folder"; call ExportPhotos array:string:"$a" string:WEB string:"$out/made/deeper" 2>&1
mkdir -p "$out"
echo "--export"; call ExportPhotos array:string:"$a","$b" string:WEB string:"$out" 2>&1
echo "--support folder"; call ExportPhotos array:string:"$a" string:WEB string:"$QUILLFERN_SUPPORT/Looks" 2>&1
echo "--system folder"; call ExportPhotos array:string:"$a" string:WEB string:/etc/k58 2>&1
ln -s /usr "$out/usr-link"
echo "--linked system folder"; call ExportPhotos array:string:"$a" string:WEB string:"$out/usr-link/k58" 2>&1
echo "--hidden folder"; call ExportPhotos array:string:"$a" string:WEB string:"$HOME/.ssh" 2>&1
echo "--autostart folder"; call ExportPhotos array:string:"$a" string:WEB string:"$HOME/.config/autostart" 2>&1
echo "--temporary folder"; call ExportPhotos array:string:"$a" string:WEB string:/tmp 2>&1
echo "--watermark"; call ExportPhotos array:string:"$a" string:"Client proofs" string:"$out/proofs" 2>&1
echo "--at once"
pids=""
for i in 1 2 3 4 5 6; do call ExportPhotos array:string:"$a" string:WEB string:"$out/burst" >"$out/burst-$i.log" 2>&1 & pids="$pids $!"; done
wait $pids
cat "$out"/burst-*.log
echo "--part of a name"; call ExportPhotos array:string:"$a" string:Clie string:"$out" 2>&1
echo "--relative folder"; call ExportPhotos array:string:"$a" string:WEB string:out 2>&1
echo "--relative file"; call ApplyLook string:golden array:string:in/a.jpg variant:double:50 2>&1
echo "--nan"; call ApplyLook string:golden array:string:"$a" variant:double:nan 2>&1
echo "--failed"; call ExportPhotos array:string:"$a","/nowhere.jpg" string:WEB string:"$out" 2>&1
echo "--introspection"; dbus-send --session --print-reply --dest="$name" /org/k58vela/Automation org.freedesktop.DBus.Introspectable.Introspect 2>&1
echo "--window takes over"
"$exe" >"$out/window.log" 2>&1 &
window=$!
for i in $(seq 1 300); do kill -0 $service 2>/dev/null || break; sleep 0.1; done
kill -0 $service 2>/dev/null && echo "the service still runs" || echo "the service ended"
kill -TERM $window; wait $window
echo "--end"
kill -TERM $service 2>/dev/null
wait $service
echo "service=$?"
)";
    const auto r = test::runProgram("dbus-run-session", {"--", "sh", "-c", script, "sh", K58_EXE, (dir / "in/a.jpg").string(),
                                                         (dir / "in/b.jpg").string(), (dir / "out").string(),
                                                         (dir / "service.log").string()},
                                    180);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto section = [&](const std::string& name) {
        const auto at = r.out.find("--" + name + "\n");
        if (at == std::string::npos) return std::string();
        const auto start = at + name.size() + 3;
        return r.out.substr(start, r.out.find("\n--", start) - start);
    };
    EXPECT_NE(section("apply").find("int32 2"), std::string::npos) << r.out;
    EXPECT_NE(section("text strength").find("int32 1"), std::string::npos) << r.out;
    EXPECT_NE(section("no look").find("org.k58vela.Automation.Error.NotFound"), std::string::npos) << r.out;
    EXPECT_NE(section("no look").find("No look called \u201cno such look\u201d."), std::string::npos) << r.out;
    EXPECT_NE(section("empty look").find("Say which look"), std::string::npos) << r.out;
    const std::string exported = section("export");
    EXPECT_NE(exported.find((dir / "out/a.jpg").string()), std::string::npos) << r.out;
    EXPECT_NE(exported.find((dir / "out/b.jpg").string()), std::string::npos) << r.out;
    EXPECT_NE(section("part of a name").find("No export preset called \u201cClie\u201d."), std::string::npos)
        << "whole names only: " << r.out;
    // Paths are the caller's, whole; a missing folder is made as the command line makes it,
    // but never one of the program's own or the system's, wherever a link leads; numbers must
    // be numbers.
    EXPECT_NE(section("missing folder").find((dir / "out/made/deeper/a.jpg").string()), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_regular_file(dir / "out/made/deeper/a.jpg"));
    for (const char* refused : {"support folder", "system folder", "linked system folder", "hidden folder",
                                "autostart folder", "temporary folder"}) {
        EXPECT_NE(section(refused).find("org.freedesktop.DBus.Error.AccessDenied"), std::string::npos) << refused << r.out;
        EXPECT_NE(section(refused).find("K-58 won't export into"), std::string::npos) << refused << r.out;
    }
    EXPECT_FALSE(fs::exists(fs::path(std::getenv("QUILLFERN_SUPPORT")) / "Looks/a.jpg"));
    EXPECT_FALSE(fs::exists(fs::path(std::getenv("HOME")) / ".ssh"));
    EXPECT_FALSE(fs::exists(fs::path(std::getenv("HOME")) / ".config"));
    // Calls that arrive together wait their turn on the export queue; each gets its own file.
    std::set<std::string> burst;
    for (std::size_t at = 0; (at = section("at once").find((dir / "out/burst").string(), at)) != std::string::npos; ++at)
        burst.insert(section("at once").substr(at, section("at once").find('"', at) - at));
    EXPECT_EQ(burst.size(), 6u) << section("at once");
    EXPECT_EQ(section("at once").find("Error"), std::string::npos) << section("at once");
    // The service draws watermarks too: the proof differs from the plain export most in the
    // corner its mark sits in (elsewhere only by the two presets' qualities).
    ASSERT_TRUE(fs::is_regular_file(dir / "out/proofs/a.jpg")) << section("watermark");
    const Image proof = readImage(dir / "out/proofs/a.jpg"), plain = readImage(dir / "out/a.jpg");
    ASSERT_EQ(proof.extent(), plain.extent());
    auto difference = [&](int x0, int y0) {
        double sum = 0;
        for (int y = y0; y < y0 + proof.height() / 3; ++y)
            for (int x = x0; x < x0 + proof.width() / 3; ++x) sum += std::abs(proof.pixel(x, y)[1] - plain.pixel(x, y)[1]);
        return sum;
    };
    const int w = proof.width(), h = proof.height();
    EXPECT_GT(difference(w - w / 3, h - h / 3), 3 * difference(0, 0)) << "no watermark in the proof's corner";
    EXPECT_NE(section("relative folder").find("\u201cout\u201d is not an absolute path"), std::string::npos) << r.out;
    EXPECT_NE(section("relative file").find("\u201cin/a.jpg\u201d is not an absolute path"), std::string::npos) << r.out;
    EXPECT_NE(section("nan").find("The strength must be a number from 0 to 150."), std::string::npos) << r.out;
    EXPECT_NE(section("failed").find("Couldn't export 1 of 2 photos: /nowhere.jpg (there is no such file)."),
              std::string::npos)
        << r.out;
    EXPECT_NE(section("introspection").find("<method name=\"ApplyLook\">"), std::string::npos) << r.out;
    EXPECT_NE(section("introspection").find("<method name=\"ExportPhotos\">"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("service=0"), std::string::npos) << r.out;
    // A window started later takes the name over, and the service, its exports done, ends.
    EXPECT_NE(section("window takes over").find("the service ended"), std::string::npos) << r.out;

    const auto edit = EditStore::load(QUrl::fromLocalFile(QString::fromStdString((dir / "in/a.jpg").string())));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->lookID, "golden-hour-400");
    EXPECT_EQ(edit->strength, 80) << "a strength given as text is ignored";
    EXPECT_TRUE(fs::exists(dir / "out/a.jpg"));
}

// Called in the program itself rather than over the bus, a command it refuses answers with
// nothing instead of taking the program down.
// The user's own support folder has the plain name that the activation file names; any
// other folder a name of its own.
TEST(AutomationService, TheUsersOwnFolderHasThePlainBusName) {
    EXPECT_EQ(instanceBusName(defaultSupportDirectory().string()), "org.k58vela.Vela");
    EXPECT_EQ(instanceBusName((defaultSupportDirectory() / ".." / "K-58 Vela").string()), "org.k58vela.Vela");
    const QString other = instanceBusName("/tmp/k58-test-1/support");
    EXPECT_TRUE(other.startsWith("org.k58vela.Vela.s")) << other.toStdString();
    EXPECT_NE(other, instanceBusName("/tmp/k58-test-2/support"));
}

TEST(AutomationService, ADirectCallItRefusesReturnsNothing) {
    TempDir dir;
    AutomationHost host;
    host.looks = [] { return std::vector<Look>{}; };
    host.presets = [] { return std::vector<ExportPreset>{}; };
    AutomationService service(host);
    const QString photo = QString::fromStdString((dir / "a.jpg").string());
    EXPECT_EQ(service.ApplyLook("No such look", {photo}, QDBusVariant(QVariant(70))), 0);
    EXPECT_EQ(service.ApplyLook("", {photo}, QDBusVariant(QVariant(70))), 0);
    EXPECT_EQ(service.ApplyLook("Any", {"relative.jpg"}, QDBusVariant(QVariant(70))), 0);
    EXPECT_TRUE(service.ExportPhotos({photo}, "", QString::fromStdString((dir / "missing").string())).isEmpty());
    EXPECT_TRUE(service.ExportPhotos({photo}, "No such preset", "").isEmpty());
}

}  // namespace
}  // namespace k58
