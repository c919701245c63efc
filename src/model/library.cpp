// Bringing photos into the window: files and folders handed over by the user, and a photo
// list installed for a library source.
#include "model/model_state.h"
#include "model/app_model_state.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/match_model.h"
#include "model/looks_calls.h"
#include "model/catalogue_model.h"
#include "model/search_model.h"
#include "model/import_model.h"
#include "model/library_model_calls.h"

#include "edit/edit_store.h"
#include "edit/key_memo.h"
#include "library/catalogue_store.h"
#include "library/edit_sidecar_import.h"
#include "library/edited_index.h"
#include "library/library_filter.h"
#include "library/photo_library.h"
#include "library/source_list.h"
#include "library/virtual_copies.h"
#include "platform/file_url.h"
#include "platform/parallel.h"
#include "platform/video.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace k58 {

namespace {

// The URL with "." and ".." segments resolved, so two spellings of a path compare equal.
QUrl standardisedLibrary(const QUrl& url) {
    QUrl out = urlOfPath(cleanPathBytes(pathOfUrl(url).native()));
    out.setFragment(url.fragment());
    return out;
}

std::filesystem::path pathOf(const QUrl& url) { return pathOfUrl(url); }

// At most the photos a long list asks about at once (CatalogueModel::openSource).
constexpr std::size_t kLearntAtOnce = 1024;
// The strip's thumbnails wished for at once (PhotosModel::loadStripThumbnails).
constexpr std::size_t kStripThumbsAtOnce = 40;

// Whether a photo of the list may have virtual copies: for a list made of keys, read off its
// keys, so a long list stays unmade when only other photos have copies.
bool mayHaveCopies(const PhotoList& list, const LibraryData& data) {
    if (data.copies.empty()) return false;
    const auto& keys = list.keys();
    if (!keys || keys->size() != list.size()) return true;
    std::atomic<bool> any = false;
    constexpr std::size_t perTask = 4096;
    parallelFor((keys->size() + perTask - 1) / perTask, [&](std::size_t task) {
        for (std::size_t i = task * perTask; i < std::min(keys->size(), (task + 1) * perTask) && !any.load(std::memory_order_relaxed); ++i) {
            const std::string& key = (*keys)[i];
            if (key.find("#copy-") != std::string::npos) continue;  // a copy itself
            const auto it = data.copies.find(key);
            if (it != data.copies.end() && it->second >= 1) any = true;
        }
    });
    return any.load();
}

}  // namespace

namespace {

// What the user just opened is shown whole: a search typed for the last list would hide it.
void clearSearchFor(ModelState& m) {
    if (!library_model_calls::searchText(m).empty()) library_model_calls::setSearchText(m, {});
}

}  // namespace

void PhotosModel::open(const std::vector<QUrl>& urls) {
    std::error_code ec;
    if (urls.size() == 1 && std::filesystem::is_directory(pathOf(urls[0]), ec)) {
        std::string folder = cleanPathBytes(pathOf(urls[0]).native());
        auto list = PhotoLibrary::photos(folder);
        if (list.empty()) {
            m_.showToast("No photos found there.");
            return;
        }
        clearSearchFor(m_);
        present(std::move(list), std::nullopt, LibrarySource::folder(folder));
        return;
    }
    std::vector<PhotoItem> list;
    std::optional<QUrl> start;
    bool inItsFolder = false;
    if (urls.size() == 1 && PhotoLibrary::isPhoto(urls[0]) && !PhotoLibrary::isSpecialFile(pathOf(urls[0]))) {
        start = standardisedLibrary(urls[0]);
        std::filesystem::path parent = pathOf(*start).parent_path();
        list = PhotoLibrary::photos(parent);
        inItsFolder = std::any_of(list.begin(), list.end(),
                                  [&](const PhotoItem& p) { return standardisedLibrary(p.url) == *start; });
        if (!inItsFolder) list = {PhotoItem{urls[0]}};
    } else {
        // Several items, or one that is neither a folder nor a photo: folders and FIFOs are dropped.
        for (const auto& url : urls)
            if (!std::filesystem::is_directory(pathOf(url), ec) && PhotoLibrary::isPhoto(url) &&
                !PhotoLibrary::isSpecialFile(pathOf(url)))
                list.push_back(PhotoItem{url});
    }
    if (list.empty()) {
        m_.showToast("No photos found there.");
        return;
    }
    LibrarySource source = LibrarySource::all();
    // One photo opened shows its folder, also when it is alone there (a clip in a folder of
    // its own), so the folder is listed under Folders and found again.
    if (urls.size() == 1 && start && inItsFolder) {
        source = LibrarySource::folder(cleanPathBytes(pathOf(*start).parent_path().native()));
    } else {
        std::vector<std::string> keys;
        for (const auto& p : list) keys.push_back(LibraryStore::key(p.url));
        source = LibrarySource::files(std::move(keys));
    }
    clearSearchFor(m_);
    present(std::move(list), start, source);
}

