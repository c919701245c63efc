#pragma once
// Turning a library source into the list of photos the window shows: a folder's photos, the
// listed files, a collection, the matches of a smart collection, a calendar period, found
// photos, or one of the four fixed views; the photos of a folder on a drive that is not
// connected from their offline copies; and the recent folders. Functions of values: the
// window's model installs the list (adding virtual copies) and starts the work that follows.
//
// Existence checks run with a time budget (probe), so a stalled mount cannot hold the caller:
// a photo whose check did not answer in time stays listed, as it may well be there, while a
// folder that does not answer in time counts as not connected.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QUrl>

#include "library/file_probe.h"
#include "library/library_source.h"
#include "library/photo_facts.h"
#include "library/photo_item.h"

namespace k58 {

class CatalogueStore;
class EditedIndex;
struct LibraryData;
struct LibrarySource;

// Whether a stored path is plain: absolute, of printable ASCII without '#', with no empty,
// "." or ".." segment and no '/' at its end. Such a path is its own catalogue key and the key
// of the URL made of it.
bool plainStoredPath(std::string_view path);

// A photo as stored in a list ("files", "found", the last import): its path, optionally
// followed by "#copy-N" for virtual copy N; an unreadable number names the photo itself.
QUrl storedPhotoUrl(std::string_view stored);

// Catalogue keys newest capture first; photos without a capture date (or unknown to the
// catalogue) last; equal dates by key in code-point order of the keys' composed (NFC) forms.
std::vector<std::string> sortedByDate(std::vector<std::string> keys, const LibraryData& library);

// The photos that can be reached, in order: the file is there, or its offline copy is.
std::vector<PhotoItem> reachablePhotos(const std::vector<QUrl>& photos,
                                       probe::milliseconds budget = probe::defaultBudget);

// The photo files directly inside `folder` that the catalogue knows and that have an offline
// copy, in file-manager order of their names; virtual copies are never listed.
std::vector<QUrl> offlinePhotos(std::string_view folder, const LibraryData& library);

struct SourcePhotos {
    // Without virtual copies (the model adds them); a long list of keys makes most of its
    // photos as they are asked for.
    PhotoList photos;
    // Each photo's catalogue key, when the list was made of keys; else empty. The source's own
    // paths when they are the keys as they stand, none left out.
    SharedPaths keys;
    std::optional<std::string> toast;  // to show after presenting (a folder shown from its offline copies)
    // The photos from this index on were listed before their files were asked about (see
    // sourcePhotos); none when every one was checked.
    std::optional<std::size_t> unchecked;
};

// The photos of a source. None for a smart collection without rules, which opens nothing
// and says nothing. `edited` tells which photos have an edit file (the "edited" view and
// smart collections' edited rule). An empty list is presented as emptySourceMessage().
// A list of stored photos longer than `checkFirst` has only its first `checkFirst` files
// asked about, when one of them can be reached: the rest are listed as they are, from
// `unchecked` on, for unreachable() to sort out beside the window.
std::optional<SourcePhotos> sourcePhotos(const LibrarySource& source, const LibraryData& library,
                                         const EditedIndex& edited, probe::milliseconds budget = probe::defaultBudget,
                                         std::size_t checkFirst = std::size_t(-1));

// Of photos listed before their files were asked about, the indices of those the
// reachability filter leaves out (the file is gone and no offline copy is there), ascending.
std::vector<std::size_t> unreachable(const std::vector<QUrl>& photos, probe::milliseconds budget = probe::defaultBudget);

// What presenting an empty list says: "No photos in the library yet. Open a folder or import a
// card." for all photos, else "Nothing in “title”."
std::string emptySourceMessage(const LibrarySource& source);

// The order the grid and the strip show a source in: as the source gives it (a folder by
// file name, the library's views by date taken, a list as listed), or one order chosen for
// every source.
enum class GridOrder { source, name, date };
// The photos in the chosen order (as they are for `source`); a stable sort.
std::vector<PhotoItem> inOrder(std::vector<PhotoItem> photos, GridOrder order, const LibraryData& library);
// The order in force for a source under the choice: "File name", "Date taken" or "As listed".
std::string orderInForce(GridOrder chosen, const LibrarySource& source);

// Puts the folder at the front of the recent folders (once; at most 12 kept).
inline constexpr std::size_t recentFolderLimit = 12;
void rememberFolder(CatalogueStore& store, const std::string& path);

// Stores the facts read of photos new to the catalogue, in one commit; a photo the catalogue
// came to know meanwhile keeps its facts.
void storeFacts(CatalogueStore& store, std::vector<KnownPair> facts);
// Puts facts read anew from files that were written again in place of the old ones; when
// the library first saw each stays.
void replaceFacts(CatalogueStore& store, std::vector<KnownPair> facts);

}  // namespace k58
