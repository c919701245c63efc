#pragma once
// Edit sidecars: a copy of a photo's edit in a small JSON file beside the photo, so edits
// travel with a folder to another drive or computer. The edit store stays the authority; it
// writes the sidecar with every save while the user asks for it ("edits.nextToPhotos").
#include <filesystem>
#include <optional>

class QUrl;

namespace k58 {

struct EditSettings;

struct EditSidecar {
    // Whether edits are kept next to photos too (the preference "edits.nextToPhotos"; off
    // when unset).
    static bool enabled();
    // The photo's sidecar, whether it exists or not: the photo's file name followed by
    // ".k58", or for virtual copy N by ".copy", N + 1 and ".k58" (IMG_1.CR3.copy2.k58).
    static std::filesystem::path file(const QUrl& photo);
    // Writes the edit into the sidecar (the edit file's own bytes), or removes the sidecar
    // for the default edit. A sidecar that is there but does not read as an edit (another
    // version's, or damaged) is set aside first, never replaced or removed. Never throws;
    // failures are logged.
    static void write(const EditSettings& edit, const QUrl& photo);
    // The edit a photo's sidecar holds; none when there is no sidecar, it cannot be read, it
    // is not an edit or it holds the default edit.
    static std::optional<EditSettings> read(const QUrl& photo);
};

}  // namespace k58
