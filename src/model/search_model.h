#pragma once
// Culling, search, similar photos and people.
// Owned by the window's model (ModelState::searchModel()); its observed state lives in the model's
// table, so views read that and call the operations here.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include "library/culler.h"
#include "library/face_groups.h"
#include "library/photo_item.h"
#include "library/search_analysis.h"
#include "library/search_index.h"
#include "model/model_part.h"
#include "model/model_types.h"
#include "platform/tasks.h"

namespace k58 {

struct CatalogueChange;
class ModelState;

class SearchModel {
public:
    K58_MODEL_PART(SearchModel)

    // ---- the strip's and the grid's thumbnails (thumb_pump.cpp) ----
    void indexPhotos(const std::vector<QUrl>& urls);
    // The same for a list shared with other work beside the window, whose photos not made yet
    // are made there.
    void indexPhotos(PhotoList photos);
    // Reads the facts of photos whose files were written again, over what the catalogue
    // knew of them.
    void reindexPhotos(const std::vector<QUrl>& urls);

    // ---- culling (culling.cpp) ----
    // Analyses the still photos in view off the main thread; the results are merged into
    // cull at the end, with a summary toast. Does nothing while a run is going.
    void analyseForCulling();
    // Leaves culling: the results and the culling filters go; marks made with them stay.
    void endCulling();
    // Picks the best of every analysed stack (and rejects the rest) as one library step.
    void pickBestOfStacks(bool rejectRest);
    // How faces are found in the thumbnails culling and search read; by default the vision layer.
    void setFaceFinder(CullFaceFinder finder) { faceFinder_ = std::move(finder); }

    // ---- search, similar photos and people (search.cpp) ----
    // The search index this model reads and writes: the run's shared one unless a test
    // gives its own.
    SearchIndex& searchIndex() const { return searchIndex_ ? *searchIndex_ : SearchIndex::shared(); }
    void setSearchIndex(SearchIndex* index) { searchIndex_ = index; }
    // Whether the photo's index entry answers to every search word of `text`; false for a
    // photo not yet read and for a text of stop words only.
    bool contentMatches(const QUrl& photo, const std::string& text) const;
    // Shows the whole library's photos that answer to the text, best first, as found photos;
    // nothing at all for a text without search words.
    void searchLibrary(const std::string& text);
    // The search field is being typed in: the whole library's search table is made ready in
    // the background, so the search on Return answers at once.
    void prepareLibrarySearch();
    // Shows the photos that look like the photo (the open one when none), nearest first,
    // after it; read for search first when it has no print yet. Runs on a worker.
    void findSimilar(const std::optional<QUrl>& photo = std::nullopt);
    // Reads, at utility priority after `delay` seconds, every known still photo the index
    // lacks, pausing while a control is dragged, with searchIndexProgress; then groups faces.
    // Does nothing while a run is going or when every photo is read.
    void startSearchIndexing(double delaySeconds);
    // Writes the index when it holds changes not yet written (at quitting).
    void saveSearchIndexIfChanged();
    // The face groups of the index as it is now; any thread.
    std::vector<FaceGroup> faceGroupsNow() const;
    // The keys of every photo the catalogue holds now.
    std::shared_ptr<const std::unordered_set<std::string>> knownPhotos() const;
    // Groups the faces on a worker and publishes faceGroups; a grouping overtaken by a
    // later one (or by a naming) is dropped.
    void groupFaces();
    // Names a group (merging it into a person of that name) and regroups at once.
    void nameFaceGroup(const FaceGroup& group, const std::string& name);
    // Shows the group's photos as found photos under its name or "Someone (N photos)".
    void openFaceGroup(const FaceGroup& group);
    // The group's first face cut from a quick thumbnail of its photo; none when it cannot be.
    std::optional<QImage> faceThumb(const FaceGroup& group) const;

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    friend class CatalogueModel;
    ModelState& m_;
    // Tells the search table which photos' marks a commit changed (search.cpp).
    void searchCatalogueChanged(const CatalogueChange& change);
    CullFaceFinder faceFinder_;
    SearchIndex* searchIndex_ = nullptr;
    // The index holds a search table only once the library was searched or its search typed.
    bool searchedLibrary_ = false;
    void buildSearchTable();  // brings the table up to date on a worker
    Generation foundGeneration_;  // searches and similar photos: the newest is shown
    Generation faceGeneration_;   // groupings: the newest is published
    struct IndexRun;
    void indexStep(std::shared_ptr<IndexRun> run);
    SearchTools searchTools() const;
};

namespace core_calls {
// The core's SearchModel (ModelState::searchModel), for a view that holds only the core.
SearchModel& searchModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
