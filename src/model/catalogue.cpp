// The catalogue's side of the window: the store of "Library.json" made with the model, its
// commits raising the filter revision, library sources opened into the photo list, the facts
// of photos new to the catalogue, the recent folders and the list of visible photos.
#include "model/model_state.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/catalogue_model.h"
#include "model/search_model.h"
#include "model/model_parts.h"
#include "model/library_model.h"
#include "model/library_model_calls.h"

#include "library/relink.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "library/edited_index.h"
#include "library/library_filter.h"
#include "library/library_marks.h"
#include "library/library_undo.h"
#include "library/photo_facts.h"
#include "library/source_list.h"
#include "platform/defaults_store.h"

#include <QFileSystemWatcher>
#include <QThread>

#include <memory>

namespace k58 {

namespace {

// The photos of a long list whose files are asked about before it is shown.
constexpr std::size_t kCheckedAtOnce = 1024;

// Another process (a second window, a command-line run) that writes "Library.json" replaces
// it in its folder; the store then takes in what changed, and the catalogue's listener shows
// it. A burst of changes in the folder (a save is several) is one check, a moment later.
void watchCatalogueFile(ModelState& model) {
    auto* watcher = new QFileSystemWatcher(&model);
    watcher->setObjectName(QStringLiteral("catalogueFileWatcher"));
    watcher->addPath(QString::fromStdString(model.catalogueModel().catalogue().file().parent_path().string()));
    auto due = std::make_shared<bool>(false);
    QPointer<ModelState> self(&model);
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, &model, [self, due] {
        if (!self || *due) return;
        *due = true;
        self->scheduler().after(Millis(250), [self, due] {
            *due = false;
            if (self && self->findChild<QFileSystemWatcher*>(QStringLiteral("catalogueFileWatcher")))
                self->catalogueModel().catalogue().refresh();
        });
    });
}

}  // namespace

void CatalogueModel::openCatalogue() {
    catalogue_ = std::make_unique<CatalogueStore>(CatalogueStore::defaultFile());
    {
        std::lock_guard gate(m_.parts().catalogueGate->lock);
        m_.parts().catalogueGate->store = catalogue_.get();
    }
    libraryHistory_ = std::make_unique<LibraryHistory>([clock = m_.wallClock()] { return clock(); });
    m_.photosModel().visible_ = std::make_unique<VisiblePhotos>();
    m_.libraryModel().prime(&LibraryState::catalogueRevision, catalogue_->revision());
    QPointer<ModelState> self(&m_);
    catalogueListener_ = catalogue_->addListener([self](const CatalogueChange& change) {
        if (!self) return;
        // Commits made off the window's thread (a backup restored, a command) reach it later.
        if (QThread::currentThread() == self->thread()) {
            self->catalogueModel().catalogueChanged(change);
            return;
        }
        self->scheduler().post([self, change] {
            if (self) self->catalogueModel().catalogueChanged(change);
        });
    });
    watchCatalogueFile(m_);
}

void CatalogueModel::closeCatalogue() {
    closeSession();
    if (!catalogue_) return;
    delete m_.findChild<QFileSystemWatcher*>(QStringLiteral("catalogueFileWatcher"), Qt::FindDirectChildrenOnly);
    catalogue_->removeListener(catalogueListener_);
    {
        std::lock_guard gate(m_.parts().catalogueGate->lock);
        m_.parts().catalogueGate->store = nullptr;
    }
    // The store writes what is left when it goes.
    catalogue_.reset();
}

void CatalogueModel::catalogueChanged(const CatalogueChange& change) {
    const int before = library_model_calls::filterRevision(m_);
    library_model_calls::setCatalogueRevision(m_, catalogue_->revision());
    m_.searchModel().searchCatalogueChanged(change);
    // The marks the commit touched are taken in now, so the next visible list is one pass;
    // marks already behind (an edited badge changed since) are read whole next time instead.
    if (!m_.photosModel().visiblePhotosStale_ && m_.photosModel().visible_->marksRevision() == before)
        catalogue_->read(
            [&](const LibraryData& data) { m_.photosModel().visible_->applyChange(change, library_model_calls::filterRevision(m_), data); });
}

