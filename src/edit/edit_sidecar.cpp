/*
 * Keeps a copy of a photo's edit in a file beside it. write and read both get the path from file,
 * so they agree on the name. Neither checks enabled, so that is the caller's job, as
 * EditStore::save does before it calls write.
 */
#include "edit/edit_sidecar.h"

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "edit/prefs.h"
#include "platform/defaults_store.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/log.h"

#include <QUrl>

namespace fs = std::filesystem;

namespace k58 {

bool EditSidecar::enabled() { return Prefs::shared().boolean("edits.nextToPhotos").value_or(false); }

fs::path EditSidecar::file(const QUrl& photo) {
    const fs::path base = pathOfUrl(photo);
    std::string name = base.filename().string();
    if (long long n = copyNumber(photo); n >= 1) name += ".copy" + std::to_string(n + 1);
    // The photo's extension stays in the name, so IMG_1.CR3 and IMG_1.JPG get separate sidecars.
    return base.parent_path() / (name + ".k58");
}

void EditSidecar::write(const EditSettings& edit, const QUrl& photo) {
    const fs::path path = file(photo);
    if (path.filename() == ".k58") return;  // not a file URL
    // Runs before both branches below, because removal would lose an unknown edit just as
    // overwriting would.
    if (auto old = readFile(path, readLimit::recipe); old.unreadableFile() || (old && !EditStore::replaceable(*old))) {
        if (!setAsideDamaged(path)) return;
    }
    std::error_code ec;
    if (edit == EditSettings::defaults()) {
        // Removing a file that does not exist sets no error, so a photo without a sidecar logs
        // nothing.
        if (fs::remove(path, ec); ec) logLine("couldn't remove the edit sidecar " + path.string() + ": " + ec.message());
        return;
    }
    const std::string data = edit.json(true);
    if (data.empty()) return;
    try {
        writeFileAtomically(path, data);
    } catch (const std::exception& e) {
        logLine(std::string("couldn't write the edit sidecar beside the photo: ") + e.what());
    }
}

std::optional<EditSettings> EditSidecar::read(const QUrl& photo) {
    auto bytes = readFile(file(photo), readLimit::recipe);
    if (!bytes || bytes->empty()) return std::nullopt;
    auto edit = EditSettings::decode(*bytes);
    // write never stores the default edit, so one found here counts as no edit.
    if (!edit || *edit == EditSettings::defaults()) return std::nullopt;
    return edit;
}

}  // namespace k58
