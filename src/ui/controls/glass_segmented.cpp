#include "ui/controls/glass_segmented.h"

#include "ui/controls/fonts.h"
#include "ui/controls/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace k58 {

GlassSegmented::GlassSegmented(std::vector<QString> items, int height, double fontSize, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), height_(height), fontSize_(fontSize) {
    setFixedHeight(height_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GlassSegmented::setItems(std::vector<QString> items) {
    items_ = std::move(items);
    updateGeometry();
    update();
}

bool GlassSegmented::setSelected(int index) {
    if (index == selected_) return false;
    selected_ = index;
    update();
    return true;
}

int GlassSegmented::segmentAt(QPointF at) const {
    if (items_.empty() || at.x() < 2 || at.x() >= width() - 2 || at.y() < 0 || at.y() >= height()) return -1;
    double w = (width() - 4.0) / double(items_.size());
    return std::min(int((at.x() - 2) / w), int(items_.size()) - 1);
}

QSize GlassSegmented::sizeHint() const {
    QFontMetrics fm(Fonts::p(fontSize_));
    int widest = 0;
    for (const auto& s : items_) widest = std::max(widest, fm.horizontalAdvance(s));
    return {int(items_.size()) * (widest + 20) + 4, height_};
}

QFont fittedTitleFont(const QFont& font, const QString& title, int room) {
    // Measured as the eliding does, in fractions of a pixel.
    const auto width = [&title](const QFont& f) { return QFontMetricsF(f).horizontalAdvance(title); };
    const double wide = width(font);
    if (wide <= room || wide <= 0) return font;
    // Text does not scale exactly with its size (hinting rounds advances): step down until it
    // fits or the floor is reached.
    const double floor = 0.8 * font.pointSizeF();
    QFont fitted = font;
    double size = std::max(floor, font.pointSizeF() * double(std::max(room, 0)) / wide);
    for (;;) {
        fitted.setPointSizeF(size);
        if (size <= floor || width(fitted) <= room) return fitted;
        size = std::max(floor, size - 0.02 * font.pointSizeF());
    }
}

void GlassSegmented::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(track, 8, 8);
    p.fillPath(path, Theme::seg());
    p.setPen(QPen(Theme::line2(), 1));
    p.drawPath(path);
    if (items_.empty()) return;
    double w = (width() - 4.0) / double(items_.size());
    double segH = std::max(height() - 6.0, 18.0);
    // Large text scales the segment titles without the ladder.
    QFont f = Fonts::p(fontSize_);
    f.setPointSizeF((Fonts::largeText() ? std::round(fontSize_ * 1.16) : fontSize_) * 72.0 / 96.0);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        QRectF seg(2 + w * double(i), (height() - segH) / 2, w, segH);
        bool on = int(i) == selected_;
        if (on) {
            QPainterPath s;
            s.addRoundedRect(seg, 6, 6);
            p.fillPath(s.translated(0, 1), Theme::of(ThemeColour::shadow));
            p.fillPath(s, Theme::segOn());
        }
        f.setWeight(on ? QFont::DemiBold : QFont::Medium);
        // A title too long for its segment shrinks to 0.8 of its size before it is cut short.
        const int room = int(seg.width()) - 2;
        const QFont fitted = fittedTitleFont(f, items_[i], room);
        p.setFont(fitted);
        p.setPen(on ? Theme::fg() : Theme::soft());
        p.drawText(seg, Qt::AlignCenter, QFontMetrics(fitted).elidedText(items_[i], Qt::ElideRight, room));
    }
}

void GlassSegmented::mousePressEvent(QMouseEvent* e) {
    int i = segmentAt(e->position());
    if (i < 0) return;
    if (write_) write_(i);
    Q_EMIT tapped(i);
}

}  // namespace k58
