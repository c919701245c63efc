/*
 * Shows the specks found by a lint search as a grid of tickable close-ups and heals the ticked
 * ones. The retail model owns the candidates and their accepted flags; a cell holds just an index
 * into that list and reads it afresh when it syncs or paints. A tick goes to the model, and the
 * model's changed signal leads back to rebuild(), which updates the cells, the visible page and
 * the Heal button. The start and end of a search arrive through a second watch that ends in the
 * same rebuild().
 */
#include "ui/sheets/lint_sheet.h"

#include "model/retail_model.h"
#include "model/studio_calls.h"
#include "ui/controls/binding.h"
#include "ui/controls/spinner.h"
#include "ui/sheets/sheet_parts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace k58 {

namespace {

constexpr int cellSide = 96, gapLintSheet = 8;

// The layout takes content over as a child of the new box, whatever parent it had, and the
// stretches on both sides centre it.
QWidget* centredNote(QWidget* content, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setMinimumHeight(200);
    auto* row = new QHBoxLayout(box);
    row->addStretch(1);
    row->addWidget(content);
    row->addStretch(1);
    return box;
}

}  // namespace

// n cells need n * 96 + (n - 1) * 8 points, which is why one gap is added to the width before
// dividing: 200 gives 208 / 104 = 2, while 199 gives 1. The minimum of 1 matters because rebuild()
// divides by the result.
int lintGridColumns(int width) { return std::max(1, (width + gapLintSheet) / (cellSide + gapLintSheet)); }

LintCell::LintCell(ModelState& model, int index, QWidget* parent) : QWidget(parent), model_(model), index_(index) {
    setFixedSize(cellSide, cellSide);
    tick_ = new QCheckBox(this);
    tick_->move(4, 4);
    // clicked is sent for the user's clicks and not for setChecked(), so sync() can set the box
    // without writing back to the model. The index is checked first because the list may have
    // become shorter since the cell was made.
    connect(tick_, &QCheckBox::clicked, this, [this](bool on) {
        const auto& list = retailModel(model_).lintCandidates();
        if (index_ < int(list.size())) retailModel(model_).setAccepted(list[std::size_t(index_)].id, on);
    });
    sync();
}

void LintCell::sync() {
    const auto& list = retailModel(model_).lintCandidates();
    if (index_ >= int(list.size())) return;
    tick_->setChecked(list[std::size_t(index_)].accepted);
    // The tick box redraws itself, but the fading of the close-up depends on the same flag and
    // needs a repaint.
    update();
}

void LintCell::paintEvent(QPaintEvent*) {
    const auto& list = retailModel(model_).lintCandidates();
    if (index_ >= int(list.size())) return;
    const LintCandidate& c = list[std::size_t(index_)];
    QPainter p(this);
    // Fades what this painter draws, ring included. The tick box is a child widget and keeps its
    // full strength.
    p.setOpacity(c.accepted ? 1.0 : 0.45);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    p.setClipPath(clip);
    // A grey ground that remains visible when the candidate has no crop.
    p.fillRect(rect(), QColor(128, 128, 128, 40));
    // Enlarged pixels stay sharp: the speck is judged by its pixels.
    if (c.crop && !c.crop->isNull()) p.drawImage(QRectF(rect()), *c.crop);
    p.setRenderHint(QPainter::Antialiasing);
    QColor red(255, 0, 0);
    red.setAlphaF(0.8);
    p.setPen(QPen(red, 1.2));
    p.setBrush(Qt::NoBrush);
    // Centred in the cell: 31 + 34 / 2 = 48, half of 96.
    p.drawEllipse(QRectF(31, 31, 34, 34));
}

