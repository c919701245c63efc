/*
 * Issues, removes and lists the numbered copies of a photo file, using a counter per file in the
 * catalogue together with a check of which copies exist. The counter is an upper bound: listing
 * tries each number from 1 up to it and skips the gaps, so it must never lie below a copy that
 * exists. Making a copy raises it, and removing one lowers it past numbers no longer in use.
 */
#include "library/virtual_copies.h"

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace k58 {
namespace {

// A missing or negative counter reads as 0, no copies.
long long counterOf(const LibraryData& data, const std::string& fileKey) {
    auto it = data.copies.find(fileKey);
    return it == data.copies.end() ? 0 : std::max<long long>(it->second, 0);
}

}  // namespace

CopyExists editFileExists() {
    return [](const QUrl& copy) {
        std::error_code ec;
        return fs::exists(EditStore::file(copy), ec);
    };
}

NewCopy makeVirtualCopy(CatalogueStore& store, const QUrl& open, const EditSettings& edit, const CopyExists& exists) {
    const QUrl file = fileOnly(open);
    const std::string fileKey = LibraryStore::key(file);
    long long n = store.read([&](const LibraryData& d) { return counterOf(d, fileKey); }) + 1;
    // A counter lowered by hand or by an older version may sit below copies that exist.
    while (exists(withCopy(file, n))) ++n;
    // Committed before the edit is saved: a number without an edit file is merely skipped in
    // listings, while a copy above the counter would not be looked for. The maximum keeps a higher
    // counter committed since the read.
    store.commit([&](CatalogueEdit& e) {
        auto& counter = e.copies()[fileKey];
        counter = std::max<std::int64_t>(counter, n);
    });
    NewCopy copy{withCopy(file, n), n, {}};
    EditStore::save(edit, copy.url);
    // The number shown is one above the URL's, so copy-1 is announced as "Virtual copy 2".
    copy.message = "Virtual copy " + std::to_string(n + 1) + " of " + file.fileName().toStdString();
    return copy;
}

bool removeVirtualCopy(CatalogueStore& store, const QUrl& copy, const CopyExists& exists) {
    const long long n = copyNumber(copy);
    if (n < 1) return false;
    std::error_code ec;
    fs::path editFile = EditStore::file(copy);
    fs::remove(editFile, ec);
    fs::remove(fs::path(editFile).replace_extension(".snapshots.json"), ec);

    const QUrl file = fileOnly(copy);
    const std::string fileKey = LibraryStore::key(file);
    const std::string copyKey = LibraryStore::key(copy);
    // With counter 5, copy 5 being removed and 4 already gone, this walks down to 3; removing 2 of
    // 3 leaves it at 3. The removed number is skipped without asking, as `exists` may answer from
    // a snapshot taken earlier.
    long long highest = store.read([&](const LibraryData& d) { return counterOf(d, fileKey); });
    while (highest >= 1 && (highest == n || !exists(withCopy(file, highest)))) --highest;
    store.commit([&](CatalogueEdit& e) {
        e.removeMeta(copyKey);
        if (highest >= 1) e.copies()[fileKey] = highest;
        else e.copies().erase(fileKey);
    });
    return true;
}

std::vector<PhotoItem> withVirtualCopies(const std::vector<PhotoItem>& photos, const LibraryData& library,
                                         const CopyExists& exists) {
    // No photo has copies: no key to look up (a found list runs to tens of thousands).
    if (library.copies.empty()) return photos;
    std::vector<PhotoItem> out;
    out.reserve(photos.size());
    for (const PhotoItem& photo : photos) {
        out.push_back(photo);
        // A copy already in the list is passed on but not expanded again.
        if (copyNumber(photo.url) >= 1) continue;
        const long long m = counterOf(library, LibraryStore::key(photo.url));
        for (long long j = 1; j <= m; ++j) {
            QUrl copy = withCopy(photo.url, j);
            if (exists(copy)) out.push_back(PhotoItem{std::move(copy)});
        }
    }
    return out;
}

// For A, A copy-1, B and current 0 this gives 2, just before B. A current past the end gives the
// end of the list.
std::size_t copyInsertionIndex(const std::vector<PhotoItem>& photos, std::size_t current) {
    if (current >= photos.size()) return photos.size();
    const QUrl file = fileOnly(photos[current].url);
    std::size_t i = current + 1;
    while (i < photos.size() && fileOnly(photos[i].url) == file) ++i;
    return i;
}

}  // namespace k58
