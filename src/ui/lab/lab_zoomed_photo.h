#pragma once
// The Lab's photo at 100 %: the part the Lab rendered around its zoom centre, one picture
// pixel to one screen pixel, in the screen's colours; dragged or scrolled with two fingers
// to pan, left on a double-click. It reports its size and the pans; the Lab renders.
#include <QWidget>

#include "ui/lab/zoom_geometry.h"

namespace k58 {

class LookBuilder;
class Spinner;

class LabZoomedPhoto : public QWidget {
    Q_OBJECT
public:
    explicit LabZoomedPhoto(LookBuilder& lab, QWidget* parent = nullptr);
    // The screen's pixels per point: the widget's screen's, 2 without a screen.
    double screenScale() const;
    // Tells the Lab how large the visible area is, then asks for the part in view.
    void setViewport(QSizeF points);
    // Where the rendered part is drawn now, in the widget's points.
    QRectF imagePlacement() const;
    bool spinning() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void refresh();
    LookBuilder& lab_;
    Spinner* spinner_;
    ZoomDrag drag_;
};

}  // namespace k58
