// "--watch-folder FOLDER --apply-look NAME [--export PRESET [--out FOLDER]]": the drop-box
// runner; "--automation-service": the scripting commands on the session bus without a window.
#include "app/automation_host.h"
#include "app/cli.h"
#include "app/mode_bodies.h"
#include "app/single_instance.h"
#include "automation/automation_service.h"
#include "automation/folder_watch.h"
#include "export/export_preset.h"
#include "looks/look_library.h"
#include "model/catalogue_model.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/looks_calls.h"
#include "platform/error.h"
#include "platform/c_numbers.h"
#include "platform/file_url.h"

#include <QCoreApplication>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QCryptographicHash>
#include <QStandardPaths>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QUrl>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace k58::cli {

namespace fs = std::filesystem;

namespace {

// Holds the folder's lock file for the runner's life, after stopping the runner that held it
// (whose process id the file names). -1 when there is no place for locks.
int takeOverFolder(const fs::path& folder) {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) return -1;
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(fs::weakly_canonical(folder).string()),
                                                     QCryptographicHash::Sha256).toHex().left(12);
    const fs::path file = fs::path(runtime.toStdString()) / ("k58-folder-action-" + hash.toStdString() + ".lock");
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char text[32] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        const pid_t other = n > 0 ? pid_t(std::atol(text)) : 0;
        if (other > 0 && other != ::getpid()) ::kill(other, SIGTERM);
        if (::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            return -1;
        }
    }
    const std::string pid = std::to_string(::getpid());
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {}
    return fd;
}

}  // namespace

void watchFolderMode(int index) {
    const auto& args = arguments();
    Automation::FolderAction action;
    // A folder action's entry names a folder that is no UTF-8 text by its file URL.
    action.folder = absolutePath(pathOfStoredText(args[size_t(index) + 1]).string());
    const auto look = value("--apply-look");
    if (!look) fail("--watch-folder needs the look to give: --apply-look NAME.");
    action.look = *look;
    action.preset = value("--export");
    if (auto out = value("--out")) action.out = absolutePath(pathOfStoredText(*out).string());
    std::error_code ec;
    if (!fs::is_directory(action.folder, ec)) fail("Can't watch that folder.");
    if (const std::string why = action.problem(); !why.empty()) fail(why);
    // Checked before the first photo arrives: a mistyped name would otherwise give every
    // photo a failed batch, and the edits their look without the export.
    if (!Automation::findLook(action.look, Automation::libraryLooks()))
        fail("no look called \u201c" + action.look + "\u201d.");
    if (action.preset) {
        const std::vector<ExportPreset> presets = ExportPresetStore::all();
        if (!findPreset(presets, *action.preset, true))
            fail("no export preset called \u201c" + *action.preset + "\u201d (the presets are " + presetNames(presets) + ").");
    }

    // One runner per folder: a runner started for a folder another one watches (set up
    // again, with another look) takes over from it, so no photo is handled twice.
    const int lock = takeOverFolder(action.folder);

    // SIGTERM and SIGINT are taken by this thread; the batches start with the default mask.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigaddset(&quit, SIGINT);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);
    const fs::path binary = Automation::appBinary();
    // Said once the watch is in place, so a photo dropped after the line is always seen.
    const auto watching = [&] {
        std::printf("Watching \u201c%s\u201d: photos added get the look \u201c%s\u201d%s.\n",
                    escapedLine(action.folder.filename().string()).c_str(), escapedLine(action.look).c_str(),
                    action.preset ? (" and are exported with \u201c" + escapedLine(*action.preset) + "\u201d").c_str()
                                  : "");
        std::fflush(stdout);
    };
    std::jthread watcher([&](std::stop_token stop) {
        try {
            Automation::FolderDeliveries deliveries(action, binary);
            Automation::watchFolder(
                action.folder, [&](std::vector<fs::path> files) { deliveries.deliver(files); }, stop,
                std::chrono::milliseconds(500), watching,
                [&](const std::vector<fs::path>& files) { deliveries.forget(files); });
        } catch (const QuillfernError& e) {
            fail(e.what());
        }
        ::kill(::getpid(), SIGTERM);  // the watch ended by itself: end the wait below
    });
    int signal = 0;
    sigwait(&quit, &signal);
    watcher.request_stop();
    if (lock >= 0) ::close(lock);
}

void automationServiceMode() {
    // Blocked before any thread starts (the bus has one), so only the waiter below takes them.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigaddset(&quit, SIGINT);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);
    static int argc = 1;
    static char name[] = "k58";
    static char* argv[] = {name, nullptr};
    // Watermarks are drawn with Qt's fonts, which need a GUI application; without a screen
    // (as when the bus starts the service) it runs on the offscreen platform.
    auto unset = [](const char* variable) { const char* v = std::getenv(variable); return !v || !*v; };
    if (unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    keepNumbersInC();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) fail("There is no session bus to offer the scripting commands on.");
    const QString service = instanceServiceName(LookLibrary::supportDirectory().string());
    // A window started later takes the name over (and with it the user's files); this
    // service then finishes the exports it has and ends.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claimed = bus.interface()->registerService(
        service, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::AllowReplacement);
    if (!claimed.isValid() || claimed.value() != QDBusConnectionInterface::ServiceRegistered)
        fail("K-58 Vela is already running on the session bus as " + service.toStdString() + ".");
    AutomationService automation;
    if (!automation.registerOn(bus)) fail("Couldn't offer the scripting commands on the session bus.");
    QDBusServiceWatcher owner(service, bus, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(&owner, &QDBusServiceWatcher::serviceOwnerChanged, &app,
                     [&, own = bus.baseService()](const QString&, const QString& from, const QString&) {
                         if (from != own) return;
                         bus.unregisterObject(AutomationService::path);
                         if (automation.idle()) QCoreApplication::quit();
                         QObject::connect(&automation, &AutomationService::becameIdle, &app, [] { QCoreApplication::quit(); });
                     });
    std::printf("K-58 scripting commands on the session bus as %s\n", service.toStdString().c_str());
    std::fflush(stdout);
    std::jthread waiter([&quit] {
        int signal = 0;
        sigwait(&quit, &signal);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    // Ended by giving the name over: the waiter is let go the way a stop would let it go.
    ::kill(::getpid(), SIGTERM);
}

}  // namespace k58::cli

namespace k58 {

AutomationHost automationHost(ModelState& model) {
    AutomationHost host;
    host.looks = [&model] { return looks_calls::looks(model); };
    host.presets = [] { return ExportPresetStore::all(); };
    host.engine = [&model] { return std::shared_ptr<const Engine>(core_calls::engine(model)); };
    host.commit = [&model] { core_calls::editModel(model).commit(); };
    host.reloadEdits = [&model](const std::vector<std::filesystem::path>& files) {
        std::vector<QUrl> urls;
        for (const auto& f : files) urls.push_back(urlOfPath(f));
        core_calls::catalogueModel(model).reloadEdits(urls);
    };
    return host;
}

}  // namespace k58
