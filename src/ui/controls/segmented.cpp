/*
 * Draws a row of equal-width text segments and turns a press into an index. Painting and
 * hit-testing each work out the segment width from the number of titles, so the two have to change
 * together. A press selects first and then emits chosen; setSelected by itself emits nothing.
 */
#include "ui/controls/segmented.h"

#include "ui/controls/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace k58 {

Segmented::Segmented(QWidget* parent) : QWidget(parent) {
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Segmented::setItems(const std::vector<std::string>& titles) {
    // The selected index is left alone here; if it lies past the end of the new list, no segment
    // is drawn as selected.
    if (titles == titles_) return;
    titles_ = titles;
    update();
    updateGeometry();
}

void Segmented::setSelected(int index) {
    if (index == selected_) return;
    selected_ = index;
    update();
}

void Segmented::setMetrics(int height, double textPixels) {
    setFixedHeight(height);
    textPixels_ = textPixels;
    update();
}

QSize Segmented::sizeHint() const { return {int(titles_.size()) * 80, height()}; }

void Segmented::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the one-pixel outline on pixel centres, which keeps it
    // sharp.
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath track;
    track.addRoundedRect(r, 7, 7);
    p.fillPath(track, Theme::seg());
    p.setPen(Theme::line2());
    p.drawPath(track);
    if (titles_.empty()) return;
    double w = r.width() / double(titles_.size());
    QFont f = font();
    // Pixels to points: 12 pixels at 96 dpi are 12 * 72 / 96 = 9 points.
    f.setPointSizeF(textPixels_ * 72.0 / logicalDpiY());
    p.setFont(f);
    for (int i = 0; i < int(titles_.size()); ++i) {
        QRectF cell(r.left() + i * w, r.top(), w, r.height());
        if (i == selected_) {
            QPainterPath on;
            on.addRoundedRect(cell.adjusted(2, 2, -2, -2), 5, 5);
            p.fillPath(on, Theme::segOn());
        }
        p.setPen(isEnabled() ? (i == selected_ ? Theme::fg() : Theme::soft()) : Theme::dim());
        p.drawText(cell, Qt::AlignCenter, QString::fromStdString(titles_[std::size_t(i)]));
    }
}

void Segmented::mousePressEvent(QMouseEvent* e) {
    if (titles_.empty()) return;
    // With three titles in 300 pixels, x = 150 gives 1.5, truncated to segment 1.
    int i = int(e->position().x() / (double(width()) / double(titles_.size())));
    if (i < 0 || i >= int(titles_.size())) return;
    setSelected(i);
    Q_EMIT chosen(i);
}

}  // namespace k58
