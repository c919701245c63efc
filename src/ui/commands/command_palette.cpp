/*
 * Builds the palette's popup, sizes it to its entries and hands the chosen entry to a scheduler
 * after closing. The constructor measures the source's entries once to fix the width; from then on
 * recompute() refills results_ at each change of the text and fits the height to the rows. The
 * list widget paints from the palette's own results_ and selected_, so changes to them need an
 * update() of the list. The row metrics are shared by measuring, painting and hit testing and have
 * to change together.
 */
#include "ui/commands/command_palette.h"

#include "ui/controls/box_layout.h"
#include "ui/controls/icons.h"
#include "ui/commands/palette_search.h"
#include "ui/controls/theme.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace k58 {

// The rows, drawn in one widget: symbol, title, detail and kind label.
class PaletteList : public QWidget {
public:
    explicit PaletteList(CommandPalette* palette) : QWidget(palette), palette_(palette) {}
    static constexpr int rowHeight = 30, spacing = 2, inset = 6;
    // Row padding, the symbol's column, the gap before the detail, and the kind label's column.
    static constexpr int pad = 12, symbolColumn = 30, gap = 10, kindColumn = 52 + 8;
    // Serves both the list's full height and the scroll area's capped one: 14 rows take 12 + 420 +
    // 26 = 458.
    static int heightFor(int rows) { return inset * 2 + rows * rowHeight + std::max(0, rows - 1) * spacing; }
    // Painting and rowWidth() both take the font from here, so a title is measured as it will be
    // drawn.
    QFont titleFont(bool selected) const {
        QFont f = font();
        f.setPointSizeF(13);
        f.setBold(selected);
        return f;
    }
    QFont smallFont() const {
        QFont f = font();
        f.setPointSizeF(11);
        return f;
    }
    double detailWidth(const PaletteItem& item) const {
        QString detail = QString::fromStdString(item.detail);
        return detail.isEmpty() ? 0 : QFontMetricsF(smallFont()).horizontalAdvance(detail) + 12;
    }
    // The width a row needs to show its title whole, drawn as the selected row (bold).
    int rowWidth(const PaletteItem& item) const {
        // Measured in bold because a row turns bold when the selection reaches it, and the popup's
        // width does not change then.
        double title = QFontMetricsF(titleFont(true)).horizontalAdvance(QString::fromStdString(item.title));
        // A 200-wide title with no detail gives 12 + 24 + 30 + 200 + 10 + 60 = 336, plus 1.
        // paintEvent() then leaves the title 337 - 136 = 201, so rounding does not cause an
        // ellipsis.
        return int(std::ceil(2 * inset + 2 * pad + symbolColumn + title + gap + detailWidth(item) + kindColumn)) + 1;
    }
    // The width is the present one, which the scroll area sets, so adjustSize() in recompute()
    // changes just the height.
    QSize sizeHint() const override { return {width(), heightFor(int(palette_->results_.size()))}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        int y = inset;
        for (int i = 0; i < int(palette_->results_.size()); ++i) {
            const PaletteItem& item = palette_->results_[std::size_t(i)];
            QRectF row(inset, y, width() - 2 * inset, rowHeight);
            p.setOpacity(item.enabled ? 1.0 : 0.4);
            if (i == palette_->selected_) {
                QColor accent = palette().color(QPalette::Highlight);
                accent.setAlphaF(0.25f);
                QPainterPath path;
                path.addRoundedRect(row, 7, 7);
                p.fillPath(path, accent);
            }
            QRectF content = row.adjusted(12, 0, -12, 0);
            QIcon icon = symbolIcon(item.symbol, Theme::soft());
            if (!icon.isNull())
                icon.paint(&p, QRect(int(content.left()), int(content.center().y()) - 8, 16, 16));
            p.setFont(titleFont(i == palette_->selected_));
            p.setPen(Theme::fg());
            // The detail (a shortcut) keeps its whole width; the title gives way.
            QFont small = smallFont();
            QString detail = QString::fromStdString(item.detail);
            // The local variable hides the method of the same name, hence the explicit this.
            double detailWidth = this->detailWidth(item);
            // Subtracts the same columns that rowWidth() adds up; a column changed in one place
            // has to change in the other.
            QRectF titleRect = content.adjusted(symbolColumn, 0, -(kindColumn + detailWidth + gap), 0);
            p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(QString::fromStdString(item.title), Qt::ElideRight,
                                                  int(titleRect.width())));
            p.setFont(small);
            p.setPen(Theme::dim());
            QRectF kindRect(content.right() - 52, content.top(), 52, content.height());
            p.drawText(kindRect, Qt::AlignVCenter | Qt::AlignRight, kindLabel(item.kind));
            if (!detail.isEmpty())
                p.drawText(QRectF(kindRect.left() - 8 - detailWidth, content.top(), detailWidth, content.height()),
                           Qt::AlignVCenter | Qt::AlignRight, detail);
            y += rowHeight + spacing;
        }
        p.setOpacity(1);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The integer division turns y into a row, gap included: y = 40 gives 34 / 32 = 1. Presses
        // past the last row fall out in the range check.
        int index = (int(e->position().y()) - inset) / (rowHeight + spacing);
        if (index < 0 || index >= int(palette_->results_.size())) return;
        palette_->selected_ = index;
        update();
        palette_->runSelected();
    }

