#pragma once
// XMP sidecars: ratings, reject flags, colour labels and keywords mirrored beside camera raw
// photos, so other raw editors see them and a catalogue can be rebuilt from the folders.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    // What the sidecar says (ours, else darktable's and digiKam's "NAME.EXT.xmp"), or,
    // without a readable sidecar, what the photo's own XMP says; none when none marks the
    // photo. Keywords with levels are kept as Lightroom's lr:hierarchicalSubject writes them
    // ("Family|Ana") and written there and, by their last level, in dc:subject.
    static std::optional<PhotoMeta> read(const QUrl& photo);

    // The catalogue entries that importing these photos adds, in order: for each photo whose
    // key (LibraryStore::key) the catalogue does not know yet, what read() finds. The
    // catalogue wins over files; a key is taken once per batch. The caller adds the entries
    // and, when there are any, saves the catalogue once.
    static std::vector<std::pair<std::string, PhotoMeta>> importable(
        const std::vector<QUrl>& photos, const std::function<bool(const std::string& key)>& known);
};

}  // namespace k58
