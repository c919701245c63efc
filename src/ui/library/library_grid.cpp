/*
 * Shows the photos as a scrolling grid of icons, with rows from LibraryGridModel and cells painted
 * by GridCellDelegate, under a GridToolbar. The selection and the current photo live in the model
 * state: clicks are passed on to it, and the list view's own selection is switched off. relayout()
 * derives cell size, columns and margins whenever the width or the thumbnail size changes, and
 * records the column count in the model. Scrolling starts a short timer, after which thumbnail
 * wishes for photos out of sight are withdrawn.
 */
#include "ui/library/library_grid.h"

#include "ui/commands/commands.h"
#include "ui/commands/window_menus.h"
#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_marks.h"
#include "model/catalogue_model.h"
#include "model/core_calls.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_selection.h"
#include "model/core_ids_photos.h"
#include "model/model_row_type.h"
#include "model/photos_model.h"
#include "model/snapshots_calls.h"
#include "model/library_model_calls.h"
#include "ui/controls/box_layout.h"
#include "ui/library/grid_cell.h"
#include "ui/library/grid_text.h"
#include "ui/library/grid_toolbar.h"
#include "ui/library/library_grid_model.h"
#include "ui/controls/theme.h"

#include <QContextMenuEvent>
#include <QInputDialog>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace k58 {

LibraryGridView::LibraryGridView(ModelState& model, QWidget* parent)
    : QListView(parent), model_(model), rows_(new LibraryGridModel(model, this)), delegate_(new GridCellDelegate(model, this)),
      wishes_(new QTimer(this)) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    // Lets QListView measure one item and use its size for the rest, which matters with a long
    // list.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    // Keeping the bar on at all times holds the width for cells steady as the list grows or
    // shrinks.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(false);
    setModel(rows_);
    setItemDelegate(delegate_);
    viewport()->setAutoFillBackground(false);
    setStyleSheet("QListView { background: transparent; }");

    // Each scroll step restarts the 120 ms, so the pass over the rows runs once scrolling pauses,
    // not on every step.
    wishes_->setSingleShot(true);
    wishes_->setInterval(120);
    connect(wishes_, &QTimer::timeout, this, [this] { withdrawHiddenWishes(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { wishes_->start(); });
    // The callback captures this view, which is why the destructor replaces it with an empty one.
    rows_->setShownRows([this] { return shownRows(); });
    library_model_calls::onChanged(model_, this, [this](ModelRow p) {
        if (p == library_model_calls::gridSizeRow()) relayout();
    });
    core_calls::onChanged(model_, ChangeGroup::photos, this, [this](CoreProp p) {
        if (p == core::currentIndex) scrollToCurrent();
    });
    relayout();
}

// The rows outlive the view's own part of it: they ask it nothing more.
LibraryGridView::~LibraryGridView() { rows_->setShownRows({}); }

// Counts from the widget's full width, not the viewport's. relayout() changes the viewport through
// its margins, so counting from there would feed its result back into the count.
int LibraryGridView::columns() const { return gridColumnCount(width(), library_model_calls::gridSize(model_)); }

void LibraryGridView::relayout() {
    const double s = library_model_calls::gridSize(model_);
    const QSize cell = GridCellGeometry::cellSize(s);
    setGridSize(cell);
    // The cells are centred: what is left of the width beside the columns is split evenly.
    const int c = columns();
    const int used = c * cell.width();
    const int bar = verticalScrollBar()->sizeHint().width();
    // The right margin is smaller by the scroll bar, which already takes room there. In a width of
    // 1000, six cells of 162 and a 14 px bar leave 14 px: 7 on the left, and max(0, 7 - 14) = 0 on
    // the right.
    const int side = std::max(4, (width() - bar - used) / 2);
    setViewportMargins(side, 4, std::max(0, side - bar), 4);
    // Written only when the count differs, so resizing within the same number of columns does not
    // touch the model.
    if (library_model_calls::gridColumns(model_) != c) library_model_calls::setGridColumns(model_, c);
    doItemsLayout();
}

// Setting the margins can resize the viewport and bring control back here. The second pass starts
// from the same widget width, so it arrives at the same margins and the cycle ends.
void LibraryGridView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    relayout();
}

