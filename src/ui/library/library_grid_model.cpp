#include "ui/library/library_grid_model.h"

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_filter.h"
#include "model/catalogue_model.h"
#include "model/core_calls.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_selection.h"
#include "model/core_ids_photos.h"
#include "model/model_row_type.h"
#include "model/photos_model.h"
#include "model/library_model_calls.h"
#include "platform/parallel.h"
#include "ui/library/grid_text.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <iterator>

namespace k58 {

LibraryGridModel::LibraryGridModel(ModelState& model, QObject* parent) : QAbstractListModel(parent), model_(model) {
    namespace P = core;
    refreshRows();
    core_calls::onChanged(model_, ChangeGroup::photos, this, [this](CoreProp p) {
        if (p == P::photos || p == P::editedURLs) {
            refreshRows(p == P::photos);
            if (p == P::editedURLs) changedMembers(shownEdited_, core_calls::editedURLs(model_));
        } else if (p == P::stripThumbs) {
            // A reset empties the map at once; single stores come with thumbnailChanged.
            if (core_calls::stripThumbs(model_).empty()) changedAll();
        } else if (p == P::currentIndex) {
            auto now = core_calls::currentURL(model_);
            // The rows of a long list not drawn since they were rebuilt are drawn whole anyway.
            if (!skipsLookups()) {
                std::vector<QUrl> moved;
                for (const auto& u : {shownCurrent_, now})
                    if (u) moved.push_back(*u);
                changedRowsOf(moved);
            }
            shownCurrent_ = now;
        } else if (p == P::selection) {
            changedMembers(shownSelection_, core_calls::selection(model_));
        }
    });
    library_model_calls::onChanged(model_, this, [this](ModelRow p) {
        if (p == library_model_calls::filterRevisionRow() || p == library_model_calls::libraryFilterRow() || p == library_model_calls::searchTextRow()) refreshRows();
        if (p == library_model_calls::cullRow()) changedAll();
    });
    core_calls::onThumbnailChanged(model_, this, [this](const QUrl& url) {
        if (auto row = rowOf(url)) changedRow(*row);
    });
    // Called on the thread that commits, which for the window's marks is this one.
    listener_ = core_calls::catalogueModel(model_).catalogue().addListener([this](const CatalogueChange& change) {
        QMetaObject::invokeMethod(this, [this, change] { catalogueChanged(change); }, Qt::AutoConnection);
    });
    shownCurrent_ = core_calls::currentURL(model_);
    shownSelection_ = core_calls::selection(model_);
    shownEdited_ = core_calls::editedURLs(model_);
}

LibraryGridModel::~LibraryGridModel() { core_calls::catalogueModel(model_).catalogue().removeListener(listener_); }

int LibraryGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant LibraryGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const int i = rows_[std::size_t(index.row())];
    if (i < 0 || i >= int(core_calls::photos(model_).size())) return {};
    const PhotoItem& item = core_calls::photos(model_)[std::size_t(i)];
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(item.name());
        case Qt::AccessibleTextRole:
            return QString::fromStdString(cellAccessibleLabel(item.name(), core_calls::catalogueModel(model_).meta(item.url)));
        case Qt::ToolTipRole: {
            auto bad = core_calls::unreadable(model_).find(item.url);
            if (bad == core_calls::unreadable(model_).end()) return {};
            return QString::fromStdString(unreadableTip(item.name(), bad->second));
        }
        case photoIndexRole: return i;
        case urlRole: return item.url;
        default: return {};
    }
}

std::optional<int> LibraryGridModel::rowOf(const QUrl& url) const { return rowOfKey(LibraryStore::key(url)); }

std::optional<int> LibraryGridModel::rowOfKey(const std::string& key) const {
    // Rows ascend with photo indices: each index the key is listed at is looked up among the
    // rows, and kept only when the row shows that key (a list newer than the rows is about to
    // reset them anyway).
    std::optional<int> found;
    const VisiblePhotos& listed = core_calls::photosModel(model_).visiblePhotos();
    listed.eachIndexOf(key, [&](std::size_t i) {
        auto at = std::lower_bound(rows_.begin(), rows_.end(), int(i));
        if (at == rows_.end() || *at != int(i)) return;
        const auto row = std::size_t(at - rows_.begin());
        if (rowKey(row) == key) found = int(row);
    });
    return found;  // a photo listed twice: its last row, as before
}

std::optional<int> LibraryGridModel::rowOfPhoto(int photoIndex) const {
    auto at = std::lower_bound(rows_.begin(), rows_.end(), photoIndex);
    if (at == rows_.end() || *at != photoIndex) return std::nullopt;
    const auto row = std::size_t(at - rows_.begin());
    // Rows older than the list (about to reset) may show another photo at that index.
    const VisiblePhotos& listed = core_calls::photosModel(model_).visiblePhotos();
    if (std::size_t(photoIndex) >= listed.size() || rowKey(row) != listed.key(std::size_t(photoIndex))) return std::nullopt;
    return int(row);
}

