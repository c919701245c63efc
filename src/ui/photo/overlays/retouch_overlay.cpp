/*
 * Turns pointer drags over the photo into edits of the retouch spots and paints those spots as
 * circles. Painting and the choice of what a drag grabs both work from a layout computed afresh
 * from the model, so no spot geometry is kept between events. A drag lives in three optional
 * fields: its start point, the target grabbed there and the spot's coordinates before it moved.
 * They are cleared together on press, release and dismissal. Moves are written to the model's spot
 * list while the pointer travels, and a commit comes only at the end, if the drag went far enough.
 */
#include "ui/photo/overlays/retouch_overlay.h"

#include "model/core_calls_edit_fields.h"
#include "model/core_calls_view_mode.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_rendering.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "model/model_row_type.h"
#include "model/render_model.h"
#include "model/video_calls.h"
#include "ui/controls/icons.h"
#include "ui/photo/photo_stage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace k58 {

namespace retouch_overlay {

namespace {
double distanceRetouchOverlay(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

// Positions scale with both sides of the view, radii with its width alone. `selected` is set even
// when neither the spot nor its source maps, so it can name an id that is missing from `spots`.
Layout layout(const ModelState& model, Size size) {
    Layout out;
    const auto& spots = core_calls::setting::spots(model);
    auto shown = [&](double x, double y) -> std::optional<Point> {
        // The mapped point is a fraction of the view: x 0.25 in a view 800 wide lands at 200.
        auto v = core_calls::renderModel(model).viewPointFromSource({x, y});
        if (!v) return std::nullopt;
        return Point{v->x * size.width, v->y * size.height};
    };
    for (const auto& s : spots) {
        const double r = core_calls::masksModel(model).spotRadius(s.radius, size.width);
        if (auto c = shown(s.x, s.y)) out.spots.push_back({s.id, *c, r});
        if (core_calls::masksModel(model).selectedSpot() == s.id && !out.selected) {
            out.selected = s.id;
            if (auto at = shown(s.sx, s.sy)) out.source = Mark{s.id, *at, r};
        }
    }
    return out;
}

DragTarget hit(const Layout& layout, Point p) {
    if (layout.source && distanceRetouchOverlay(p, layout.source->at) <= std::max(layout.source->radius, grabReach))
        return GrabSource{layout.source->id, p};
    // Spots are painted in list order, so walking backwards picks the one drawn on top.
    for (auto it = layout.spots.rbegin(); it != layout.spots.rend(); ++it)
        if (distanceRetouchOverlay(p, it->at) <= std::max(it->radius, grabReach)) return GrabSpot{it->id, p};
    return GrabNew{p};
}

// Adds the whole offset to the values from the start of the drag, so steps do not pile up: a
// centre at 0.40 dragged from 0.50 to 0.55 gives 0.45 however many steps it took.
SpotStart dragged(const SpotStart& from, Point p, Point start, bool source) {
    SpotStart out = from;
    const double dx = p.x - start.x, dy = p.y - start.y;
    if (source) {
        out.sx = from.sx + dx;
        out.sy = from.sy + dy;
    } else {
        out.x = from.x + dx;
        out.y = from.y + dy;
    }
    return out;
}

std::pair<Point, Point> linkEnds(Point source, Point centre, double radius) {
    // At least 1, so that coinciding centres do not divide by zero; the direction is then zero and
    // both ends fall on the centres. With the source at (0, 0), the centre at (100, 0) and radius
    // 10, the link runs from (10, 0) to (90, 0).
    const double len = std::max(distanceRetouchOverlay(centre, source), 1.0);
    const Point u{(centre.x - source.x) / len, (centre.y - source.y) / len};
    return {{source.x + radius * u.x, source.y + radius * u.y}, {centre.x - radius * u.x, centre.y - radius * u.y}};
}

}  // namespace retouch_overlay

namespace ro = retouch_overlay;

RetouchOverlay::RetouchOverlay(ModelState& model, PhotoStage* stage) : PhotoOverlay(model, stage, {}) {
    setObjectName("retouchOverlay");
    // Without tracking, Qt sends moves only while a button is down, and the size ring could not
    // follow an idle pointer.
    setMouseTracking(true);
    setAccessibleName("Retouch: click a blemish to heal it");
    namespace P = core;
    // Covers each condition tested in wanted(), plus the displayed picture; a condition added
    // there needs its row here too.
    followOn({MasksProp::retouchMode, MasksProp::retouchRemove, MasksProp::brushMode, P::cropMode, P::compare, video_calls::isPlayingRow(), P::display});
    // The overlay redraws on its own; the photo is rendered only when the edit changes.
    repaintOn({P::settings, MasksProp::selectedSpot, MasksProp::retouchSize, P::info});
    followPicture();
}

bool RetouchOverlay::wanted() const {
    return core_calls::masksModel(model_).retouchMode() && !core_calls::masksModel(model_).retouchRemove() && !core_calls::masksModel(model_).brushMode() && !core_calls::cropMode(model_) &&
           !core_calls::compare(model_) && !video_calls::isPlaying(model_);
}

// With the start gone, a release that arrives afterwards does nothing, because endDrag returns at
// once.
void RetouchOverlay::dismiss() {
    hover_.reset();
    drag_.reset();
    spotStart_.reset();
    start_.reset();
}

void RetouchOverlay::moveSpot(Uuid id, Point p, Point start, bool sourceSide) {
    auto spots = core_calls::setting::spots(model_);
    auto it = std::find_if(spots.begin(), spots.end(), [id](const RetouchSpot& s) { return s.id == id; });
    if (it == spots.end()) return;  // gone meanwhile (an undo)
    // Taken on the first step only, as the list already holds the moved place on later ones. From
    // 0.40 with offsets of 0.01 and then 0.02 the spot ends at 0.42; adding to the list's value
    // would give 0.43.
    if (!spotStart_) spotStart_ = ro::SpotStart{it->x, it->y, it->sx, it->sy};
    const ro::SpotStart to = ro::dragged(*spotStart_, p, start, sourceSide);
    it->x = to.x, it->y = to.y, it->sx = to.sx, it->sy = to.sy;
    core_calls::setting::setSpots(model_, std::move(spots));
}

void RetouchOverlay::dragTo(QPointF at) {
    hover_ = at;
    if (!start_) start_ = at;
    // The target is chosen once, from the start point, so a drag that crosses other spots keeps
    // the one it began with.
    if (!drag_) drag_ = ro::hit(ro::layout(model_, viewSize()), {start_->x(), start_->y()});
    update();
    const auto p = source(at);
    // Off the photo the grabbed spot stays where the last step put it, though the pointer's ring
    // still moves.
    if (!p) return;
    // A new spot matches neither branch: nothing is added until the drag ends.
    if (auto* s = std::get_if<ro::GrabSpot>(&*drag_)) {
        if (auto start = source(*start_)) moveSpot(s->id, *p, *start, false);
    } else if (auto* src = std::get_if<ro::GrabSource>(&*drag_)) {
        if (auto start = source(*start_)) moveSpot(src->id, *p, *start, true);
    }
}

void RetouchOverlay::endDrag(QPointF at, bool alt) {
    if (!start_) return;
    if (!drag_) dragTo(at);
    const QPointF start = *start_;
    // The straight distance in overlay points, not the path's length: (10, 10) to (13, 14) is 5
    // and counts as a move, (10, 10) to (12, 11) is about 2.2 and counts as a click.
    const double moved = std::hypot(at.x() - start.x(), at.y() - start.y());
    const ro::DragTarget target = *drag_;
    // The start and the target were copied above, so the drag can be cleared before the model is
    // called.
    drag_.reset();
    spotStart_.reset();
    start_.reset();
    if (auto* s = std::get_if<ro::GrabSpot>(&target)) {
        // Alt removes the spot however far the pointer moved; on a source or on empty picture it
        // changes nothing.
        if (alt) {
            core_calls::masksModel(model_).removeSpot(s->id);
        } else {
            core_calls::masksModel(model_).setSelectedSpot(s->id);
            if (moved > ro::moveThreshold) core_calls::editModel(model_).commit();
        }
    } else if (auto* src = std::get_if<ro::GrabSource>(&target)) {
        core_calls::masksModel(model_).setSelectedSpot(src->id);
        if (moved > ro::moveThreshold) core_calls::editModel(model_).commit();
    } else {
        const auto centre = source(start);
        if (centre) {
            // A click passes no source, and neither does a drag that ends off the photo.
            const std::optional<Point> from = moved > ro::moveThreshold ? source(at) : std::nullopt;
            core_calls::masksModel(model_).addSpot(*centre, from);
        }
    }
    update();
}

void RetouchOverlay::pressed(QPointF at) {
    // dragTo keeps a start and a target that are already set, so leftovers would make this press
    // continue an earlier drag.
    start_.reset();
    drag_.reset();
    spotStart_.reset();
    dragTo(at);
}

void RetouchOverlay::left() {
    // During a drag the last point is kept, so the ring at its far end is still painted.
    if (!start_) hover_.reset();
    update();
}

namespace {

QPointF qRetouchOverlay(Point p) { return {p.x, p.y}; }

// A shape drawn with a soft black shadow under it: a wider, fainter stroke of the same path.
void shadowedRetouchOverlay(QPainter& p, const QPainterPath& path, const QPen& pen, double shadowOpacity, double shadowRadius) {
    // Drawn first so that it lies beneath. A pen 2 wide with radius 2 and opacity 0.6 gets a
    // shadow 4.4 wide at opacity 0.3.
    QPen shadow = pen;
    shadow.setColor(QColor::fromRgbF(0, 0, 0, float(shadowOpacity * 0.5)));
    shadow.setWidthF(pen.widthF() + shadowRadius * 1.2);
    if (pen.style() == Qt::CustomDashLine) {
        // Dash lengths count in line widths: the same dashes on the wider stroke.
        QVector<qreal> dashes = pen.dashPattern();
        for (qreal& d : dashes) d *= pen.widthF() / shadow.widthF();
        shadow.setDashPattern(dashes);
    }
    p.strokePath(path, shadow);
    p.strokePath(path, pen);
}

// `on` and `off` are points and `width` must not be zero: 3 on and 3 off at width 1.5 become a
// pattern of 2 and 2.
QPen dashed(QColor colour, double width, double on, double off) {
    QPen pen(colour, width);
    // Qt's dash lengths are in line widths.
    pen.setDashPattern({on / width, off / width});
    return pen;
}

QPainterPath circle(Point c, double r) {
    QPainterPath path;
    path.addEllipse(qRetouchOverlay(c), r, r);
    return path;
}

}  // namespace

void RetouchOverlay::paintEvent(QPaintEvent*) {
    Painter p(this);
    const ro::Layout lay = ro::layout(model_, viewSize());
    const QColor white(Qt::white);
    auto faint = [](double a) { return QColor::fromRgbF(1, 1, 1, float(a)); };
    for (const auto& mark : lay.spots) {
        const bool selected = lay.selected == mark.id;
        // Link and source come before the spot's own circle, which therefore lies on top. When the
        // source does not map, only the circle is drawn.
        if (selected && lay.source) {
            const auto [from, to] = ro::linkEnds(lay.source->at, mark.at, mark.radius);
            QPainterPath link;
            link.moveTo(qRetouchOverlay(from));
            link.lineTo(qRetouchOverlay(to));
            shadowedRetouchOverlay(p, link, dashed(faint(0.8), 1, 3, 3), 0.6, 1.5);
            shadowedRetouchOverlay(p, circle(lay.source->at, mark.radius), dashed(faint(0.9), 1.5, 4, 3), 0.6, 2);
        }
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(faint(0.06));
            p.drawEllipse(qRetouchOverlay(mark.at), mark.radius, mark.radius);
            shadowedRetouchOverlay(p, circle(mark.at, mark.radius), QPen(white, 2), 0.6, 2);
            // A mark holds geometry only, so the kind of spot is read from the model; it is a
            // clone when it neither heals nor softens.
            const auto spot = core_calls::masksModel(model_).selectedSpotValue();
            const bool clone = spot && !spot->heal && !spot->soften;
            const QIcon icon = symbolIcon(clone ? "square.on.square" : "bandage", white);
            if (!icon.isNull()) {
                const QRectF box(mark.at.x - 5.5, mark.at.y - 5.5, 11, 11);
                // Aligning grows the box to whole coordinates: for a centre at x 100 it runs from
                // 94 to 106 instead of 94.5 to 105.5.
                icon.paint(&p, box.toAlignedRect());
            }
        } else {
            shadowedRetouchOverlay(p, circle(mark.at, mark.radius), QPen(faint(0.55), 1), 0.6, 2);
        }
    }
    // The division brings the tool's size to the scale of a stored spot radius, so the ring
    // matches the circles layout() makes.
    const double newRadius = core_calls::masksModel(model_).spotRadius(core_calls::masksModel(model_).retouchSize() / 100, viewSize().width);
    // While an existing spot or source is dragged, neither ring is painted. For a new spot the
    // solid ring stays at the start, its centre, and the dashed one follows the pointer.
    const bool newDrag = drag_ && std::holds_alternative<ro::GrabNew>(*drag_);
    if (hover_ && !drag_) {
        shadowedRetouchOverlay(p, circle({hover_->x(), hover_->y()}, newRadius), QPen(faint(0.9), 1.2), 0.6, 2);
    } else if (newDrag && hover_ && start_) {
        shadowedRetouchOverlay(p, circle({start_->x(), start_->y()}, newRadius), QPen(white, 2), 0.6, 2);
        shadowedRetouchOverlay(p, circle({hover_->x(), hover_->y()}, newRadius), dashed(white, 1.5, 4, 3), 0.6, 2);
    }
}

}  // namespace k58
