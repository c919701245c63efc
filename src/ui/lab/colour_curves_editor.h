#pragma once
// The editor of a Colour Curves layer: one of the four curves at a time, a handle per sample
// over a strip of the colours it stands for. A drag moves the handle nearest the drag's start
// up or down, a double-click puts a handle back to zero, Reset clears the curve shown; every
// change writes the whole set of curves through the binding.
#include <QWidget>

#include <functional>
#include <optional>

#include "looks/colour_shift.h"

class QLabel;

namespace k58 {

class GlassButton;
class GlassSegmented;

struct CurvesBinding {
    std::function<ColourCurves()> get;
    std::function<void(const ColourCurves&)> set;
};

class ColourCurvesEditor : public QWidget {
    Q_OBJECT
public:
    explicit ColourCurvesEditor(CurvesBinding curves, QWidget* parent = nullptr);
    void refresh();

    ColourCurves::Curve which() const { return which_; }
    void setWhich(ColourCurves::Curve curve);
    std::optional<int> dragging() const { return dragging_; }

    // The gestures on the curve area, in its own coordinates.
    void dragChanged(QPointF start, QPointF now);
    void dragEnded() { dragging_.reset(); }
    void doubleClicked(QPointF at);
    void resetCurve();

    QWidget* area() const { return area_; }
    GlassSegmented* picker() const { return picker_; }
    GlassButton* resetButton() const { return reset_; }
    QLabel* caption() const { return caption_; }

private:
    std::vector<double> shown() const;
    void writeSample(int index, double value);
    CurvesBinding curves_;
    ColourCurves::Curve which_ = ColourCurves::Curve::hueHue;
    std::optional<int> dragging_;
    GlassSegmented* picker_;
    QLabel* caption_;
    QWidget* area_;
    GlassButton* reset_;
};

}  // namespace k58
