#pragma once
// Reconnecting photos that moved outside the program: pairing new photo keys with catalogue
// entries whose files are gone (same name, capture time within a second, same camera and
// size), moving every record and edit-store file of a key to another, and finding and
// locating whole folders that went missing.
//
// Edit-store files are renamed without ever replacing a file at the target, one rename per
// file, so whatever happens part way every edit is readable under one of its two keys.
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/known_photo.h"
#include "library/library_undo.h"

class QUrl;

namespace k58 {

class CatalogueEdit;
struct LibraryData;

struct Relink {
    // "/private/var|tmp|etc/…" without "/private"; any other path as it is.
    static std::string shortForm(const std::string& path);
    // The keys of known photos (virtual copies left out) by their file name.
    static std::unordered_map<std::string, std::vector<std::string>> missingByName(const LibraryData& data);
    // False when the path lies on a removable volume that is not mounted: under /Volumes,
    // /media/<user>, /run/media/<user> or /mnt, a volume folder that is missing or is no
    // mount point (an empty folder left where a card was).
    static bool volumeIsConnected(const std::string& path);
    // The (old, new) key pairs to reconnect for photos just read. Tests files for existence.
    static std::vector<KeyMove> matches(const std::vector<std::pair<std::string, KnownPhoto>>& fresh,
                                        const LibraryData& data);
    // The same in two halves, so the file tests run without the catalogue's lock: the
    // candidates of each new key that pass the fact tests, in order, then the first of each
    // whose file is gone from a connected volume, never one old key twice.
    struct Candidates {
        std::string newKey;
        std::vector<std::string> old;
    };
    static std::vector<Candidates> factMatches(const std::vector<std::pair<std::string, KnownPhoto>>& fresh,
                                               const LibraryData& data);
    static std::vector<KeyMove> confirm(const std::vector<Candidates>& candidates);
    // Renames the edit, history and snapshots files of one key to the names of another;
    // a target that exists is left alone, and so is the source then.
    static void moveFiles(const QUrl& from, const QUrl& to);
    // Moves the records (marks, facts, collection places, last import) and files of a key and
    // its virtual copies to another key, and the copy count with them.
    static void move(CatalogueEdit& edit, const std::string& from, const std::string& to);

    struct MissingFolder {
        std::string path;
        int photos = 0;
        int edited = 0;
        friend bool operator==(const MissingFolder&, const MissingFolder&) = default;
    };
    // Folders of known photos that do not exist, and remembered folders that do not, most
    // photos first.
    static std::vector<MissingFolder> missingFolders(const LibraryData& data);
    // Moves the records of every photo of `missing` found at the same relative path under
    // `chosen`, and rewrites the recent folders; the pairs moved.
    static std::vector<KeyMove> locatePairs(CatalogueEdit& edit, const std::string& missing, const std::string& chosen);

    // "Found the edits of 3 photos that moved here", "Reconnected 1 photo in “x”", …
    static std::string foundMessage(std::size_t n);
    static std::string locatedMessage(std::size_t n, const std::string& chosenName);
};

}  // namespace k58
