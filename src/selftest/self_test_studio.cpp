// The studio group: so far the automation around the window (the watched-folder action, looks
// found by name, the batch mode run as its own process, and the session-bus commands), then
// library search and people.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <QMetaMethod>
#include <QProcess>
#include <QStringList>
#include <QDBusVariant>

#include "automation/automation.h"
#include "automation/automation_service.h"
#include "automation/folder_watch.h"
#include "edit/edit_store.h"
#include "engine/engine.h"
#include "export/export_preset.h"
#include "model/catalogue_model.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/looks_calls.h"
#include "model/export_calls.h"
#include "selftest/retail_checks.h"
#include "selftest/self_test.h"
#include "selftest/self_test_looks_out.h"

namespace k58 {

namespace {

namespace fs = std::filesystem;

// A horizontal grey ramp written as a JPEG.
void writeRamp(const fs::path& file, int width, int height) {
    // Format_RGB32 lets setPixel write plain colours, and every row gets the same value, so
    // brightness changes only from left to right.
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        // Adding 0.5 rounds to the nearest level: at width 200, column 100 gives 127.5 + 0.5 =
        // 128. The last column, 199, gives 254, so the ramp stops just short of white.
        const int v = std::clamp(int(255.0 * x / width + 0.5), 0, 255);
        for (int y = 0; y < height; ++y) image.setPixel(x, y, qRgb(v, v, v));
    }
    image.save(QString::fromStdString(file.string()), "JPEG");
}

QUrl urlOfStudio(const fs::path& file) { return QUrl::fromLocalFile(QString::fromStdString(file.string())); }

// The walk starts at methodOffset, so only methods the class declares itself count, not those it
// inherits from QObject. Names are compared without their parameters.
bool hasMethod(const QMetaObject& meta, const char* name) {
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).name() == name) return true;
    return false;
}

}  // namespace

// The blocks run from text to effect: the autostart entry, its installation, the look lookup, a
// child process, then the service called directly. Where a look is applied, the result is read
// back through EditStore, so the check covers what was saved and not just a return value.
void SelfTest::automationTests(ModelState& m, const std::filesystem::path& folder) {
    std::error_code ec;
    {
        Automation::FolderAction action;
        action.folder = folder;
        action.look = "Golden Hour 400";
        action.preset = "Web";
        action.out = "/tmp/out";
        // The entry stays empty if autostartEntry throws, so the check below fails with its
        // message and the exception doesn't end the whole group.
        std::string entry;
        try {
            entry = Automation::autostartEntry(action, Automation::appBinary());
        } catch (const std::exception&) {
        }
        check(entry.find("--apply-look") != std::string::npos && entry.find("Golden Hour 400") != std::string::npos &&
                  entry.find("[Desktop Entry]") != std::string::npos,
              "automation: the folder action starts K-58's batch mode at login");
    }
    {
        Automation::FolderAction action;
        action.folder = folder;
        action.look = "Golden Hour 400";
        // This is empty after an exception, which the check reports as "failed" in place of a file
        // name.
        std::optional<fs::path> installed;
        try {
            installed = Automation::installFolderAction(action, Automation::appBinary(), folder / "scripts");
        } catch (const std::exception&) {
        }
        check(installed && fs::exists(*installed, ec),
              "automation: the folder action is set up (" + (installed ? installed->filename().string() : "failed") +
                  ")");
    }
    {
        // The lower-case query has to find a look whose ID is golden-hour-400, so matching can't
        // depend on the capitals in "Golden Hour 400".
        auto look = Automation::findLook("golden hour 400", looks_calls::looks(m));
        check(look && look->id == "golden-hour-400", "automation: looks are found by name");
    }
    {
        const fs::path batch = folder / "batch.jpg";
        writeRamp(batch, 200, 150);
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QString::fromStdString(Automation::appBinary().string()),
                    {"--apply-look", "Golden Hour 400", "--strength", "80", QString::fromStdString(batch.string())});
        // Both waits block this thread, for up to 10 seconds to start and 120 to finish. If the
        // child never starts, the second wait is skipped.
        const bool ran = child.waitForStarted(10000) && child.waitForFinished(120000);
        const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        auto edit = EditStore::load(urlOfStudio(batch));
        // The exit code means something only after a normal exit, so the status is tested first.
        // The edit must exist before its look and strength are read.
        check(ran && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && edit &&
                  edit->lookID == "golden-hour-400" && edit->strength == 80,
              "automation: the batch mode gives photos a look (" + said.toStdString() + ")");
    }
    // These callbacks hold the model by reference, so it has to outlive whatever calls them.
    AutomationHost host;
    host.looks = [&m] { return looks_calls::looks(m); };
    host.presets = [&m] { return export_calls::exportPresets(m); };
    host.engine = [&m] { return std::shared_ptr<const Engine>(core_calls::engine(m)); };
    host.commit = [&m] { core_calls::editModel(m).commit(); };
    // The service deals in file paths and the catalogue in URLs, so each path is converted before
    // the reload.
    host.reloadEdits = [&m](const std::vector<fs::path>& files) {
        std::vector<QUrl> urls;
        for (const auto& f : files) urls.push_back(urlOfStudio(f));
        core_calls::catalogueModel(m).reloadEdits(urls);
    };
    AutomationService service(host);
    check(hasMethod(AutomationService::staticMetaObject, "ApplyLook") &&
              hasMethod(AutomationService::staticMetaObject, "ExportPhotos"),
          "automation: the session-bus commands are there (apply look, export photos)");
    const fs::path script = folder / "script.jpg";
    writeRamp(script, 240, 160);
    {
        // Strength 70 differs from the 80 of the batch run, and the photo is a new one, so an edit
        // left by the earlier block can't pass here.
        const int n = service.ApplyLook("Golden Hour 400", {QString::fromStdString(script.string())},
                                        QDBusVariant(QVariant(70)));
        auto edit = EditStore::load(urlOfStudio(script));
        check(n == 1 && edit && edit->lookID == "golden-hour-400" && edit->strength == 70,
              "automation: “apply look” gives a photo the look (session bus)");
    }
    {
        // The command exports only into a folder that exists.
        const fs::path exports = folder / "script exports";
        fs::create_directories(exports, ec);
        const QStringList written = service.ExportPhotos({QString::fromStdString(script.string())}, "",
                                                         QString::fromStdString(exports.string()));
        std::string names;
        // An empty result has to count as a failure from the start, because the loop would not run
        // and would leave the flag true.
        bool all = !written.isEmpty();
        for (const QString& f : written) {
            const fs::path p = f.toStdString();
            names += (names.empty() ? "" : ", ") + p.filename().string();
            all = all && fs::exists(p, ec);
        }
        check(all, "automation: “export photos” exports through an export preset (" + names + ")");
    }
}

// Each awaited group finishes before the next begins, so groups that change the model don't
// overlap. They share one work folder.
Task SelfTest::studioTests(ModelState& m) {
    const auto folder = workFolder("studio");
    shotListTests(m, folder);
    LooksOutChecks::cameraLUTs(m);
    setsAndOverlayTests(m);
    retailcheck::retailLintAndGarments();
    co_await retailcheck::consistency(m, folder);
    focusStackTests(*core_calls::engine(m));
    negativeTests(*core_calls::engine(m));
    hdrTests(m, folder);
    lensTests(*core_calls::engine(m));
    automationTests(m, folder);
    co_await searchTests(m, folder);
    co_await projectTests(m, folder);
}

}  // namespace k58
