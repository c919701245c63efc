/*
 * Shows the model's current shot list and passes the user's changes back to the model. Data runs
 * in a circle: a control calls the projects model, the model's change reaches the watchers set up
 * in the constructor, and refresh() brings title, fields and board in line. Handlers therefore
 * don't update the list's view themselves. The filter is the exception, as it lives in the sheet
 * and rebuilds the board directly. Because refresh() also writes into the editable fields, the
 * code takes care that those writes don't disturb typing or set the same value again.
 */
#include "ui/sheets/shot_list_sheet.h"

#include "model/core_services.h"
#include "model/projects_model.h"
#include "model/model_row_type.h"
#include "platform/defaults_store.h"
#include "projects/shot_list_store.h"
#include "ui/commands/commands.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/segmented.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/sheets/shot_board.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace k58 {

namespace {

// The settings key under which the angles text is kept from one import to the next; the
// constructor reads it and importCSV() writes it.
constexpr const char* kAngles = "shotlist.angles";

QString qsShotListSheet(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Returned by reference to a single static function, so assigning to it replaces the file dialog
// for later imports.
CsvPanel& csvPanel() {
    static CsvPanel panel = [](QWidget* parent) -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(parent, QStringLiteral("Choose a shot list (CSV)"), {},
                                                          QStringLiteral("Shot lists (*.csv *.tsv *.txt);;All files (*)"));
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    return panel;
}

ShotListSheet::ShotListSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    setWindowTitle(QStringLiteral("Shot List"));
    setFixedSize(820, 600);
    auto* col = columnLayout(this, {22, 22, 22, 22}, 12);

    title_ = sheetTitle({}, this);
    title_->setTextFormat(Qt::PlainText);
    progress_ = caption({}, 12, this);
    auto* head = new QVBoxLayout;
    head->setSpacing(2);
    head->addWidget(title_);
    head->addWidget(progress_);
    col->addLayout(head);
    col->addWidget(caption(QStringLiteral("Import a CSV with a SKU or style column (and colourway and angle if you have "
                                          "them). While you shoot tethered or into a watched folder, each frame is renamed "
                                          "and filed to the current shot, then K-58 moves on. A frame with the SKU's "
                                          "barcode or QR code on it (a slate) switches to that SKU."),
                           12, this));

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    import_ = new QPushButton(QStringLiteral("Import CSV\u2026"), this);
    connect(import_, &QPushButton::clicked, this, &ShotListSheet::importCSV);
    angles_ = new QLineEdit(this);
    angles_->setPlaceholderText(QStringLiteral("Angles when the CSV has none"));
    angles_->setToolTip(QStringLiteral("Used for every row when the CSV has no angle column"));
    angles_->setFixedWidth(220);
    angles_->setText(qsShotListSheet(core_calls::defaults(model_).text(kAngles).value_or("front, back, detail")));
    open_ = new QToolButton(this);
    open_->setText(QStringLiteral("Open"));
    open_->setPopupMode(QToolButton::InstantPopup);
    open_->setFixedWidth(90);
    open_->setMenu(new QMenu(open_));
    // The menu starts empty and is filled just before it opens, so it reflects the lists saved at
    // that moment.
    connect(open_->menu(), &QMenu::aboutToShow, this, &ShotListSheet::fillOpenMenu);
    importing_ = plainLabel(QStringLiteral("Reading the shot list\u2026"), 12, FontWeight::regular, this);
    makeSecondary(importing_);
    cancelImport_ = new QPushButton(QStringLiteral("Stop"), this);
    connect(cancelImport_, &QPushButton::clicked, this, [this] { core_calls::projectsModel(model_).cancelShotListImport(); });
    controls->addWidget(import_);
    controls->addWidget(angles_);
    controls->addWidget(open_);
    controls->addWidget(importing_);
    controls->addWidget(cancelImport_);
    controls->addStretch(1);
    col->addLayout(controls);

    settings_ = new QWidget(this);
    auto* row = rowLayout(settings_, {0, 0, 0, 0}, 10);
    naming_ = new QLineEdit(settings_);
    naming_->setPlaceholderText(QStringLiteral("Naming"));
    naming_->setToolTip(QStringLiteral("{sku} {colourway} {angle} {title} {n} (frame number) {list}"));
    naming_->setFixedWidth(260);
    // textEdited fires for the user's typing but not for setText(), so refresh() can fill the
    // field without sending the template back to the model.
    connect(naming_, &QLineEdit::textEdited, this,
            [this](const QString& text) { core_calls::projectsModel(model_).setShotNaming(text.toStdString()); });
    frames_ = new QSpinBox(settings_);
    frames_->setRange(0, kMostFramesPerShot);
    frames_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    frames_->setFixedWidth(56);
    framesLabel_ = plainLabel({}, 12, FontWeight::regular, settings_);
    // Unlike textEdited, valueChanged also fires when refresh() calls setValue(). Comparing with
    // the list's own number stops a value it already has from being set again, and the first test
    // covers the case of no open list.
    connect(frames_, &QSpinBox::valueChanged, this, [this](int v) {
        framesLabel_->setText(qsShotListSheet(movesOnText(v)));
        if (core_calls::projectsModel(model_).shotList() && core_calls::projectsModel(model_).shotList()->framesPerShot != v) core_calls::projectsModel(model_).setFramesPerShot(v);
    });
    filterPicker_ = new Segmented(settings_);
    filterPicker_->setItems({"All", "Missing", "Reshoot", "Done"});
    filterPicker_->setSelected(0);
    filterPicker_->setFixedWidth(260);
    // The segment's index is cast straight to ShotFilter, so the order of the labels above must
    // follow the order of the enum's values.
    connect(filterPicker_, &Segmented::chosen, this, [this](int i) { setFilter(ShotFilter(i)); });
    row->addWidget(naming_);
    row->addWidget(frames_);
    row->addWidget(framesLabel_);
    row->addStretch(1);
    row->addWidget(filterPicker_);
    col->addWidget(settings_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    board_ = new QWidget(scroll);
    rows_ = columnLayout(board_, {0, 0, 6, 0}, 10);
    scroll->setWidget(board_);
    col->addWidget(scroll, 1);

    // Trimming drops the joining space when one of the two commands has no keys. When neither has,
    // the whole phrase about stepping is left out of the hint.
    const QString stepKeys = (commandKeys("studio.previousShot") + ' ' + commandKeys("studio.nextShot")).trimmed();
    const QString step = stepKeys.isEmpty() ? QString() : stepKeys + QStringLiteral(" step through shots. ");
    auto* hint = plainLabel(step + QStringLiteral("Right-click a shot to mark it for a reshoot."), 11, FontWeight::regular, this);
    makeSecondary(hint);
    footer().lead(hint);
    footer().done();

    ModelBinder::of(model_).watch(this, ProjectsProp::shotList, [this] { refresh(); });
    // While an import runs, the message and Stop button are shown and Import is disabled, so a
    // second import can't be started from this sheet.
    ModelBinder::of(model_).watch(this, ProjectsProp::shotListImporting, [this] {
        const bool busy = core_calls::projectsModel(model_).shotListImporting();
        importing_->setVisible(busy);
        cancelImport_->setVisible(busy);
        import_->setEnabled(!busy);
    });
}

void ShotListSheet::importCSV() {
    auto file = csvPanel()(this);
    if (!file) return;
    const std::string text = angles_->text().toStdString();
    // Saved before the import starts, so the text is remembered whatever becomes of the import.
    core_calls::defaults(model_).set(kAngles, DefaultsValue(text));
    // The list is named after the file without its extension: "spring.csv" is passed as "spring".
    core_calls::projectsModel(model_).importShotList(*file, file->stem().string(), anglesFromField(text));
}

// Also called from outside the picker, so it sets the picker's selection to keep the two in step.
void ShotListSheet::setFilter(ShotFilter filter) {
    filter_ = filter;
    filterPicker_->setSelected(int(filter));
    rebuildBoard();
}

void ShotListSheet::fillOpenMenu() {
    QMenu* menu = open_->menu();
    menu->clear();
    // An empty string among the items stands for a separator.
    for (const std::string& item : openMenuItems(core_calls::projectsModel(model_).savedShotLists(), core_calls::projectsModel(model_).shotList().has_value())) {
        if (item.empty()) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(qsShotListSheet(item));
        // The item that turns the list off is told apart by its text, and only while a list is
        // open; other items are taken as names of saved lists. The lambda copies the name because
        // the vector being looped over is gone by the time an action is triggered.
        if (item == "Turn Off Shot List" && core_calls::projectsModel(model_).shotList())
            connect(a, &QAction::triggered, this, [this] { core_calls::projectsModel(model_).turnOffShotList(); });
        else
            connect(a, &QAction::triggered, this, [this, item] { core_calls::projectsModel(model_).openShotList(item); });
    }
}

void ShotListSheet::refresh() {
    const auto& list = core_calls::projectsModel(model_).shotList();
    title_->setText(qsShotListSheet(shotSheetTitle(list)));
    progress_->setVisible(list.has_value());
    settings_->setVisible(list.has_value());
    if (list) {
        progress_->setText(qsShotListSheet(shotSheetProgress(*list)));
        // setText() moves the cursor to the end and drops the selection. Typing comes back here
        // through the model, so writing only a differing text keeps the cursor in place while the
        // user edits the middle of the template.
        if (naming_->text().toStdString() != list->naming) naming_->setText(qsShotListSheet(list->naming));
        const int frames = framesPerShotWithin(list->framesPerShot);
        if (frames_->value() != frames) frames_->setValue(frames);
        // Set here as well as in the valueChanged handler, because no signal comes when the value
        // stays the same. A list with 0 frames per shot, for instance, matches the spin box's
        // starting value and would otherwise leave the label empty.
        framesLabel_->setText(qsShotListSheet(movesOnText(frames)));
    }
    rebuildBoard();
}

void ShotListSheet::rebuildBoard() {
    // takeAt() hands the item over to the caller and doesn't touch its widget, so both have to be
    // disposed of here. The stretch at the end is an item without a widget.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // Later: the click that rebuilds may come from a button inside.
        if (QWidget* w = item->widget()) {
            // The old row stays a child of the board until the event loop deletes it, so it is
            // hidden now to keep it from showing among the new rows.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto& list = core_calls::projectsModel(model_).shotList();
    if (!list) {
        rows_->addStretch(1);
        return;
    }
    const auto skus = skuRows(*list, filter_);
    // Tells a list that holds no shots from one whose shots are all hidden by the current filter.
    if (skus.empty()) {
        auto* none = plainLabel(list->shots.empty() ? QStringLiteral("This list has no shots.") : QStringLiteral("No shots here."),
                           12, FontWeight::regular, board_);
        makeSecondary(none);
        rows_->addWidget(none);
    }
    for (const SkuRow& sku : skus) {
        auto* rowWidget = new QWidget(board_);
        auto* row = rowLayout(rowWidget, {0, 0, 0, 0}, 10);
        auto* names = new QWidget(rowWidget);
        names->setFixedWidth(170);
        auto* lines = columnLayout(names, {0, 0, 0, 0}, 1);
        lines->addWidget(plainLabel(qsShotListSheet(sku.sku), 12.5, FontWeight::bold, names));
        auto* sub = plainLabel(qsShotListSheet(sku.subtitle), 10.5, FontWeight::regular, names);
        makeSecondary(sub);
        lines->addWidget(sub);
        lines->addStretch(1);
        row->addWidget(names, 0, Qt::AlignTop);
        // The board takes the width left beside the 170 point name column and derives its height
        // from that. It gets its own copy of the row's shots, so it doesn't depend on the local
        // skus.
        row->addWidget(new ShotBoard(model_, sku.shots, list->current, rowWidget), 1);
        rows_->addWidget(rowWidget);
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading over the
    // scroll area.
    rows_->addStretch(1);
}

}  // namespace k58
