#pragma once
// Where a photo's edit lives, and the catalogue key it is found by.
#include <filesystem>
#include <string>

class QUrl;

namespace k58 {

struct LibraryStore {
    // The catalogue key of a photo: its standardised file path, followed by "#copy-N" for
    // virtual copy N (N ≥ 1).
    static std::string key(const QUrl& photo);
};

struct EditStore {
    // The "Edits" folder of the support folder, created when missing (a failure is ignored).
    static std::filesystem::path folder();
    // The photo's edit file: "Edits/<24 hex digits>.json", the digits being the first 12 bytes
    // of the SHA-256 of the photo's catalogue key. Does not touch the file.
    static std::filesystem::path file(const QUrl& photo);
};

}  // namespace k58
