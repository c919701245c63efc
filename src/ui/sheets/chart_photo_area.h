#pragma once
// The calibration sheet's photo: the preview at the area's left edge, the found patches
// marked with their reference colours, the user's corner clicks ringed in orange.
#include <functional>
#include <optional>
#include <vector>

#include <QImage>
#include <QRectF>
#include <QWidget>

#include "platform/filters.h"

namespace k58 {

// Where a preview of aspect `aspect` (none without a preview) lies in an area: as large as
// fits, at the left edge, centred vertically.
QRectF chartFitRect(QSizeF area, std::optional<double> aspect);
// A tap's point as a fraction of the photo (y up); none outside the photo.
std::optional<PointF> chartTapPoint(QPointF tap, QRectF photo);
// Where a fraction of the photo (y up) lies in the area.
QPointF chartMarkerPoint(PointF point, QRectF photo);

class ChartPhotoArea : public QWidget {
    Q_OBJECT
public:
    explicit ChartPhotoArea(QWidget* parent = nullptr);
    void setPreview(QImage preview);
    // The patch centres found (in reference order), none to clear them.
    void setPatches(std::vector<PointF> centres);
    void setClicks(std::vector<PointF> clicks);
    QRectF photoRect() const;

    // A tap on the photo, as a fraction of it.
    std::function<void(PointF)> tapped;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage preview_;
    std::vector<PointF> patches_, clicks_;
};

}  // namespace k58
