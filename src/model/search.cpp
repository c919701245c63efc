// Search from the window: content matching for the grid's filter, searching the whole
// library, similar photos, reading the library for search in the background, and people.
#include "model/model_state.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/catalogue_model.h"
#include "model/search_model.h"

#include <cmath>

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/cull_faces.h"
#include "library/library_search.h"
#include "library/library_source.h"
#include "library/photo_library.h"
#include "library/search_words.h"
#include "model/model_parts.h"
#include "model/library_model_calls.h"

namespace k58 {

namespace {

constexpr std::size_t kProgressEvery = 5;  // photos read between two progress reports
constexpr Millis kDragPause{250};
constexpr auto kSaveEvery = std::chrono::seconds(120);
// Photos come and go in bursts (an import, a folder synced): the search table is built again
// once they have settled.
constexpr Millis kCatalogueSettle{1000};

std::string quoted(const std::string& text) { return "\u201C" + text + "\u201D"; }

}  // namespace

struct SearchModel::IndexRun {
    std::vector<std::string> keys;
    std::size_t next = 0;
    std::vector<std::string> again;  // left unread by a drag: read first
    std::size_t read = 0, shown = 0;
    MonotonicClock::time_point lastSave;
    // Main thread: progress only moves forward.
    void show(ModelState& model, std::size_t count) {
        if (count <= shown) return;
        shown = count;
        library_model_calls::setSearchIndexProgress(model, Progress{int(count), int(keys.size())});
    }
};

SearchTools SearchModel::searchTools() const {
    SearchTools tools;
    if (faceFinder_) {
        tools.faces = faceFinder_;
    } else {
        tools.faces = searchFaces;
        tools.facePrint = searchFacePrint;
        tools.labels = searchLabels;
    }
    return tools;
}

bool SearchModel::contentMatches(const QUrl& photo, const std::string& text) const {
    // The grid's filter asks for every photo in turn with the same text: its words are made
    // ready once, and each entry is scored where it lies, in one short hold of the lock.
    thread_local std::string memoText;
    thread_local std::vector<WordMatcher> memo;
    if (text != memoText) {
        memoText = text;
        memo.clear();
        for (auto& w : SearchWords::tokens(std::string_view(text))) memo.emplace_back(std::move(w));
    }
    if (memo.empty()) return false;
    SearchIndex& index = searchIndex();
    const std::string key = LibraryStore::key(photo);
    std::lock_guard hold(index.lock);
    const auto it = index.entries.find(key);
    if (it == index.entries.end()) return false;
    return std::all_of(memo.begin(), memo.end(), [&](const WordMatcher& m) {
        return m.score(it->second) > 0 || LibrarySearch::namesPerson(it->second, index.peopleList, m.word());
    });
}

void SearchModel::searchLibrary(const std::string& text) {
    const auto words = SearchWords::tokens(text);
    if (words.empty()) return;
    foundGeneration_.raise();
    SearchIndex& index = searchIndex();
    searchedLibrary_ = true;
    // The index's lock is the inner one here and takes no other.
    bool plain = false;
    auto keys = m_.catalogueModel().catalogue_->readVersioned([&](const LibraryData& data, CatalogueVersion version) {
        std::lock_guard hold(index.lock);
        return index.rankedKeys(words, data, version, &plain);
    });
    const bool none = keys.empty();
    // Keys the table found plain are handed on as such: the found list reads none of them again.
    m_.catalogueModel().openSource(
        LibrarySource::found(quoted(text), plain ? SharedPaths::plain(std::move(keys)) : SharedPaths(std::move(keys))));
    if (!none) return;
    if (index.count() > 0) m_.showToast("Nothing matches " + quoted(text) + ".");
    else m_.showToast("Nothing yet: K-58 is still reading your photos for search.");
}

void SearchModel::prepareLibrarySearch() {
    searchedLibrary_ = true;
    m_.parts().searchTable.start(Millis(0));
}

void SearchModel::buildSearchTable() {
    // Beside the window: a search while it runs waits for it and then answers from it.
    SearchIndex* index = &searchIndex();
    m_.scheduler().detach(TaskPriority::utility, [index, gate = m_.parts().catalogueGate] {
        std::lock_guard open(gate->lock);
        if (!gate->store) return;
        gate->store->readVersioned([&](const LibraryData& data, CatalogueVersion version) {
            std::lock_guard hold(index->lock);
            index->prepareTable(data, version);
        });
    });
}

void SearchModel::searchCatalogueChanged(const CatalogueChange& change) {
    if (!searchedLibrary_) return;
    // A photo added or removed: the table is built again in the background.
    if (change.replaced || change.changed(CatalogueMember::known)) {
        m_.parts().searchTable.start(kCatalogueSettle);
        return;
    }
    std::vector<std::string> keys;
    keys.reserve(change.meta.size());
    for (const auto& [key, before] : change.meta) keys.push_back(key);
    SearchIndex& index = searchIndex();
    m_.catalogueModel().catalogue_->read([&](const LibraryData& data) {
        std::lock_guard hold(index.lock);
        index.catalogueMarksChanged(CatalogueVersion{m_.catalogueModel().catalogue_->instance(), change.revision}, keys, data);
    });
}

void SearchModel::findSimilar(const std::optional<QUrl>& photo) {
    const std::optional<QUrl> target = photo ? photo : m_.currentURL();
    if (!target) return;
    const std::string key = LibraryStore::key(*target);
    const std::string name = target->adjusted(QUrl::RemoveFragment).fileName().toStdString();
    const std::uint64_t generation = foundGeneration_.raise();
    Generation current = foundGeneration_;
    SearchIndex* index = &searchIndex();
    const SearchTools tools = searchTools();
    QPointer<ModelState> self(&m_);
    Scheduler* scheduler = &m_.scheduler();
    const QUrl url = *target;
    m_.scheduler().detach(TaskPriority::userInitiated, [=] {
        if (!current.isCurrent(generation)) return;
        auto entry = index->entry(key);
        if (!entry || !entry->print)
            if (auto made = SearchAnalysis::analyse(url, tools)) index->store(key, std::move(*made));
        entry = index->entry(key);
        std::optional<std::vector<float>> print;
        if (entry && entry->print) print = decodePrint(*entry->print);
        if (!print) {
            scheduler->post([=] {
                if (self && current.isCurrent(generation)) self->showToast("Couldn't read this photo.");
            });
            return;
        }
        std::vector<std::pair<std::string, float>> like;
        std::size_t count = 0;
        {
            std::lock_guard hold(index->lock);
            like = LibrarySearch::similar(*print, index->entries, key);
            count = index->entries.size();
        }
        std::vector<std::string> keys{key};
        for (auto& [k, d] : like) keys.push_back(std::move(k));
        scheduler->post([=, keys = std::move(keys)]() mutable {
            if (!self || !current.isCurrent(generation)) return;
            const bool alone = keys.size() == 1;
            self->catalogueModel().openSource(LibrarySource::found("Like " + quoted(name), std::move(keys)));
            if (alone)
                self->showToast(count < 2 ? "K-58 is still reading your photos; try again in a moment."
                                          : "Nothing much like it.");
        });
    });
}

void SearchModel::startSearchIndexing(double delaySeconds) {
    if (library_model_calls::searchIndexRunning(m_)) return;
    SearchIndex& index = searchIndex();
    std::vector<std::string> todo = m_.catalogueModel().catalogue_->read([](const LibraryData& data) {
        std::vector<std::string> out;
        for (const auto& [key, known] : data.known)
            if (!known.video) out.push_back(key);
        return out;
    });
    {
        std::lock_guard hold(index.lock);
        // An entry whose face prints another descriptor made is read again, so the groups
        // never need to compare the two.
        const PrintKind current = faceFinder_ ? PrintKind::pattern : searchFacePrintKind();
        std::erase_if(todo, [&](const std::string& key) {
            const auto it = index.entries.find(key);
            return it != index.entries.end() && !SearchAnalysis::outdatedFaces(it->second, current);
        });
    }
    if (todo.empty()) return;
    library_model_calls::setSearchIndexRunning(m_, true);
    library_model_calls::setSearchIndexProgress(m_, Progress{0, int(todo.size())});
    auto run = std::make_shared<IndexRun>();
    run->keys = std::move(todo);
    const double seconds = std::isfinite(delaySeconds) ? std::clamp(delaySeconds, 0.0, 86400.0) : 0.0;
    QPointer<ModelState> self(&m_);
    m_.scheduler().after(Millis(std::llround(seconds * 1000)), [self, run] {
        if (!self) return;
        run->lastSave = self->scheduler().now();
        self->searchModel().indexStep(run);
    });
}

void SearchModel::indexStep(std::shared_ptr<IndexRun> run) {
    QPointer<ModelState> self(&m_);
    // Reading gives way to a drag; it goes on within a pause of its release.
    if (m_.sliderHeld()) {
        m_.scheduler().after(kDragPause, [self, run] {
            if (self) self->searchModel().indexStep(run);
        });
        return;
    }
    SearchIndex* index = &searchIndex();
    Scheduler* scheduler = &m_.scheduler();
    const bool last = run->next >= run->keys.size() && run->again.empty();
    bool saveDue = last;
    if (!last && m_.scheduler().now() - run->lastSave > kSaveEvery) {
        saveDue = true;
        run->lastSave = m_.scheduler().now();
    }
    // A batch holds several photos for each background thread; progress still comes every
    // few photos, and a drag stops the batch's photos not yet begun.
    std::vector<std::string> batch = std::move(run->again);
    run->again.clear();
    const std::size_t size = SearchAnalysis::batchSize();
    while (batch.size() < size && run->next < run->keys.size()) batch.push_back(run->keys[run->next++]);
    const std::size_t base = run->read;
    const SearchTools tools = searchTools();
    std::shared_ptr<const Hold> hold = m_.dragHold();
    m_.scheduler().detach(TaskPriority::utility, [=] {
        SearchAnalysis::BatchHooks hooks;
        hooks.keepGoing = [hold] { return !hold->held(); };
        hooks.read = [=](std::size_t read) {
            if ((base + read) % kProgressEvery != 0) return;
            scheduler->post([self, run, count = base + read] {
                if (self) run->show(*self, count);
            });
        };
        std::vector<std::string> unread = SearchAnalysis::indexBatch(*index, batch, tools, hooks);
        if (saveDue) index->save();
        scheduler->post([self, run, last, saveDue, base, count = batch.size(), unread = std::move(unread)]() mutable {
            if (!self) return;
            // Many photos read since the last search would build the table again at the next
            // one: it is brought up to date at each save instead.
            if (saveDue && self->searchModel().searchedLibrary_) self->parts().searchTable.start(kCatalogueSettle);
            if (last) {
                library_model_calls::setSearchIndexRunning(*self, false);
                library_model_calls::setSearchIndexProgress(*self, std::nullopt);
                // Photos the filter asked about may have answers now.
                library_model_calls::setFilterRevision(*self, library_model_calls::filterRevision(*self) + 1);
                self->searchModel().groupFaces();
                return;
            }
            run->read = base + count - unread.size();
            run->again = std::move(unread);
            // Every few photos of the whole run, whatever the batch's size, and the last one.
            const std::size_t read = run->read;
            run->show(*self, read == run->keys.size() ? read : read - read % kProgressEvery);
            self->searchModel().indexStep(run);
        });
    });
}

void SearchModel::saveSearchIndexIfChanged() {
    if (searchIndex().hasUnsaved()) searchIndex().save();
}

std::shared_ptr<const std::unordered_set<std::string>> SearchModel::knownPhotos() const {
    // Faces of photos the library no longer holds stay in the index; the groups leave them out,
    // so a group's count is the photos its grid shows.
    auto keys = std::make_shared<std::unordered_set<std::string>>();
    m_.catalogueModel().catalogue_->read([&](const LibraryData& data) {
        keys->reserve(data.known.size());
        for (const auto& [key, known] : data.known) keys->insert(key);
    });
    return keys;
}

std::vector<FaceGroup> SearchModel::faceGroupsNow() const {
    const auto known = knownPhotos();
    return FaceGroups::now(searchIndex(), known.get());
}

void SearchModel::groupFaces() {
    const std::uint64_t generation = faceGeneration_.raise();
    Generation current = faceGeneration_;
    SearchIndex* index = &searchIndex();
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<std::vector<FaceGroup>>(
        TaskPriority::utility, [index, known = knownPhotos()] { return FaceGroups::now(*index, known.get()); },
        [self, current, generation](TaskResult<std::vector<FaceGroup>> done) {
            if (self && done.value && current.isCurrent(generation)) library_model_calls::setFaceGroups(*self, std::move(*done.value));
        });
}

void SearchModel::nameFaceGroup(const FaceGroup& group, const std::string& name) {
    if (!FaceGroups::name(searchIndex(), group, name)) return;
    // A grouping started before the naming would show the group unnamed again.
    faceGeneration_.raise();
    library_model_calls::setFaceGroups(m_, faceGroupsNow());
}

void SearchModel::openFaceGroup(const FaceGroup& group) {
    m_.catalogueModel().openSource(LibrarySource::found(FaceGroups::title(group), group.photoKeys()));
}

std::optional<QImage> SearchModel::faceThumb(const FaceGroup& group) const {
    if (group.faces.empty()) return std::nullopt;
    const auto& [key, faceIndex] = group.faces.front();
    auto entry = searchIndex().entry(key);
    if (!entry || faceIndex < 0 || faceIndex >= std::int64_t(entry->faces.size())) return std::nullopt;
    const auto& box = entry->faces[std::size_t(faceIndex)].box;
    if (box.size() < 4) return std::nullopt;
    auto thumb = PhotoLibrary::quickThumbnail(LibraryStore::url(key), SearchAnalysis::thumbnailEdge);
    if (!thumb || thumb->isNull()) return std::nullopt;
    const double W = thumb->width(), H = thumb->height();
    const double side = std::max(box[2] * W, box[3] * H) * 1.3;
    const double cx = (box[0] + box[2] / 2) * W, cy = (box[1] + box[3] / 2) * H;
    if (!std::isfinite(side) || !std::isfinite(cx) || !std::isfinite(cy)) return std::nullopt;
    // Rounded outwards, then clipped to the picture: a face at an edge gives a narrower crop.
    const double x0 = std::floor(cx - side / 2), y0 = std::floor(cy - side / 2);
    const double x1 = std::ceil(cx + side / 2), y1 = std::ceil(cy + side / 2);
    const double l = std::max(0.0, x0), t = std::max(0.0, y0), r = std::min(W, x1), b = std::min(H, y1);
    if (!(r > l) || !(b > t)) return std::nullopt;
    return thumb->copy(QRect(int(l), int(t), int(r - l), int(b - t)));
}

SearchModel::SearchModel(ModelState& model) : m_(model) {}

SearchModel::~SearchModel() = default;

}  // namespace k58