void LibraryGridView::paintEvent(QPaintEvent* event) {
    rows_->painted();
    QListView::paintEvent(event);
}

void LibraryGridView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // A change to many rows repaints those on screen. The view's own pass over the range
    // measures every row's rectangle and size, which for tens of thousands of photos takes
    // longer than a frame; rows off screen are drawn afresh when they come into view.
    constexpr int kMany = 256;
    const int rows = model() ? model()->rowCount() : 0;
    // Up to 256 rows take the normal path, since the difference of the two ends is one less than
    // the count.
    if (!topLeft.isValid() || !bottomRight.isValid() || bottomRight.row() - topLeft.row() < kMany || rows == 0)
        return QListView::dataChanged(topLeft, bottomRight, roles);
    const auto shown = shownRows();
    if (!shown) return QListView::dataChanged(topLeft, bottomRight, roles);
    // Cuts the change down to the rows on screen: rows 0 to 9999 changed with 40 to 75 shown
    // passes on 40 to 75. If the two ranges do not meet, nothing is passed on.
    const int from = std::max(topLeft.row(), shown->first);
    const int to = std::min(bottomRight.row(), shown->second);
    if (from <= to) QListView::dataChanged(model()->index(from, 0), model()->index(to, 0), roles);
}

// Returns the first and last row on screen, both included, or nothing when there are no rows or
// the first has no rectangle yet. Two binary searches look at about 16 rectangles each for 50,000
// rows.
std::optional<std::pair<int, int>> LibraryGridView::shownRows() {
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0 || !visualRect(model()->index(0, 0)).isValid()) return std::nullopt;
    // The cells run in lines from the top, so their rectangles' edges rise with the row: the
    // first row reaching into the viewport and the last one starting above its bottom.
    const int height = viewport()->height();
    // Needs a test that stays true once it turns true along the rows. It returns the row count if
    // no row passes, so when the list ends above the viewport's bottom, the last row shown is rows
    // - 1.
    auto firstWhere = [&](auto past) {
        int lo = 0, hi = rows;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (past(visualRect(model()->index(mid, 0)))) hi = mid;
            else lo = mid + 1;
        }
        return lo;
    };
    const int from = firstWhere([](const QRect& r) { return r.bottom() >= 0; });
    const int to = firstWhere([&](const QRect& r) { return r.top() >= height; }) - 1;
    return std::pair(from, to);
}

void LibraryGridView::scrollToCurrent() {
    // Found by its index: a long list's key index is not made for it in the frame it opens.
    auto current = core_calls::currentIndex(model_);
    if (!current) return;
    // Photo indices and rows differ, so the index is mapped first; a photo without a row causes no
    // scrolling. EnsureVisible moves the view no further than needed.
    if (auto row = rows_->rowOfPhoto(*current)) scrollTo(rows_->index(*row), QAbstractItemView::EnsureVisible);
}

void LibraryGridView::withdrawHiddenWishes() {
    // Keep what is on screen and a row either side.
    const QRect area = viewport()->rect().adjusted(0, -gridSize().height(), 0, gridSize().height());
    std::unordered_set<std::string> keep;
    // Visits all rows, unlike shownRows(), which is one more reason to run it from the timer. The
    // keys are gathered first so that each wish needs just a set lookup.
    for (int r = 0; r < rows_->rowCount(); ++r)
        if (visualRect(rows_->index(r)).intersects(area))
            keep.insert(LibraryStore::key(core_calls::photos(model_)[std::size_t(rows_->photoIndex(r))].url));
    core_calls::photosModel(model_).withdrawThumbWishes([&](const QUrl& u) { return keep.count(LibraryStore::key(u)) > 0; });
}

