/*
 * Edits a curve's control points through callbacks, keeping a working copy in shown_ that painting
 * and hit testing use. refresh() pulls points in through read_, while mouse edits change shown_
 * first and then pass the result to write_. A press picks or adds a point and records its index,
 * moves drag that index, and release clears it. Each handler rebuilds CurvePlot from the current
 * widget size, so screen and curve positions agree after a resize.
 */
#include "ui/colour/hue_curve_editor.h"

#include "colour/color_stage.h"
#include "ui/colour/colour_view_rules.h"
#include "ui/controls/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace k58 {

namespace {

QColor faded(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

}  // namespace

HueCurveEditor::HueCurveEditor(HueCurveKind kind, std::function<Points()> read, std::function<void(Points)> write,
                               std::function<void(bool)> held,
                               QWidget* parent)
    : QWidget(parent), kind_(kind), read_(std::move(read)), write_(std::move(write)), held_(std::move(held)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(QString::fromUtf8(title(kind).data(), int(title(kind).size())));
    refresh();
}

void HueCurveEditor::setHistogram(std::vector<double> histogram) {
    if (histogram == histogram_) return;
    histogram_ = std::move(histogram);
    update();
}

// Without a read_ callback the curve is empty. Equal points return early, so a refresh after this
// editor's own write costs no repaint if the same points come back.
void HueCurveEditor::refresh() {
    Points now = read_ ? read_() : Points{};
    if (now == shown_) return;
    shown_ = std::move(now);
    update();
}

// A width of 300 gives a height of 193; narrow widgets stop at 40.
int HueCurveEditor::heightForWidth(int w) const { return std::max(40, int(w / 1.55)); }
QSize HueCurveEditor::sizeHint() const { return {300, heightForWidth(300)}; }

void HueCurveEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), H = height();
    const CurvePlot plot{{W, H}};
    const double e = plot.plotHeight();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, W, H), 12, 12);
    p.fillPath(clip, Theme::seg());
    p.setClipPath(clip);
    const QColor fg = Theme::fg();

    const std::size_t n = histogram_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double v = histogram_[i];
        if (!(v > 0)) continue;
        // Values above 1 are capped, so the tallest bar takes 85% of the plot height.
        const double h = std::min(v, 1.0) * 0.85 * e;
        p.fillRect(QRectF(W / double(n) * double(i), e - h, W / double(n) + 0.5, h), faded(fg, 0.07));
    }
    for (double f : {0.25, 0.5, 0.75}) {
        QPen pen(faded(fg, f == 0.5 ? 0.28 : 0.08), 1);
        if (f == 0.5) pen.setDashPattern({4, 4});
        p.setPen(pen);
        p.drawLine(QPointF(0, f * e), QPointF(W, f * e));
    }
    for (int i = 0; i < 60; ++i) {
        // Dividing by 59 makes the last of the 60 steps reach exactly 1.
        const double t = i / 59.0;
        QColor c;
        if (periodic(kind_)) c = displayColour(0.72, 0.13, t * 360);
        else if (kind_ == HueCurveKind::lumSat) c = QColor::fromRgbF(float(t), float(t), float(t));
        else c = displayColour(0.68, 0.22 * t, 50);
        p.fillRect(QRectF(t * W - W / 60, H - 10, W / 60 + 1, 10), c);
    }
    // Sort a copy: dragIndex_ refers to positions in shown_, and reordering that during a drag
    // would make it name another point.
    Points sorted = shown_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    const HueCurveEvaluator curve(sorted, periodic(kind_));
    QPainterPath line;
    for (int i = 0; i <= 160; ++i) {
        const double x = i / 160.0;
        const Point s = plot.screen({x, curve(x)});
        if (i == 0) line.moveTo(s.x, s.y);
        else line.lineTo(s.x, s.y);
    }
    p.setPen(QPen(fg, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    for (const Point& pt : shown_) {
        const Point s = plot.screen(pt);
        p.setPen(QPen(fg, 1.5));
        p.setBrush(periodic(kind_) ? QBrush(displayColour(0.72, 0.13, pt.x * 360)) : QBrush(fg));
        p.drawEllipse(QPointF(s.x, s.y), 5, 5);
    }
}

void HueCurveEditor::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const CurvePlot plot{{double(width()), double(height())}};
    const Point at{e->position().x(), e->position().y()};
    // Picking an existing point changes nothing yet, so write_ waits until a move alters it.
    if (auto hit = nearestCurvePoint(shown_, at, plot)) {
        dragIndex_ = hit;
        return;
    }
    auto [points, index] = addCurvePoint(shown_, kind_, at, plot);
    shown_ = points;
    // The index belongs to the returned list, so the new point can be dragged in the same press.
    dragIndex_ = index;
    if (write_) write_(std::move(points));
    update();
}

void HueCurveEditor::mouseMoveEvent(QMouseEvent* e) {
    if (!dragIndex_) return;
    const CurvePlot plot{{double(width()), double(height())}};
    // Reported on each drag move, even one that leaves the points unchanged; release sends the
    // matching false.
    if (held_) held_(true);
    Points moved = dragCurvePoint(shown_, *dragIndex_, {e->position().x(), e->position().y()}, plot);
    if (moved == shown_) return;
    shown_ = moved;
    if (write_) write_(std::move(moved));
    update();
}

void HueCurveEditor::mouseReleaseEvent(QMouseEvent*) {
    dragIndex_.reset();
    if (held_) held_(false);
}

// Qt delivers an ordinary press before the double-click, so that press has already picked or added
// a point.
void HueCurveEditor::mouseDoubleClickEvent(QMouseEvent* e) {
    const CurvePlot plot{{double(width()), double(height())}};
    auto hit = nearestCurvePoint(shown_, {e->position().x(), e->position().y()}, plot);
    if (!hit) return;
    // Removal shifts later indices, so drop the drag before the next move can use an outdated one.
    dragIndex_.reset();
    shown_ = removeCurvePoint(shown_, *hit);
    if (write_) write_(shown_);
    update();
}

}  // namespace k58
