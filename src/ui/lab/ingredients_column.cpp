/*
 * Fills a scrolling column with rows that add layers through the look builder when clicked. The
 * rows for picking, layer kinds and built-in shelves are made once in the constructor, while
 * refreshSnapshots and refreshMine rebuild the snapshot menu and the saved ingredients when their
 * data changes. Closures for stored items keep an id, not a reference, and search the current list
 * at the click, so an item that has gone by then does nothing.
 */
#include "ui/lab/ingredients_column.h"

#include "looks/ingredient.h"
#include "looks/look_builder.h"
#include "model/lab_model.h"
#include "colour/grade_snapshot.h"
#include "model/snapshots_calls.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/lab/lab_controls.h"
#include "ui/lab/lab_rules.h"
#include "ui/controls/theme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace k58 {

namespace {

QLabel* note(const QString& text, QWidget* parent, int padding = 0) {
    auto* l = new QLabel(text, parent);
    // Plain text keeps Qt from reading characters such as < as markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(Fonts::p(11));
    l->setContentsMargins(padding, 0, padding, 0);
    themeText(l, ThemeColour::dim);
    return l;
}

// Adds a captioned layout to the column and returns it for the caller to fill. Because each
// section has its own layout, refreshMine can later add rows to one section without working out
// positions among the others.
QVBoxLayout* section(QVBoxLayout* into, const QString& caption, int spacing, QWidget* parent) {
    auto* s = new QVBoxLayout;
    s->setSpacing(spacing);
    s->setContentsMargins(0, 0, 0, 0);
    s->addWidget(panelText(PanelText::eyebrow, caption, parent));
    into->addLayout(s);
    return s;
}

// The question "Rename ingredient": the new name, or none when cancelled.
std::optional<QString> askName(QWidget* parent, const QString& current) {
    // The dialog lives on the stack and owns its widgets, so they go when the function returns.
    // exec runs an event loop of its own, and the rest of the program can change while the
    // question is open.
    QDialog dialog(parent);
    dialog.setWindowTitle("Rename ingredient");
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel("Rename ingredient", &dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* field = new QLineEdit(current, &dialog);
    field->setPlaceholderText("Name");
    field->setMinimumWidth(280);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton("Rename", QDialogButtonBox::AcceptRole);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(title);
    layout->addWidget(field);
    layout->addWidget(buttons);
    // The old name starts selected, so typing replaces it, and Enter accepts through the default
    // button.
    field->selectAll();
    field->setFocus();
    // Cancelling gives no value, which differs from accepting an empty field: that returns an
    // empty string.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return field->text();
}

}  // namespace

// ---- a row ----

ShelfRow::ShelfRow(const char* symbol, const QString& name, const QString& help, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
    // The name is kept as the button's own text; paintEvent reads it back and shortens it to fit.
    setText(name);
    setToolTip(help);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QSize ShelfRow::sizeHint() const { return {200, 28}; }

// Pressed wins over hover, as a row held down is normally under the pointer as well.
ShelfRow::Fill ShelfRow::fill() const {
    if (isDown()) return Fill::pressed;
    return hover_ ? Fill::hover : Fill::none;
}

void ShelfRow::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ShelfRow::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ShelfRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (const Fill f = fill(); f != Fill::none) {
        p.setPen(Qt::NoPen);
        p.setBrush(f == Fill::pressed ? Theme::segOn() : Theme::pill());
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // The symbol's box has a fixed width, so names line up even in a row whose icon is missing.
    const QRectF box(8, 0, 18, height());
    const QIcon icon = symbolIcon(symbol_.constData(), Theme::soft());
    if (!icon.isNull()) {
        QRectF at(0, 0, 15, 15);
        at.moveCenter(box.center());
        // The pixmap is requested at the screen's pixel ratio, which keeps it sharp on scaled
        // displays.
        p.drawPixmap(at.toRect(), icon.pixmap(QSize(15, 15), devicePixelRatioF()));
    }
    const QRectF plus(width() - 8 - 12, 0, 12, height());
    const QIcon add = symbolIcon("plus", Theme::dim());
    if (!add.isNull()) {
        QRectF at(0, 0, 11, 11);
        at.moveCenter(plus.center());
        p.drawPixmap(at.toRect(), add.pixmap(QSize(11, 11), devicePixelRatioF()));
    }
    const QFont f = Fonts::p(12.5);
    p.setFont(f);
    p.setPen(Theme::fg());
    // The name runs from 9 after the symbol's box to 4 before the plus. In a row 200 wide the box
    // ends at 26 and the plus starts at 180, so the text starts at 35 and is 180 - 4 - 26 - 9 =
    // 141 wide. Below a width of 59 the sum turns negative, and max holds it at 0.
    const QRectF text(box.right() + 9, 0, std::max(0.0, plus.left() - 4 - box.right() - 9), height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(this->text(), Qt::ElideRight, text.width()));
}

// ---- the column ----

IngredientsColumn::IngredientsColumn(ModelState& model, LookBuilder& builder, QWidget* parent)
    : QWidget(parent), model_(model), builder_(builder) {
    setObjectName("lab-ingredients");
    // The default answer comes from a modal dialog. The member is public, so a caller can replace
    // it and answer without a window.
    ask = [this](const QString& current) { return askName(this, current); };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = labScrollArea(this);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = columnLayout(content, {14, 14, 14, 14}, 16);

    QVBoxLayout* add = section(column, "Add a layer", 6, content);
    auto* pick = new ShelfRow("eyedropper.halffull", "Pick a Colour",
                              "Click a colour on the photo: a Colour Shift layer limited to that colour and its tones, "
                              "ready to turn",
                              content);
    // This row adds no layer itself: it starts a pick, which asks for a new layer through
    // NewLayerPick.
    connect(pick, &QAbstractButton::clicked, this, [this] { builder_.beginPick(LookBuilder::NewLayerPick{}); });
    add->addWidget(pick);
    for (LayerKind kind : addableLayerKinds) {
        const LayerKindInfo& info = layerKindInfo(kind);
        auto* row = new ShelfRow(info.symbol, info.title, info.description, content);
        connect(row, &QAbstractButton::clicked, this, [this, kind] { builder_.addLayer(kind); });
        add->addWidget(row);
    }
    snapshots_ = new QToolButton(content);
    snapshots_->setObjectName("lab-snapshot-menu");
    snapshots_->setText("Snapshot");
    snapshots_->setToolTip("One of this photo's snapshots, as a layer");
    snapshots_->setFont(Fonts::p(12.5));
    plainMenuButton(snapshots_);
    snapshots_->setFixedHeight(28);
    snapshots_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The menu is created once and stays with the button; refreshSnapshots empties and refills it.
    snapshots_->setMenu(new QMenu(snapshots_));
    followTheme(snapshots_, [this] { snapshots_->setIcon(symbolIcon("camera.viewfinder", Theme::soft())); });
    add->addWidget(snapshots_);
    // Watching starts after the button and its menu exist, since refreshSnapshots uses both.
    ModelBinder::of(model_).watch(this, snapshots_calls::snapshotsRow(), [this] { refreshSnapshots(); });

    mine_ = section(column, "My Ingredients", 4, content);
    myHint_ = note("Right-click a layer or a group and choose Save as an Ingredient to keep it here for other looks.",
                   content, 8);
    // The hint stays first in its section, and refreshMine shows it only while there are no saved
    // ingredients. Its parent is also how refreshMine finds the content widget for new rows.
    mine_->addWidget(myHint_);

    for (const char* shelf : Ingredient::shelves()) {
        QVBoxLayout* s = section(column, shelf, 4, content);
        // The outer loop sets the order of the shelves and this one the order within a shelf. An
        // ingredient whose shelf is not in shelves() gets no row.
        for (const Ingredient& i : Ingredient::all()) {
            if (i.shelf != shelf) continue;
            auto* row = new ShelfRow(i.symbol.c_str(), QString::fromStdString(i.name), QString::fromStdString(i.note),
                                     content);
            const std::string id = i.id;
            connect(row, &QAbstractButton::clicked, this, [this, id] {
                for (const Ingredient& each : Ingredient::all())
                    if (each.id == id) return builder_.add(each);
            });
            s->addWidget(row);
        }
    }
    column->addWidget(note("Ingredients are ordinary layers: change anything once they're in.", content));
    column->addStretch(1);
    scroll->setWidget(content);

    // Other kinds of change are ignored, so editing the look does not rebuild the saved rows.
    connect(&builder_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        if (c == LookBuilder::Change::stores) refreshMine();
    });
    refreshMine();
}

QList<ShelfRow*> IngredientsColumn::rows() const { return findChildren<ShelfRow*>(); }

void IngredientsColumn::refreshSnapshots() {
    const std::vector<GradeSnapshot>& list = snapshots_calls::snapshots(model_);
    // With no snapshots the button is hidden, so an empty menu is not offered.
    snapshots_->setVisible(!list.empty());
    QMenu* menu = snapshots_->menu();
    menu->clear();
    for (const GradeSnapshot& s : list) {
        QAction* a = menu->addAction(QString::fromStdString(s.name));
        const Uuid id = s.id;
        connect(a, &QAction::triggered, this, [this, id] {
            // Returning with the call ends the loop at once, so it does not step on through a list
            // the call may have changed.
            for (const GradeSnapshot& each : snapshots_calls::snapshots(model_))
                if (each.id == id) return core_calls::labModel(model_).openLookBuilder(each);
        });
    }
}

void IngredientsColumn::refreshMine() {
    // Rows may be deleted from their own menu: out of the column now, destroyed later.
    for (ShelfRow* r : myRows_) {
        // A widget without a parent counts as a window in Qt, so the row is hidden before it is
        // detached. Once detached, findChildren no longer finds it, and rows() leaves it out while
        // it waits to be destroyed.
        r->hide();
        r->setParent(nullptr);
        r->deleteLater();
    }
    myRows_.clear();
    const std::vector<SavedIngredient>& mine = builder_.myIngredients();
    myHint_->setVisible(mine.empty());
    for (const SavedIngredient& s : mine) {
        const QString help = s.note.empty() ? "Your ingredient" : QString::fromStdString(s.note);
        // The row copies these characters into its QByteArray, so the string need only last until
        // the constructor returns.
        const std::string symbol = s.symbol();
        auto* row = new ShelfRow(symbol.c_str(), QString::fromStdString(s.name), help, myHint_->parentWidget());
        const Uuid id = s.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            for (const SavedIngredient& each : builder_.myIngredients())
                if (each.id == id) return builder_.add(each);
        });
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        const QString name = QString::fromStdString(s.name);
        // A new menu is made for each request. popup returns at once, so the menu cannot be a
        // local object: it belongs to the row and deletes itself on closing. The actions use this
        // column as their context and carry the id, so they do not rely on the row.
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, id, name](const QPoint& at) {
            auto* menu = new QMenu(row);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            connect(menu->addAction("Rename\u2026"), &QAction::triggered, this, [this, id] { rename(id); });
            QAction* del = menu->addAction("Delete \u201c" + name + "\u201d");
            del->setProperty("destructive", true);
            connect(del, &QAction::triggered, this, [this, id] { builder_.deleteIngredient(id); });
            menu->popup(row->mapToGlobal(at));
        });
        mine_->addWidget(row);
        myRows_.push_back(row);
    }
}

// Copies the present name out of the list before asking, because the list may change while the
// question is open. An id that is not found still asks, with an empty field.
void IngredientsColumn::rename(const Uuid& id) {
    QString current;
    for (const SavedIngredient& s : builder_.myIngredients())
        if (s.id == id) current = QString::fromStdString(s.name);
    // Calling an empty std::function throws, so a cleared ask makes the rename do nothing.
    if (!ask) return;
    // The model keeps the old name for an empty one and ignores an id it no longer has.
    if (const std::optional<QString> name = ask(current)) builder_.renameIngredient(id, name->toStdString());
}

}  // namespace k58
