/*
 * Gathers a source folder and the import settings, shows how many files are new, and hands both to
 * the import once the sheet has closed. Picking a source scans it in the background, the scan's
 * result goes to replan(), and that counts the new files in a second background task. Each task
 * carries a generation number, and a result whose number is out of date is dropped. The controls
 * edit s_, a working copy of the saved settings, and refresh() redraws the sheet from that copy
 * and the other members.
 */
#include "ui/sheets/import_sheet.h"

#include "import/import_rules.h"
#include "import/importer.h"
#include "library/catalogue_store.h"
#include "model/core_calls.h"
#include "model/core_calls_edit.h"
#include "model/catalogue_model.h"
#include "model/core_services.h"
#include "model/looks_calls.h"
#include "model/import_calls.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "ui/sheets/import_rules_sheet.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/controls/spinner.h"
#include "ui/controls/window_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <tuple>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace k58 {

namespace fs = std::filesystem;

QString rulesButtonTitle(const std::vector<ImportRule>& rules) {
    const auto n = std::count_if(rules.begin(), rules.end(), [](const ImportRule& r) { return r.enabled; });
    return QStringLiteral("Rules (%1)\u2026").arg(n);
}

// An empty `cards` falls back to the importer's own list of cards; passing a function replaces
// that source, both for the menu and for the card picked at opening.
ImportSheet::ImportSheet(ModelState& model, QWidget* parent, Cards cards)
    : Sheet(parent), model_(model), cards_(cards ? std::move(cards) : Cards([] { return Importer::cards(); })),
      s_(ImportSettings::load(core_calls::defaults(model))) {
    auto* col = column(QStringLiteral("Import photos"), 480);
    form_ = new QFormLayout;
    col->addLayout(form_);

    auto* fromRow = new QWidget(this);
    auto* fr = new QHBoxLayout(fromRow);
    fr->setContentsMargins(0, 0, 0, 0);
    from_ = new QPushButton(fromRow);
    from_->setMenu(new QMenu(from_));
    connect(from_->menu(), &QMenu::aboutToShow, this, &ImportSheet::buildFromMenu);
    spinner_ = new Spinner(Spinner::Size::small, fromRow);
    fr->addWidget(from_);
    fr->addWidget(spinner_);
    fr->addStretch(1);
    form_->addRow(QStringLiteral("From"), fromRow);
    found_ = new QLabel(this);
    makeSecondary(found_);
    form_->addRow(QStringLiteral("Found"), found_);

    // A folder's row: its path, and the button that chooses another.
    const auto folderRow = [this](QLabel*& path, const QString& button) {
        auto* row = new QWidget(this);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        // `path` is a reference to the caller's pointer, so this line is what sets into_ and
        // backupTo_. refresh() uses both, so each row must be made before its first call.
        path = plainLabel(QString(), row);
        auto* choose = new QPushButton(button, row);
        r->addWidget(path, 1);
        r->addWidget(choose);
        return std::pair{row, choose};
    };
    const auto [intoRow, change] = folderRow(into_, QStringLiteral("Change\u2026"));
    form_->addRow(QStringLiteral("Into"), intoRow);
    connect(change, &QPushButton::clicked, this, [this] {
        choose(QStringLiteral("Choose where imported photos go"), [this](const fs::path& p) {
            s_.destination = p.string();
            // The destination, folder and naming choices all go into the plan, so a change to any
            // of them counts the new files again.
            replan();
        });
    });

    folders_ = new QComboBox(this);
    // The index is cast straight to the enum when an entry is chosen, so the titles must stay in
    // the enum's order. The names list below works the same way.
    for (const char* t : importFoldersTitles) folders_->addItem(QString::fromUtf8(t));
    form_->addRow(QStringLiteral("Folders"), folders_);
    naming_ = new QComboBox(this);
    for (const char* t : importNamingTitles) naming_->addItem(QString::fromUtf8(t));
    form_->addRow(QStringLiteral("Names"), naming_);
    connect(folders_, &QComboBox::activated, this, [this](int i) {
        s_.folders = ImportFolders(i);
        replan();
    });
    connect(naming_, &QComboBox::activated, this, [this](int i) {
        s_.naming = ImportNaming(i);
        replan();
    });

    backup_ = new QCheckBox(QStringLiteral("Make a backup copy"), this);
    form_->addRow(backup_);
    connect(backup_, &QCheckBox::clicked, this, &ImportSheet::setUseBackup);
    QPushButton* chooseBackup = nullptr;
    std::tie(backupRow_, chooseBackup) = folderRow(backupTo_, QStringLiteral("Choose\u2026"));
    form_->addRow(QStringLiteral("Backup to"), backupRow_);
    connect(chooseBackup, &QPushButton::clicked, this, [this] {
        choose(QStringLiteral("Choose a second drive or folder for the backup"), [this](const fs::path& p) {
            s_.backup = p.string();
            // No recount here: choosing the folder updates the row and may let the import start.
            refresh();
        });
    });
    skip_ = new QCheckBox(QStringLiteral("Skip photos already imported"), this);
    form_->addRow(skip_);
    connect(skip_, &QCheckBox::clicked, this, &ImportSheet::setSkipDuplicates);

    look_ = new QComboBox(this);
    look_->addItem(QStringLiteral("None"), QString());
    // Looks and presets are listed once, when the sheet is built. refresh() moves the selection
    // but does not refill either list.
    for (const Look& l : looks_calls::looks(model_)) look_->addItem(QString::fromStdString(l.name), QString::fromStdString(l.id));
    form_->addRow(QStringLiteral("Apply a look"), look_);
    preset_ = new QComboBox(this);
    preset_->addItem(QStringLiteral("None"), QString());
    for (const EditPreset& p : core_calls::presets(model_)) preset_->addItem(QString::fromStdString(p.name), QString::fromStdString(p.id.text()));
    form_->addRow(QStringLiteral("Apply a preset"), preset_);
    connect(look_, &QComboBox::activated, this, [this](int i) {
        const QString id = look_->itemData(i).toString();
        // Kept in s_ for the import. The look has no part in what the sheet displays elsewhere, so
        // neither a refresh nor a recount follows.
        s_.lookID = id.isEmpty() ? std::nullopt : std::optional(id.toStdString());
    });
    connect(preset_, &QComboBox::activated, this,
            [this](int i) { s_.presetID = Uuid::parse(preset_->itemData(i).toString().toStdString()); });

    footer().cancel();
    rules_ = footer().button({});
    rules_->setToolTip(QStringLiteral("Starting edits by camera, lens or ISO, applied as photos come in"));
    import_ = footer().primary();
    connect(import_, &QPushButton::clicked, this, &ImportSheet::importNow);
    connect(rules_, &QPushButton::clicked, this, [this] {
        // Over this sheet, not through the window's presenter, which shows one sheet at a time.
        auto* sheet = new ImportRulesSheet(model_, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
    });
    // The rules can be edited in the sheet opened above this one, and the count on the button
    // follows them through this watch.
    watchModel(model_, this, {import_calls::importRulesRow()}, [this] { refresh(); });

    // Ticked at the start if a backup folder was saved. Kept apart from s_.backup so that
    // unticking the box does not forget the chosen folder. Set before refresh(), which reads it.
    useBackup_ = s_.backup.has_value();
    refresh();
    const std::vector<fs::path> cardsNow = cards_();
    // The first mounted card becomes the source without being asked for. With no card, the sheet
    // waits for a choice from the menu.
    if (!cardsNow.empty()) pick(cardsNow.front());
}

void ImportSheet::buildFromMenu() {
    QMenu* menu = from_->menu();
    menu->clear();
    for (const fs::path& card : cards_()) {
        // Copied for the menu action, which can fire long after this loop and its list of cards
        // are gone.
        const fs::path c = card;
        menu->addAction(lastComponent(c.string()), this, [this, c] { pick(c); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Choose a Folder\u2026"), this, [this] {
        choose(QStringLiteral("Choose a card, camera folder or any folder to import from"), [this](const fs::path& p) { pick(p); });
    });
}

// `then` runs before this returns, and not at all when the panel is cancelled, so cancelling
// leaves the settings and the source as they were.
void ImportSheet::choose(const QString& message, const std::function<void(const fs::path&)>& then) {
    if (const auto folder = folderPanel()(this, message, QString())) then(*folder);
}

void ImportSheet::pick(const fs::path& folder) {
    source_ = folder;
    scanning_ = true;
    // If A is picked as number 1 and B as number 2, the scan of A comes back with 1, no longer
    // matches, and is ignored even if it finishes last.
    const int generation = ++scanGeneration_;
    refresh();
    // The sheet can be closed while the scan runs, so the result reaches it through a pointer that
    // turns null. The scan itself captures just the folder and touches no member from the other
    // thread.
    QPointer<ImportSheet> self(this);
    core_calls::scheduler(model_).run<std::vector<fs::path>>(
        TaskPriority::userInitiated, [folder] { return Importer::scan(folder); },
        [self, generation](TaskResult<std::vector<fs::path>> done) {
            // A scan of a source no longer chosen changes nothing.
            if (!self || generation != self->scanGeneration_) return;
            // A failed scan counts as an empty folder: replan() then sets the count to 0 and the
            // import button goes off.
            self->files_ = done.value ? std::move(*done.value) : std::vector<fs::path>{};
            self->scanning_ = false;
            self->replan();
        });
}

void ImportSheet::setUseBackup(bool on) {
    useBackup_ = on;
    refresh();
}

void ImportSheet::setSkipDuplicates(bool on) {
    s_.skipDuplicates = on;
    replan();
}

// How many files are new, worked out off the main thread: reading each file's capture date
// for a card of thousands of raw files takes a while. The count shown so far stays until then.
void ImportSheet::replan() {
    // Shows the changed setting right away, ahead of the new count.
    refresh();
    // Raised before the test for an empty list, so that a count still running for earlier files is
    // outdated too and cannot overwrite the 0 set below.
    const int generation = ++planGeneration_;
    if (files_.empty()) {
        newCount_ = 0;
        refresh();
        return;
    }
    // Copies the set of already imported files out of the catalogue, so the background task does
    // not read the live library data.
    const std::set<std::string> known = core_calls::catalogueModel(model_).catalogue().read(
        [](const LibraryData& d) { return std::set<std::string>(d.imported.begin(), d.imported.end()); });
    QPointer<ImportSheet> self(this);
    core_calls::scheduler(model_).run<int>(
        TaskPriority::userInitiated,
        [files = files_, settings = s_, known] { return int(Importer::plan(files, settings, known).pairs.size()); },
        [self, generation](TaskResult<int> done) {
            if (!self || generation != self->planGeneration_) return;
            // A plan that failed gives 0 new files, which keeps the import button off.
            self->newCount_ = done.value.value_or(0);
            self->refresh();
        });
}

void ImportSheet::importNow() {
    // This can be called without a click, so it relies on the button's state, where refresh() has
    // put all the conditions for starting.
    if (!import_->isEnabled()) return;
    // Everything the import needs is copied before accept(), because the sheet may be gone by the
    // time the import runs.
    ImportSettings settings = s_;
    if (!useBackup_) settings.backup.reset();  // neither used nor saved
    const std::vector<fs::path> files = files_;
    accept();
    ModelHandle model(model_);
    // The zero delay lets the closing sheet finish handling its event first. The timer is tied to
    // the model's object, not to the sheet, and the lambda captures nothing of the sheet.
    QTimer::singleShot(0, core_calls::object(model_), [model, files, settings] {
        if (model) import_calls::runImport(*model, files, settings);
    });
}

// Redraws every row from the members, so any change to them is followed by a call here. The
// blockers are named because unnamed ones would be released at once instead of at the end of the
// function.
void ImportSheet::refresh() {
    const QSignalBlocker b1(folders_), b2(naming_), b3(backup_), b4(skip_), b5(look_), b6(preset_);
    from_->setText(source_ ? lastComponent(source_->string()) : QStringLiteral("Choose a card or folder"));
    spinner_->setVisible(scanning_);
    form_->setRowVisible(found_, source_.has_value());
    found_->setText(QStringLiteral("%1 photos and clips, %2 new").arg(files_.size()).arg(newCount_));
    into_->setText(lastComponent(s_.destination));
    into_->setToolTip(QString::fromStdString(s_.destination));
    folders_->setCurrentIndex(int(s_.folders));
    naming_->setCurrentIndex(int(s_.naming));
    backup_->setChecked(useBackup_);
    form_->setRowVisible(backupRow_, useBackup_);
    backupTo_->setText(s_.backup ? lastComponent(*s_.backup) : QStringLiteral("Not chosen"));
    skip_->setChecked(s_.skipDuplicates);
    // findData() gives -1 for no match, for instance when a saved look is not in the list. The
    // maximum turns that into row 0, "None", instead of a blank box.
    look_->setCurrentIndex(std::max(0, look_->findData(QString::fromStdString(s_.lookID.value_or("")))));
    preset_->setCurrentIndex(
        std::max(0, preset_->findData(s_.presetID ? QString::fromStdString(s_.presetID->text()) : QString())));
    rules_->setText(rulesButtonTitle(import_calls::importRules(model_)));
    import_->setText(QStringLiteral("Import %1").arg(newCount_));
    // Needs files, at least one of them new, and a chosen folder if a backup is wanted. With 120
    // files and 30 new, the button reads "Import 30" but stays off while the backup box is ticked
    // and its row says "Not chosen".
    import_->setEnabled(!files_.empty() && newCount_ > 0 && !(useBackup_ && !s_.backup));
}

}  // namespace k58
