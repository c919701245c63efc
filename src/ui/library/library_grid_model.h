#pragma once
// The library grid's rows over the model: one row per visible photo, in strip order. It holds
// only the visible indices and each row's photo key (a photo's row is found through the photo
// list's own key index); names, marks and thumbnails are
// read from the model when a cell is drawn. Change notices are applied one photo at a time
// (a thumbnail stored, a photo marked); only a change of which photos are visible resets it.
#include <QAbstractListModel>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace k58 {

class ModelState;
struct CatalogueChange;

class LibraryGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { photoIndexRole = Qt::UserRole + 1, urlRole };

    explicit LibraryGridModel(ModelState& model, QObject* parent = nullptr);
    ~LibraryGridModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The photo index of a row, and the row showing a photo (none when it is not visible).
    int photoIndex(int row) const { return rows_[std::size_t(row)]; }
    std::optional<int> rowOf(const QUrl& url) const;
    std::optional<int> rowOfKey(const std::string& key) const;
    // The row showing the photo at an index of the photo list (none when it is not visible).
    std::optional<int> rowOfPhoto(int photoIndex) const;
    ModelState& appModel() const { return model_; }

    // The rows a view shows now, first and last (none shown: first past last), or none when
    // not known: a long list's few changed photos are then looked for among those rows alone,
    // since rows off screen are drawn afresh when they come into view.
    using ShownRows = std::function<std::optional<std::pair<int, int>>()>;
    void setShownRows(ShownRows shown) { shownRows_ = std::move(shown); }

    // How often the rows were rebuilt, for checks that small changes stay small.
    int resets() const { return resets_; }
    // The rows were drawn (or the event loop turned) since they were rebuilt: a repaint of
    // them all is needed again from now on.
    void painted() { freshRows_ = false; }

private:
    // Follows which photos are visible; after a new photo list (`newList`) also what each row
    // holds, since the same indices may then be other photos.
    void refreshRows(bool newList = false);
    // Whether a change of the selection or the open photo needs no rows looked up now.
    bool skipsLookups() const;
    void changedRow(int row);
    // Repaints the rows showing these photos, each photo's last row as rowOf finds it.
    void changedRowsOf(const std::vector<QUrl>& urls);
    void changedAll();
    // Repaints the rows of the photos that entered or left `shown` (all rows when many did),
    // and keeps `now` as what is shown.
    void changedMembers(std::set<QUrl>& shown, const std::set<QUrl>& now);
    void catalogueChanged(const CatalogueChange& change);

    ModelState& model_;
    std::vector<int> rows_;
    // The keys of the photo list the rows were made of, by photo index: shared with the
    // visible list, so a row's key is read there instead of copied for tens of thousands.
    std::shared_ptr<const std::vector<std::string>> rowKeys_;
    const std::string& rowKey(std::size_t row) const { return (*rowKeys_)[std::size_t(rows_[row])]; }
    ShownRows shownRows_;
    int listener_ = 0;
    int resets_ = 0;
    // Rebuilt and not drawn since: every row is drawn anew anyway, so a repaint of all is
    // redundant (a new list brings one for the cull marks and one for the thumbnails).
    bool freshRows_ = false;
    std::optional<QUrl> shownCurrent_;
    // The selection and the edited photos as the rows last showed them.
    std::set<QUrl> shownSelection_, shownEdited_;
};

}  // namespace k58