PhotoMeta CatalogueModel::meta(const QUrl& photo) const { return catalogue_->meta(LibraryStore::key(photo)); }

void CatalogueModel::flush() {
    writeSessionNow();
    catalogue_->flush();
}

void CatalogueModel::openSource(LibrarySource source) {
    EditedIndex edited = EditedIndex::snapshot();
    // In the source's own order the first photos are the ones on screen and the one opened:
    // only they wait for their files to be asked about, the rest are asked about beside the
    // window (tens of thousands of checks took longer than several frames). Another order
    // may bring any photo first, so there every one is asked about at once.
    const GridOrder order = gridOrder();
    const std::size_t checkFirst = order == GridOrder::source ? kCheckedAtOnce : std::size_t(-1);
    auto listed = catalogue_->read(
        [&](const LibraryData& data) { return sourcePhotos(source, data, edited, probe::defaultBudget, checkFirst); });
    // A smart collection without rules opens nothing and says nothing.
    if (!listed) return;
    if (order != GridOrder::source) {
        listed->photos = catalogue_->read([&](const LibraryData& data) { return inOrder(listed->photos.items(), order, data); });
        listed->keys = {};  // in the list's old order
    }
    const std::size_t count = listed->photos.size();
    const std::size_t uncheckedFrom = listed->unchecked.value_or(count);
    const PhotoList shownList =
        m_.photosModel().present(std::move(listed->photos), std::nullopt, std::move(source), std::move(listed->keys));
    if (listed->toast) m_.showToast(*listed->toast);
    if (uncheckedFrom >= count || shownList.empty()) return;
    const std::uint64_t shown = sourceWrites_;
    // The photos listed for files found gone, and the virtual copies that followed them.
    auto leaveOut = [](ModelState& m, const UrlSet& gone) {
        PhotosModel& photos = m.photosModel();
        const VisiblePhotos& listed = photos.visiblePhotos();
        const std::vector<PhotoItem>& before = m.photos().items();
        std::vector<PhotoItem> kept;
        std::vector<std::string> keys;
        kept.reserve(before.size());
        keys.reserve(before.size());
        UrlSet left;
        const std::optional<int> current = m.currentIndex();
        std::optional<int> now;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const QUrl& url = before[i].url;
            if (gone.count(url) || (url.hasFragment() && copyNumber(url) >= 1 && gone.count(fileOnly(url)))) {
                left.insert(url);
                continue;
            }
            if (current == int(i)) now = int(kept.size());
            kept.push_back(before[i]);
            keys.push_back(listed.key(i));
        }
        if (left.empty()) return;
        UrlSet selection = m.selection(), editedURLs = m.editedURLs();
        for (const QUrl& url : left) {
            selection.erase(url);
            editedURLs.erase(url);
        }
        const int count = int(kept.size());
        photos.installPhotos(std::move(kept), std::make_shared<const std::vector<std::string>>(std::move(keys)));
        if (selection != m.selection()) m.setSelection(std::move(selection));
        if (editedURLs != m.editedURLs()) m.setEditedURLs(std::move(editedURLs));
        if (now) {
            if (now != current) m.setCurrentIndex(now);
        } else if (current && count > 0) {
            // The open photo was one of them: the one now at its place is opened instead.
            m.setCurrentIndex(std::nullopt);
            photos.select(std::min(*current, count - 1));
        }
    };
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<UrlSet>(
        TaskPriority::utility,
        // The photos shown from the first unchecked one's place on: virtual copies only move
        // photos later, so every unchecked photo is among them (with at most a few checked
        // ones and copies, which are gone with their files).
        [shownList, uncheckedFrom] {
            const std::vector<PhotoItem>& shown = shownList.items();
            std::vector<QUrl> unchecked;
            unchecked.reserve(shown.size() - uncheckedFrom);
            for (std::size_t i = uncheckedFrom; i < shown.size(); ++i) unchecked.push_back(shown[i].url);
            UrlSet gone;
            for (std::size_t i : unreachable(unchecked)) gone.insert(unchecked[i]);
            return gone;
        },
        [self, shown, leaveOut](TaskResult<UrlSet> done) {
            // A list shown since, of this source or another, has been checked on its own.
            if (!self || !done.value || done.value->empty() || self->catalogueModel().sourceWrites_ != shown) return;
            leaveOut(*self, *done.value);
        });
}

