/*
 * Builds the library's sidebar: a search field, a tree of sections, and buttons to import and
 * open. Rows and their state come from SidebarModel, while SidebarDelegate measures and paints
 * them, including the "+", "Stop" and chevrons, which are drawn rather than real widgets. A click
 * therefore takes two steps: the event filter notes where the mouse was pressed, then the tree's
 * clicked signal reaches activated(), which compares that point with the rectangles used for
 * drawing. Actions go to the catalogue, search, photo and import calls on the shared ModelState,
 * and their results return through model notices. Because the tree keeps row heights, whatever
 * changes one has to ask for a new layout.
 */
#include "ui/library/library_sidebar.h"

#include "ui/commands/commands.h"
#include "library/catalogue_store.h"
#include "model/core_calls_selection.h"
#include "model/catalogue_model.h"
#include "model/model_row_type.h"
#include "model/photos_model.h"
#include "model/search_model.h"
#include "model/library_model_calls.h"
#include "model/import_calls.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/library/grid_text.h"
#include "ui/library/missing_folders_sheet.h"
#include "ui/library/people_section.h"
#include "ui/library/sidebar_model.h"
#include "ui/library/smart_collection_sheet.h"
#include "ui/library/open_panel.h"
#include "ui/controls/theme.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace k58 {
namespace {

QString qLibrarySidebar(const std::string& s) { return QString::fromStdString(s); }

// Marks a folder that can't be found: both its symbol and its "Locate…" are drawn in this colour.
const QColor kOrange(255, 149, 0);

// A status too wide for the sidebar goes on with its count on a line of its own, so the count
// is never cut off.
QString statusText(const QString& text, int width) {
    // The last ": " is the break, so an earlier colon stays in the text. "Indexing: 12 of 40" has
    // it at 8: left(9) keeps "Indexing:" and mid(10) gives "12 of 40", dropping the space. Text
    // without ": " stays on one line however wide it is.
    const int colon = text.lastIndexOf(QStringLiteral(": "));
    if (colon < 0 || QFontMetrics(Fonts::p(10.5)).horizontalAdvance(text) <= width) return text;
    return text.left(colon + 1) + '\n' + text.mid(colon + 2);
}

// The lines of the status at the width its row paints it (indented as a top-level row).
int statusLineCount(const QTreeView& tree, const QString& text) {
    // The 24 is what paint() takes off the row: 8 for the row's rounded rectangle and 16 for the
    // text's margins. With a 240 pixel viewport and an indentation of 12 both sides get 204. If
    // the two differ, the row may be given a height for one line and be painted with two.
    return int(statusText(text, tree.viewport()->width() - tree.indentation() - 24).count('\n')) + 1;
}

// Measures and paints each kind of sidebar row. Its geometry is a contract with
// LibrarySidebar::activated(), which hit-tests against stopRect() and actionRect() and against the
// chevron's width, so a part moved in paint() has to move there as well.
class SidebarDelegate : public QStyledItemDelegate {
public:
    // The tree is also the parent: a view doesn't take ownership of its delegate, so this is what
    // deletes it.
    explicit SidebarDelegate(QTreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}
    // Heights must follow the fonts and margins used in paint(). The result is kept by the tree
    // until its next layout, so a changed text, width or embedded widget has no effect on the
    // height until doItemsLayout() runs.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto kind = SidebarRow::Kind(index.data(SidebarModel::kindRole).toInt());
        if (kind == SidebarRow::Kind::hint) {
            // Wrapped over as many lines as it needs.
            const int w = std::max(80, tree_->viewport()->width() - 2 * tree_->indentation() - 16);
            // The 1000 is only room to wrap in; the height returned is the text's own. A hint sits
            // one level below its section, hence two indentations: a 220 pixel viewport gives 220
            // - 24 - 16 = 180, two less than the 182 paint() has, so the painted text doesn't need
            // more lines than were measured.
            QRect text = QFontMetrics(Fonts::p(11)).boundingRect(QRect(0, 0, w, 1000), Qt::TextWordWrap, index.data().toString());
            return QSize(200, text.height() + 10);
        }
        if (kind == SidebarRow::Kind::status) {
            const int lines = statusLineCount(*tree_, index.data().toString());
            return QSize(200, 6 + lines * QFontMetrics(Fonts::p(10.5)).lineSpacing());
        }
        if (kind == SidebarRow::Kind::missingFolder) return QSize(200, 26);
        if (kind == SidebarRow::Kind::panel) {
            // The row is as tall as the widget set on it, and has no height while there is none.
            QWidget* w = tree_->indexWidget(index);
            return QSize(200, w ? w->sizeHint().height() : 0);
        }
        if (kind == SidebarRow::Kind::watching) return QSize(200, 26);
        return QSize(200, kind == SidebarRow::Kind::section ? 28 : 24);
    }
    // Each kind with a look of its own is drawn and returns early; the others share the last part,
    // which fills the row from the left (chevron, symbol) and then gives the title what the
    // trailing text leaves.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        auto kind = SidebarRow::Kind(index.data(SidebarModel::kindRole).toInt());
        // Comes from the model, not from option.state: the tree's own selection is switched off,
        // so the highlight follows what the model says is selected.
        const bool selected = index.data(SidebarModel::selectedRole).toBool();
        QRectF r = QRectF(option.rect).adjusted(2, 1, -6, -1);
        // The view hands the same painter to one row after another, so each early return below has
        // to restore it, or its font, pen and antialiasing would carry over.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QColor fg = Theme::fg();
        if (selected) {
            QColor fill = fg;
            fill.setAlphaF(0.14f);
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawRoundedRect(r, 7, 7);
        }
        if (kind == SidebarRow::Kind::panel) {
            // The widget placed on the row does its own drawing.
            p->restore();
            return;
        }
        if (kind == SidebarRow::Kind::status) {
            p->setFont(Fonts::p(10.5));
            p->setPen(Theme::dim());
            const QRectF text = r.adjusted(8, 0, -8, 0);
            // Broken at the width of the rectangle it is drawn in, which has to equal the width
            // statusLineCount() measured with.
            p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, statusText(index.data().toString(), int(text.width())));
            p->restore();
            return;
        }
        if (kind == SidebarRow::Kind::watching) {
            QRectF dot(r.left() + 8, r.center().y() - 3.5, 7, 7);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(52, 199, 89));
            p->drawEllipse(dot);
            const QFont stopFont = Fonts::p(11, FontWeight::semibold);
            const QRect stop = stopRect(option.rect);
            p->setFont(stopFont);
            p->setPen(fg);
            p->drawText(stop, Qt::AlignVCenter | Qt::AlignRight, "Stop");
            const QFont font = Fonts::p(12);
            QRectF title(dot.right() + 6, r.top(), stop.left() - 6 - (dot.right() + 6), r.height());
            // From 6 pixels after the dot to 6 before "Stop", so a long folder name is elided in
            // the middle and doesn't run under the word.
            p->setFont(font);
            p->drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetricsF(font).elidedText(index.data().toString(), Qt::ElideMiddle, title.width()));
            p->restore();
            return;
        }
        if (kind == SidebarRow::Kind::hint) {
            // A hint is read whole: smaller, wrapped.
            p->setFont(Fonts::p(11));
            p->setPen(Theme::dim());
            p->drawText(r.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, index.data().toString());
            p->restore();
            return;
        }
        if (kind == SidebarRow::Kind::section) {
            p->setFont(Fonts::p(11, FontWeight::semibold));
            p->setPen(Theme::dim());
            p->drawText(r.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
            // Section headers are the tree's top-level rows in the order of the Section enum,
            // which is why the row number can be cast.
            if (SidebarModel::sectionAction(SidebarModel::Section(index.row()))) {
                p->setFont(Fonts::p(13, FontWeight::bold));
                p->drawText(actionRect(option.rect), Qt::AlignCenter, "+");
            }
            p->restore();
            return;
        }
        QRectF content = r.adjusted(6, 0, -4, 0);
        // Calendar years and months open and close by their chevron.
        if (tree_->model()->rowCount(index) > 0) {
            QIcon chevron = symbolIcon(tree_->isExpanded(index) ? "chevron.down" : "chevron.right", Theme::dim());
            chevron.paint(p, QRectF(content.left(), content.center().y() - 5, 10, 10).toRect());
            // The 10 pixel chevron and its gap take 18. Counted from the row's left edge that is 2
            // + 6 + 18 = 26, the limit activated() uses to tell a click on the chevron from one on
            // the title.
            content.setLeft(content.left() + 18);
        }
        const QString symbol = index.data(SidebarModel::symbolRole).toString();
        const bool missing = kind == SidebarRow::Kind::missingFolder;
        if (!symbol.isEmpty()) {
            QIcon icon = symbolIcon(symbol.toStdString(), missing ? kOrange : fg);
            icon.paint(p, QRectF(content.left() + 1, content.center().y() - 7, 14, 14).toRect());
            content.setLeft(content.left() + 16 + 8);
        }
        QString trailing;
        QFont trailingFont = Fonts::mono(10.5);
        QColor trailingColour = Theme::dim();
        if (missing) {
            trailing = "Locate\u2026";
            trailingFont = Fonts::p(10.5, FontWeight::semibold);
            trailingColour = kOrange;
        } else if (QVariant c = index.data(SidebarModel::countRole); c.isValid()) {
            // Validity decides, not the value: a count of zero is shown as 0, and only a row
            // without a count has nothing here.
            trailing = QString::number(c.toLongLong());
        }
        // Measured in the trailing text's own font, plus a 6 pixel gap, so that the title is
        // elided before it reaches the count.
        const double trailingWidth = trailing.isEmpty() ? 0 : QFontMetricsF(trailingFont).horizontalAdvance(trailing) + 6;
        QFont font = Fonts::p(12.5, selected ? FontWeight::semibold : FontWeight::regular);
        QRectF title = content.adjusted(0, 0, -trailingWidth, 0);
        p->setFont(font);
        p->setPen(missing ? Theme::dim() : fg);
        p->drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetricsF(font).elidedText(index.data().toString(), Qt::ElideMiddle, title.width()));
        if (!trailing.isEmpty()) {
            p->setFont(trailingFont);
            p->setPen(trailingColour);
            p->drawText(content, Qt::AlignVCenter | Qt::AlignRight, trailing);
        }
        p->restore();
    }
    // Where the watched folder's "Stop" sits.
    static QRect stopRect(const QRect& row) { return QRect(row.right() - 48, row.top(), 40, row.height()); }
    // Where a section header's "+" sits.
    static QRect actionRect(const QRect& row) { return QRect(row.right() - 26, row.top(), 22, row.height()); }

