#include "platform/trash.h"

#include <cstdlib>
#include <ctime>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include "platform/error.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace k58 {

namespace {

bool dataHomeSet() {
    const char* data = std::getenv("XDG_DATA_HOME");
    return data && *data;
}

[[noreturn]] void cannotMove(const fs::path& path) {
    throw QuillfernError("Couldn't move " + path.filename().string() + " to the Trash.");
}

// The trash of a support run: the same layout inside the support folder.
fs::path trashInSupport(const fs::path& path) {
    const fs::path trash = trashFolder();
    std::error_code ec;
    fs::create_directories(trash / "files", ec);
    fs::create_directories(trash / "info", ec);
    const std::string name = path.filename().string();
    fs::path target = trash / "files" / name;
    std::string infoName = name;
    for (int i = 2; fs::exists(target, ec) || fs::is_symlink(target, ec) ||
                    fs::exists(trash / "info" / (infoName + ".trashinfo"), ec);
         ++i) {
        infoName = name + "." + std::to_string(i);
        target = trash / "files" / infoName;
    }
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string encoded =
        QUrl::toPercentEncoding(QString::fromStdString(fs::absolute(path, ec).string()), "/").toStdString();
    writeFileAtomically(trash / "info" / (infoName + ".trashinfo"),
                        "[Trash Info]\nPath=" + encoded + "\nDeletionDate=" + when + "\n");
    fs::rename(path, target, ec);
    if (ec) {
        fs::remove(trash / "info" / (infoName + ".trashinfo"), ec);
        cannotMove(path);
    }
    return target;
}

}  // namespace

fs::path trashFolder() {
    if (isSupportRun() && !dataHomeSet()) return supportDirectory() / "Trash";
    return fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) / "Trash";
}

fs::path moveToTrash(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec) && !fs::is_symlink(path, ec)) cannotMove(path);
    if (isSupportRun() && !dataHomeSet()) return trashInSupport(path);
    // Without the data folder Qt cannot set up the home Trash and moves the item into a
    // "files" folder under the current one instead: make sure it exists.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QString inTrash;
    if (!QFile::moveToTrash(QString::fromStdString(path.string()), &inTrash)) cannotMove(path);
    return fs::path(inTrash.toStdString());
}

}  // namespace k58
