#pragma once
// Virtual copies: further versions of one photo file, each with an edit of its own and no file
// of its own. Copy N is the photo's URL with the fragment "copy-N"; it exists while its edit
// file does. The catalogue keeps, per photo file, the highest copy number issued.
//
// Copy numbers are worked out from the copies that exist, not from the photos listed, so a
// new copy never takes the number (and the edit) of one that exists but is not shown.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <QUrl>

#include "library/photo_item.h"

namespace k58 {

class CatalogueStore;
struct EditSettings;
struct LibraryData;

// Whether a virtual copy exists: by default, whether its edit file does (for long lists, an
// EditedIndex snapshot answers without a file check per copy).
using CopyExists = std::function<bool(const QUrl& copy)>;
CopyExists editFileExists();

struct NewCopy {
    QUrl url;
    long long number = 0;
    std::string message;  // "Virtual copy 2 of IMG_0042.CR3"
};

// Makes the next virtual copy of the photo file `open` is, or is a copy of, and stores `edit`
// as its edit. The model saves the open edit first, lists the copy after the photo's listed
// copies (copyInsertionIndex), marks it edited when `edit` is not the default and opens it.
NewCopy makeVirtualCopy(CatalogueStore& store, const QUrl& open, const EditSettings& edit,
                        const CopyExists& exists = editFileExists());

// Removes the virtual copy `copy`: its edit file and snapshots, its marks, and lowers the
// counter to the highest copy left. False, changing nothing, when `copy` is not a copy.
bool removeVirtualCopy(CatalogueStore& store, const QUrl& copy, const CopyExists& exists = editFileExists());

// The photos with each photo's existing virtual copies right after it, in number order.
std::vector<PhotoItem> withVirtualCopies(const std::vector<PhotoItem>& photos, const LibraryData& library,
                                         const CopyExists& exists = editFileExists());

// Where a new copy of the photo at `current` goes: after it and every following photo of the
// same file.
std::size_t copyInsertionIndex(const std::vector<PhotoItem>& photos, std::size_t current);

}  // namespace k58
