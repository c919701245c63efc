/*
 * Shows the edit history as a clickable list, newest step on top, in a panel with a step count and
 * a hint. The panel watches a few model rows; a change in one makes it fetch the steps again, hand
 * them to the list and recompute the heights. The list paints each row by hand and finds the row
 * under the mouse with the same rectangles it paints with, so drawing and clicks agree. Clicks go
 * back to the model, as a jump to a step or as a pin. The pinned ids are a copy held by the list,
 * read at construction and again after a pin made here.
 */
#include "ui/window/history_panel.h"

#include "model/core_ids_edit.h"
#include "model/looks_calls.h"
#include "model/snapshots_calls.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/controls/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace k58 {

// The first entry is the starting state and not counted as a step: 4 entries give "3 steps", 2
// give "1 step", and both 1 and 0 give "0 steps". The test for zero keeps the unsigned subtraction
// from wrapping round.
std::string historyCountText(std::size_t stepCount) {
    const std::size_t n = stepCount > 0 ? stepCount - 1 : 0;
    return std::to_string(n) + " step" + (n == 1 ? "" : "s");
}

// The current step is tested first, so it keeps its own symbol whatever isUndone says.
const char* historyStepSymbol(const HistoryStep& step) {
    if (step.isCurrent) return "circle.inset.filled";
    if (step.isUndone) return "circle.dashed";
    return "circle";
}

// An empty `hovered` equals no id, so with the mouse away only pinned steps show a pin.
bool historyPinShown(int id, const std::set<int>& pinned, std::optional<int> hovered) {
    return pinned.count(id) || hovered == id;
}

const char* historyPinHelp(bool pinned) {
    return pinned ? "Kept as a snapshot" : "Keep this step as a snapshot (it stays when the history moves on)";
}

HistoryRows::HistoryRows(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // reveal the pin.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void HistoryRows::setSteps(std::vector<HistoryStep> steps) {
    steps_ = std::move(steps);
    // The size hint follows from the number of steps, so the layout must be told before the widget
    // resizes itself.
    updateGeometry();
    adjustSize();
    update();
}

void HistoryRows::readPinned() {
    pinned_ = snapshots_calls::pinnedHistorySteps(model_);
    update();
}

QSize HistoryRows::sizeHint() const {
    const int n = int(steps_.size());
    // n rows have n - 1 gaps between them; the max keeps an empty list at height 0 instead of
    // minus one gap.
    return {256, n * rowHeight + std::max(0, n - 1) * rowGap};
}

QRect HistoryRows::rowRect(int row) const { return {0, row * (rowHeight + rowGap), width(), rowHeight}; }

// The pin's hit area, shared by painting, clicks and tooltips. In a row 256 wide, right() is 255,
// so it starts at x = 227 and covers 20 pixels.
QRect HistoryRows::pinRect(int row) const {
    QRect r = rowRect(row);
    return {r.right() - 8 - 20, r.top() + (rowHeight - 18) / 2, 20, 18};
}

// Rows run opposite to steps_: with 5 steps, row 0 is steps_[4] and row 4 is steps_[0]. A point in
// the gap between two rows, or below the last, gives none.
std::optional<int> HistoryRows::stepAt(QPoint at) const {
    for (int row = 0; row < int(steps_.size()); ++row)
        if (rowRect(row).contains(at)) return steps_[steps_.size() - 1 - std::size_t(row)].id;
    return std::nullopt;
}

void HistoryRows::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    for (int row = 0; row < int(steps_.size()); ++row) {
        const HistoryStep& step = steps_[steps_.size() - 1 - std::size_t(row)];
        const QRect r = rowRect(row);
        if (step.isCurrent) {
            QColor tint = accent;
            tint.setAlphaF(0.25);
            QPainterPath path;
            path.addRoundedRect(QRectF(r), 6, 6);
            p.fillPath(path, tint);
        }
        const QColor text = step.isUndone ? Theme::soft() : Theme::fg();
        const QIcon icon = symbolIcon(historyStepSymbol(step), text);
        icon.paint(&p, QRect(r.left() + 8, r.center().y() - 5, 11, 11));
        p.setFont(Fonts::p(12, step.isCurrent ? FontWeight::semibold : FontWeight::regular));
        p.setPen(text);
        const bool pinShown = historyPinShown(step.id, pinned_, hovered_);
        // The text starts at 27, after the icon and its margins, and gives up 32 pixels on the
        // right while a pin shows. At width 256 it is then 189 wide and ends at 216, clear of the
        // pin at 227.
        QRect label(r.left() + 8 + 11 + 8, r.top(), r.width() - 35 - (pinShown ? 32 : 8), r.height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(QString::fromStdString(step.label), Qt::ElideRight, label.width()));
        if (pinShown) {
            const bool isPinned = pinned_.count(step.id) != 0;
            const QRect pin = pinRect(row);
            symbolIcon(isPinned ? "pin.fill" : "pin", isPinned ? Theme::soft() : Theme::fg())
                .paint(&p, pin.adjusted(4, 3, -4, -3));
        }
    }
}

