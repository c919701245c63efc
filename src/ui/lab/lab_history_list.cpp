/*
 * Paints the Lab's undo and redo steps as rows in a single widget, with a wrapped hint below, and
 * goes back to a step when its row is clicked. The builder's signal rebuilds the rows from its two
 * stacks, and painting, hit testing and height all work from that one list. A click only calls the
 * builder; the rows change when its signal comes back. The surrounding scroll area relies on the
 * minimum height set here to know when to scroll.
 */
#include "ui/lab/lab_history_list.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "looks/look_builder.h"
#include "ui/controls/fonts.h"
#include "ui/controls/theme.h"

namespace k58 {

namespace {

constexpr int sidePad = 10, topPad = 6, hintGap = 8;

}  // namespace

LabHistoryRows::LabHistoryRows(LookBuilder& lab, QWidget* parent) : QWidget(parent), lab_(lab) {
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    connect(&lab_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        if (c == LookBuilder::Change::history || c == LookBuilder::Change::stack) refresh();
    });
    refresh();
}

void LabHistoryRows::refresh() {
    std::vector<HistoryRow> rows = historyRows(lab_.undoStack(), lab_.redoStack());
    // A stack change that leaves the steps alike stops here, without a new layout or repaint.
    if (rows == rows_) return;
    rows_ = std::move(rows);
    setMinimumHeight(sizeHint().height());
    updateGeometry();
    update();
}

QRect LabHistoryRows::rowRect(int row) const {
    // The max keeps the width from going negative when the widget is narrower than its two side
    // pads.
    return {sidePad, topPad + row * (rowHeight + rowGap), std::max(0, width() - 2 * sidePad), rowHeight};
}

std::optional<int> LabHistoryRows::rowAt(QPoint at) const {
    // A point in the gap between rows or on the hint matches no row.
    for (int i = 0; i < int(rows_.size()); ++i)
        if (rowRect(i).contains(at)) return i;
    return std::nullopt;
}

void LabHistoryRows::click(int row) {
    if (row < 0 || row >= int(rows_.size()) || !rows_[std::size_t(row)].goBackTo) return;
    lab_.goBack(*rows_[std::size_t(row)].goBackTo);
}

int LabHistoryRows::hintHeight(int width) const {
    // At a width of 240 the hint wraps within 220. The 1000 only gives the measuring box ample
    // height.
    const QFontMetrics fm(Fonts::p(11));
    return fm.boundingRect(QRect(0, 0, std::max(40, width - 2 * sidePad), 1000), Qt::TextWordWrap, hint).height();
}

QSize LabHistoryRows::sizeHint() const {
    const int rows = int(rows_.size());
    // There is one gap fewer than rows; the max keeps an empty list at 0 instead of minus one gap.
    const int listed = rows * rowHeight + std::max(0, rows - 1) * rowGap;
    return {240, topPad + listed + hintGap + hintHeight(std::max(width(), 240)) + topPad};
}

void LabHistoryRows::resizeEvent(QResizeEvent*) {
    // The hint wraps anew at another width.
    const int h = sizeHint().height();
    // Setting the height can cause another resize, so it is set only when it differs.
    if (minimumHeight() != h) setMinimumHeight(h);
}

void LabHistoryRows::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    for (int i = 0; i < int(rows_.size()); ++i) {
        const HistoryRow& row = rows_[std::size_t(i)];
        const QRect r = rowRect(i);
        p.setOpacity(row.undone ? 0.4 : 1);
        if (row.current) {
            QPainterPath back;
            back.addRoundedRect(QRectF(r), 6, 6);
            p.fillPath(back, Theme::segOn());
        }
        QColor dot = row.current ? Theme::fg() : Theme::dim();
        if (!row.current) dot.setAlphaF(dot.alphaF() * 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QPointF(r.left() + 8 + 3, r.center().y() + 0.5), 3, 3);
        p.setPen(text);
        p.setFont(Fonts::p(12.5, row.current ? FontWeight::semibold : FontWeight::regular));
        // The name starts 22 from the row's left: 8 of inset, 6 for the dot and 8 of space.
        const QRect name = r.adjusted(8 + 6 + 8, 0, -8, 0);
        p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(QString::fromStdString(row.name), Qt::ElideRight, name.width()));
    }
    // The last row may have been undone and left the painter at 0.4, which would fade the hint.
    p.setOpacity(1);
    const int rows = int(rows_.size());
    // This sum must match the one in sizeHint, or the hint would be cut off at the bottom.
    const int top = topPad + rows * rowHeight + std::max(0, rows - 1) * rowGap + hintGap;
    p.setPen(Theme::dim());
    p.setFont(Fonts::p(11));
    p.drawText(QRect(sidePad, top, std::max(40, width() - 2 * sidePad), hintHeight(width())),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, hint);
}

void LabHistoryRows::mouseMoveEvent(QMouseEvent* e) {
    const std::optional<int> row = rowAt(e->position().toPoint());
    const bool clickable = row && rows_[std::size_t(*row)].goBackTo;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LabHistoryRows::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (const std::optional<int> row = rowAt(e->position().toPoint())) click(*row);
}

LabHistoryList::LabHistoryList(LookBuilder& lab, QWidget* parent) : QScrollArea(parent) {
    setObjectName("labHistory");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always present keeps the width steady, so the hint does not wrap anew when the
    // history outgrows the view.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rows_ = new LabHistoryRows(lab, this);
    setWidget(rows_);
}

}  // namespace k58
