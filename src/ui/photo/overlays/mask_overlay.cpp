/*
 * Draws the selected mask part's outline and handles over the photo and lets the pointer edit
 * them. The first dragChanged() picks a handle and keeps a copy of the part; later ones paint or
 * reshape from that copy, and dragEnded() commits or, for a click, picks a colour or instance.
 * Mask geometry lives in source coordinates: viewOf() takes it to the screen, and sourcePoint()
 * brings the pointer back. Either conversion can fail, and that point is then skipped.
 */
#include "ui/photo/overlays/mask_overlay.h"

#include "model/core_calls_photo_info.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_tab.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_window.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "model/model_row_type.h"
#include "model/render_model.h"
#include "model/video_calls.h"
#include "ui/controls/input_catchers.h"
#include "ui/photo/photo_area.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace k58 {

using mask_view::Handle;

MaskOverlay::MaskOverlay(ModelState& model, QWidget* host, std::function<QRectF()> picture, const SpaceToPan* space)
    : PhotoOverlay(model, host, {.cover = Cover::host}, std::move(picture)), space_(space) {
    setObjectName("maskOverlay");
    setMouseTracking(true);
    setAccessibleName("Photo: edit the selected mask");
    namespace P = core;
    followOn({P::tab, MasksProp::selectedMaskID, MasksProp::selectedPartID, MasksProp::maskPainting, MasksProp::brushMode, MasksProp::retouchMode, P::cropMode,
              P::compare, video_calls::isPlayingRow(), MasksProp::pickingWhite, MasksProp::pickingFilmBase, P::settings});
    repaintOn({P::info, MasksProp::maskErase, MasksProp::maskBrushSize});
    followPicture();
    // arrange() reads the held state, so a change of it has to be followed. The pointer may be
    // null, in which case the overlay works without panning.
    if (space) connect(space, &SpaceToPan::heldChanged, this, [this](bool) { follow(); });
}

bool MaskOverlay::wanted() const {
    const ModelState& m = model_;
    return core_calls::tab(m) == PanelTab::masks && core_calls::masksModel(m).selectedPart() && !core_calls::masksModel(m).brushMode() && !core_calls::masksModel(m).retouchMode() &&
           !core_calls::cropMode(m) && !core_calls::compare(m) && !video_calls::isPlaying(m) && !core_calls::masksModel(m).pickingWhite() && !core_calls::masksModel(m).pickingFilmBase();
}

void MaskOverlay::arrange() {
    // Kinds without a handle let presses through to the photo view (panning a zoomed photo).
    const bool takes = core_calls::masksModel(model_).photoToolTakesDrags() && !(space_ && space_->held());
    // Touches the attribute only when it disagrees with the wanted state.
    if (testAttribute(Qt::WA_TransparentForMouseEvents) == takes) setAttribute(Qt::WA_TransparentForMouseEvents, !takes);
}

// The commit has to precede reset(), which clears the drag_ it depends on.
void MaskOverlay::dismiss() {
    // A drag cut short (the part removed, another tool) still ends as one undo step.
    if (drag_) core_calls::editModel(model_).commit();
    reset();
    hover_.reset();
}

Rect MaskOverlay::frame() const { return pictureFrame(); }

// Empty when the point has no place in the view or maps to a non-finite number, which would
// otherwise end up in a painter path.
std::optional<Point> MaskOverlay::viewOf(Point source) const {
    const auto u = core_calls::renderModel(model_).viewPointFromSource(source);
    if (!u || !std::isfinite(u->x) || !std::isfinite(u->y)) return std::nullopt;
    const QPointF at = placeIn(*u, frame());
    return Point{at.x(), at.y()};
}

// True only when hover_ is set; paintEvent() relies on this when it dereferences hover_.
bool MaskOverlay::showsCursor() const {
    const auto part = core_calls::masksModel(model_).selectedPart();
    return core_calls::masksModel(model_).maskPainting() && part && part->kind == MaskPart::Kind::brush && hover_;
}

double MaskOverlay::cursorRadius() const { return mask_view::cursorRadius(core_calls::masksModel(model_).maskBrushRadius(frame().size.width)); }

void MaskOverlay::reset() {
    drag_.reset();
    start_.reset();
    painting_ = false;
}

