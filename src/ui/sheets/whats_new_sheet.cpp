/*
 * Builds a row for each entry of the What's New table, with a button that closes the sheet and
 * then triggers that entry's change in the window. Closing and destruction both lead to markSeen,
 * which records the sheet in the defaults a single time.
 */
#include "ui/sheets/whats_new_sheet.h"

#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/whats_new.h"
#include "platform/defaults_store.h"
#include "platform/tasks.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/sheets/sheet_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace k58 {

WhatsNewSheet::WhatsNewSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    setWindowTitle(QStringLiteral("What's New"));
    setFixedWidth(540);
    fitHeightToWidth(this);
    auto* col = columnLayout(this, {22, 22, 22, 22}, 12);
    col->addWidget(plainLabel(QStringLiteral("What's new in K-58 Vela"), 17, FontWeight::semibold, this));
    col->addWidget(caption(QStringLiteral("Five tools this version adds, each a click from where you work."), 12, this));

    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    const auto& table = whatsNewRows();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The index i ties things together: it picks the row's text here and is what the button
        // passes to showWhatsNewChange, so both must go by the same table order.
        const WhatsNewRow& r = table[i];
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* symbol = new QLabel(this);
        symbol->setFixedWidth(24);
        symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // The icon is as high as a line of 15-point text, and is drawn at the screen's pixel ratio
        // to stay sharp.
        const int side = QFontMetrics(Fonts::p(15)).height();
        symbol->setPixmap(symbolIcon(r.symbol, palette().color(QPalette::WindowText))
                              .pixmap(QSize(side, side), devicePixelRatioF()));
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        words->addWidget(plainLabel(QString::fromUtf8(r.heading), 12.5, FontWeight::semibold, this));
        words->addWidget(caption(QString::fromStdString(r.text), 11.5, this));
        row->addLayout(words, 1);
        auto* show = new QPushButton(QStringLiteral("Show Me"), this);
        show->setFont(Fonts::p(11));
        show->setAutoDefault(false);
        row->addWidget(show, 0, Qt::AlignTop);
        showMe_.push_back(show);
        connect(show, &QPushButton::clicked, this, [this, i] {
            // Closed first, so the change happens in the window the user sees again.
            ModelHandle model(model_);
            Scheduler& scheduler = core_calls::scheduler(model_);
            accept();
            scheduler.after(Millis(200), [model, i] {
                if (model) showWhatsNewChange(*model, i);
            });
        });
        rows->addLayout(row);
    }
    col->addLayout(rows);

    done_ = footer().done();
    // finished comes for accept and reject alike, so Done, Show Me and Escape all pass here.
    connect(this, &QDialog::finished, this, &WhatsNewSheet::markSeen);
}

void WhatsNewSheet::showEvent(QShowEvent* event) {
    Sheet::showEvent(event);
    // As tall as its wrapped texts are at its width: the extra height of the first guess
    // would open a gap under the title.
    layout()->activate();
    // The layout answers -1 when its height does not depend on the width; the size is then left as
    // it is.
    if (const int h = layout()->totalHeightForWidth(width()); h > 0) {
        setMinimumHeight(h);
        resize(width(), h);
    }
}

// A sheet that goes with its window, never finished, has been seen too.
WhatsNewSheet::~WhatsNewSheet() { markSeen(); }

// Runs from finished and again from the destructor; marked_ makes the second call do nothing. As
// the destructor may read model_, the model has to outlive the sheet.
void WhatsNewSheet::markSeen() {
    if (marked_) return;
    marked_ = true;
    markWhatsNewSeen(core_calls::defaults(model_));
}

}  // namespace k58
