/*
 * Goes through the photos in turn and saves a sidecar's edit once the store has been found without
 * one both before and after the read.
 */
#include "library/edit_sidecar_import.h"

#include "edit/edit_settings.h"
#include "edit/edit_sidecar.h"
#include "edit/edit_store.h"

#include <filesystem>

namespace k58 {

std::vector<QUrl> importEditSidecars(const std::vector<QUrl>& photos, std::stop_token stop) {
    std::vector<QUrl> imported;
    for (const QUrl& photo : photos) {
        if (stop.stop_requested()) break;
        std::error_code ec;
        // The error_code form does not throw; a check that fails answers false, so the photo goes
        // on.
        if (std::filesystem::exists(EditStore::file(photo), ec)) continue;
        auto edit = EditSidecar::read(photo);
        if (!edit) continue;
        // Checked again just before writing: an edit the user made meanwhile wins.
        if (std::filesystem::exists(EditStore::file(photo), ec)) continue;
        EditStore::save(*edit, photo);
        imported.push_back(photo);
    }
    return imported;
}

}  // namespace k58
