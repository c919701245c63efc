#pragma once
// XMP sidecars: ratings, reject flags, colour labels and keywords mirrored beside camera raw
// photos, so other raw editors see them and a catalogue can be rebuilt from the folders.
#include <filesystem>
#include <optional>

#include "edit/photo_meta.h"

class QUrl;

namespace k58 {

struct Sidecars {
    // The "writeSidecars" switch of the preferences; absent or not a bool means on.
    static bool enabled();
    // A camera raw file that is not a DNG and not a virtual copy.
    static bool applies(const QUrl& photo);
    // The sidecar's path: the photo's file with its extension replaced by "xmp".
    static std::filesystem::path file(const QUrl& photo);
    // Writes or updates the sidecar (when enabled and it applies), keeping the properties it
    // does not own. Never reports failure; a failed write leaves the old sidecar.
    static void write(const QUrl& photo, const PhotoMeta& meta);
    // What the sidecar says, or, without a readable sidecar, what the photo's own XMP says;
    // none when neither marks the photo.
    static std::optional<PhotoMeta> read(const QUrl& photo);
};

}  // namespace k58
