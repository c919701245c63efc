/*
 * Gathers the options for a contact sheet or a web gallery and starts making it once the sheet has
 * closed. Each field writes its change straight into o_, so the options are current at any moment
 * and make has nothing to collect. refresh counts the photos the proof would hold and enables the
 * button by that count. make copies what it needs, closes the sheet and leaves the work to a timer
 * that does not depend on the sheet.
 */
#include "ui/sheets/proof_sheet.h"

#include "model/core_calls.h"
#include "model/core_calls_selection.h"
#include "model/core_ids_photos.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "model/print_model.h"
#include "model/library_model_calls.h"
#include "ui/controls/fonts.h"
#include "ui/controls/window_rules.h"
#include "ui/sheets/sheet_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace k58 {

std::string proofSheetHeading(ProofKind kind) {
    return kind == ProofKind::contactSheet ? "Contact sheet" : "Web gallery for a client";
}

std::string proofSheetDescription(ProofKind kind) {
    if (kind == ProofKind::contactSheet) return "Each photo with its edit, on as many pages as it takes.";
    return "A folder with web-size photos and an index.html. Send it (or put it online): your client hearts their "
           "favourites and copies the list back to you. It works offline, with nothing loaded from anywhere else.";
}

ProofSheet::ProofSheet(ModelState& model, ProofKind kind, QWidget* parent) : Sheet(parent), model_(model), kind_(kind) {
    auto* col = column(QString::fromStdString(proofSheetHeading(kind)), 440);
    count_ = caption(QString(), 12, this);
    col->addWidget(count_);
    // Set before the title field is created, because the field takes its first text from it and
    // its signal is not connected yet.
    o_.title = core_calls::printModel(model_).proposedProofTitle();

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    title_ = new QLineEdit(QString::fromStdString(o_.title), this);
    form->addRow(QStringLiteral("Title"), title_);
    connect(title_, &QLineEdit::textChanged, this, [this](const QString& t) {
        o_.title = t.toStdString();
        refresh();
    });
    // The gallery has none of these four controls. Their pointers then stay null, as do the
    // accessors in the header, and the matching options keep their defaults.
    const bool sheet = kind == ProofKind::contactSheet;
    if (sheet) {
        columns_ = new QComboBox(this);
        for (int n = 2; n <= 6; ++n) columns_->addItem(QString::number(n), n);
        // The list starts at 2 columns, so the index is the count less 2: 4 columns is index 2. A
        // default outside 2 to 6 would have no entry.
        columns_->setCurrentIndex(o_.columns - 2);
        form->addRow(QStringLiteral("Columns"), columns_);
        // activated fires for a choice by the user and not for setCurrentIndex, so showing the
        // default does not write it back. The number is read from the item's data, not from its
        // position.
        connect(columns_, &QComboBox::activated, this, [this](int i) { o_.columns = columns_->itemData(i).toInt(); });
        paper_ = new QComboBox(this);
        paper_->addItem(QStringLiteral("A4"), false);
        paper_->addItem(QStringLiteral("US Letter"), true);
        paper_->setCurrentIndex(o_.letter ? 1 : 0);
        form->addRow(QStringLiteral("Paper"), paper_);
        connect(paper_, &QComboBox::activated, this, [this](int i) { o_.letter = paper_->itemData(i).toBool(); });
        names_ = new QCheckBox(QStringLiteral("File names"), this);
        names_->setChecked(o_.names);
        form->addRow(QString(), names_);
        connect(names_, &QCheckBox::toggled, this, [this](bool on) { o_.names = on; });
        ratings_ = new QCheckBox(QStringLiteral("Star ratings"), this);
        ratings_->setChecked(o_.ratings);
        form->addRow(QString(), ratings_);
        connect(ratings_, &QCheckBox::toggled, this, [this](bool on) { o_.ratings = on; });
    }
    watermark_ = new QLineEdit(this);
    watermark_->setPlaceholderText(QStringLiteral("None (e.g. PROOF)"));
    form->addRow(QStringLiteral("Watermark"), watermark_);
    connect(watermark_, &QLineEdit::textChanged, this, [this](const QString& t) { o_.watermark = t.toStdString(); });
    col->addLayout(form);

    auto* description = caption(QString::fromStdString(proofSheetDescription(kind)), 11.5, this);
    description->setWordWrap(true);
    col->addWidget(description);

    footer().cancel();
    make_ = footer().primary(QStringLiteral("Make\u2026"));
    connect(make_, &QPushButton::clicked, this, &ProofSheet::make);
    namespace P = core;
    // The number of photos can change with the selection, the photo list, the search text, the
    // library filter or the catalogue, so each of them runs refresh again.
    watchModel(model_, this, {P::selection, P::photos, library_model_calls::searchTextRow(), library_model_calls::libraryFilterRow(), library_model_calls::catalogueRevisionRow()},
               [this] { refresh(); });
    refresh();
}

// Shows how many photos the proof takes beside how many are selected, and disables the button when
// there are none.
void ProofSheet::refresh() {
    const std::size_t photos = core_calls::printModel(model_).proofURLs().size();
    count_->setText(QString::fromStdString(proofCountLine(photos, core_calls::selection(model_).size())));
    make_->setEnabled(photos > 0);
}

void ProofSheet::make() {
    if (!make_->isEnabled()) return;
    // Copies taken while the sheet still exists: the timer's function runs after accept, when the
    // members may be gone. For the same reason it does not capture `this`.
    const ProofOptions options = o_;
    const ProofKind kind = kind_;
    ModelHandle m(model_);
    accept();
    // After the sheet has gone, so the save panel is not stacked on it.
    QTimer::singleShot(0, core_calls::object(model_), [m, kind, options] {
        // The handle is tested at the moment of use, as the model could have gone between the two
        // turns of the event loop.
        if (m) core_calls::printModel(*m).makeProof(kind, options);
    });
}

}  // namespace k58
