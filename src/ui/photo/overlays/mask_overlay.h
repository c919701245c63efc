#pragma once
// The clear layer over the photo while a mask part is selected on the Masks tab: it draws the
// part's controls (a linear gradient's two end lines, a radial gradient's ellipse with its
// centre and radius handles, the brush cursor) and turns drags into edits of the part, with
// no undo step until the drag ends. It never draws the mask: the red tint is the render's.
// It repaints alone, without asking for a render.
#include <functional>
#include <optional>

#include "edit/mask_layer.h"
#include "ui/masks/mask_view_rules.h"
#include "ui/photo/overlays/photo_overlay.h"

namespace k58 {

class SpaceToPan;

class MaskOverlay : public PhotoOverlay {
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
    // Whether it shows the brush cursor now, and its radius in points.
    bool showsCursor() const;
    double cursorRadius() const;
    // How often it has painted (a repaint never asks for a render).
    int paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool wanted() const override;
    void arrange() override;
    void dismiss() override;
    void pressed(QPointF at) override { dragChanged(at, at); }
    void dragged(QPointF start, QPointF at) override { dragChanged(start, at); }
    void released(QPointF start, QPointF at, Qt::KeyboardModifiers) override { dragEnded(start, at); }
    void hovered(QPointF at) override;

private:
    void reset();
    Point normalised(QPointF at) const { return unitIn(at, frame()); }
    void drawPart(QPainter& p, const MaskPart& part) const;

    const SpaceToPan* space_;
    std::optional<mask_view::Handle> drag_;
    std::optional<MaskPart> start_;
    bool painting_ = false;
    int paints_ = 0;
};

}  // namespace k58
