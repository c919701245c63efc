/*
 * Shows a search field over a list of entries and runs the chosen one once the dialog is closed.
 * Typing calls recompute(), which asks the source for its entries again and refills results_. The
 * list widget keeps no rows of its own: it paints straight from the dialog's results_ and
 * selected_, so a change to either has to be followed by an update() of the list. Up and Down are
 * taken from the field by the event filter, while Return and a mouse press both end in
 * runSelected().
 */
#include "ui/command_palette.h"

#include "ui/icons.h"
#include "ui/palette_search.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace k58 {

// The rows, drawn in one widget: symbol, title, detail and kind label.
class PaletteList : public QWidget {
public:
    explicit PaletteList(CommandPalette* palette) : QWidget(palette), palette_(palette) {}
    // Painting, sizing and hit testing share these numbers: row i starts at 6 + i * 32, so row 2
    // starts at y = 70.
    static constexpr int rowHeight = 30, spacing = 2, inset = 6;
    QSize sizeHint() const override {
        int n = int(palette_->results_.size());
        // Three rows need 12 + 90 + 4 = 106. With no rows, std::max keeps the count of gaps from
        // going to -1.
        return {560, inset * 2 + n * rowHeight + std::max(0, n - 1) * spacing};
    }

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
            QFont f = font();
            f.setPointSizeF(13);
            f.setBold(i == palette_->selected_);
            p.setFont(f);
            p.setPen(Theme::fg());
            // The detail (a shortcut) keeps its whole width; the title gives way.
            QFont small = font();
            small.setPointSizeF(11);
            QString detail = QString::fromStdString(item.detail);
            // The extra 12 is slack on the left, because the detail is drawn right-aligned in this
            // width.
            double detailWidth = detail.isEmpty() ? 0 : QFontMetricsF(small).horizontalAdvance(detail) + 12;
            QRectF titleRect = content.adjusted(30, 0, -(52 + 8 + detailWidth + 10), 0);
            // The elision measures with the painter's current font, so the title font, bold for
            // the selected row, has to be set before this call.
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
        // The division undoes the paint layout: y = 40 gives 34 / 32 = row 1. A press in the gap
        // under a row counts for that row, and one below the last row's gap fails the range check.
        int index = (int(e->position().y()) - inset) / (rowHeight + spacing);
        if (index < 0 || index >= int(palette_->results_.size())) return;
        // runSelected() reads selected_, so the row is selected first. If the entry is disabled,
        // the highlight stays on it and the dialog stays open.
        palette_->selected_ = index;
        update();
        palette_->runSelected();
    }

private:
    CommandPalette* palette_;
};

CommandPalette::CommandPalette(Source source, QWidget* parent) : QDialog(parent), source_(std::move(source)) {
    setWindowTitle("Command Palette");
    setFixedWidth(560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText("Type a command, look, preset or folder");
    field_->setFrame(false);
    QFont big = field_->font();
    big.setPointSizeF(16);
    field_->setFont(big);
    field_->setTextMargins(14, 14, 14, 14);
    // The field holds the keyboard focus while the user types, so the arrow keys have to be caught
    // on their way to it.
    field_->installEventFilter(this);
    layout->addWidget(field_);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(360);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new PaletteList(this);
    scroll->setWidget(list_);
    layout->addWidget(scroll);
    empty_ = new QLabel(this);
    // The message repeats what was typed; as plain text, typed markup is shown literally.
    empty_->setTextFormat(Qt::PlainText);
    empty_->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(empty_);
    connect(field_, &QLineEdit::textChanged, this, [this] { recompute(true); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { runSelected(); });
    // This comes last because recompute() uses the field, the list and the empty label.
    recompute(true);
}

void CommandPalette::recompute(bool resetSelection) {
    results_ = paletteResults(source_(), field_->text().toStdString());
    if (resetSelection) selected_ = 0;
    empty_->setVisible(results_.empty());
    empty_->setText("Nothing matches \u201C" + field_->text() + "\u201D");
    list_->updateGeometry();
    // The list sits in a scroll area, so it is resized to its new hint here. update() still
    // follows, as the same number of rows may hold different entries.
    list_->adjustSize();
    list_->update();
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            selected_ = paletteStep(selected_, int(results_.size()), key->key() == Qt::Key_Down);
            list_->update();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool CommandPalette::runSelected() {
    // The list is read afresh, as the palette draws it.
    if (selected_ < 0 || selected_ >= int(results_.size())) return false;
    // A copy, so that the entry does not depend on results_ once the dialog closes.
    PaletteItem item = results_[std::size_t(selected_)];
    if (!item.enabled || !item.run) return false;
    accept();
    // The timer holds its own copy of the action and has no context object, so the action runs
    // even if the dialog is deleted during the wait.
    QTimer::singleShot(150, [run = item.run] { run(); });
    return true;
}

void CommandPalette::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Like a sheet: centred across the window, near its top.
    if (QWidget* w = parentWidget() ? parentWidget()->window() : nullptr) {
        QRect frame = w->geometry();
        move(frame.x() + (frame.width() - width()) / 2, frame.y() + 56);
    }
}

}  // namespace k58
