#pragma once
// The removal brush over the photo while the retouch tool paints removals: a drag paints a
// stroke that becomes a removal region when it ends (a click removes a disc), and every region
// shows a pin at its first point; a press on a pin selects the region, or with Alt deletes it.
#include <functional>
#include <optional>
#include <vector>

#include "edit/retouch.h"
#include "edit/sub_records.h"
#include "ui/photo/overlays/photo_overlay.h"

namespace k58 {

// A source point's place in the view, none without source facts.
using SourceToView = std::function<std::optional<QPointF>(Point source)>;

// The region whose pin (the first point of its first stroke) lies within 10 points of `at`;
// the later region in the list wins where pins overlap.
std::optional<Uuid> removalPinAt(const std::vector<RemoveRegion>& regions, QPointF at, const SourceToView& toView);
// Whether a pointer sample joins the stroke: it lies at least max(0.15 × the brush radius, 2)
// points from the last point kept.
bool keepsRemovalSample(QPointF last, QPointF at, double brushRadius);

class RemovePaintOverlay : public PhotoOverlay {
    Q_OBJECT
public:
    RemovePaintOverlay(ModelState& model, PhotoStage* stage);
    // The brush's radius in points for the picture shown (at least 2).
    double brushRadius() const;
    const std::vector<Point>& stroke() const { return stroke_; }
    // One change of a drag that started at `start`, and its end (with Alt held or not).
    void dragTo(QPointF start, QPointF at);
    void endDrag(bool alt);

protected:
    void paintEvent(QPaintEvent*) override;
    bool wanted() const override;
    void arrange() override;
    void dismiss() override;
    void pressed(QPointF at) override { dragTo(at, at); }
    void dragged(QPointF start, QPointF at) override { dragTo(start, at); }
    void released(QPointF, QPointF, Qt::KeyboardModifiers keys) override { endDrag(keys.testFlag(Qt::AltModifier)); }

private:
    std::optional<QPointF> toView(Point source) const { return viewAt(source, pictureFrame()); }
    std::optional<Point> toSource(QPointF at) const { return sourceAt(at, pictureFrame()); }

    std::vector<Point> stroke_;
    std::optional<Uuid> onPin_;
};

}  // namespace k58
