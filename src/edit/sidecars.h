#pragma once
// XMP sidecars: ratings, reject flags, colour labels and keywords mirrored beside camera raw
// photos, so other raw editors see them and a catalogue can be rebuilt from the folders.
#include <cstdint>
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
    // The sidecar darktable and digiKam keep: the photo's whole file name and ".xmp"
    // ("DSC_0002.NEF.xmp", "IMG.jpg.xmp"); none for a virtual copy or a URL that is no file.
    static std::optional<std::filesystem::path> longFile(const QUrl& photo);
    // The one sidecar this program keeps for a photo: darktable's and digiKam's
    // "NAME.EXT.xmp" when one is there (they read it back), else file() for a photo sidecars
    // apply to; none otherwise. The other, when both are there, is left as it is.
    static std::optional<std::filesystem::path> kept(const QUrl& photo);
    // Writes or updates the kept sidecar (when enabled), keeping the properties it does not
    // own, darktable's colour labels and tags included. It is marked with a digest of the
    // marks as written, so a later change by another program can be told from our own write.
    // Never reports failure; a failed write leaves the old sidecar.
    static void write(const QUrl& photo, const PhotoMeta& meta);
    // What the newest readable sidecar says (ours where it applies, darktable's and digiKam's
    // "NAME.EXT.xmp" for any photo; ours when both were changed at once), or, without one,
    // what the photo's own XMP says; none when none marks the photo. Keywords with levels are
    // read whole from Lightroom's lr:hierarchicalSubject ("Family|Ana"), and dc:subject's
    // words that are levels of them are not taken again; darktable's own "darktable|…" tags
    // are not keywords. darktable's colour labels (darktable:colorlabels, 0 red … 4 purple)
    // win over xmp:Label, as darktable reads them.
    static std::optional<PhotoMeta> read(const QUrl& photo);

    // The kept sidecar of a photo, without reading it: its path, modification time and size;
    // none when the photo has none.
    struct Stamp {
        std::filesystem::path file;
        std::int64_t modified = 0;  // nanoseconds since 1970
        std::int64_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stamp(const QUrl& photo);
    // What one sidecar file says, and whether its marks are exactly those this program last
    // wrote into it; none when it does not read as XMP.
    struct Marks {
        PhotoMeta meta;
        bool asWritten = false;
    };
    static std::optional<Marks> marksIn(const std::filesystem::path& sidecar);

    // The catalogue entries that importing these photos adds, in order: for each photo whose
    // key (LibraryStore::key) the catalogue does not know yet, what read() finds. The
    // catalogue wins over files; a key is taken once per batch. The caller adds the entries
    // and, when there are any, saves the catalogue once.
    static std::vector<std::pair<std::string, PhotoMeta>> importable(
        const std::vector<QUrl>& photos, const std::function<bool(const std::string& key)>& known);
};

}  // namespace k58