const VisiblePhotos& PhotosModel::installPhotos(PhotoList list,
                                                std::shared_ptr<const std::vector<std::string>> keys) {
    visible_->offerKeys(std::move(keys));
    // Freeing tens of thousands of URLs took a millisecond or more.
    if (m_.photos().size() > kLearntAtOnce)
        m_.scheduler().detach(TaskPriority::utility, [before = m_.take(&PhotosState::photos)]() mutable { before = {}; });
    m_.setPhotos(std::move(list));
    const VisiblePhotos& listed = visiblePhotos();
    visible_->offerKeys(nullptr);
    return listed;
}

PhotoList PhotosModel::present(PhotoList list, const std::optional<QUrl>& start, LibrarySource source) {
    return present(std::move(list), start, std::move(source), SharedPaths{});
}

PhotoList PhotosModel::present(PhotoList list, const std::optional<QUrl>& start, LibrarySource source, SharedPaths keys) {
    if (list.empty()) {
        m_.showToast(emptySourceMessage(source));
        return {};
    }
    looks_calls::leaveLookEditing(m_);
    m_.matchModel().leaveMatch();
    saveCurrent();
    EditedIndex edited = EditedIndex::snapshot();
    // Each photo's virtual copies follow it; a copy exists while its edit file does.
    PhotoList shown = m_.catalogueModel().catalogue_->read([&](const LibraryData& data) {
        // No photo has copies: the list is handed over as it is (a found list runs to tens of
        // thousands, each copied URL a miss in the cache, most not made yet).
        if (!mayHaveCopies(list, data)) return std::move(list);
        return PhotoList(withVirtualCopies(list, data, [&](const QUrl& copy) { return edited.contains(copy); }));
    });
    // The keys fit the list only when no copy joined it; the visible list takes them for
    // this very list, which it is made of at once.
    const bool offered = keys.size() == shown.size();
    UrlSet marked;
    {
        const VisiblePhotos& listed = installPhotos(std::move(shown), offered ? keys.shared() : nullptr);
        if (edited.size() > 0)
            for (std::size_t i = 0; i < listed.size(); ++i)
                if (edited.containsKey(listed.key(i))) marked.insert(m_.photos()[i].url);
    }
    const LibrarySource::Kind kind = source.kind;
    // A found list's source holds every photo's key: it is handed over, not copied.
    std::string sourceText = kind == LibrarySource::Kind::collection || kind == LibrarySource::Kind::folder ? source.text : std::string();
    library_model_calls::setLibrarySource(m_, std::move(source));
    library_model_calls::setOpenCollectionName(m_, kind == LibrarySource::Kind::collection ? std::optional(sourceText) : std::nullopt);
    m_.setSelection({});
    library_model_calls::setCull(m_, {});
    resetThumbs();
    // The work beside the window shares the list and makes whatever photos of it are not
    // made yet there, not here.
    const PhotoList listed = m_.photos();
    m_.setEditedURLs(std::move(marked));

    // Edits kept beside photos come in off the main thread; the photos that took one are
    // marked, redrawn, and the open photo takes its edit if it is among them.
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<std::vector<QUrl>>(
        TaskPriority::utility,
        [listed, keys = offered && listed.size() > kLearntAtOnce && !listed.keys() ? visiblePhotos().keys() : nullptr] {
            const std::vector<QUrl> urls = listed.urls();
            // A long list's keys were learnt only for its first photos: the memo learns the
            // rest here from the visible list's own keys, before the sidecars ask for them
            // (a list made of keys taught it each photo it made).
            if (keys) learnKeys(urls, *keys);
            return importEditSidecars(urls);
        },
        [self](TaskResult<std::vector<QUrl>> done) {
            if (!self || !done.value || done.value->empty()) return;
            UrlSet marked = self->editedURLs();
            marked.insert(done.value->begin(), done.value->end());
            self->setEditedURLs(std::move(marked));
            self->photosModel().refreshStripThumbs(*done.value);
            auto current = self->currentURL();
            if (current && std::count(done.value->begin(), done.value->end(), *current) &&
                self->settings() == self->committed()) {
                EditSettings stored = storedEdit(*current);
                self->setApplyingHistory(true);
                self->setSettings(stored);
                self->setApplyingHistory(false);
                self->setCommitted(std::move(stored));
                self->editModel().refreshUndoFlags();
            }
        });
    {
        std::vector<QUrl> first;
        for (std::size_t i = 0; i < std::min<std::size_t>(listed.size(), kStripThumbsAtOnce); ++i) first.push_back(listed[i].url);
        loadStripThumbnails(first);
    }
    m_.searchModel().indexPhotos(listed);
    if (kind == LibrarySource::Kind::folder) m_.catalogueModel().rememberFolder(sourceText);

    std::optional<int> startIndex;
    if (start) {
        QUrl wanted = standardisedLibrary(*start);
        for (std::size_t i = 0; i < m_.photos().size(); ++i)
            if (standardisedLibrary(m_.photos()[i].url) == wanted || m_.photos()[i].url == *start) {
                startIndex = int(i);
                break;
            }
    }
    m_.setCurrentIndex(std::nullopt);
    select(startIndex.value_or(0));
    m_.importModel().stopWatching();
    return listed;
}

}  // namespace k58
