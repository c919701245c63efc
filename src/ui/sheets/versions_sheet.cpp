/*
 * Shows a row for each kept version of one look, read once when the sheet is built. Typed notes
 * gather in notes_ under their version and are written to the look library on Return in a field,
 * on Done, and before a restore. Restoring closes the sheet first and then passes the look and the
 * version to the packs model.
 */
#include "ui/sheets/versions_sheet.h"

#include "model/model_handle.h"
#include "model/packs_model.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/sheets/sheet_parts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

namespace k58 {

// The count is taken as whole seconds since the start of 1970 in UTC, so LookDate has to tick in
// seconds. The day is that of the system's time zone: 84600 seconds is 23:30 on 1 January in UTC,
// but already 2 January one hour to the east.
QString versionDateText(LookDate date) {
    const auto seconds = date.time_since_epoch().count();
    const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(seconds), QTimeZone::systemTimeZone());
    return QLocale().toString(when.date(), QLocale::ShortFormat);
}

// versions_ is read from the look_ member, because the parameter has been moved from by then. This
// relies on look_ being declared before versions_ in the class.
VersionsSheet::VersionsSheet(ModelState& model, Look look, QWidget* parent)
    : Sheet(parent), model_(model), look_(std::move(look)), versions_(LookLibrary::versions(look_)) {
    setObjectName("versionsSheet");
    auto* col = column(QString::fromStdString("Versions of \u201C" + look_.name + "\u201D"), 560,
                       QStringLiteral("Each time you update a look, the one before is kept. Notes go into the changelog "
                                      "of your look packs, so buyers see what changed."));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget(scroll);
    auto* rows = columnLayout(holder, {0, 0, 0, 0}, 10);
    for (const LookLibrary::VersionInfo& v : versions_) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* left = new QVBoxLayout;
        left->setSpacing(2);
        auto* number = new QLabel(QString::fromStdString("v" + v.version), holder);
        number->setTextFormat(Qt::PlainText);
        number->setFont(Fonts::mono(13, FontWeight::bold));
        left->addWidget(number);
        left->addWidget(caption(versionDateText(v.date), 11, holder));
        auto* leftBox = new QWidget(holder);
        // The rows are separate layouts, so the fixed widths here and on the last cell are what
        // line the note fields up.
        leftBox->setFixedWidth(90);
        leftBox->setLayout(left);
        left->setContentsMargins(0, 0, 0, 0);
        row->addWidget(leftBox, 0, Qt::AlignTop);
        auto* note = new QLineEdit(QString::fromStdString(v.note), holder);
        note->setPlaceholderText(QStringLiteral("What changed"));
        row->addWidget(note, 1, Qt::AlignTop);
        fields_.push_back(note);
        // textEdited reports typing and not text set from code, so notes_ holds just the versions
        // the user touched. The version is captured by value because v ends with the loop.
        connect(note, &QLineEdit::textEdited, this, [this, version = v.version](const QString& t) { notes_[version] = t.toStdString(); });
        connect(note, &QLineEdit::returnPressed, this, [this, version = v.version] { saveNote(version); });
        auto* cell = new QWidget(holder);
        cell->setFixedWidth(70);
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        if (v.current) {
            auto* current = new QLabel(QStringLiteral("Current"), cell);
            current->setFont(Fonts::p(11, FontWeight::semibold));
            makeSecondary(current);
            cellLayout->addWidget(current, 0, Qt::AlignCenter);
        } else {
            auto* button = new QPushButton(QStringLiteral("Restore"), cell);
            // Without this, Return in a note field could also press a Restore button as the
            // dialog's default.
            button->setAutoDefault(false);
            cellLayout->addWidget(button, 0, Qt::AlignCenter);
            restores_[v.version] = button;
            connect(button, &QPushButton::clicked, this, [this, version = v.version] { restore(version); });
        }
        row->addWidget(cell, 0, Qt::AlignTop);
        rows->addLayout(row);
    }
    rows->addStretch(1);
    scroll->setWidget(holder);
    holder->adjustSize();
    // As tall as the rows up to 320: rows needing 150 get 150, rows needing 600 get 320 and
    // scroll.
    scroll->setFixedHeight(std::min(320, std::max(0, holder->sizeHint().height())));
    col->addWidget(scroll);
    footer().done([this] { finish(); });
}

// Returns null for the current version, which has no button, and for an unknown one.
QPushButton* VersionsSheet::restoreButton(const std::string& version) const {
    auto it = restores_.find(version);
    return it == restores_.end() ? nullptr : it->second;
}

void VersionsSheet::saveNote(const std::string& version) {
    auto it = notes_.find(version);
    if (it == notes_.end()) return;
    // A failed write is caught here, so saveNotes goes on to the other versions and the sheet can
    // still close.
    try {
        LookLibrary::setNote(look_, version, it->second);
    } catch (const std::exception&) {
        // The field keeps the typed text; there is nowhere better to keep it.
    }
}

void VersionsSheet::saveNotes() {
    for (const auto& [version, note] : notes_) saveNote(version);
}

void VersionsSheet::restore(const std::string& version) {
    // Notes are saved while the sheet is still open. The model handle and the look are then taken
    // as locals, so no member is read after accept(), and the handle is tested in case the model
    // has gone.
    saveNotes();
    ModelHandle model(model_);
    const Look look = look_;
    accept();
    if (model) core_calls::packsModel(*model).restoreLookVersion(look, version);
}

void VersionsSheet::finish() {
    saveNotes();
    accept();
}

}  // namespace k58
