#pragma once
// The crop box laid over the whole frame while cropping: the shade outside it, the
// composition guide, the outline and corner marks; drags resize, move or turn it, or draw a
// level line in level mode, and one commit ends each drag.
#include <optional>

#include "ui/crop/crop_maths.h"
#include "ui/photo/overlays/photo_overlay.h"

namespace k58 {

class CropOverlay : public PhotoOverlay {
    Q_OBJECT
public:
    // Over `stage`, following the rectangle it draws the photo in.
    CropOverlay(ModelState& model, PhotoStage* stage);
    const CropMode& mode() const { return mode_; }
    // The drag as the pointer reports it, in overlay points (for the gestures and tests).
    void dragTo(QPointF start, QPointF now);
    void endDrag();

protected:
    void paintEvent(QPaintEvent*) override;
    bool wanted() const override;
    void pressed(QPointF) override { dragging_ = false; }
    void dragged(QPointF start, QPointF at) override;
    void released(QPointF, QPointF, Qt::KeyboardModifiers) override;
    void hovered(QPointF at) override;
    void left() override {}

private:
    // The frame's size in points; the widget reaches `margin` beyond it on every side so the
    // corner marks outside the box are not cut off.
    Size size() const { return {double(width() - 2 * margin), double(height() - 2 * margin)}; }
    QPointF local(QPointF widgetPoint) const { return widgetPoint - QPointF(margin, margin); }
    static constexpr int margin = 16;

    std::optional<Rect> start_;
    CropMode mode_;
    double startAngle_ = 0;
    std::optional<std::pair<QPointF, QPointF>> line_;
    bool dragging_ = false;
};

}  // namespace k58