void MaskOverlay::dragChanged(QPointF startAt, QPointF at) {
    const auto part = core_calls::masksModel(model_).selectedPart();
    if (!part) return;
    const Size source = mask_view::overlaySourceSize(core_calls::info(model_));
    // If no handle is found drag_ stays empty, so the next move tries again from the same start
    // point.
    if (!drag_) {
        start_ = part;
        drag_ = mask_view::pickHandle(*part, {startAt.x(), startAt.y()}, core_calls::masksModel(model_).maskPainting(), source,
                                      [this](Point s) { return viewOf(s); });
        if (!drag_) return;
    }
    // Updated before the source point is looked up, so the brush ring keeps following the pointer
    // even where that lookup fails.
    hover_ = at;
    update();
    if (!start_) return;
    const auto P = core_calls::masksModel(model_).sourcePoint(normalised(at));
    if (!P) return;
    switch (*drag_) {
        case Handle::paint:
            // The flag is true for the first dab of a drag and false for the rest, until reset()
            // clears painting_.
            core_calls::masksModel(model_).maskPaint(*P, !painting_);
            painting_ = true;
            return;
        case Handle::pick: return;
        default: break;
    }
    std::optional<Point> from;
    // Only these two handles need the place where the drag began, besides the current point;
    // without it the move is dropped.
    if (*drag_ == Handle::move || *drag_ == Handle::center) {
        from = core_calls::masksModel(model_).sourcePoint(normalised(startAt));
        if (!from) return;
    }
    if (auto changed = mask_view::dragged(*drag_, *start_, *P, from, source)) {
        const MaskPart next = *changed;
        // Copies just the geometry into the live part, so its other fields keep their current
        // values. Working from start_ means repeated moves do not pile up rounding or offsets.
        core_calls::masksModel(model_).updatePart(part->id, false, [&](MaskPart& p) {
            p.p0 = next.p0;
            p.p1 = next.p1;
            p.center = next.center;
            p.rx = next.rx;
            p.ry = next.ry;
        });
    }
}

void MaskOverlay::dragEnded(QPointF startAt, QPointF end) {
    const auto part = core_calls::masksModel(model_).selectedPart();
    const double moved = std::hypot(end.x() - startAt.x(), end.y() - startAt.y());
    // A pick counts only if the pointer ended within clickDistance of where it started. A longer
    // pick drag falls to the commit below, and a drag that never found a handle does neither.
    if (drag_ == Handle::pick && part && moved < mask_view::clickDistance) {
        const Point u = normalised(end);
        if (part->kind == MaskPart::Kind::colour) core_calls::masksModel(model_).pickMaskColour(u);
        else core_calls::masksModel(model_).toggleInstance(u);
    } else if (drag_) {
        core_calls::editModel(model_).commit();  // the finished drag is one undo step
    }
    reset();
}

void MaskOverlay::hovered(QPointF at) {
    hover_ = at;
    // hover_ is set first because showsCursor() tests it; without a ring there is nothing to
    // redraw on a hover.
    if (showsCursor()) update();
}

namespace {

const QColor kShadow = QColor::fromRgbF(0, 0, 0, 0.7f);

QColor whiteMaskOverlay(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }

// A stroke with its shadow: the same path wider and dark underneath.
// (A soft glow standing for a blurred shadow: two wider, fainter strokes underneath.)
void shadowed(QPainter& p, const QPainterPath& path, QPen pen) {
    // For a 1.5-point pen the strokes underneath are 4.5 and 3 points wide, each with alpha 0.7 *
    // 0.35 = 0.245. Widest first, they overlap near the line, so the shadow darkens towards it.
    for (double extra : {3.0, 1.5}) {
        QPen under = pen;
        QColor c = kShadow;
        c.setAlphaF(c.alphaF() * 0.35f);
        under.setColor(c);
        under.setWidthF(pen.widthF() + extra);
        // Dashes are measured in pen widths: the wider pen keeps the same lengths in points.
        if (pen.style() == Qt::CustomDashLine) {
            QList<qreal> dashes = pen.dashPattern();
            // A 6-point dash is 4 widths of a 1.5-point pen; under a 4.5-point pen it becomes 4 *
            // 1.5 / 4.5 = 1.33 widths, still 6 points.
            for (qreal& d : dashes) d *= pen.widthF() / under.widthF();
            under.setDashPattern(dashes);
        }
        p.strokePath(path, under);
    }
    p.strokePath(path, pen);
}

// The glow is 4.5 wide against the ring's 2, so 1.25 points show on either side. An unfilled
// handle leaves the photo visible in its middle.
void drawHandle(QPainter& p, QPointF at, bool filled) {
    QPainterPath circle;
    circle.addEllipse(at, 6, 6);
    QColor glow = kShadow;
    glow.setAlphaF(glow.alphaF() * 0.5f);
    p.strokePath(circle, QPen(glow, 4.5));
    if (filled) p.fillPath(circle, whiteMaskOverlay(1));
    p.strokePath(circle, QPen(whiteMaskOverlay(1), 2));
}

}  // namespace

