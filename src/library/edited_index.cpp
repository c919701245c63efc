#include "library/edited_index.h"

#include "edit/edit_store.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace k58 {

EditedIndex EditedIndex::snapshot() {
    EditedIndex index;
    std::error_code ec;
    for (fs::directory_iterator it(EditStore::folder(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // The edit files only: "<24 hex digits>.json", not history, snapshots or set-aside files.
        if (name.size() != 29 || name.compare(24, 5, ".json") != 0) continue;
        index.names_.insert(std::move(name));
    }
    return index;
}

bool EditedIndex::containsKey(std::string_view key) const {
    return !names_.empty() && names_.count(EditStore::fileName(key)) > 0;
}

bool EditedIndex::contains(const QUrl& photo) const {
    // Without edits no key is worth making (a long list asks for every photo).
    return !names_.empty() && containsKey(LibraryStore::key(photo));
}

}  // namespace k58