GridOrder CatalogueModel::gridOrder() const {
    const auto chosen = m_.defaults().text("gridOrder");
    if (chosen == "name") return GridOrder::name;
    if (chosen == "date") return GridOrder::date;
    return GridOrder::source;
}

void CatalogueModel::setGridOrder(GridOrder order) {
    m_.defaults().set("gridOrder", std::string(order == GridOrder::name   ? "name"
                                               : order == GridOrder::date ? "date"
                                                                          : "source"));
    const auto source = library_model_calls::librarySource(m_);
    if (!source) return;
    const auto open = m_.currentURL();
    openSource(*source);
    if (!open) return;
    const auto& photos = m_.photos();
    for (std::size_t i = 0; i < photos.size(); ++i)
        if (photos[i].url == *open) return m_.photosModel().select(int(i));
}

void CatalogueModel::rememberFolder(const std::string& path) { k58::rememberFolder(*catalogue_, path); }

void SearchModel::indexPhotos(const std::vector<QUrl>& urls) {
    std::vector<PhotoItem> items;
    items.reserve(urls.size());
    for (const QUrl& url : urls) items.push_back(PhotoItem{url});
    indexPhotos(PhotoList(std::move(items)));
}

void SearchModel::reindexPhotos(const std::vector<QUrl>& urls) {
    if (urls.empty()) return;
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<std::vector<KnownPair>>(
        TaskPriority::utility,
        [urls] {
            std::vector<KnownPair> facts;
            readFacts(urls, [&](std::vector<KnownPair>&& batch) {
                facts.insert(facts.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
            });
            return facts;
        },
        [self](TaskResult<std::vector<KnownPair>> done) {
            if (!self || !done.value) return;
            replaceFacts(*self->catalogueModel().catalogue_, std::move(*done.value));
        });
}

void SearchModel::indexPhotos(PhotoList list) {
    if (list.empty()) return;
    // Which photos are new is found off the window's thread too: a found list of tens of
    // thousands made as many keys there. Facts only add to the catalogue, so they are stored
    // even when another list is shown by the time they arrive.
    // Photos seen for the first time may be known ones that moved: their candidates are
    // found under the catalogue's lock, the file tests made without it, here off the window.
    QPointer<ModelState> self(&m_);
    struct Read {
        std::vector<QUrl> fresh;
        std::vector<KnownPair> facts;
        std::vector<KeyMove> moved;
    };
    m_.scheduler().run<Read>(
        TaskPriority::utility,
        [list = std::move(list), gate = m_.parts().catalogueGate] {
            const std::vector<QUrl> urls = list.urls();
            Read read;
            {
                std::lock_guard open(gate->lock);
                if (!gate->store) return read;
                read.fresh = gate->store->read([&](const LibraryData& data) {
                    return newPhotos(urls, [&](const std::string& key) { return data.known.count(key) > 0; });
                });
            }
            if (read.fresh.empty()) return read;
            readFacts(read.fresh, [&](std::vector<KnownPair>&& batch) {
                read.facts.insert(read.facts.end(), std::make_move_iterator(batch.begin()),
                                  std::make_move_iterator(batch.end()));
            });
            std::vector<Relink::Candidates> candidates;
            {
                // The model may have closed its catalogue while the facts were read.
                std::lock_guard open(gate->lock);
                if (!gate->store) return read;
                candidates = gate->store->read([&](const LibraryData& d) { return Relink::factMatches(read.facts, d); });
            }
            read.moved = Relink::confirm(candidates);
            return read;
        },
        [self](TaskResult<Read> done) {
            if (!self || !done.value || done.value->facts.empty()) return;
            self->catalogueModel().relinkMoved(done.value->moved);
            storeFacts(*self->catalogueModel().catalogue_, std::move(done.value->facts));
            importSidecars(*self->catalogueModel().catalogue_, done.value->fresh);
            self->searchModel().startSearchIndexing(5);
        });
}

const VisiblePhotos& PhotosModel::visiblePhotos() const {
    if (visiblePhotosStale_) {
        visible_->setPhotoList(m_.photos());
        visiblePhotosStale_ = false;
    }
    return *visible_;
}

std::vector<int> PhotosModel::visibleIndices() const {
    visiblePhotos();
    VisibleContext context;
    context.edited = [this](std::size_t i) { return m_.editedURLs().count(m_.photos()[i].url) > 0; };
    if (!library_model_calls::cull(m_).empty())
        context.cull = [this](std::size_t i) -> std::optional<CullMarks> {
            auto it = library_model_calls::cull(m_).find(m_.photos()[i].url);
            if (it == library_model_calls::cull(m_).end()) return std::nullopt;
            return CullMarks{it->second.best, it->second.blurry};
        };
    context.contentMatches = [this](std::size_t i, const QString& search) {
        return m_.searchModel().contentMatches(m_.photos()[i].url, search.toStdString());
    };
    return m_.catalogueModel().catalogue_->read([&](const LibraryData& data) {
        return visible_->indices(library_model_calls::filterRevision(m_), library_model_calls::libraryFilter(m_), library_model_calls::searchText(m_), data, context);
    });
}

std::optional<VisibleStamp> PhotosModel::visibleStamp() const { return visible_->stamp(); }

namespace {

// Nothing is hidden: no search typed and the filter neutral.
bool showsEverything(const ModelState& m) {
    const std::string& q = library_model_calls::searchText(m);
    const bool blank = q.find_first_not_of(" \t") == std::string::npos;
    return blank && !library_model_calls::libraryFilter(m).isActive();
}

}  // namespace

bool PhotosModel::indexShown(int index) const {
    if (index < 0 || index >= int(m_.photos().size())) return false;
    if (showsEverything(m_)) return true;
    const std::vector<int> visible = visibleIndices();
    return std::binary_search(visible.begin(), visible.end(), index);
}

std::vector<QUrl> PhotosModel::shownOf(const std::vector<QUrl>& urls) const {
    if (urls.empty() || showsEverything(m_)) return urls;
    const std::vector<int> visible = visibleIndices();
    std::vector<char> shown(m_.photos().size(), 0);
    for (int i : visible) shown[std::size_t(i)] = 1;
    const VisiblePhotos& list = visiblePhotos();
    std::vector<QUrl> out;
    for (const QUrl& url : urls) {
        bool on = false;
        list.eachIndexOf(LibraryStore::key(url), [&](std::size_t i) { on = on || (i < shown.size() && shown[i]); });
        if (on) out.push_back(url);
    }
    return out;
}

void PhotosModel::dropHiddenSelection() {
    if (m_.selection().empty() || showsEverything(m_)) return;
    const std::vector<QUrl> chosen(m_.selection().begin(), m_.selection().end());
    const std::vector<QUrl> kept = shownOf(chosen);
    if (kept.size() != chosen.size()) m_.setSelection(UrlSet(kept.begin(), kept.end()));
}

CatalogueModel::CatalogueModel(ModelState& model) : m_(model) {}

CatalogueModel::~CatalogueModel() = default;

}  // namespace k58
