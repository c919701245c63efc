#pragma once
// The library sidebar's rows as an item model: sections Library, Folders, Calendar, People
// (one row that holds the people section's widget), the search-reading status line,
// Collections, Smart collections and Watching, each rebuilt alone when what it shows changes. Rows carry their source (a click opens it), a count, and whether they stand for a
// missing folder. Recent folders are checked for existence off the window's thread.
#include <QAbstractItemModel>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "library/library_source.h"
#include "model/model_row_fwd.h"

namespace k58 {

class ModelState;
struct CatalogueChange;
struct LibraryData;

struct SidebarRow {
    // panel: a row that holds a widget of its own (the people section); status: a line of
    // progress outside any section; watching: the watched folder with its "Stop".
    enum class Kind { section, source, hint, missingFolder, panel, status, watching };
    Kind kind = Kind::source;
    std::string title;
    std::optional<std::int64_t> count;
    std::optional<LibrarySource> source;
    std::string path;       // a folder row's folder
    std::string calendarKey;  // a calendar row's key
    std::vector<std::unique_ptr<SidebarRow>> children;
    SidebarRow* parent = nullptr;
};

class SidebarModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { kindRole = Qt::UserRole + 1, countRole, selectedRole, symbolRole };
    enum Section { library, folders, calendar, people, indexStatus, collections, smart, watching, sectionCount };

    explicit SidebarModel(ModelState& model, QObject* parent = nullptr);
    ~SidebarModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const SidebarRow* row(const QModelIndex& index) const;
    QModelIndex sectionIndex(Section s) const { return index(int(s), 0); }
    // The titles of a section's rows (for checks).
    std::vector<std::string> titles(Section s) const;
    // Which recent folders were found missing by the last check.
    void setMissingFolders(std::set<std::string> missing);
    // Whether a top-level row is shown: the status line while the library is read for search,
    // Watching while a folder is watched; every other section always.
    bool shown(Section s) const;
    // The "+" of a section's header: its help text, none for a section without one.
    static std::optional<std::string> sectionAction(Section s);
Q_SIGNALS:
    // A row's shown state may have changed (see shown()).
    void shownChanged();

public:
    // How often each section was rebuilt.
    int rebuilds(Section s) const { return rebuilds_[s]; }

private:
    void rebuild(Section s, const LibraryData& data);
    void rebuildAll();
    void catalogueChanged(const CatalogueChange& change);
    void checkFolders();
    void modelChanged(ModelRow prop);

    ModelState& model_;
    SidebarRow root_;
    std::set<std::string> missing_;
    int listener_ = 0;
    int rebuilds_[sectionCount] = {};
};

}  // namespace k58
