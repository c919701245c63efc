/*
 * Shows the retail model's consistency results as a table and follows the check while it runs. The
 * constructor builds the widgets once, then calls refresh(), which reads the results, the running
 * fraction and the reference photo from the model again each time. Later refreshes come from the
 * model's changed signal and from the watched running row. The buttons call the model and touch no
 * widget themselves, so the sheet has no copy of the results that could go stale.
 */
#include "ui/sheets/consistency_sheet.h"

#include "model/retail_model.h"
#include "model/studio_calls.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/sheets/sheet_parts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace k58 {

namespace {

const QColor orangeConsistencySheet(255, 149, 0);
const QColor green(52, 199, 89);

// Enabled is the sole flag given, so the text is drawn normally but can be neither selected nor
// edited. An unflagged cell keeps the palette's text colour. The caller hands the item to the
// table, which then owns it.
QTableWidgetItem* cell(const std::string& text, bool flagged) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    item->setFlags(Qt::ItemIsEnabled);
    if (flagged) item->setForeground(orangeConsistencySheet);
    return item;
}

// The row's symbol in its colour; a drawn mark where the desktop's theme has none.
QIcon statusIcon(bool flagged) {
    QIcon icon = symbolIcon(flagged ? "exclamationmark.triangle.fill" : "checkmark.circle", flagged ? orangeConsistencySheet : green);
    if (!icon.isNull()) return icon;
    QPixmap mark(28, 28);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(flagged ? orangeConsistencySheet : green);
    if (flagged)
        p.drawPolygon(QPolygonF({QPointF(14, 2), QPointF(27, 26), QPointF(1, 26)}));
    else
        p.drawEllipse(QRectF(2, 2, 24, 24));
    // The outline was switched off for the filled shape, so a pen is set again for the white sign
    // on top. Its round cap is what makes the single point below the stroke show as a 3-pixel dot.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    if (flagged) {
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        p.drawPoint(QPointF(14, 22));
    } else {
        p.drawPolyline(QPolygonF({QPointF(8, 14.5), QPointF(12.5, 19), QPointF(20, 9.5)}));
    }
    return QIcon(mark);
}

}  // namespace

ConsistencySheet::ConsistencySheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    auto* col = column(QStringLiteral("Consistency across the set"), 720);
    col->setSpacing(12);
    explanation_ = caption({}, 12, this);
    col->addWidget(explanation_);

    auto* running = new QHBoxLayout;
    measuring_ = new QLabel(QStringLiteral("Measuring\u2026"), this);
    measuring_->setFont(Fonts::p(11.5, FontWeight::regular));
    progress_ = new QProgressBar(this);
    // The bar counts whole steps, so the model's fraction from 0 to 1 is shown in thousandths.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    running->addWidget(measuring_);
    running->addWidget(progress_, 1);
    running->addWidget(stop_);
    col->addLayout(running);

    table_ = new QTableWidget(0, 4, this);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Photo"), QStringLiteral("Exposure"), QStringLiteral("Background cast"), QStringLiteral("Product colour")});
    table_->setFixedHeight(300);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // refresh() fills rows by index. With sorting on, setting a cell in the sorted column could
    // move its row, and the remaining cells would land in another photo's row.
    table_->setSortingEnabled(false);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c) table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    col->addWidget(table_);

    count_ = new QLabel(this);
    makeSecondary(count_);
    footer().lead(count_);
    check_ = footer().button(QStringLiteral("Check Again"));
    match_ = footer().button(QStringLiteral("Match Flagged Photos"));
    footer().done();

    connect(check_, &QPushButton::clicked, this, [this] { retailModel(model_).checkAgain(); });
    // The flagged photos are gathered at the click from the model's current results, not from the
    // table's rows.
    connect(match_, &QPushButton::clicked, this, [this] {
        std::vector<QUrl> flagged;
        for (const ConsistencyResult& r : retailModel(model_).consistency())
            if (r.flagged()) flagged.push_back(r.url);
        retailModel(model_).fixConsistency(flagged);
    });
    connect(stop_, &QPushButton::clicked, this, [this] { retailModel(model_).cancelConsistency(); });
    connect(&retailModel(model_), &RetailModel::changed, this, [this] { refresh(); });
    auto& binder = ModelBinder::of(model_);
    // The running fraction is a row of the model itself, apart from the retail model's own signal,
    // so both are followed and lead to the same refresh().
    binder.watch(this, studio_calls::consistencyRunningRow(), [this] { refresh(); });
    refresh();
}

void ConsistencySheet::refresh() {
    // The reference is the one the check was made against, whichever photo is open now.
    explanation_->setText(QString::fromStdString(Consistency::explanation(retailModel(model_).consistencyReferencePhoto())));
    const auto& running = studio_calls::consistencyRunning(model_);
    // This has to come before the bar is hidden below: isVisible() is what tells that a check has
    // just ended. While the sheet is not yet on screen it is false, so the constructor's refresh()
    // does not shrink anything.
    if (!running && progress_->isVisible()) shrinkToContent(this);
    measuring_->setVisible(running.has_value());
    progress_->setVisible(running.has_value());
    stop_->setVisible(running.has_value());
    // For example 0.1234 becomes 123, and a fraction above 1 stops at 1000.
    if (running) progress_->setValue(int(std::lround(std::clamp(*running, 0.0, 1.0) * 1000)));

    const auto& results = retailModel(model_).consistency();
    // Surplus rows from a longer earlier result are dropped here; in the rows that stay, setItem()
    // deletes the old item as it puts in the new one.
    table_->setRowCount(int(results.size()));
    bool anyFlagged = false;
    for (int row = 0; row < int(results.size()); ++row) {
        const ConsistencyResult& r = results[std::size_t(row)];
        anyFlagged = anyFlagged || r.flagged();
        const QString name = QString::fromStdString(std::filesystem::path(r.url.toLocalFile().toStdString()).filename().string());
        auto* photo = new QTableWidgetItem(name);
        photo->setFlags(Qt::ItemIsEnabled);
        photo->setIcon(statusIcon(r.flagged()));
        table_->setItem(row, 0, photo);
        // Exposure has a sign, so its size is compared and a photo too dark is coloured like one
        // too bright. The two differences are compared as they are. A value exactly at its limit
        // is not coloured. The row's icon follows flagged(), not these three tests.
        table_->setItem(row, 1, cell(Consistency::exposureText(r.exposure), std::abs(r.exposure) > exposureLimit));
        table_->setItem(row, 2, cell(Consistency::differenceText(r.background), r.background > backgroundLimit));
        table_->setItem(row, 3, cell(Consistency::differenceText(r.product), r.product > productLimit));
    }
    count_->setText(QString::fromStdString(Consistency::flaggedCountText(results)));
    check_->setEnabled(!running);
    // Matching waits for the check to end and needs at least one flagged photo, so an empty list
    // is not sent from the button.
    match_->setEnabled(!running && anyFlagged);
}

}  // namespace k58
