#include "platform/trash.h"

#include <cerrno>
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
#include "platform/name_text.h"
#include "platform/uuid.h"

namespace fs = std::filesystem;

namespace k58 {

namespace {

[[noreturn]] void cannotMove(const fs::path& path) {
    throw QuillfernError("Couldn't move " + shownName(path.filename().string()) + " to the Trash.");
}

bool there(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A hidden name of our temporaries' pattern beside `path`.
fs::path besideHidden(const fs::path& path) {
    return path.parent_path() /
           ("." + path.filename().string().substr(0, 200) + ".k58tmp-" + Uuid::random().text().substr(0, 8));
}

// Where rename cannot go (another file system): `path` copied whole to `target` (links kept
// as links), and only then taken away. The copy is made under a hidden name and renamed into
// place, so the Trash never holds half of it; the original is renamed aside before it is
// removed, so its name never holds half of it either.
void copyThenRemove(const fs::path& path, const fs::path& target) {
    const fs::path copy = besideHidden(target);
    std::error_code ec;
    fs::copy(path, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (!ec) fs::rename(copy, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(copy, ignored);
        cannotMove(path);
    }
    const fs::path aside = besideHidden(path);
    fs::rename(path, aside, ec);
    if (ec) {
        // The original stays whole where it was: the copy goes again.
        std::error_code ignored;
        fs::remove_all(target, ignored);
        cannotMove(path);
    }
    fs::remove_all(aside, ec);
}

// Moves `path` into `trash` (the freedesktop.org layout: "files" and "info" with a
// ".trashinfo" for each item), as the desktop's own Trash does.
fs::path trashInto(const fs::path& trash, const fs::path& path) {
    std::error_code ec;
    fs::create_directories(trash / "files", ec);
    fs::create_directories(trash / "info", ec);
    const std::string name = path.filename().string();
    fs::path target = trash / "files" / name;
    std::string infoName = name;
    for (int i = 2; there(target) || there(trash / "info" / (infoName + ".trashinfo")); ++i) {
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
    const fs::path info = trash / "info" / (infoName + ".trashinfo");
    try {
        writeFileAtomically(info, "[Trash Info]\nPath=" + encoded + "\nDeletionDate=" + when + "\n");
    } catch (const QuillfernError&) {
        cannotMove(path);
    }
    fs::rename(path, target, ec);
    if (ec == std::errc::cross_device_link) {
        try {
            copyThenRemove(path, target);
        } catch (const QuillfernError&) {
            std::error_code ignored;
            fs::remove(info, ignored);
            throw;
        }
    } else if (ec) {
        fs::remove(info, ec);
        cannotMove(path);
    }
    return target;
}

}  // namespace

fs::path trashFolder() {
    // A support run writes nothing outside its support folder, the Trash included.
    if (isSupportRun()) return supportDirectory() / "Trash";
    return fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) / "Trash";
}

fs::path moveToTrash(const fs::path& path) {
    if (!there(path)) cannotMove(path);
    if (isSupportRun()) return trashInto(trashFolder(), path);
    // Without the data folder Qt cannot set up the home Trash and moves the item into a
    // "files" folder under the current one instead: make sure it exists.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QString inTrash;
    if (QFile::moveToTrash(QString::fromStdString(path.string()), &inTrash)) return fs::path(inTrash.toStdString());
    // Qt moves only by renaming: an item on another file system whose own Trash it cannot
    // use is copied into the home Trash instead.
    if (!there(path)) cannotMove(path);
    return trashInto(trashFolder(), path);
}

}  // namespace k58