LintSheet::LintSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    auto* col = column(QStringLiteral("Lint, hair and dust"), 640,
                       QStringLiteral("Specks K-58 found on the product. Untick any that belong (a stitch, a button), "
                                      "then heal the rest. Creases: use the Soften tool under Heal and clone."), 12);
    // The order in which pages are added is the numbering used by page() and rebuild(): 0 looking,
    // 1 the grid, 2 nothing found.
    body_ = new QStackedWidget(this);
    auto* looking = new QWidget(this);
    auto* lookingRow = new QHBoxLayout(looking);
    lookingRow->setContentsMargins(0, 0, 0, 0);
    lookingRow->addWidget(new Spinner(Spinner::Size::small, looking));
    lookingRow->addWidget(new QLabel(QStringLiteral("Looking\u2026"), looking));
    body_->addWidget(centredNote(looking, body_));
    auto* scroll = new QScrollArea(body_);
    scroll->setFixedHeight(320);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the bar permanently shown the width left for cells stays the same, so columns_ can be
    // worked out once.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As many columns as fit beside the scroll bar: a cell cut off at the edge hides its speck.
    columns_ = lintGridColumns(640 - 2 * 22 - scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll));
    grid_ = new QWidget(scroll);
    scroll->setWidget(grid_);
    body_->addWidget(scroll);
    auto* nothing = new QLabel(QStringLiteral("Nothing found."), this);
    makeSecondary(nothing);
    body_->addWidget(centredNote(nothing, body_));
    col->addWidget(body_);

    untick_ = footer().leadButton(QStringLiteral("Untick All"));
    footer().cancel();
    heal_ = footer().primary();

    connect(untick_, &QPushButton::clicked, this, [this] { retailModel(model_).untickAll(); });
    connect(heal_, &QPushButton::clicked, this, [this] {
        // The ticked candidates are copied out first, so the list passed to fixLint() doesn't
        // depend on the model's own list staying unchanged. With none ticked the sheet stays open.
        std::vector<LintCandidate> approved;
        for (const LintCandidate& c : retailModel(model_).lintCandidates())
            if (c.accepted) approved.push_back(c);
        if (approved.empty()) return;
        retailModel(model_).fixLint(approved);
        accept();
    });
    connect(&retailModel(model_), &RetailModel::changed, this, [this] { rebuild(); });
    ModelBinder::of(model_).watch(this, studio_calls::lintSearchingRow(), [this] { rebuild(); });
    // Fills in the current state without waiting for a signal. It must follow the creation of
    // heal_, which refresh() uses.
    rebuild();
}

int LintSheet::page() const { return body_->currentIndex(); }

int LintSheet::cellCount() const { return int(grid_->findChildren<LintCell*>().size()); }

void LintSheet::rebuild() {
    const auto& list = retailModel(model_).lintCandidates();
    const QList<LintCell*> cells = grid_->findChildren<LintCell*>();
    // Cells are remade just when their number changes. With an equal count the same cells stay and
    // sync() makes them read the entries now at their indexes, which also covers an empty list
    // before a grid exists.
    if (cells.size() != qsizetype(list.size())) {
        qDeleteAll(cells);
        // A widget takes one layout at a time, so the old one has to go before the new grid layout
        // can be installed.
        delete grid_->layout();
        auto* layout = new QGridLayout(grid_);
        layout->setSpacing(gapLintSheet);
        layout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < int(list.size()); ++i)
            layout->addWidget(new LintCell(model_, i, grid_), i / columns_, i % columns_, Qt::AlignCenter);
        for (int c = 0; c < columns_; ++c) layout->setColumnStretch(c, 1);
        // An empty row below the last cell takes up the spare height and keeps the cells at the
        // top. With 7 cells in 5 columns, rows 0 and 1 are used and row 2 stretches.
        layout->setRowStretch(int(list.size()) / columns_ + 1, 1);
    } else {
        for (LintCell* cell : cells) cell->sync();
    }
    // A running search comes first, so earlier results are hidden until it ends.
    body_->setCurrentIndex(studio_calls::lintSearching(model_) ? 0 : list.empty() ? 2 : 1);
    refresh();
}

void LintSheet::refresh() {
    const auto& list = retailModel(model_).lintCandidates();
    heal_->setText(QString::fromStdString(healButtonTitle(list)));
    bool any = false;
    for (const LintCandidate& c : list) any = any || c.accepted;
    // Healing waits for the search to finish, and needs at least one ticked speck.
    heal_->setEnabled(any && !studio_calls::lintSearching(model_));
}

}  // namespace k58
