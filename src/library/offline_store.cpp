/*
 * Turns a photo's URL into the paths of its offline files and answers from the disk whether they
 * are there. Each path is directory() plus id() plus an ending, and nothing is remembered between
 * calls, so a copy made or removed shows at the next question.
 */
#include "library/offline_store.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "platform/file_url.h"
#include "platform/files.h"

#include <QImage>
#include <QImageReader>
#include <QUrl>

namespace fs = std::filesystem;

namespace k58 {

fs::path OfflineStore::directory() {
    auto dir = supportDirectory() / "Offline copies";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

std::string OfflineStore::id(const QUrl& photo) {
    // The same digits as the file's edit-file name, without ".json".
    std::string name = EditStore::fileName(LibraryStore::key(fileOnly(photo)));
    // Cuts the ending off and shortens the digits. Changing the length would orphan the copies
    // already stored.
    name.resize(24);
    return name;
}

fs::path OfflineStore::picture(const QUrl& photo) { return directory() / (id(photo) + ".heic"); }

bool OfflineStore::has(const QUrl& photo) {
    std::error_code ec;
    return fs::exists(picture(photo), ec);
}

fs::path OfflineStore::thumbnailFile(const QUrl& photo) { return directory() / (id(photo) + ".jpg"); }

std::optional<QImage> OfflineStore::thumbnail(const QUrl& photo) {
    QImageReader reader(QString::fromStdString(thumbnailFile(photo).string()));
    QImage image = reader.read();
    // A missing file and a damaged one both end here as a null image.
    if (image.isNull()) return std::nullopt;
    return image;
}

bool OfflineStore::isOffline(const QUrl& photo) {
    std::error_code ec;
    // The original is asked for first, so the copy is looked up only when it is missing. An error
    // in that check counts as missing too.
    return !fs::exists(pathOfUrl(photo), ec) && has(photo);
}

}  // namespace k58
