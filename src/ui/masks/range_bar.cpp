/*
 * Draws a two-handle range control and turns left-button drags into writes to its two value
 * sources. The sources own the values; low_ and high_ are only the copies last read, and painting
 * uses those. A press or move goes through dragTo, which asks mask_view::rangeDrag for the new
 * ends, writes one of them and calls refresh to read both back. barRect is shared by painting and
 * hit testing, so what is drawn and what can be grabbed stay aligned.
 */
#include "ui/masks/range_bar.h"

#include "ui/controls/fonts.h"
#include "ui/masks/mask_view_rules.h"
#include "ui/controls/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace k58 {

namespace {
constexpr int headerHeightRangeBar = 18, barHeight = 20, captionHeight = 14, gapRangeBar = 6, handleRadius = 7;
}

RangeBar::RangeBar(SliderSource low, SliderSource high, std::vector<QColor> gradient,
                   std::pair<QString, QString> labels, QWidget* parent)
    : QWidget(parent), lowSource_(std::move(low)), highSource_(std::move(high)), gradient_(std::move(gradient)),
      labels_(std::move(labels)) {
    setObjectName("rangeBar");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Adds up to 18 + 6 + 20 + 6 + 14 = 64, the same constants barRect and the captions are placed
    // by.
    setFixedHeight(headerHeightRangeBar + gapRangeBar + barHeight + gapRangeBar + captionHeight);
    setAccessibleName("Range");
    refresh();
}

QSize RangeBar::sizeHint() const { return {240, headerHeightRangeBar + gapRangeBar + barHeight + gapRangeBar + captionHeight}; }

void RangeBar::refresh() {
    // A source with no getter counts as 0 for the low end or 100 for the high end.
    const double l = lowSource_.get ? lowSource_.get() : 0, h = highSource_.get ? highSource_.get() : 100;
    // Unchanged values end here, so repeated calls cost no repaint.
    if (l == low_ && h == high_) return;
    low_ = l;
    high_ = h;
    setAccessibleDescription(headerText());
    update();
}

// The track is inset by a handle's radius, so a handle at either end is drawn whole.
QRectF RangeBar::barRect() const {
    return {double(handleRadius), double(headerHeightRangeBar + gapRangeBar), std::max(0.0, double(width()) - 2 * handleRadius),
            double(barHeight)};
}

QString RangeBar::headerText() const { return QString::fromStdString(mask_view::rangeText(low_, high_)); }

void RangeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = std::max(1.0, double(width()));
    // Header: "Range" and the band's values.
    p.setFont(Fonts::p(12.5, FontWeight::medium));
    p.setPen(Theme::fg());
    p.drawText(QRectF(0, 0, W, headerHeightRangeBar), Qt::AlignLeft | Qt::AlignVCenter, "Range");
    p.setFont(Fonts::mono(12.5));
    p.setPen(Theme::soft());
    p.drawText(QRectF(0, 0, W, headerHeightRangeBar), Qt::AlignRight | Qt::AlignVCenter, headerText());

    const QRectF bar = barRect();
    const double left = bar.left(), BW = std::max(1.0, bar.width());
    // The track, 8 high, centred in the bar.
    QRectF track(left, bar.center().y() - 4, BW, 8);
    QLinearGradient g(track.topLeft(), track.topRight());
    // Stops are spread evenly: three colours land at 0, 0.5 and 1. A single colour goes to 0,
    // which avoids a division by zero.
    for (std::size_t i = 0; i < gradient_.size(); ++i)
        g.setColorAt(gradient_.size() == 1 ? 0 : double(i) / double(gradient_.size() - 1), gradient_[i]);
    QPainterPath path;
    path.addRoundedRect(track, 7, 7);
    p.fillPath(path, g);
    // The band, a 2-point line along the bar's bottom edge.
    const double bandWidth = std::max((high_ - low_) / 100 * BW, 0.0);
    // On a track 200 wide, a band from 20 to 60 starts 40 in and is 80 wide. Equal ends draw no
    // line.
    if (bandWidth > 0) {
        QColor c = Theme::fg();
        c.setAlphaF(0.35f);
        p.fillRect(QRectF(left + low_ / 100 * BW, bar.center().y() - 1 + 9, bandWidth, 2), c);
    }
    // The handles, centred on their values.
    for (double v : {low_, high_}) {
        const QPointF centre(left + v / 100 * BW, bar.center().y());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.4f));
        p.drawEllipse(centre + QPointF(0, 1), 8, 8);
        p.setBrush(Theme::fg());
        p.drawEllipse(centre, 7, 7);
    }
    // Captions.
    p.setFont(Fonts::p(10));
    p.setPen(Theme::dim());
    const QRectF captions(0, bar.bottom() + gapRangeBar, W, captionHeight);
    p.drawText(captions, Qt::AlignLeft | Qt::AlignVCenter, labels_.first);
    p.drawText(captions, Qt::AlignRight | Qt::AlignVCenter, labels_.second);
}

void RangeBar::dragTo(double x) {
    const QRectF bar = barRect();
    // dragging_ is empty on the first step of a press; the handle that comes back is kept and
    // passed in again on later steps.
    const mask_view::RangeStep step = mask_view::rangeDrag(x - bar.left(), bar.width(), low_, high_, dragging_);
    dragging_ = step.handle;
    if (step.handle == 0) {
        if (lowSource_.set) lowSource_.set(step.low);
    } else if (highSource_.set) {
        highSource_.set(step.high);
    }
    // Reads the sources back instead of trusting the step, so a value the source adjusted is the
    // one shown.
    refresh();
}

void RangeBar::mousePressEvent(QMouseEvent* e) {
    const QRectF bar = barRect();
    // The whole bar's height across the widget, handles at the ends included, takes presses.
    if (e->button() != Qt::LeftButton || e->position().y() < bar.top() || e->position().y() > bar.bottom()) return;
    // Forgets any earlier handle, so this press picks its own.
    dragging_.reset();
    dragTo(e->position().x());
}

void RangeBar::mouseMoveEvent(QMouseEvent* e) {
    if (dragging_) dragTo(e->position().x());
}

void RangeBar::mouseReleaseEvent(QMouseEvent*) { dragging_.reset(); }

}  // namespace k58
