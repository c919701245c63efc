#include "edit/edit_store.h"

#include "edit/edit_settings.h"
#include "edit/edit_sidecar.h"
#include "edit/photo_url.h"
#include "platform/damage_notice.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/store_lock.h"
#include "platform/json_text.h"

#include <unordered_set>

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QDir>
#include <QUrl>

namespace k58 {

std::filesystem::path EditStore::folder() {
    auto dir = supportDirectory() / "Edits";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::string EditStore::fileName(std::string_view key) {
    QByteArray digest = QCryptographicHash::hash(QByteArrayView(key.data(), qsizetype(key.size())), QCryptographicHash::Sha256);
    return digest.left(12).toHex().toStdString() + ".json";
}

std::filesystem::path EditStore::file(const QUrl& photo) { return folder() / fileName(LibraryStore::key(photo)); }

std::filesystem::path EditStore::lastGoodFile(const QUrl& photo) {
    auto dir = folder() / "Last good";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir / file(photo).filename();
}

namespace {

std::string photoName(const QUrl& photo) { return fileOnly(photo).fileName().toStdString(); }

std::optional<EditSettings> decodeStored(const std::optional<std::string>& bytes) {
    if (!bytes || bytes->empty()) return std::nullopt;
    return EditSettings::decode(*bytes);
}

}  // namespace

bool EditStore::replaceable(std::string_view stored) {
    if (stored.empty()) return true;
    if (!EditSettings::decode(stored)) return false;
    static const std::unordered_set<std::string_view> known(EditSettings::fieldNames().begin(),
                                                             EditSettings::fieldNames().end());
    const auto json = parseJsonTextOrDiscarded(stored);
    for (const auto& [name, value] : json.items())
        if (!known.count(name)) return false;
    return true;
}

std::optional<EditSettings> EditStore::load(const QUrl& photo) {
    auto bytes = readFile(file(photo), readLimit::recipe);
    if (!bytes && !bytes.refused()) return std::nullopt;
    if (auto edit = decodeStored(bytes)) return edit;
    auto good = decodeStored(readFile(lastGoodFile(photo), readLimit::recipe));
    if (good) {
        logLine("the edit file for " + photoName(photo) + " was damaged; opened its last good copy");
    } else if ((bytes && !bytes->empty()) || bytes.unreadableFile()) {
        // Something was stored and none of it reads: the user's work, kept for the next save
        // to set aside, and theirs to know of.
        logLine("the edit file for " + photoName(photo) + " and its last good copy are damaged; it opens unedited");
        noticeDamage("The edit of \u201c" + photoName(photo) +
                     "\u201d is damaged and has no good copy, so it opens unedited; the file is kept aside when you edit it.");
    }
    return good;
}

bool EditStore::save(const EditSettings& edit, const QUrl& photo) {
    auto path = file(photo);
    // Another process saving the same photo waits, so neither sets aside or replaces a file
    // in the middle of the other's save.
    StoreLock lock(folder());
    // An edit file that does not read whole may be one a newer version wrote, its last good
    // copy too: keep it aside instead of writing over it or removing it.
    // False when such a file is there and could not be moved.
    auto setAsideUnreadable = [&path] {
        if (auto old = readFile(path, readLimit::recipe); old.unreadableFile() || (old && !replaceable(*old)))
            return setAsideDamaged(path).has_value();
        return true;
    };
    if (edit == EditSettings::defaults()) {
        if (!setAsideUnreadable()) return false;
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (EditSidecar::enabled()) EditSidecar::write(edit, photo);
        return !ec;
    }
    std::string data = edit.json(true);
    if (data.empty() || !EditSettings::decode(data)) {
        logLine("an edit for " + photoName(photo) + " couldn't be written; the saved one is kept");
        return false;
    }
    if (!setAsideUnreadable()) {
        logLine("the unreadable edit of " + photoName(photo) + " couldn't be set aside; it is kept and the new edit is not saved");
        return false;
    }
    // Each copy is written whole or not at all; a failure keeps the one before, and says so.
    bool saved = true;
    for (const auto& target : {path, lastGoodFile(photo)}) {
        try {
            writeFileAtomically(target, data);
        } catch (const std::exception& e) {
            logLine("the edit for " + photoName(photo) + " couldn't be saved: " + e.what());
            saved = saved && target != path;
        }
    }
    if (EditSidecar::enabled()) EditSidecar::write(edit, photo);
    return saved;
}

}  // namespace k58