private:
    QTreeView* tree_;
};

}  // namespace

// Asks for a name in a modal dialog and creates the collection only when it is accepted. The
// message is made from the number of photos selected as the dialog opens. The dialog lives on the
// stack and owns its widgets, so they go with it on return.
void askForNewCollection(ModelState& model, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle("New collection");
    auto* layout = new QVBoxLayout(&dialog);
    auto* message = new QLabel(qLibrarySidebar(newCollectionMessage(core_calls::selection(model).size())), &dialog);
    auto* name = new QLineEdit(&dialog);
    name->setPlaceholderText("Name");
    auto* buttons = new QDialogButtonBox(&dialog);
    // As the default button, Create is also pressed by Return in the name field.
    buttons->addButton("Create", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(message);
    layout->addWidget(name);
    layout->addWidget(buttons);
    if (dialog.exec() == QDialog::Accepted) core_calls::catalogueModel(model).newCollection(name->text().toStdString());
}

// Returns true once the deletion was confirmed and committed, false when the user backed out.
// Cancel is the default button, so a stray Return deletes nothing, and Escape counts as Cancel
// too.
bool deleteSmartCollection(ModelState& model, const std::string& name, QWidget* parent) {
    // Its rules are the user's work and there is no undo for them: ask first.
    auto answer = QMessageBox::question(parent, "Delete smart collection",
                                        qLibrarySidebar("Delete the smart collection \u201c" + name + "\u201d? Its rules can't be brought back."),
                                        QMessageBox::Cancel | QMessageBox::Yes, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes) return false;
    core_calls::catalogueModel(model).catalogue().commit([&](CatalogueEdit& e) { e.smart().erase(name); });
    return true;
}

// Wires the search field, the tree and the buttons. Some steps depend on earlier ones: the tree
// needs its model before sections can be expanded or hidden, or the people panel placed on its
// row.
LibrarySidebar::LibrarySidebar(ModelState& model, QWidget* parent)
    : QWidget(parent), model_(model), rows_(new SidebarModel(model, this)), tree_(new QTreeView(this)),
      search_(new QLineEdit(this)) {
    // This is the class's fixed width, not QWidget::width(); paintEvent() places the edge line by
    // the same number.
    setFixedWidth(width);
    auto* layout = columnLayout(this, {10, 12, 6, 10}, 8);
    search_->setPlaceholderText("Search: names, keywords, \u201cred coat on white\u201d");
    search_->setClearButtonEnabled(true);
    search_->setToolTip("Filters these photos as you type; Return searches all your photos (what's in them, "
                        "colours, names, camera, keywords)");
    search_->addAction(symbolIcon("magnifyingglass", Theme::dim()), QLineEdit::LeadingPosition);
    QAction* searchAll =
        search_->addAction(symbolIcon("rectangle.stack.badge.magnifyingglass", Theme::dim()), QLineEdit::TrailingPosition);
    searchAll->setToolTip("Search all photos (Return)");
    searchAll->setVisible(false);
    connect(searchAll, &QAction::triggered, this, [this] { core_calls::searchModel(model_).searchLibrary(search_->text().toStdString()); });
    // Typing filters at once through the model's search text. Searching all photos waits for
    // Return or the trailing icon, and is only prepared here.
    connect(search_, &QLineEdit::textChanged, this, [this, searchAll](const QString& t) {
        searchAll->setVisible(!t.isEmpty());
        library_model_calls::setSearchText(model_, t.toStdString());
        if (!t.isEmpty()) core_calls::searchModel(model_).prepareLibrarySearch();
    });
    connect(search_, &QLineEdit::returnPressed, this, [this] { core_calls::searchModel(model_).searchLibrary(search_->text().toStdString()); });
    // The field shows the model's text: opening files clears it there.
    library_model_calls::onChanged(model_, this, [this, searchAll](ModelRow p) {
        if (p != library_model_calls::searchTextRow()) return;
        const QString text = QString::fromStdString(library_model_calls::searchText(model_));
        // Typing sets the model's text, and its notice comes back here with the same text;
        // stopping then ends the round trip and leaves the cursor where it is.
        if (search_->text() == text) return;
        // With the field's signals blocked, the new text isn't sent back to the model. The
        // textChanged handler doesn't run either, so the icon's visibility is set by hand below.
        const QSignalBlocker quiet(search_);
        search_->setText(text);
        searchAll->setVisible(!text.isEmpty());
    });
    layout->addWidget(search_);

    tree_->setModel(rows_);
    tree_->setItemDelegate(new SidebarDelegate(tree_));
    tree_->setHeaderHidden(true);
    tree_->setIndentation(12);
    tree_->setFrameShape(QFrame::NoFrame);
    // What is selected is the model's to say (selectedRole); a selection kept by the tree would be
    // a second one beside it.
    tree_->setSelectionMode(QAbstractItemView::NoSelection);
    tree_->setFocusPolicy(Qt::NoFocus);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The rows draw their own chevrons, where a click opens and closes a year or month.
    tree_->setStyleSheet("QTreeView { background: transparent; } QTreeView::branch { image: none; border-image: none; }");
    tree_->setExpandsOnDoubleClick(false);
    for (int s = 0; s < SidebarModel::sectionCount; ++s)
        if (s != SidebarModel::calendar) tree_->expand(rows_->sectionIndex(SidebarModel::Section(s)));
    tree_->expand(rows_->sectionIndex(SidebarModel::calendar));
    // Rows added directly under a section open it, so they are seen at once. Rows added deeper,
    // such as under a year, leave it as the user had it. For new top-level rows the parent is
    // invalid and expand() does nothing.
    connect(rows_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        if (!parent.parent().isValid()) tree_->expand(parent);
    });
    people_ = new PeopleSection(model_, tree_->viewport());
    // The panel is the first row under the people section, and that row has to exist by now. The
    // delegate takes the row's height from this widget, so a change of its height needs the layout
    // below.
    tree_->setIndexWidget(rows_->index(0, 0, rows_->sectionIndex(SidebarModel::people)), people_);
    connect(people_, &PeopleSection::heightChanged, tree_, [this] { tree_->doItemsLayout(); });
    // The view keeps row heights: a status that now takes another number of lines lays the rows out again.
    connect(rows_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from) {
        // Only the first index of a change is looked at, so a change of the status is noticed when
        // its row starts the reported range.
        if (!from.parent().isValid() && from.row() == SidebarModel::indexStatus) fitStatus();
    });
    auto applyShown = [this] {
        // Sections are hidden, not removed: their row numbers stay equal to the Section values,
        // which the casts from index.row() rely on.
        for (int s = 0; s < SidebarModel::sectionCount; ++s)
            tree_->setRowHidden(s, QModelIndex(), !rows_->shown(SidebarModel::Section(s)));
    };
    applyShown();
    connect(rows_, &SidebarModel::shownChanged, this, applyShown);
    // The clicked signal carries an index but no position; the filter supplies the position, and
    // also sees the viewport's resizes.
    tree_->viewport()->installEventFilter(this);
    connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& i) { activated(i); });
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { contextMenu(at); });
    layout->addWidget(tree_, 1);

    auto* bottom = new QHBoxLayout;
    auto* import = new QPushButton(this);
    auto* open = new QPushButton("Open", this);
    open->setIcon(symbolIcon("folder", open->palette().buttonText().color()));
    import->setIcon(symbolIcon("sdcard", import->palette().buttonText().color()));
    connect(open, &QPushButton::clicked, this, [this] { openFolder(); });
    bindButton(import, "file.import", model_, nullptr, ButtonFace::compact);
    bottom->addWidget(import);
    bottom->addWidget(open);
    layout->addLayout(bottom);
}

