#pragma once
// Where a photo's edit lives, and the catalogue key it is found by.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class QUrl;

namespace k58 {

struct EditSettings;

struct LibraryStore {
    // The catalogue key of a photo: its standardised file path, followed by "#copy-N" for
    // virtual copy N (N ≥ 1); a path whose bytes are not UTF-8 is written as its
    // percent-encoded file URL ("file:///card/caf%E9.jpg"). Memoised per URL; safe from any thread.
    static std::string key(const QUrl& photo);
    // The photo a key names: the file URL of its path, carrying copy N for a "#copy-N" suffix
    // of N ≥ 1. Any other "#copy-" suffix ("#copy-0", "#copy--3", "#copy-x") names the file
    // itself; "#copy-" followed by a folder is part of the path.
    static QUrl url(std::string_view key);
};

struct EditStore {
    // The "Edits" folder of the support folder, created when missing (a failure is ignored).
    static std::filesystem::path folder();
    // The photo's edit file: "Edits/<24 hex digits>.json", the digits being the first 12 bytes
    // of the SHA-256 of the photo's catalogue key. Does not touch the file.
    static std::filesystem::path file(const QUrl& photo);
    // The name of that file for a catalogue key ("<24 hex digits>.json").
    static std::string fileName(std::string_view key);
    // The copy written after every successful save: "Edits/Last good/<same name>".
    static std::filesystem::path lastGoodFile(const QUrl& photo);

    // The photo's stored edit; none when it has no edit file. An edit file that is empty or
    // does not decode opens as its last good copy (with a log line); none when that fails too.
    static std::optional<EditSettings> load(const QUrl& photo);
    // Stores the edit: the default edit deletes the edit file (its last good copy stays);
    // any other is written, after it has been read back as a check, to the edit file and its
    // last good copy. Then, while edits are kept next to photos (EditSidecar::enabled), the
    // same edit goes to the sidecar beside the photo. Never throws; an edit that does not
    // read back is logged and the saved one kept (the sidecar untouched), and a failed write
    // is logged. Returns whether the edit file now holds the edit.
    static bool save(const EditSettings& edit, const QUrl& photo);

    // Whether stored edit bytes can be written over without loss: empty, or an edit that
    // decodes and holds no member this version does not know (a newer version's, which a
    // save would drop). Files that fail this are set aside before a save replaces them.
    static bool replaceable(std::string_view stored);
};

}  // namespace k58
