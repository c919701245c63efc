#pragma once
// The clear layer over the picture while the heal and clone tool is on: every spot of the edit
// as a circle, the selected spot's source with a dashed link, the size of a new spot under the
// pointer. A click on empty picture adds a spot with a found source, a drag out from it puts
// the source where the drag ends, a drag on a spot or the selected source moves it, a click
// selects and an Alt-click removes.
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "edit/retouch.h"
#include "edit/sub_records.h"
#include "ui/photo/overlays/photo_overlay.h"

namespace k58 {

namespace retouch_overlay {

// A spot or a source as drawn: its place and radius in overlay points.
struct Mark {
    Uuid id;
    Point at;
    double radius = 0;
    bool operator==(const Mark&) const = default;
};

// What the overlay shows of the edit for a picture of `size` points: the spots that map onto
// it in list order, and the selected spot's source when it maps.
struct Layout {
    std::vector<Mark> spots;
    std::optional<Mark> source;
    std::optional<Uuid> selected;
};
Layout layout(const ModelState& model, Size size);

// What a press grabs.
struct GrabSpot {
    Uuid id;
    Point at;
    bool operator==(const GrabSpot&) const = default;
};
struct GrabSource {
    Uuid id;
    Point at;
    bool operator==(const GrabSource&) const = default;
};
struct GrabNew {
    Point at;
    bool operator==(const GrabNew&) const = default;
};
using DragTarget = std::variant<GrabSpot, GrabSource, GrabNew>;

// The points within which a spot is grabbed: its radius, at least 6.
constexpr double grabReach = 6;
// A drag that moves further than this (points) counts as a move.
constexpr double moveThreshold = 3;

// The selected spot's source first, then the spots from the topmost (last) down, each within
// max(radius, 6) points; else empty picture.
DragTarget hit(const Layout& layout, Point p);

// A spot's centre and source when a drag began.
struct SpotStart {
    double x = 0, y = 0, sx = 0, sy = 0;
    bool operator==(const SpotStart&) const = default;
};
// The centre (or, with `source`, the source) moved by the drag so far from `start` to `p`
// (source fractions); the other pair stays.
SpotStart dragged(const SpotStart& from, Point p, Point start, bool source);

// The dashed link from the source circle's edge to the spot circle's edge.
std::pair<Point, Point> linkEnds(Point source, Point centre, double radius);

}  // namespace retouch_overlay

class RetouchOverlay : public PhotoOverlay {
    Q_OBJECT
public:
    RetouchOverlay(ModelState& model, PhotoStage* stage);
    // One change of a drag at a point of the overlay (the press included), and its end.
    void dragTo(QPointF at);
    void endDrag(QPointF at, bool alt);

protected:
    void paintEvent(QPaintEvent*) override;
    bool wanted() const override;
    void dismiss() override;
    void pressed(QPointF at) override;
    void dragged(QPointF, QPointF at) override { dragTo(at); }
    void released(QPointF, QPointF at, Qt::KeyboardModifiers keys) override {
        endDrag(at, keys.testFlag(Qt::AltModifier));
    }
    void left() override;

private:
    std::optional<Point> source(QPointF at) const { return sourceAt(at, {{0, 0}, viewSize()}); }
    void moveSpot(Uuid id, Point p, Point start, bool sourceSide);

    // Where the drag began, also for a drag driven without the pointer.
    std::optional<QPointF> start_;
    std::optional<retouch_overlay::DragTarget> drag_;
    std::optional<retouch_overlay::SpotStart> spotStart_;
};

}  // namespace k58
