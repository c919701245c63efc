/*
 * Lists the catalogue folders that can't be found and lets the user reconnect them or work on
 * their offline copies. What the sheet shows hangs on entries_: unset gives a busy bar, an empty
 * list a short message, a filled one a row per folder. startListing makes the list on a worker and
 * hands it to setEntries, which stores it and has refill rebuild the content from scratch.
 * Locating a folder unsets the list and goes round the same path again, so the new rows come from
 * the catalogue as it stands after the change.
 */
#include "ui/library/missing_folders_sheet.h"

#include "edit/prefs.h"
#include "platform/defaults_store.h"
#include "library/catalogue_store.h"
#include "library/library_source.h"
#include "library/source_list.h"
#include "model/catalogue_model.h"
#include "model/core_services.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <filesystem>

namespace k58 {

namespace {

QString qMissingFoldersSheet(const std::string& s) { return QString::fromStdString(s); }

// Gives the last part of the path for display. A path ending in a slash has no filename, so its
// parent is taken first: "/photos/2021/" becomes "/photos/2021" and yields "2021".
std::string missingFolderName(const std::string& path) {
    std::filesystem::path p(path);
    if (!p.has_filename()) p = p.parent_path();
    return p.filename().string();
}

const QColor orangeMissingFoldersSheet(255, 149, 0);

}  // namespace

bool askToLocateFolder(ModelState& model, const std::string& missing, QWidget* parent) {
    QFileDialog dialog(parent, qMissingFoldersSheet("Where is \u201c" + missingFolderName(missing) + "\u201d now?"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, "Locate");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const QString chosen = QDir::cleanPath(dialog.selectedFiles().front());
    core_calls::catalogueModel(model).locateMissingFolder(missing, chosen.toStdString());
    return true;
}

// A count below 1 gives an empty string, and refill then leaves the label out.
std::string MissingFoldersSheet::countsText(const Relink::MissingFolder& f) {
    if (f.photos < 1) return {};
    return std::to_string(f.photos) + " photos \u00B7 " + std::to_string(f.edited) + " edited";
}

std::vector<MissingFoldersSheet::Entry> MissingFoldersSheet::list(const LibraryData& data) {
    std::vector<Entry> out;
    for (auto& f : Relink::missingFolders(data)) {
        // f is moved into the entry here, so the next line has to read the path from e.folder;
        // f.path may be empty by now.
        Entry e{std::move(f), 0};
        e.offline = int(offlinePhotos(e.folder.path, data).size());
        out.push_back(std::move(e));
    }
    return out;
}

MissingFoldersSheet::MissingFoldersSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    QVBoxLayout* column = Sheet::column(QStringLiteral("Missing folders"), 560);
    auto* explanation = new QLabel(
        "Folders K-58 knows that aren't where they were (renamed, moved, or on a drive that's not connected). "
        "Locate one and its edits, ratings and collections follow the photos.",
        this);
    explanation->setFont(Fonts::p(12));
    explanation->setWordWrap(true);
    explanation->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(explanation);

    content_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content_, 1);

    auto* sidecars = new QCheckBox("Keep edits next to photos too", this);
    sidecars->setFont(Fonts::p(12));
    sidecars->setToolTip("Also saves each edit as a small .k58 file beside its photo, so edits travel with the "
                         "folder (to another drive or computer)");
    // Set before the toggled signal is connected, so showing the stored choice doesn't write it
    // back. A preference never saved shows as off.
    sidecars->setChecked(Prefs::shared().boolean("edits.nextToPhotos").value_or(false));
    connect(sidecars, &QCheckBox::toggled, this, [](bool on) { Prefs::shared().set("edits.nextToPhotos", on); });
    footer().lead(sidecars);
    footer().done();
    refill();
    startListing();
}

void MissingFoldersSheet::startListing() {
    // A folder on a sleeping drive can take seconds to answer: the list is made on a worker
    // from a copy of the catalogue while the sheet shows its progress.
    // Only the newest listing is shown, should an earlier one answer later.
    const int generation = ++listings_;
    // Covers the sheet being destroyed before the worker is done: the pointer turns null and the
    // posted step does nothing.
    QPointer<MissingFoldersSheet> self(this);
    Scheduler* scheduler = &core_calls::scheduler(model_);
    auto data = std::make_shared<LibraryData>(core_calls::catalogueModel(model_).catalogue().copy());
    scheduler->detach(TaskPriority::userInitiated, [self, scheduler, data, generation] {
        // list is static and gets only the copied data, so the worker doesn't read the sheet's
        // members; that is left to the posted step.
        auto entries = std::make_shared<std::vector<Entry>>(list(*data));
        scheduler->post([self, entries, generation] {
            // With listings 1 and 2 under way listings_ is 2, so the answer of listing 1 is
            // dropped whichever comes first.
            if (self && self->listings_ == generation) self->setEntries(std::move(*entries));
        });
    });
}