// Only observes: the event goes on to the tree. The press is noted before the tree handles it, so
// pressAt_ is current when clicked arrives on release. It is in viewport coordinates, the same as
// visualRect().
bool LibrarySidebar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonPress)
        pressAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (watched == tree_->viewport() && event->type() == QEvent::Resize) fitStatus();
    return QWidget::eventFilter(watched, event);
}

// Called when the status text or the viewport's width changes. A status whose numbers tick on
// usually keeps its line count, so the whole tree is laid out again only when the count differs
// from the last one.
void LibrarySidebar::fitStatus() {
    const int lines = statusLineCount(*tree_, rows_->sectionIndex(SidebarModel::indexStatus).data().toString());
    if (lines != statusLines_) tree_->doItemsLayout();
    statusLines_ = lines;
}

// A line one pixel wide down the right edge, at x = width - 1, parts the sidebar from what is
// beside it.
void LibrarySidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(width - 1, 0, 1, height()), Theme::line());
}

void LibrarySidebar::openFolder() {
    std::vector<QUrl> urls = chooseToOpen(this);
    // Nothing chosen leaves the open photos as they are.
    if (!urls.empty()) core_calls::photosModel(model_).open(urls);
}

// What a header's "+" does. A section for which SidebarModel::sectionAction() shows a "+" needs a
// case here, or its click does nothing.
void LibrarySidebar::sectionAction(SidebarModel::Section s) {
    switch (s) {
        case SidebarModel::folders: openFolder(); break;
        case SidebarModel::collections: askForNewCollection(model_, this); break;
        case SidebarModel::smart: SmartCollectionSheet::edit(model_, std::nullopt, this); break;
        default: break;
    }
}

