/*
 * Collects a client name, a preset, a note and the zip choice, then hands the photos to deliver to
 * the export code. refresh() derives the summary, the picker's choice and the button's state from
 * the model, and runs at the end of the constructor, when a watched row changes and when a preset
 * is picked. go() reads the fields, asks for a folder, remembers the client and the note, and
 * closes the sheet only after the delivery was handed over. The chosen preset is held by its id,
 * so it is looked up again at each use.
 */
#include "ui/sheets/deliver_sheet.h"

#include "export/client_delivery.h"
#include "library/library_source.h"
#include "model/core_calls_selection.h"
#include "model/core_ids_photos.h"
#include "model/core_services.h"
#include "model/export_calls.h"
#include "model/library_model_calls.h"
#include "model/model_row_type.h"
#include "platform/defaults_store.h"
#include "ui/controls/fonts.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/controls/window_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace k58 {

// The folder's name matters only for picks: 3 targets with nothing selected and no name give "3
// photos (the picks in “this folder”)", while 1 selected target gives "1 photo (selected)".
std::string deliverySummary(std::size_t targets, bool selected, const std::optional<std::string>& shown) {
    if (targets == 0)
        return "Pick or select the photos to deliver first (P picks a photo, or paste the client's picks).";
    return std::to_string(targets) + " photo" + (targets == 1 ? "" : "s") + " (" +
           (selected ? std::string("selected") : "the picks in \u201C" + shown.value_or("this folder") + "\u201D") +
           "): exported, zipped, with a delivery note.";
}

DeliverSheet::DeliverSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    auto* col = column(QStringLiteral("Deliver"), 520);
    summary_ = caption(QString(), 12, this);
    col->addWidget(summary_);
    // The client and the note open as they were at the last delivery; go() stores both.
    client_ = new QLineEdit(QString::fromStdString(core_calls::defaults(model_).text("deliver.client").value_or("")), this);
    client_->setPlaceholderText(QStringLiteral("Client"));
    col->addWidget(client_);
    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(new QLabel(QStringLiteral("Export"), this));
    picker_ = new QComboBox(this);
    for (const ExportPreset& p : export_calls::exportPresets(model_)) picker_->addItem(QString::fromStdString(p.name));
    presetRow->addWidget(picker_, 1);
    col->addLayout(presetRow);
    // activated is sent for the user's choice alone, so setCurrentIndex() in refresh() does not
    // come back here and overwrite the id.
    connect(picker_, &QComboBox::activated, this, [this](int i) {
        const auto& presets = export_calls::exportPresets(model_);
        if (i >= 0 && i < int(presets.size())) presetID_ = presets[std::size_t(i)].id;
        refresh();
    });
    zip_ = new QCheckBox(QStringLiteral("Zip the folder"), this);
    zip_->setChecked(true);
    col->addWidget(zip_);
    auto* noteLabel = new QLabel(QStringLiteral("Delivery note ({client}, {count} and {shoot} are filled in)"), this);
    noteLabel->setFont(Fonts::p(11.5, FontWeight::semibold));
    col->addWidget(noteLabel);
    note_ = new QPlainTextEdit(QString::fromStdString(core_calls::defaults(model_).text("deliver.note").value_or(defaultDeliveryNote)), this);
    note_->setFont(Fonts::p(12));
    note_->setFixedHeight(130);
    col->addWidget(note_);

    QPushButton* reset = footer().leadButton(QStringLiteral("Reset Note"));
    reset->setFont(Fonts::p(11));
    footer().cancel();
    deliver_ = footer().primary(QStringLiteral("Deliver\u2026"));
    // Only the editor changes here. The stored note stays as it was until the next delivery.
    connect(reset, &QPushButton::clicked, this, [this] { note_->setPlainText(QString::fromUtf8(defaultDeliveryNote)); });
    connect(deliver_, &QPushButton::clicked, this, &DeliverSheet::go);
    namespace P = core;
    // These rows cover what the sheet reads: the selection and photos behind the targets, the
    // source named in the summary, and the presets.
    watchModel(model_, this, {P::selection, P::photos, library_model_calls::catalogueRevisionRow(), library_model_calls::librarySourceRow(), export_calls::exportPresetsRow()},
               [this] { refresh(); });
    refresh();
}

// The preset is returned by value, so go() keeps its own while the folder panel is open. An id
// that is no longer in the list falls back to the first preset.
std::optional<ExportPreset> DeliverSheet::preset() const {
    const auto& presets = export_calls::exportPresets(model_);
    for (const ExportPreset& p : presets)
        if (presetID_ && p.id == *presetID_) return p;
    if (presets.empty()) return std::nullopt;
    return presets.front();
}

void DeliverSheet::refresh() {
    const std::size_t targets = export_calls::deliveryTargets(model_).size();
    const std::optional<std::string> shown =
        library_model_calls::librarySource(model_) ? std::optional(library_model_calls::librarySource(model_)->title()) : std::nullopt;
    // Two or more selected photos are worded as "selected"; with none or one the sentence speaks
    // of the picks. The count itself comes from the targets.
    summary_->setText(QString::fromStdString(deliverySummary(targets, core_calls::selection(model_).size() >= 2, shown)));
    const auto chosen = preset();
    int at = -1;
    for (std::size_t i = 0; i < export_calls::exportPresets(model_).size(); ++i)
        if (chosen && export_calls::exportPresets(model_)[i].id == chosen->id) at = int(i);
    // With no presets the index stays -1 and the picker shows no choice.
    picker_->setCurrentIndex(at);
    deliver_->setEnabled(targets > 0 && chosen.has_value());
}

// The conditions that enable the button are tested again, because this method is public and can be
// called without the button.
void DeliverSheet::go() {
    const auto chosen = preset();
    if (!chosen || export_calls::deliveryTargets(model_).empty()) return;
    const auto folder = folderPanel()(this, QStringLiteral("Choose where the delivery folder goes"), QStringLiteral("Deliver Here"));
    if (!folder) return;  // the sheet stays open
    const std::string client = client_->text().toStdString();
    const std::string note = note_->toPlainText().toStdString();
    // Stored only once a folder was chosen, so cancelling the panel leaves the remembered client
    // and note alone.
    core_calls::defaults(model_).set("deliver.client", client);
    core_calls::defaults(model_).set("deliver.note", note);
    const std::string shoot = library_model_calls::librarySource(model_) ? library_model_calls::librarySource(model_)->title() : "the shoot";
    const std::string filledNote = filled(filled(note, "{client}", client.empty() ? "there" : client), "{shoot}", shoot);
    export_calls::deliver(model_, export_calls::deliveryTargets(model_), *chosen, client, filledNote, zip_->isChecked(), *folder);
    accept();
}

}  // namespace k58