void LibraryGridModel::refreshRows(bool newList) {
    std::vector<int> rows = core_calls::photosModel(model_).visibleIndices();
    const VisiblePhotos& listed = core_calls::photosModel(model_).visiblePhotos();
    auto sameKeys = [&] {
        if (listed.keys() == rowKeys_) return true;
        // In slices across the pool: the same search again compares tens of thousands of
        // keys, each a miss in the cache.
        constexpr std::size_t perTask = 4096;
        std::atomic<bool> same = true;
        parallelFor((rows.size() + perTask - 1) / perTask, [&](std::size_t task) {
            for (std::size_t r = task * perTask; r < std::min(rows.size(), (task + 1) * perTask) && same.load(std::memory_order_relaxed); ++r)
                if (listed.key(std::size_t(rows[r])) != rowKey(r)) same = false;
        });
        return same.load();
    };
    if (rows == rows_ && rowKeys_) {
        if (!newList) return;
        // The same indices over a list in another order are other photos: the rows go too.
        if (sameKeys()) {
            // The same photos: the rows read the new list's keys, so the next list compares
            // with them by their address.
            rowKeys_ = listed.keys();
            return;
        }
    }
    beginResetModel();
    // Every row is drawn anew: what they show of the selection and the edits is now's.
    shownSelection_ = core_calls::selection(model_);
    shownEdited_ = core_calls::editedURLs(model_);
    rowKeys_ = listed.keys();
    rows_ = std::move(rows);
    ++resets_;
    endResetModel();
    if (!freshRows_) {
        freshRows_ = true;
        QTimer::singleShot(0, this, [this] { painted(); });
    }
}

bool LibraryGridModel::skipsLookups() const {
    // Rows not drawn since they were rebuilt are drawn whole anyway: a new list of tens of
    // thousands has its rows looked up for none of them (its key index is made at the first
    // lookup, in the frame that shows it).
    constexpr std::size_t kLong = 256;
    return freshRows_ && rows_.size() > kLong;
}

void LibraryGridModel::changedRow(int row) {
    QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at);
}

void LibraryGridModel::changedAll() {
    if (!rows_.empty() && !freshRows_) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
}

void LibraryGridModel::changedMembers(std::set<QUrl>& shown, const std::set<QUrl>& now) {
    if (shown == now) return;
    if (skipsLookups()) {
        shown = now;
        return;
    }
    std::vector<QUrl> moved;
    std::set_symmetric_difference(shown.begin(), shown.end(), now.begin(), now.end(), std::back_inserter(moved));
    shown = now;
    // A repaint of every row costs the view a pass over all of them: only past a few hundred
    // photos is that the cheaper way.
    constexpr std::size_t kOneByOne = 256;
    if (moved.size() > kOneByOne) return changedAll();
    changedRowsOf(moved);
}

void LibraryGridModel::changedRowsOf(const std::vector<QUrl>& urls) {
    // A long list's key index is made at its first lookup, which for tens of thousands of
    // keys costs milliseconds in the frame: a few photos are found in one pass over the rows'
    // keys instead, and the index waits for a lookup beside the frame (a thumbnail stored).
    constexpr std::size_t kScanned = 8, kLong = 256;
    if (urls.size() > kScanned || rows_.size() <= kLong || core_calls::photosModel(model_).visiblePhotos().keysIndexed()) {
        for (const QUrl& url : urls)
            if (auto row = rowOf(url)) changedRow(*row);
        return;
    }
    std::vector<std::string> keys;
    keys.reserve(urls.size());
    for (const QUrl& url : urls) keys.push_back(LibraryStore::key(url));
    std::vector<int> found(keys.size(), -1);
    std::size_t from = 0, to = rows_.size();
    if (shownRows_)
        if (const auto shown = shownRows_()) {
            from = std::size_t(std::clamp(shown->first, 0, int(rows_.size())));
            to = std::size_t(std::clamp(shown->second + 1, int(from), int(rows_.size())));
        }
    for (std::size_t r = from; r < to; ++r) {
        const std::string& key = rowKey(r);
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (key == keys[k]) found[k] = int(r);  // a photo listed twice: its last row looked at
    }
    for (int row : found)
        if (row >= 0) changedRow(row);
}

void LibraryGridModel::catalogueChanged(const CatalogueChange& change) {
    // Which photos are visible may have changed with the marks; the model's own listener has
    // raised the filter revision by now, so the rows are already right.
    refreshRows();
    if (change.replaced) {
        changedAll();
        return;
    }
    for (const auto& [key, before] : change.meta)
        if (auto row = rowOfKey(key)) changedRow(*row);
}

}  // namespace k58