// The order of the tests matters: a header acts only on its "+", then a chevron opens or closes
// its row without opening the photos behind it, and only then does the rest of the row count. A
// row without a source ignores the click.
void LibrarySidebar::activated(const QModelIndex& index) {
    const SidebarRow* r = rows_->row(index);
    if (!index.isValid()) return;
    const QRect rect = tree_->visualRect(index);
    if (r->kind == SidebarRow::Kind::section) {
        if (SidebarModel::sectionAction(SidebarModel::Section(index.row())) &&
            SidebarDelegate::actionRect(rect).contains(pressAt_))
            sectionAction(SidebarModel::Section(index.row()));
        return;
    }
    if (rows_->rowCount(index) > 0 && pressAt_.x() < rect.left() + 26) {
        tree_->setExpanded(index, !tree_->isExpanded(index));
        return;
    }
    if (r->kind == SidebarRow::Kind::watching) {
        // Watching ends by starting it with no folder. The rest of this row does nothing, so a
        // click on the name doesn't stop it.
        if (SidebarDelegate::stopRect(rect).contains(pressAt_)) import_calls::startWatching(model_, std::nullopt);
        return;
    }
    // The whole row asks for the folder, not just the "Locate…" drawn at its end.
    if (r->kind == SidebarRow::Kind::missingFolder) {
        askToLocateFolder(model_, r->path, this);
        return;
    }
    if (r->source) core_calls::catalogueModel(model_).openSource(*r->source);
}

