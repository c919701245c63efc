#pragma once
// The removal brush over the photo while the retouch tool paints removals: a drag paints a
// stroke that becomes a removal region when it ends (a click removes a disc), and every region
// shows a pin at its first point; a press on a pin selects the region, or with Alt deletes it.
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "edit/retouch.h"
#include "edit/sub_records.h"

namespace k58 {

class ModelState;
class PhotoStage;

// A source point's place in the view, none without source facts.
using SourceToView = std::function<std::optional<QPointF>(Point source)>;

// The region whose pin (the first point of its first stroke) lies within 10 points of `at`;
// the later region in the list wins where pins overlap.
std::optional<Uuid> removalPinAt(const std::vector<RemoveRegion>& regions, QPointF at, const SourceToView& toView);
// Whether a pointer sample joins the stroke: it lies at least max(0.15 × the brush radius, 2)
// points from the last point kept.
bool keepsRemovalSample(QPointF last, QPointF at, double brushRadius);

class RemovePaintOverlay : public QWidget {
    Q_OBJECT
public:
    RemovePaintOverlay(ModelState& model, PhotoStage* stage);
    // The brush's radius in points for the picture shown (at least 2).
    double brushRadius() const;
    const std::vector<Point>& stroke() const { return stroke_; }
    const std::optional<QPointF>& hover() const { return hover_; }
    // One change of a drag that started at `start`, and its end (with Alt held or not).
    void dragTo(QPointF start, QPointF at);
    void endDrag(bool alt);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    // The rectangle the picture is drawn in (the whole overlay without a picture).
    QRectF picture() const;
    std::optional<QPointF> toView(Point source) const;
    std::optional<Point> toSource(QPointF at) const;

    ModelState& model_;
    PhotoStage* stage_;
    std::optional<QPointF> hover_;
    std::vector<Point> stroke_;
    std::optional<Uuid> onPin_;
    std::optional<QPointF> pressedAt_;
};

}  // namespace k58