// The base class is not called, so QListView's own press handling stays out of it. Buttons other
// than the left leave the selection alone.
void LibraryGridView::mousePressEvent(QMouseEvent* event) {
    QModelIndex at = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton) return;
    // A click between the photos selects none of them; the open photo stays open.
    if (!at.isValid()) return core_calls::setSelection(model_, {});
    const Qt::KeyboardModifiers mods = event->modifiers();
    core_calls::photosModel(model_).click(rows_->photoIndex(at.row()), mods & Qt::ControlModifier, mods & Qt::ShiftModifier);
}

// The first press of a double click has already gone through mousePressEvent(), so the photo was
// clicked before the grid is left.
void LibraryGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (indexAt(event->position().toPoint()).isValid() && event->button() == Qt::LeftButton) library_model_calls::setGridMode(model_, false);
}

// An index out of range gives an empty menu rather than null, so callers can use the result
// unchecked. The photo's address and marks are copied, because the photo list may change while the
// menu is open.
QMenu* LibraryGridView::contextMenuFor(int photoIndex, QWidget* parent) {
    auto* menu = new QMenu(parent);
    if (photoIndex < 0 || photoIndex >= int(core_calls::photos(model_).size())) return menu;
    const QUrl url = core_calls::photos(model_)[std::size_t(photoIndex)].url;
    const PhotoMeta m = core_calls::catalogueModel(model_).meta(url);
    ModelState* model = &model_;

    fillMenu(menu, markMenuItems(MenuContext{model_, nullptr, {}}, true), MenuState{model_, nullptr});
    menu->addSeparator();
    std::vector<MenuItem> compare;
    if (core_calls::currentURL(model_) != url) {
        MenuItem reference = commandItem(command("photo.useAsReference"), false);
        // Takes the command's title but drops its disabled test and replaces its action, so that
        // it applies to the photo under the pointer instead of the command's usual target.
        reference.disabled = {};
        reference.action = [url](const MenuState& s) { snapshots_calls::setReference(s.model, url); };
        compare.push_back(std::move(reference));
    }
    if (core_calls::selection(model_).size() >= 2) compare.push_back(commandItem(command("photo.survey"), false));
    fillMenu(menu, compare, MenuState{model_, nullptr});
    menu->addAction(m.caption.empty() ? "Add Caption…" : "Edit Caption…", [model, caption = m.caption, this] {
        // ok tells Cancel from an empty text: Cancel changes nothing, while confirming an empty
        // field passes an empty caption on.
        bool ok = false;
        QString text = QInputDialog::getText(this, "Caption", "Caption", QLineEdit::Normal, QString::fromStdString(caption), &ok);
        if (ok) core_calls::catalogueModel(*model).setCaption(text.toStdString());
    });
    if (std::string title = removeKeywordsTitle(m.keywords); !title.empty())
        menu->addAction(menuText(title), [model, url] { core_calls::catalogueModel(*model).removeKeywords(url); });
    // Optional hook for entries supplied from outside; without it the menu gets no trailing
    // separator.
    if (photoActions_) {
        menu->addSeparator();
        photoActions_(menu, url);
    }
    return menu;
}

void LibraryGridView::contextMenuEvent(QContextMenuEvent* event) {
    QModelIndex at = indexAt(event->pos());
    if (!at.isValid()) return;
    QMenu* menu = contextMenuFor(rows_->photoIndex(at.row()), this);
    // popup() returns at once, so the menu cannot live on the stack. A new one is made per right
    // click, and without this attribute they would pile up until the view is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

LibraryGrid::LibraryGrid(ModelState& model, QWidget* parent)
    : QWidget(parent), toolbar_(new GridToolbar(model, this)), view_(new LibraryGridView(model, this)) {
    auto* layout = columnLayout(this, {12, 12, 12, 12}, 10);
    layout->addWidget(toolbar_);
    // The stretch of 1 gives the view the height that the toolbar leaves, also when the filters
    // wrap onto more lines.
    layout->addWidget(view_, 1);
}

}  // namespace k58