// Handles linear and radial parts; other kinds draw nothing here. Points are mapped to the view
// one by one, so the drawing follows whatever the view does to the photo.
void MaskOverlay::drawPart(QPainter& p, const MaskPart& part) const {
    using K = MaskPart::Kind;
    const Rect f = frame();
    const QRectF picture(f.origin.x, f.origin.y, f.size.width, f.size.height);
    auto at = [this](Point s) -> std::optional<QPointF> {
        const auto v = viewOf(s);
        return v ? std::optional<QPointF>(QPointF(v->x, v->y)) : std::nullopt;
    };
    if (part.kind == K::linear) {
        const auto A = at(part.p0), B = at(part.p1);
        // Both ends are needed for the direction between them, so one unmappable end hides the
        // whole figure.
        if (!A || !B) return;
        const Point n = mask_view::linearNormal({A->x(), A->y()}, {B->x(), B->y()});
        const QPointF d(n.x, n.y);
        QPen solid(whiteMaskOverlay(0.85), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        solid.setMiterLimit(10);
        QPen dashed = solid;
        dashed.setDashPattern({6 / 1.5, 5 / 1.5});  // Qt's dashes are in pen widths
        QPainterPath full, faded, joint;
        // Each line reaches d to both sides of its point, which puts the handle at its middle.
        full.moveTo(*A - d);
        full.lineTo(*A + d);
        faded.moveTo(*B - d);
        faded.lineTo(*B + d);
        joint.moveTo(*A);
        joint.lineTo(*B);
        // The lines stop at the photo's edges; the handles show even just past them.
        p.save();
        p.setClipRect(picture);
        shadowed(p, full, solid);
        shadowed(p, faded, dashed);
        shadowed(p, joint, QPen(whiteMaskOverlay(0.6), 1));
        p.restore();
        drawHandle(p, *A, true);
        drawHandle(p, *B, false);
    } else if (part.kind == K::radial) {
        const Size source = mask_view::overlaySourceSize(core_calls::info(model_));
        QPainterPath outline;
        bool started = false;
        // Steps of 5 degrees, with k = 72 returning to the start to close the outline. Samples
        // that cannot be mapped are left out and their neighbours joined; started makes the first
        // usable one the moveTo.
        for (int k = 0; k <= 72; ++k) {
            const auto v = at(mask_view::ellipsePoint(part, 2 * M_PI * k / 72, source));
            if (!v) continue;
            if (!started) outline.moveTo(*v);
            else outline.lineTo(*v);
            started = true;
        }
        p.save();
        p.setClipRect(picture);
        shadowed(p, outline, QPen(whiteMaskOverlay(0.9), 1.5));
        p.restore();
        if (auto c = at(part.center)) drawHandle(p, *c, true);
        // Angles 0 and a quarter turn match samples 0 and 18, so both hollow handles sit on the
        // outline.
        if (auto r = at(mask_view::ellipsePoint(part, 0, source))) drawHandle(p, *r, false);
        if (auto r = at(mask_view::ellipsePoint(part, M_PI / 2, source))) drawHandle(p, *r, false);
    }
}

void MaskOverlay::paintEvent(QPaintEvent*) {
    // Counts paint events, including those that return early with no part selected.
    ++paints_;
    const auto part = core_calls::masksModel(model_).selectedPart();
    if (!part) return;
    Painter p(this);
    drawPart(p, *part);
    if (showsCursor()) {
        const double r = cursorRadius();
        QPainterPath ring;
        ring.addEllipse(*hover_, r, r);
        QPen under(QColor::fromRgbF(0, 0, 0, 0.6f), 3.5);
        p.strokePath(ring, under);
        p.strokePath(ring, QPen(core_calls::masksModel(model_).maskErase() ? QColor(255, 149, 0) : QColor(Qt::white), 1.5));
    }
}

}  // namespace k58
