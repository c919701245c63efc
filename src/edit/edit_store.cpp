#include "edit/edit_store.h"

#include "edit/photo_url.h"
#include "platform/files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QUrl>

namespace k58 {

std::string LibraryStore::key(const QUrl& photo) {
    QString path = QDir::cleanPath(fileOnly(photo).toLocalFile());
    std::string key = path.toStdString();
    if (long long n = copyNumber(photo); n >= 1) key += "#copy-" + std::to_string(n);
    return key;
}

std::filesystem::path EditStore::folder() {
    auto dir = supportDirectory() / "Edits";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::filesystem::path EditStore::file(const QUrl& photo) {
    std::string key = LibraryStore::key(photo);
    QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256);
    return folder() / (digest.left(12).toHex().toStdString() + ".json");
}

}  // namespace k58
