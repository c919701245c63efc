#pragma once
// The library grid: its toolbar above a list view in icon mode over LibraryGridModel, cells
// drawn by GridCellDelegate. Clicks go to the model's selection rules, a double click leaves
// the grid, the context menu marks photos, and the open photo is kept scrolled into view.
// Thumbnails are wished as cells are drawn; wishes for cells scrolled away are withdrawn.
#include <QListView>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QMenu;
class QTimer;

namespace k58 {

class ModelState;
class GridCellDelegate;
class GridToolbar;
class LibraryGridModel;

class LibraryGridView : public QListView {
    Q_OBJECT
public:
    LibraryGridView(ModelState& model, QWidget* parent = nullptr);
    ~LibraryGridView() override;
    LibraryGridModel* gridModel() const { return rows_; }
    // The number of columns laid out for the current width (also written to gridColumns).
    int columns() const;
    // The context menu of a photo, as it is shown (for checks and for the event).
    QMenu* contextMenuFor(int photoIndex, QWidget* parent);
    // Adds a photo's own actions at the end of its menu; the window provides them.
    void setPhotoActions(std::function<void(QMenu*, const QUrl&)> add) { photoActions_ = std::move(add); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = QList<int>()) override;

private:
    void relayout();
    // The first and last row on screen (first past last when none is); none before the
    // rows are laid out.
    std::optional<std::pair<int, int>> shownRows();
    void scrollToCurrent();
    void withdrawHiddenWishes();

    ModelState& model_;
    LibraryGridModel* rows_;
    GridCellDelegate* delegate_;
    QTimer* wishes_;
    std::function<void(QMenu*, const QUrl&)> photoActions_;
};

class LibraryGrid : public QWidget {
    Q_OBJECT
public:
    LibraryGrid(ModelState& model, QWidget* parent = nullptr);
    LibraryGridView* view() const { return view_; }
    GridToolbar* toolbar() const { return toolbar_; }

private:
    GridToolbar* toolbar_;
    LibraryGridView* view_;
};

}  // namespace k58
