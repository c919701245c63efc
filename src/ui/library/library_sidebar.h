#pragma once
// The library sidebar (228 px): the search field, the sections of SidebarModel in a tree
// drawn by a small delegate (titles truncated in the middle, counts in fixed-width digits,
// the shown source highlighted), and the Import and Open buttons. A click opens the row's
// source; a missing folder asks where it is now.
#include <QPoint>
#include <QWidget>

#include "ui/library/sidebar_model.h"

class QLineEdit;
class QTreeView;

namespace k58 {

class ModelState;
class PeopleSection;

class LibrarySidebar : public QWidget {
    Q_OBJECT
public:
    explicit LibrarySidebar(ModelState& model, QWidget* parent = nullptr);
    SidebarModel* rows() const { return rows_; }
    QTreeView* tree() const { return tree_; }
    QLineEdit* searchField() const { return search_; }
    static constexpr int width = 228;

    // What a section's "+" does: open a folder, a new collection, a new smart collection.
    void sectionAction(SidebarModel::Section s);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void activated(const QModelIndex& index);
    void openFolder();
    void contextMenu(const QPoint& at);

    ModelState& model_;
    SidebarModel* rows_;
    QTreeView* tree_;
    QLineEdit* search_;
    // Lays the rows out again when the indexing status needs another number of lines.
    void fitStatus();
    PeopleSection* people_ = nullptr;
    int statusLines_ = 1;
    QPoint pressAt_;
};

// The "New collection" alert; creates the collection on Create.
void askForNewCollection(ModelState& model, QWidget* parent);
// Asks before a smart collection's rules are removed; true when they were.
bool deleteSmartCollection(ModelState& model, const std::string& name, QWidget* parent);

}  // namespace k58
