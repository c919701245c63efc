/*
 * Draws one colour curve at a time as a line with round handles and turns mouse gestures on it
 * into new sample values. The drawing widget stores no curve data: it asks for the samples at each
 * paint and passes pointer positions to the editor. The editor picks a handle, copies the whole
 * set of curves out of the binding, changes the shown curve and hands the set back. Painting and
 * gestures both go through CurveArea, so a pointer position and a drawn handle agree. Writing does
 * not redraw by itself: refresh() must run once the bound curves have changed.
 */
#include "ui/lab/colour_curves_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "colour/volume_renderer.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/lab/colour_curves_geometry.h"
#include "ui/lab/lab_binding.h"

namespace k58 {

namespace {

using lab::CurveArea;

// The drawing of the shown curve; its gestures go to the editor.
class CurveAreaView : public QWidget {
public:
    CurveAreaView(ColourCurvesEditor* editor, std::function<std::vector<double>()> samples)
        : QWidget(editor), editor_(editor), samples_(std::move(samples)) {
        setFixedHeight(150);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const CurveArea a{double(width()), double(height()), editor_->which()};
        const std::vector<double> s = samples_();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(clip);

        QLinearGradient strip(0, 0, a.width, 0);
        for (int k = 0; k <= 48; ++k) {
            const double t = k / 48.0;
            QColor c;
            if (a.curve == ColourCurves::Curve::lumSat) {
                c = QColor::fromRgbF(float(t), float(t), float(t));
            } else {
                // The strip is shifted by 1/24 of a turn, the same offset CurveArea::position()
                // takes off, so the colour at x belongs to the curve value drawn at x. At t = 0
                // this gives −15, which fmod leaves negative, hence the added 360: 345.
                double h = std::fmod((t - 1.0 / 24) * 360, 360);
                if (h < 0) h += 360;
                const DisplayColour d = VolumeRenderer::color({0.7, 0.12, h}, 1);
                c = QColor::fromRgbF(float(d.red), float(d.green), float(d.blue));
            }
            c.setAlphaF(0.28f);
            strip.setColorAt(t, c);
        }
        p.fillRect(rect(), strip);

        QColor dim = Theme::dim();
        dim.setAlphaF(dim.alphaF() * 0.7f);
        QPen dash(dim, 1);
        dash.setDashPattern({3, 4});
        dash.setMiterLimit(10);
        p.setPen(dash);
        p.drawLine(QPointF(0, a.mid()), QPointF(a.width, a.mid()));

        QPolygonF curve;
        for (int j = 0; j <= 140; ++j) {
            const double x = j / 140.0 * a.width;
            curve << QPointF(x, a.y(a.curveValue(s, x)));
        }
        p.setPen(QPen(Theme::fg(), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(curve);

        p.setPen(Qt::NoPen);
        const int n = int(s.size());
        for (int i = 0; i < n; ++i) {
            // A sample at exactly zero gets a smaller, softer handle, so the samples that have
            // been moved stand out.
            const bool zero = s[std::size_t(i)] == 0;
            p.setBrush(zero ? Theme::soft() : Theme::fg());
            const double r = zero ? 3.5 : 5;
            p.drawEllipse(QPointF(a.handleX(i, n), a.y(s[std::size_t(i)])), r, r);
        }
        // The clip has to go before the border is drawn, or its outer edge would be cut at the
        // corners; the half-pixel inset keeps the one-pixel line inside the widget.
        p.setClipping(false);
        p.setPen(QPen(Theme::line2(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) start_ = e->position();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!start_) return;
        const QPointF d = e->position() - *start_;
        // Movement under one pixel is ignored until the drag has begun, so a plain click writes
        // nothing. Once moved_ is set, coming back to the start still writes.
        if (!moved_ && std::hypot(d.x(), d.y()) < 1) return;
        moved_ = true;
        editor_->dragChanged(*start_, e->position());
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        start_.reset();
        moved_ = false;
        editor_->dragEnded();
    }
    // Qt delivers the second press of a double-click here and not to mousePressEvent, so start_
    // stays empty and moving on afterwards drags nothing.
    void mouseDoubleClickEvent(QMouseEvent* e) override { editor_->doubleClicked(e->position()); }

private:
    ColourCurvesEditor* editor_;
    std::function<std::vector<double>()> samples_;
    std::optional<QPointF> start_;
    bool moved_ = false;
};

}  // namespace

ColourCurvesEditor::ColourCurvesEditor(CurvesBinding curves, QWidget* parent)
    : QWidget(parent), curves_(std::move(curves)) {
    auto* column = labparts::column(this, 8);
    column->addWidget(labparts::eyebrow("Colour curves", this));
    std::vector<QString> labels;
    for (auto c : ColourCurves::allCurves) labels.push_back(CurveArea::segmentLabel(c));
    picker_ = new GlassSegmented(labels, 24, 10.5, this);
    // Segment i stands for allCurves[i] because the labels were added in that order; the clamp
    // keeps the index within the four curves.
    picker_->setWrite([this](int i) { setWhich(ColourCurves::allCurves[std::size_t(std::clamp(i, 0, 3))]); });
    column->addWidget(picker_);
    caption_ = labparts::text({}, 11, ThemeColour::dim, this);
    column->addWidget(caption_);
    area_ = new CurveAreaView(this, [this] { return shown(); });
    column->addWidget(area_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(labparts::text("Drag a handle up or down; double-click it to put it back.", 10.5, ThemeColour::dim, this),
                   1);
    reset_ = new GlassButton("Reset", ButtonLook::glass, this);
    reset_->setCompact(true);
    connect(reset_, &GlassButton::clicked, this, &ColourCurvesEditor::resetCurve);
    row->addWidget(reset_);
    column->addLayout(row);
    // Must come last: refresh() uses the picker, caption, area and Reset button made above.
    refresh();
}

std::vector<double> ColourCurvesEditor::shown() const { return curves_.get().values(which_); }

void ColourCurvesEditor::setWhich(ColourCurves::Curve curve) {
    which_ = curve;
    // The held index was chosen among the old curve's handles, so it must not carry over to the
    // new one.
    dragging_.reset();
    refresh();
}

void ColourCurvesEditor::refresh() {
    // Relies on the enum's values running from 0 in the order the labels were added.
    picker_->setSelected(int(which_));
    const QString caption = QString::fromStdString(CurveArea::caption(which_));
    if (caption_->text() != caption) caption_->setText(caption);
    const auto s = shown();
    reset_->setEnabled(std::any_of(s.begin(), s.end(), [](double v) { return v != 0; }));
    area_->update();
}

void ColourCurvesEditor::writeSample(int index, double value) {
    ColourCurves c = curves_.get();
    // This refers into the local copy, so set() below is what makes the change take effect. The
    // index is checked against the fresh samples, as their number may differ from when the drag
    // picked its handle.
    auto& values = c.values(which_);
    if (index < 0 || std::size_t(index) >= values.size()) return;
    values[std::size_t(index)] = value;
    curves_.set(c);
}

void ColourCurvesEditor::dragChanged(QPointF start, QPointF now) {
    const CurveArea a{double(area_->width()), double(area_->height()), which_};
    // The handle is chosen once per drag and kept until dragEnded(), even when the pointer passes
    // over others. With 12 hue handles on 240 pixels, a start at x = 47 picks index 2, which
    // stands at 50. Its value follows the pointer's absolute height, not the distance dragged.
    if (!dragging_) dragging_ = a.nearest(shown(), start.x());
    if (dragging_) writeSample(*dragging_, a.valueAt(now.y()));
}

void ColourCurvesEditor::doubleClicked(QPointF at) {
    const CurveArea a{double(area_->width()), double(area_->height()), which_};
    // Only the horizontal position counts, so a double-click anywhere above or below a handle
    // clears it.
    if (auto i = a.nearest(shown(), at.x())) writeSample(*i, 0);
}

void ColourCurvesEditor::resetCurve() {
    ColourCurves c = curves_.get();
    auto& values = c.values(which_);
    std::fill(values.begin(), values.end(), 0.0);
    curves_.set(c);
}

}  // namespace k58
