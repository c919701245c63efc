/*
 * Shows the photo with its chart markers and turns clicks on it into fractions of the photo.
 * Patches and clicks are kept as fractions with y pointing up, so they stay on the same spot when
 * the area changes size. Painting and hit testing both go through photoRect, which keeps them in
 * agreement.
 */
#include "ui/sheets/chart_photo_area.h"

#include "tools/color_checker.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace k58 {

// In an area of 600 by 300, aspect 1.5 gives 450 by 300 at the top, and aspect 3 gives 600 by 200
// starting at y 50. A zero, negative or NaN aspect yields the whole area.
QRectF chartFitRect(QSizeF area, std::optional<double> aspect) {
    if (!aspect || !(*aspect > 0)) return QRectF(QPointF(0, 0), area);
    const double w = std::min(*aspect * area.height(), area.width()), h = w / *aspect;
    return QRectF(0, (area.height() - h) / 2, w, h);
}

// With the photo at (0, 50) and 600 by 200 in size, a tap at (150, 100) becomes (0.25, 0.75).
// chartMarkerPoint is the inverse and leads back to (150, 100).
std::optional<PointF> chartTapPoint(QPointF tap, QRectF photo) {
    if (!photo.contains(tap) || photo.width() <= 0 || photo.height() <= 0) return std::nullopt;
    return PointF{(tap.x() - photo.left()) / photo.width(), 1 - (tap.y() - photo.top()) / photo.height()};
}

QPointF chartMarkerPoint(PointF p, QRectF photo) {
    return {photo.left() + photo.width() * p.x, photo.top() + (1 - p.y) * photo.height()};
}

ChartPhotoArea::ChartPhotoArea(QWidget* parent) : QWidget(parent) {
    setFixedHeight(300);
    setCursor(Qt::CrossCursor);
}

void ChartPhotoArea::setPreview(QImage preview) {
    preview_ = std::move(preview);
    update();
}

void ChartPhotoArea::setPatches(std::vector<PointF> centres) {
    patches_ = std::move(centres);
    update();
}

void ChartPhotoArea::setClicks(std::vector<PointF> clicks) {
    clicks_ = std::move(clicks);
    update();
}

QRectF ChartPhotoArea::photoRect() const {
    std::optional<double> aspect;
    if (!preview_.isNull() && preview_.height() > 0) aspect = double(preview_.width()) / preview_.height();
    return chartFitRect(size(), aspect);
}

void ChartPhotoArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = photoRect();
    if (!preview_.isNull()) p.drawImage(r, preview_);
    const auto& ref = ColorChecker::reference();
    // Patch k is filled with reference colour k, so the order of the centres matters; the loop
    // ends at the shorter list.
    for (std::size_t k = 0; k < patches_.size() && k < ref.size(); ++k) {
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(QColor::fromRgbF(float(ref[k][0]), float(ref[k][1]), float(ref[k][2])));
        p.drawEllipse(chartMarkerPoint(patches_[k], r), 6, 6);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 149, 0), 2));
    for (const PointF& c : clicks_) p.drawEllipse(chartMarkerPoint(c, r), 7, 7);
}

void ChartPhotoArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (auto point = chartTapPoint(event->position(), photoRect()); point && tapped) tapped(*point);
}

}  // namespace k58
