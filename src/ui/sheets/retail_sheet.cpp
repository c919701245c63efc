/*
 * Lists the retailer presets with a tick for each and exports the target photos for the ticked
 * ones. The ticks live in chosen_ by preset id, apart from the row widgets, so rebuildRows can
 * throw the rows away and draw them again from the model's list. refresh updates the progress, the
 * photo count and the Export button without touching the rows. Edits come back from the preset
 * editor through saved and deleted, which change the ticks and hand a new list to the model.
 */
#include "ui/sheets/retail_sheet.h"

#include "model/core_ids_photos.h"
#include "model/retail_model.h"
#include "model/studio_calls.h"
#include "retail/retailer_spec.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/sheets/retailer_spec_editor.h"
#include "ui/sheets/sheet_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace k58 {

// Inserts word joiners (U+2060) between the characters of the last piece, so a label can't wrap
// inside it. The separator stays in the first part with its spaces, which leaves a place to break
// just before the piece. A summary without a separator is returned unchanged.
QString summaryForDisplay(const std::string& summary) {
    const QString text = QString::fromStdString(summary);
    const QString separator = QStringLiteral(" \u00B7 ");
    const qsizetype at = text.lastIndexOf(separator);
    if (at < 0) return text;
    // The file-name template is the last piece: a wrapped line breaks before it, never inside
    // it ("{sku}" on one line and "_{angle}" on the next reads as two templates).
    QString out = text.left(at + separator.size());
    const QString naming = text.mid(at + separator.size());
    for (qsizetype i = 0; i < naming.size(); ++i) {
        out += naming[i];
        // No joiner follows the last character, and none goes between the two halves of a
        // surrogate pair, which would break that character.
        if (i + 1 < naming.size() && !naming[i].isHighSurrogate()) out += QChar(0x2060);
    }
    return out;
}

RetailSheet::RetailSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    auto* col = column(QStringLiteral("Export for retailers"), 640,
                       QStringLiteral("Each photo goes on a pure white background (the shadow kept), with the product "
                                      "centred at the size the retailer asks for. One folder per preset, named from the "
                                      "shot list when there is one."), 12);
    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(260);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    rows_ = columnLayout(list, {4, 4, 4, 4}, 8);
    scroll->setWidget(list);
    col->addWidget(scroll);

    auto* running = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    // The bar takes whole numbers, so the fraction from 0 to 1 is shown in thousandths: 0.4567
    // becomes 457.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    running->addWidget(progress_, 1);
    running->addWidget(stop_);
    col->addLayout(running);

    QPushButton* add = footer().leadButton(QStringLiteral("New Preset\u2026"));
    count_ = new QLabel(this);
    makeSecondary(count_);
    footer().right(count_);
    footer().cancel();
    export_ = footer().primary(QStringLiteral("Export\u2026"));

    connect(add, &QPushButton::clicked, this, [this] { editSpec(newRetailerSpec()); });
    connect(export_, &QPushButton::clicked, this, &RetailSheet::exportNow);
    connect(stop_, &QPushButton::clicked, this, [this] { retailModel(model_).cancelRetail(); });

    // Opened with the first preset ticked.
    const auto& specs = retailModel(model_).specList();
    if (!specs.empty()) chosen_.insert(specs.front().id);
    // A change in the presets needs new rows; the three watches below affect just the count, the
    // progress and the button, so refresh is enough for them.
    connect(&retailModel(model_), &RetailModel::changed, this, [this] { rebuildRows(); });
    auto& binder = ModelBinder::of(model_);
    binder.watch(this, studio_calls::retailProgressRow(), [this] { refresh(); });
    binder.watch(this, core::selection, [this] { refresh(); });
    binder.watch(this, core::photos, [this] { refresh(); });
    rebuildRows();
}

