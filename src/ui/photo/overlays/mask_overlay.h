#pragma once
// The clear layer over the photo while a mask part is selected on the Masks tab: it draws the
// part's controls (a linear gradient's two end lines, a radial gradient's ellipse with its
// centre and radius handles, the brush cursor) and turns drags into edits of the part, with
// no undo step until the drag ends. It never draws the mask: the red tint is the render's.
// It repaints alone, without asking for a render.
#include <QWidget>

#include <functional>
#include <optional>

#include "edit/mask_layer.h"
#include "ui/masks/mask_view_rules.h"

namespace k58 {

class ModelState;
class SpaceToPan;

class MaskOverlay : public QWidget {
    Q_OBJECT
public:
    // Lays itself over `host`; `picture` gives the rectangle of the host the photo is shown in
    // (empty: the whole host). While `space` is held (panning a zoomed photo) presses go
    // through to the host.
    MaskOverlay(ModelState& model, QWidget* host, std::function<QRectF()> picture, const SpaceToPan* space = nullptr);

    // The picture frame F in the overlay's points.
    Rect frame() const;
    // Where a source point is shown, in the overlay's points.
    std::optional<Point> viewOf(Point source) const;
    // The gesture, as a drag of the pointer reports it (view points).
    void dragChanged(QPointF start, QPointF at);
    void dragEnded(QPointF start, QPointF end);
    std::optional<mask_view::Handle> handle() const { return drag_; }
    const std::optional<QPointF>& hover() const { return hover_; }
    // Whether it shows the brush cursor now, and its radius in points.
    bool showsCursor() const;
    double cursorRadius() const;
    // How often it has painted (a repaint never asks for a render).
    int paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void reset();
    Point normalised(QPointF at) const;
    void drawPart(QPainter& p, const MaskPart& part) const;

    ModelState& model_;
    QWidget* host_;
    std::function<QRectF()> picture_;
    const SpaceToPan* space_;
    std::optional<QPointF> hover_;
    std::optional<mask_view::Handle> drag_;
    std::optional<MaskPart> start_;
    bool painting_ = false;
    std::optional<QPointF> pressedAt_;
    int paints_ = 0;
};

}  // namespace k58