// Builds the menu from the section a row belongs to and from whether the row is the header or an
// entry under it. Rows with nothing to offer leave the menu empty, and then none is shown.
void LibrarySidebar::contextMenu(const QPoint& at) {
    QModelIndex index = tree_->indexAt(at);
    QMenu menu(this);
    const SidebarRow* r = rows_->row(index);
    // Climbs to the top-level ancestor, whose row number is the section; a header is its own
    // section.
    QModelIndex section = index;
    while (section.parent().isValid()) section = section.parent();
    const int s = section.row();
    if (!index.isValid()) return;
    if (s == SidebarModel::collections) {
        if (index.parent().isValid()) {
            // Copied, and captured by value below: the menu runs its own event loop, during which
            // the model may rebuild its rows, so the actions mustn't reach through r.
            const std::string name = r->title;
            menu.addAction("Add the Selection", this, [this, name] { core_calls::catalogueModel(model_).addToCollection(name); });
            menu.addAction(menuText("Delete \u201c" + name + "\u201d"), this, [this, name] { core_calls::catalogueModel(model_).deleteCollection(name); });
        } else {
            menu.addAction("New Collection\u2026", this, [this] { askForNewCollection(model_, this); });
        }
    } else if (s == SidebarModel::smart) {
        if (index.parent().isValid()) {
            const std::string name = r->title;
            menu.addAction("Edit\u2026", this, [this, name] { SmartCollectionSheet::edit(model_, name, this); });
            menu.addAction(menuText("Delete \u201c" + name + "\u201d"), this, [this, name] { deleteSmartCollection(model_, name, this); });
        } else {
            menu.addAction("New Smart Collection\u2026", this, [this] { SmartCollectionSheet::edit(model_, std::nullopt, this); });
        }
    } else if (s == SidebarModel::folders && index.parent().isValid() && !r->path.empty()) {
        const std::string path = r->path;
        menu.addAction("Remove from Recent", this, [this, path] {
            core_calls::catalogueModel(model_).catalogue().commit([&](CatalogueEdit& e) {
                // A reference, so that the erase changes the edit being committed and not a copy.
                // Every entry equal to the path goes, and a path no longer listed changes nothing.
                // Only the list is touched, not the folder on disk.
                auto& f = e.recentFolders();
                f.erase(std::remove(f.begin(), f.end(), path), f.end());
            });
        });
    }
    // The requested point is in the viewport's coordinates, so it is mapped from there and not
    // from the sidebar.
    if (!menu.isEmpty()) menu.exec(tree_->viewport()->mapToGlobal(at));
}

}  // namespace k58