void RetailSheet::rebuildRows() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // Deleted later because the rebuild can start from a button inside the row being removed.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    QWidget* list = rows_->parentWidget();
    for (const RetailerSpec& spec : retailModel(model_).specList()) {
        auto* row = new QWidget(list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* tick = new QCheckBox(row);
        // Set before the signal is connected, so restoring a tick does not run setTicked for each
        // row.
        tick->setChecked(chosen_.count(spec.id) > 0);
        tick->setAccessibleName(QString::fromStdString(spec.name));
        const Uuid id = spec.id;
        connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { setTicked(id, on); });
        auto* text = new QVBoxLayout;
        text->setSpacing(1);
        text->addWidget(plainLabel(QString::fromStdString(spec.name), 12.5, FontWeight::semibold, row));
        auto* summary = plainLabel(summaryForDisplay(specSummary(spec)), 10.5, FontWeight::regular, row);
        // Screen readers get the summary without the joiners added for wrapping.
        summary->setAccessibleName(QString::fromStdString(specSummary(spec)));
        makeSecondary(summary);
        // A long summary wraps rather than pushing the row's button out of the sheet.
        summary->setWordWrap(true);
        text->addWidget(summary);
        auto* edit = new QPushButton(spec.builtIn ? QStringLiteral("Copy\u2026") : QStringLiteral("Edit\u2026"), row);
        // A built-in preset is edited as a copy, so the original stays in the list. The lambda
        // holds its own copy of the preset, since `spec` refers into a list that can be replaced.
        connect(edit, &QPushButton::clicked, this, [this, spec] { editSpec(spec.builtIn ? copyOfSpec(spec) : spec); });
        line->addWidget(tick);
        line->addLayout(text, 1);
        line->addWidget(edit);
        rows_->addWidget(row);
    }
    rows_->addStretch(1);
    refresh();
}

void RetailSheet::refresh() {
    const auto& progress = studio_calls::retailProgress(model_);
    // The bar still has its state from the previous refresh here, so the sheet shrinks when a run
    // has just ended and not at every refresh. The test has to come before setVisible.
    if (!progress && progress_->isVisible()) shrinkToContent(this);
    progress_->setVisible(progress.has_value());
    stop_->setVisible(progress.has_value());
    if (progress) progress_->setValue(int(std::lround(std::clamp(*progress, 0.0, 1.0) * 1000)));
    const auto photos = targets();
    count_->setText(QString::fromStdString(photoCount(int(photos.size()))));
    // Needs a tick, a photo and no export already running.
    export_->setEnabled(!chosen_.empty() && !photos.empty() && !progress);
}

void RetailSheet::setTicked(const Uuid& id, bool on) {
    if (on)
        chosen_.insert(id);
    else
        chosen_.erase(id);
    refresh();
}

std::vector<QUrl> RetailSheet::targets() const { return retailModel(model_).toolPhotos(); }

void RetailSheet::editSpec(const RetailerSpec& spec) {
    // One editor at a time: a second request is ignored while one is open.
    if (editor_) return;
    editor_ = new RetailerSpecEditor(
        spec, [this](const RetailerSpec& s) { saved(s); }, [this](const RetailerSpec& s) { deleted(s); }, this);
    editor_->setAttribute(Qt::WA_DeleteOnClose);
    editor_->setWindowModality(Qt::WindowModal);
    // The editor deletes itself on closing, so the pointer is cleared when it finishes; otherwise
    // the test above would block every later edit.
    connect(editor_, &QDialog::finished, this, [this] { editor_ = nullptr; });
    editor_->open();
}

void RetailSheet::saved(const RetailerSpec& spec) {
    // A saved preset is ticked at once, before the list goes to the model, so that rows rebuilt by
    // the change already show the tick.
    chosen_.insert(spec.id);
    retailModel(model_).setSpecList(savedInto(retailModel(model_).specList(), spec));
}

void RetailSheet::deleted(const RetailerSpec& spec) {
    // The tick goes first; an id left behind in chosen_ would keep Export enabled with no such
    // preset in the list.
    chosen_.erase(spec.id);
    retailModel(model_).setSpecList(deletedFrom(retailModel(model_).specList(), spec.id));
}

void RetailSheet::exportNow() {
    RetailModel& retail = retailModel(model_);
    // Photos and presets are fixed before the folder panel opens, so the export uses what was
    // chosen at the click.
    const auto photos = targets();
    const auto specs = chosenSpecs(retail.specList(), chosen_);
    // Repeats the button's conditions against the current data, with the presets looked up in the
    // list and not just counted by tick.
    if (photos.empty() || specs.empty() || studio_calls::retailProgress(model_)) return;
    const auto folder = folderPanel()(this, QStringLiteral("Choose where the retailer folders go"), QStringLiteral("Export Here"));
    // Leaving the panel keeps the sheet open with its ticks; it closes once the export has been
    // handed to the model.
    if (!folder) return;
    retail.exportForRetail(photos, specs, *folder);
    accept();
}

}  // namespace k58
