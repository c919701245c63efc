#include "ui/library/library_sidebar.h"

#include "library/catalogue_store.h"
#include "model/app_model.h"
#include "ui/controls/fonts.h"
#include "ui/library/grid_text.h"
#include "ui/library/sidebar_model.h"
#include "ui/library/smart_collection_sheet.h"
#include "ui/theme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace k58 {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto kind = SidebarRow::Kind(index.data(SidebarModel::kindRole).toInt());
        if (kind == SidebarRow::Kind::hint) return QSize(200, 36);  // two short lines
        return QSize(200, kind == SidebarRow::Kind::section ? 28 : 24);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        auto kind = SidebarRow::Kind(index.data(SidebarModel::kindRole).toInt());
        const bool selected = index.data(SidebarModel::selectedRole).toBool();
        QRectF r = QRectF(option.rect).adjusted(2, 1, -6, -1);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QColor fg = Theme::fg();
        if (selected) {
            QColor fill = fg;
            fill.setAlphaF(0.14f);
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawRoundedRect(r, 6, 6);
        }
        QFont font = Fonts::p(kind == SidebarRow::Kind::section ? 11 : 12.5,
                              kind == SidebarRow::Kind::section || selected ? FontWeight::semibold : FontWeight::regular);
        QColor text = kind == SidebarRow::Kind::section ? Theme::dim()
                      : kind == SidebarRow::Kind::hint  ? Theme::soft()
                      : kind == SidebarRow::Kind::missingFolder ? QColor(255, 149, 0)
                                                                : fg;
        QString count;
        if (QVariant c = index.data(SidebarModel::countRole); c.isValid()) count = QString::number(c.toLongLong());
        QFont mono = Fonts::mono(11);
        double countWidth = count.isEmpty() ? 0 : QFontMetricsF(mono).horizontalAdvance(count) + 8;
        QRectF title = r.adjusted(6, 0, -countWidth - 4, 0);
        if (kind == SidebarRow::Kind::hint) {
            // A hint is read whole: smaller, wrapped.
            p->setFont(Fonts::p(11));
            p->setPen(text);
            p->drawText(title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, index.data().toString());
            p->restore();
            return;
        }
        p->setFont(font);
        p->setPen(text);
        p->drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetricsF(font).elidedText(index.data().toString(), Qt::ElideMiddle, title.width()));
        if (!count.isEmpty()) {
            p->setFont(mono);
            QColor soft = Theme::soft();
            p->setPen(soft);
            p->drawText(r.adjusted(0, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight, count);
        }
        p->restore();
    }
};

}  // namespace