private:
    CommandPalette* palette_;
};

CommandPalette::CommandPalette(Source source, QWidget* parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), source_(std::move(source)) {
    setWindowTitle("Command Palette");
    auto* layout = columnLayout(this, {0, 0, 0, 0}, 0);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText("Type a command, look, preset or folder");
    field_->setFrame(false);
    QFont big = field_->font();
    big.setPointSizeF(16);
    field_->setFont(big);
    field_->setTextMargins(14, 14, 14, 14);
    field_->installEventFilter(this);
    layout->addWidget(field_);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new PaletteList(this);
    scroll_->setWidget(list_);
    layout->addWidget(scroll_);
    empty_ = new QLabel(this);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(empty_);
    connect(field_, &QLineEdit::textChanged, this, [this] { recompute(true); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { runSelected(); });
    // As wide as the longest entry it can list, so no title is cut; within the window.
    int wide = minimumWidth;
    for (const PaletteItem& item : source_()) wide = std::max(wide, list_->rowWidth(item));
    // Room for the vertical scroll bar is added up front, so that its appearance does not squeeze
    // the longest row.
    wide += scroll_->verticalScrollBar()->sizeHint().width();
    // An entry needing 900 gets 900 in a window 1000 wide and 760 in one 800 wide. In a 500-wide
    // window the lower bound wins and the popup keeps 560.
    if (QWidget* w = parentWidget() ? parentWidget()->window() : nullptr) wide = std::min(wide, std::max(minimumWidth, w->width() - 40));
    setFixedWidth(wide);
    // Comes after the width is fixed, since recompute() ends by adjusting the popup's size.
    recompute(true);
}

void CommandPalette::paintEvent(QPaintEvent*) {
    // A popup has no frame of its own: the panel and its hairline.
    QPainter p(this);
    p.fillRect(rect(), Theme::panel());
    p.setPen(Theme::line());
    // A one-pixel pen draws the right and bottom edges just outside the rectangle it is given, so
    // the rectangle is shrunk by one to keep them visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CommandPalette::recompute(bool resetSelection) {
    results_ = paletteResults(source_(), field_->text().toStdString());
    if (resetSelection) selected_ = 0;
    empty_->setVisible(results_.empty());
    empty_->setText("Nothing matches \u201C" + field_->text() + "\u201D");
    // Every row shown whole: the list is as tall as its rows.
    scroll_->setVisible(!results_.empty());
    // Twenty results give the height of fourteen rows and the rest scroll. With none the area is
    // hidden and the label takes its place.
    scroll_->setFixedHeight(PaletteList::heightFor(std::min(int(results_.size()), maxRows)));
    list_->updateGeometry();
    list_->adjustSize();
    list_->update();
    // The popup itself shrinks or grows with the rows, which a fixed height of the scroll area
    // alone would not bring about.
    adjustSize();
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            selected_ = paletteStep(selected_, int(results_.size()), key->key() == Qt::Key_Down);
            list_->update();
            // Returning true keeps the arrow key from the field; other keys go on to it and edit
            // the text.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool CommandPalette::runSelected() {
    // The list is read afresh, as the palette draws it.
    if (selected_ < 0 || selected_ >= int(results_.size())) return false;
    PaletteItem item = results_[std::size_t(selected_)];
    if (!item.enabled || !item.run) return false;
    accept();
    // The closure owns a copy of the action, so it needs neither results_ nor the palette when it
    // runs.
    scheduler_->after(Millis(150), [run = item.run] { run(); });
    return true;
}

void CommandPalette::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Over the window: centred across it, under its header.
    if (QWidget* w = parentWidget() ? parentWidget()->window() : nullptr) {
        // A popup is placed in screen coordinates, so the window's corner is mapped first. With
        // the window at x = 100 and 1200 wide, a 560-wide popup lands at 100 + 320 = 420.
        QPoint origin = w->mapToGlobal(QPoint(0, 0));
        move(origin.x() + (w->width() - width()) / 2, origin.y() + 56);
    }
    // Typing can start at once, and the arrow keys reach the event filter, which watches the field
    // alone.
    field_->setFocus();
}

}  // namespace k58
