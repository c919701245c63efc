#include "ui/library/library_grid_model.h"

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "model/model_state.h"
#include "model/catalogue_model.h"
#include "model/photos_model.h"
#include "ui/library/grid_text.h"

namespace k58 {

LibraryGridModel::LibraryGridModel(ModelState& model, QObject* parent) : QAbstractListModel(parent), model_(model) {
    using P = ModelState::Prop;
    refreshRows();
    connect(&model_, &ModelState::photosChanged, this, [this](ModelState::Prop p) {
        if (p == P::photos || p == P::editedURLs) {
            refreshRows(p == P::photos);
            if (p == P::editedURLs) changedAll();
        } else if (p == P::stripThumbs) {
            // A reset empties the map at once; single stores come with thumbnailChanged.
            if (model_.stripThumbs().empty()) changedAll();
        } else if (p == P::currentIndex) {
            auto now = model_.currentURL();
            for (const auto& u : {shownCurrent_, now})
                if (u)
                    if (auto row = rowOf(*u)) changedRow(*row);
            shownCurrent_ = now;
        } else if (p == P::selection) {
            changedAll();
        }
    });
    connect(&model_, &ModelState::libraryChanged, this, [this](ModelState::Prop p) {
        if (p == P::filterRevision || p == P::libraryFilter || p == P::searchText) refreshRows();
        if (p == P::cull) changedAll();
    });
    connect(&model_, &ModelState::thumbnailChanged, this, [this](const QUrl& url) {
        if (auto row = rowOf(url)) changedRow(*row);
    });
    // Called on the thread that commits, which for the window's marks is this one.
    listener_ = model_.catalogueModel().catalogue().addListener([this](const CatalogueChange& change) {
        QMetaObject::invokeMethod(this, [this, change] { catalogueChanged(change); }, Qt::AutoConnection);
    });
    shownCurrent_ = model_.currentURL();
}

LibraryGridModel::~LibraryGridModel() { model_.catalogueModel().catalogue().removeListener(listener_); }

int LibraryGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant LibraryGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const int i = rows_[std::size_t(index.row())];
    if (i < 0 || i >= int(model_.photos().size())) return {};
    const PhotoItem& item = model_.photos()[std::size_t(i)];
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(item.name());
        case Qt::AccessibleTextRole:
            return QString::fromStdString(cellAccessibleLabel(item.name(), model_.catalogueModel().meta(item.url)));
        case Qt::ToolTipRole: {
            auto bad = model_.unreadable().find(item.url);
            if (bad == model_.unreadable().end()) return {};
            return QString::fromStdString(unreadableTip(item.name(), bad->second));
        }
        case photoIndexRole: return i;
        case urlRole: return item.url;
        default: return {};
    }
}

std::optional<int> LibraryGridModel::rowOf(const QUrl& url) const {
    auto it = rowOfKey_.find(LibraryStore::key(url));
    if (it == rowOfKey_.end()) return std::nullopt;
    return it->second;
}

void LibraryGridModel::refreshRows(bool newList) {
    std::vector<int> rows = model_.photosModel().visibleIndices();
    const auto& photos = model_.photos();
    auto keysOf = [&] {
        std::unordered_map<std::string, int> keys;
        keys.reserve(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) keys[LibraryStore::key(photos[std::size_t(rows[r])].url)] = int(r);
        return keys;
    };
    std::optional<std::unordered_map<std::string, int>> keys;
    if (rows == rows_ && rowOfKey_.size() == rows_.size()) {
        if (!newList) return;
        // The same indices over a list in another order are other photos: the rows go too.
        keys = keysOf();
        if (*keys == rowOfKey_) return;
    }
    beginResetModel();
    rowOfKey_ = keys ? std::move(*keys) : keysOf();
    rows_ = std::move(rows);
    ++resets_;
    endResetModel();
}

void LibraryGridModel::changedRow(int row) {
    QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at);
}

void LibraryGridModel::changedAll() {
    if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
}

void LibraryGridModel::catalogueChanged(const CatalogueChange& change) {
    // Which photos are visible may have changed with the marks; the model's own listener has
    // raised the filter revision by now, so the rows are already right.
    refreshRows();
    if (change.replaced) {
        changedAll();
        return;
    }
    for (const auto& [key, before] : change.meta) {
        auto it = rowOfKey_.find(key);
        if (it != rowOfKey_.end()) changedRow(it->second);
    }
}

}  // namespace k58