void askForNewCollection(AppModel& model, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle("New collection");
    auto* layout = new QVBoxLayout(&dialog);
    auto* message = new QLabel(q(newCollectionMessage(model.selection().size())), &dialog);
    auto* name = new QLineEdit(&dialog);
    name->setPlaceholderText("Name");
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton("Create", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(message);
    layout->addWidget(name);
    layout->addWidget(buttons);
    if (dialog.exec() == QDialog::Accepted) model.newCollection(name->text().toStdString());
}

bool deleteSmartCollection(AppModel& model, const std::string& name, QWidget* parent) {
    // Its rules are the user's work and there is no undo for them: ask first.
    auto answer = QMessageBox::question(parent, "Delete smart collection",
                                        q("Delete the smart collection \u201c" + name + "\u201d? Its rules can't be brought back."),
                                        QMessageBox::Cancel | QMessageBox::Yes, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes) return false;
    model.catalogue().commit([&](CatalogueEdit& e) { e.smart().erase(name); });
    return true;
}

LibrarySidebar::LibrarySidebar(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), rows_(new SidebarModel(model, this)), tree_(new QTreeView(this)),
      search_(new QLineEdit(this)) {
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 12, 6, 10);
    layout->setSpacing(8);
    search_->setPlaceholderText("Search: names, keywords, \u201cred coat on white\u201d");
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { model_.setSearchText(t.toStdString()); });
    layout->addWidget(search_);

    tree_->setModel(rows_);
    tree_->setItemDelegate(new SidebarDelegate(tree_));
    tree_->setHeaderHidden(true);
    tree_->setIndentation(12);
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setSelectionMode(QAbstractItemView::NoSelection);
    tree_->setFocusPolicy(Qt::NoFocus);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setStyleSheet("QTreeView { background: transparent; }");
    for (int s = 0; s < SidebarModel::sectionCount; ++s)
        if (s != SidebarModel::calendar) tree_->expand(rows_->sectionIndex(SidebarModel::Section(s)));
    tree_->expand(rows_->sectionIndex(SidebarModel::calendar));
    connect(rows_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        if (!parent.parent().isValid()) tree_->expand(parent);
    });
    connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& i) { activated(i); });
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { contextMenu(at); });
    layout->addWidget(tree_, 1);

    auto* bottom = new QHBoxLayout;
    auto* import = new QPushButton("Import", this);
    import->setToolTip("Import from a card (Shift+Ctrl+I)");
    import->setEnabled(false);  // importing from cards is not in this build
    auto* open = new QPushButton("Open", this);
    connect(open, &QPushButton::clicked, this, [this] {
        QString folder = QFileDialog::getExistingDirectory(this, "Open");
        if (!folder.isEmpty()) model_.open({QUrl::fromLocalFile(folder)});
    });
    bottom->addWidget(import);
    bottom->addWidget(open);
    layout->addLayout(bottom);
}

void LibrarySidebar::activated(const QModelIndex& index) {
    const SidebarRow* r = rows_->row(index);
    if (!index.isValid()) return;
    if (r->kind == SidebarRow::Kind::missingFolder) {
        QString name = QString::fromStdString(std::filesystem::path(r->path).filename().string());
        QFileDialog dialog(this, "Where is \u201c" + name + "\u201d now?");
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, "Locate");
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            model_.locateMissingFolder(r->path, dialog.selectedFiles().front().toStdString());
        return;
    }
    if (r->source) model_.openSource(*r->source);
}

void LibrarySidebar::contextMenu(const QPoint& at) {
    QModelIndex index = tree_->indexAt(at);
    QMenu menu(this);
    const SidebarRow* r = rows_->row(index);
    QModelIndex section = index;
    while (section.parent().isValid()) section = section.parent();
    const int s = section.row();
    if (!index.isValid()) return;
    if (s == SidebarModel::collections) {
        if (index.parent().isValid()) {
            const std::string name = r->title;
            menu.addAction("Add the Selection", this, [this, name] { model_.addToCollection(name); });
            menu.addAction(q("Delete \u201c" + name + "\u201d"), this, [this, name] { model_.deleteCollection(name); });
        } else {
            menu.addAction("New Collection\u2026", this, [this] { askForNewCollection(model_, this); });
        }
    } else if (s == SidebarModel::smart) {
        if (index.parent().isValid()) {
            const std::string name = r->title;
            menu.addAction("Edit\u2026", this, [this, name] { SmartCollectionSheet::edit(model_, name, this); });
            menu.addAction(q("Delete \u201c" + name + "\u201d"), this, [this, name] { deleteSmartCollection(model_, name, this); });
        } else {
            menu.addAction("New Smart Collection\u2026", this, [this] { SmartCollectionSheet::edit(model_, std::nullopt, this); });
        }
    } else if (s == SidebarModel::folders && index.parent().isValid() && !r->path.empty()) {
        const std::string path = r->path;
        menu.addAction("Remove from Recent", this, [this, path] {
            model_.catalogue().commit([&](CatalogueEdit& e) {
                auto& f = e.recentFolders();
                f.erase(std::remove(f.begin(), f.end(), path), f.end());
            });
        });
    }
    if (!menu.isEmpty()) menu.exec(tree_->viewport()->mapToGlobal(at));
}

}  // namespace k58