void HistoryRows::mouseMoveEvent(QMouseEvent* e) {
    auto at = stepAt(e->position().toPoint());
    // Repaints only when the mouse reaches another step or a gap, not on every move.
    if (at != hovered_) {
        hovered_ = at;
        update();
    }
}

void HistoryRows::leaveEvent(QEvent*) {
    hovered_.reset();
    update();
}

void HistoryRows::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    auto id = stepAt(at);
    if (!id) return;
    // Turns the id back into a row, taking the id as the step's index in steps_: with 5 steps, id
    // 4 is row 0.
    const int row = int(steps_.size()) - 1 - *id;
    // The pin is tested before the jump because it lies inside the row. A click on it never jumps,
    // and on a step already pinned it does nothing.
    if (historyPinShown(*id, pinned_, hovered_) && pinRect(row).contains(at)) {
        if (!pinned_.count(*id)) {
            snapshots_calls::pinHistory(model_, *id);
            readPinned();
        }
        return;
    }
    snapshots_calls::jumpToHistory(model_, *id);
}

// The rows are painted, not widgets of their own, so the help for a pin is chosen here from the
// mouse position. Elsewhere in the list any tooltip still showing is hidden.
bool HistoryRows::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        auto id = stepAt(help->pos());
        if (id && historyPinShown(*id, pinned_, hovered_) &&
            pinRect(int(steps_.size()) - 1 - *id).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), historyPinHelp(pinned_.count(*id) != 0), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(e);
}

HistoryPanel::HistoryPanel(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedWidth(280);
    auto* column = columnLayout(this, {12, 12, 12, 12}, 8);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel("History", this);
    title->setFont(Fonts::p(13, FontWeight::bold));
    header->addWidget(title);
    header->addStretch(1);
    count_ = new QLabel(this);
    count_->setFont(Fonts::p(11));
    QPalette soft = count_->palette();
    soft.setColor(QPalette::WindowText, Theme::soft());
    count_->setPalette(soft);
    header->addWidget(count_);
    column->addLayout(header);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    rows_ = new HistoryRows(model_, scroll_);
    // The scroll area takes ownership of the list and, being resizable, stretches it to the width
    // of the view.
    scroll_->setWidget(rows_);
    column->addWidget(scroll_);
    auto* hint = new QLabel("Click a step to go back to it; later steps stay until you change something. "
                            "Pin a step to keep it as a snapshot.",
                            this);
    hint->setWordWrap(true);
    hint->setFont(Fonts::p(10.5));
    hint->setPalette(soft);
    column->addWidget(hint);
    rows_->readPinned();
    namespace P = core;
    for (ModelRow p : ModelRows{P::undoStack, P::redoStack, P::settings, looks_calls::looksRow()})
        ModelBinder::of(model_).watch(this, p, [this] { refresh(); });
    refresh();
}

void HistoryPanel::refresh() {
    auto steps = snapshots_calls::historySteps(model_);
    // The size has to be read before the steps are moved into the list on the next line.
    count_->setText(QString::fromStdString(historyCountText(steps.size())));
    rows_->setSteps(std::move(steps));
    // Asked for after setSteps, since the hint is computed from the new steps. The list keeps its
    // full height as a minimum while the view stops at 380, beyond which it scrolls.
    const int listHeight = rows_->sizeHint().height();
    rows_->setMinimumHeight(listHeight);
    scroll_->setFixedHeight(std::min(380, listHeight));
    // The wrapped hint's height depends on the width, which a plain size hint leaves out.
    if (layout() && layout()->hasHeightForWidth()) setFixedHeight(layout()->totalHeightForWidth(width()));
    adjustSize();
}

}  // namespace k58
