#pragma once
// The Lab's 100 % view in numbers: the viewport it asks the model for, where the rendered
// part of the photo goes, and how a drag turns into panning. Plain functions, so they are
// tested without a window.
#include <optional>

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace k58 {

inline constexpr double zoomDragStart = 10;  // points before a drag pans
inline constexpr double zoomMinViewport = 200;

// The visible area in screen pixels: s × the size in points, at least 200 a side.
QSizeF zoomViewportFor(QSizeF points, double scale);
// Where the rendered part goes in a view of `view` points: its own rectangle of the photo
// placed against the present centre, so a pan moves it before the new part arrives.
QRectF zoomImagePlacement(QSizeF view, const QRect& imageRect, QPointF center, QSize fullSize, double scale);

// One drag's panning: nothing until the pointer has moved 10 points from the press, then
// the whole translation so far, then each change since the last.
class ZoomDrag {
public:
    void press(QPointF at);
    // The distance to pan by now, in points; none while below the threshold or not pressed.
    std::optional<QSizeF> move(QPointF at);
    void release();
    bool panning() const { return panning_; }

private:
    std::optional<QPointF> start_;
    QSizeF last_;
    bool panning_ = false;
};

}  // namespace k58

class QWheelEvent;

namespace k58 {

// The pan, in points, of a scroll event from a trackpad (pixel deltas, or a touchpad's);
// none for a mouse wheel, which the view leaves to others.
std::optional<QSizeF> trackpadPan(const QWheelEvent& event);

}  // namespace k58
