#pragma once
// The library catalogue, its sources and session, marks, collections, virtual copies, the library's undo history, offline copies and moved photos.
// Owned by the window's model (ModelState::catalogueModel()); its observed state lives in the model's
// table, so views read that and call the operations here.
#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "edit/photo_meta.h"
#include "model/model_part.h"
#include "model/model_types.h"
#include "platform/tasks.h"

namespace k58 {

enum class GridOrder;

class CatalogueEdit;
struct DefaultsValue;
class CatalogueStore;
class LibraryHistory;
struct CatalogueChange;
struct KeyMove;
struct MarkOutcome;
class ModelState;
struct LibrarySource;

class CatalogueModel {
public:
    K58_MODEL_PART(CatalogueModel)

    // ---- clip frames and playback (video_playback.cpp) ----
    void saveSession();
    // The library model's handler of its source: each write is remembered in the session.
    void librarySourceWritten();
    void rememberFolder(const std::string& path);

    // ---- the library catalogue, its sources and session (catalogue.cpp, session.cpp) ----
    // The catalogue, read from "Library.json" in the support folder when the model is made.
    CatalogueStore& catalogue() const { return *catalogue_; }
    // A photo's marks; the defaults when it has none.
    PhotoMeta meta(const QUrl& photo) const;
    // Writes the catalogue's pending changes now. The window calls it when quitting, after
    // saveCurrent().
    void flush();
    // Builds the photo list of a source and presents it (a disconnected folder from its
    // offline copies, with a toast); an empty list keeps what is shown, with a toast.
    void openSource(LibrarySource source);
    // The order every source is shown in (kept in the user defaults); choosing one shows the
    // open source again in it, on the photo that was open.
    GridOrder gridOrder() const;
    void setGridOrder(GridOrder order);
    // At launch: forgets the old test chart, reopens the stored source and photo when the
    // source still has photos, else the fallback source; nothing when there is none.
    void restoreSession();
    static constexpr Millis whatsNewDelay{1500};

    // ---- marks, collections and the library's undo history (marks.cpp, library_history.cpp) ----
    // The photos a rating, flag, label, keyword or caption applies to: the selection when it
    // holds two or more, else the open photo.
    std::vector<QUrl> ratingTargets() const;
    // The photos a collection takes: the selection when it holds any, else the open photo.
    std::vector<QUrl> collectionTargets() const;
    // Each is one library undo step, then the toast; with auto-advance on and one target,
    // ratings, flags and labels step to the next photo.
    void setRating(int stars);
    void setFlag(int flag);
    void setLabel(ColourLabel label);
    // Adds a keyword (trimmed) to the targets; false, changing nothing, for a blank one.
    bool addKeyword(const std::string& keyword);
    void removeKeywords(const QUrl& photo);
    void setCaption(const std::string& caption);
    void newCollection(const std::string& name);
    void addToCollection(const std::string& name);
    void deleteCollection(const std::string& name);
    // Makes the next virtual copy of the open photo with its edit, lists it after the photo's
    // copies and opens it; removes the open virtual copy and opens the photo before it.
    void makeVirtualCopy();
    void removeVirtualCopy();

    // ---- offline copies (offline.cpp) ----
    // Keeps offline copies of the given photos, else of the selection when two or more are
    // selected, else of every listed photo (clips, virtual copies and photos whose file is
    // gone left out), on a worker with offlineProgress; one run at a time.
    void makeOfflineCopies(const std::optional<std::vector<QUrl>>& photos = std::nullopt);
    // Removes the offline copies of the given photos, else of every listed photo.
    void removeOfflineCopies(const std::optional<std::vector<QUrl>>& photos = std::nullopt);

    // ---- photos and folders that moved (relink.cpp) ----
    // Reconnects photos just seen to the records of the known photos they were before they
    // moved (pairs found by the facts read), as one library step, with a toast.
    void relinkMoved(const std::vector<KeyMove>& pairs);
    // Reconnects a missing folder to where it is now: every photo at the same relative
    // path, one library step; switches the shown folder when it was the missing one.
    void locateMissingFolder(const std::string& missing, const std::string& chosen);
    // Runs a change of the catalogue as one named step of the library's undo history.
    void recordLibrary(const std::string& name, const std::function<void(CatalogueEdit&)>& change);
    const LibraryHistory& libraryHistory() const { return *libraryHistory_; }

    // ---- scripting (automation.cpp) ----
    // After a command outside the window changed these photos' stored edits: their strip
    // badges and thumbnails, and the open photo as one undo step. Paths compare after "."
    // and ".." are resolved.
    void reloadEdits(const std::vector<QUrl>& urls);

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    friend class EditModel;
    friend class PhotosModel;
    friend class SearchModel;
    ModelState& m_;
    // The catalogue's side (catalogue.cpp, library_history.cpp, marks.cpp).
    void openCatalogue();
    void closeCatalogue();
    void catalogueChanged(const CatalogueChange& change);
    void noteEditCommitted();
    void noteEditUndone();
    void afterMark(const std::optional<MarkOutcome>& outcome, bool advance);
    // After photos moved keys: the edited marks, the thumbnails and the open photo's edit.
    // Two overloads, not a default argument: clang 14 will not default a vector of a type
    // that is only declared here.
    void afterPhotosMoved();
    void afterPhotosMoved(const std::vector<KeyMove>& pairs);
    std::unique_ptr<CatalogueStore> catalogue_;
    // What the session writes to the defaults (session.cpp): a found list's source runs to
    // megabytes and the whole defaults file is written at each change, so a long list's
    // session is written beside the window.
    struct SessionWriter;
    std::shared_ptr<SessionWriter> sessionWriter_;
    // Counts the writes of the shown source, so a write is told apart without comparing
    // sources of tens of thousands of photos.
    std::uint64_t sourceWrites_ = 0;
    void writeSessionNow();
    void closeSession();
    int catalogueListener_ = 0;
    std::unique_ptr<LibraryHistory> libraryHistory_;
};

namespace core_calls {
// The core's CatalogueModel (ModelState::catalogueModel), for a view that holds only the core.
CatalogueModel& catalogueModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