void MissingFoldersSheet::setEntries(std::vector<Entry> entries) {
    entries_ = std::move(entries);
    refill();
}

void MissingFoldersSheet::editOffline(const std::string& path) {
    accept();
    // The folder is not there, so its source shows the photos that have offline copies.
    core_calls::catalogueModel(model_).openSource(LibrarySource::folder(path));
}

// On cancel the rows stay as they are. Otherwise the list is unset before refill, which is what
// brings the busy bar back, and startListing then raises the generation, so an older answer can't
// put back the folder just located.
void MissingFoldersSheet::locate(const std::string& path) {
    if (!askToLocateFolder(model_, path, this)) return;
    entries_.reset();
    refill();
    startListing();
}

void MissingFoldersSheet::refill() {
    // takeAt hands over the layout item, which doesn't own its widget, so the two are disposed of
    // separately. Index 0 is taken each time until the layout is empty.
    while (QLayoutItem* item = contentLayout_->takeAt(0)) {
        // A row's own button may be the one asking: out of the sheet now, deleted later.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    if (!entries_) {
        auto* busy = new QProgressBar(content_);
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setMaximumWidth(160);
        auto* frame = new QWidget(content_);
        frame->setMinimumHeight(80);
        auto* centred = new QHBoxLayout(frame);
        centred->addWidget(busy, 0, Qt::AlignCenter);
        contentLayout_->addWidget(frame);
        adjustSize();
        return;
    }
    if (entries_->empty()) {
        auto* none = new QLabel("Nothing's missing.", content_);
        none->setFont(Fonts::p(13, FontWeight::medium));
        none->setContentsMargins(0, 10, 0, 10);
        contentLayout_->addWidget(none);
        adjustSize();
        return;
    }
    auto* scroll = new QScrollArea(content_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(scroll);
    auto* rowsLayout = columnLayout(rows, {0, 0, 0, 0}, 8);
    for (const Entry& e : *entries_) {
        auto* row = new QWidget(rows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* symbol = new QLabel(row);
        symbol->setPixmap(symbolIcon("folder.badge.questionmark", orangeMissingFoldersSheet).pixmap(16, 16));
        line->addWidget(symbol);
        auto* names = new QVBoxLayout;
        names->setSpacing(1);
        auto* name = new QLabel(qMissingFoldersSheet(missingFolderName(e.folder.path)), row);
        name->setFont(Fonts::p(12.5, FontWeight::semibold));
        names->addWidget(name);
        auto* path = new QLabel(row);
        QFont small = Fonts::p(10.5);
        path->setFont(small);
        path->setForegroundRole(QPalette::PlaceholderText);
        // Measured with the label's own font and cut in the middle at 300 pixels, so both ends of
        // the path stay visible; the tooltip has it in full.
        path->setText(QFontMetrics(small).elidedText(qMissingFoldersSheet(e.folder.path), Qt::ElideMiddle, 300));
        path->setToolTip(qMissingFoldersSheet(e.folder.path));
        names->addWidget(path);
        line->addLayout(names);
        line->addStretch(1);
        if (std::string counts = countsText(e.folder); !counts.empty()) {
            auto* c = new QLabel(qMissingFoldersSheet(counts), row);
            c->setFont(Fonts::p(11));
            c->setForegroundRole(QPalette::PlaceholderText);
            line->addWidget(c);
        }
        // The buttons capture this copy, not e: locate unsets entries_ while the click is still
        // being handled, which would leave a reference to the entry dangling.
        const std::string where = e.folder.path;
        if (e.offline > 0) {
            auto* offline = new QPushButton(QString("Edit Offline (%1)").arg(e.offline), row);
            offline->setToolTip("Open the offline copies; edits apply to the originals when the drive is back");
            // Push buttons in a dialog are auto-default, so without this Return could press one of
            // the rows' buttons.
            offline->setAutoDefault(false);
            connect(offline, &QPushButton::clicked, this, [this, where] { editOffline(where); });
            line->addWidget(offline);
        }
        auto* locateButton = new QPushButton("Locate\u2026", row);
        locateButton->setAutoDefault(false);
        connect(locateButton, &QPushButton::clicked, this, [this, where] { locate(where); });
        line->addWidget(locateButton);
        rowsLayout->addWidget(row);
    }
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    scroll->setMaximumHeight(320);
    // The list grows with its rows up to 320 pixels: rows wanting 150 get at least 150, rows
    // wanting 900 get 320 and scroll.
    scroll->setMinimumHeight(std::min(320, rows->sizeHint().height()));
    contentLayout_->addWidget(scroll);
    adjustSize();
}

}  // namespace k58
