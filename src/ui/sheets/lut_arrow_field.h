#pragma once
// The LUT inspector's left pane: where a LUT takes a 9 × 9 × 9 grid of colours, drawn as
// lines in OKLab from each colour (or from what another look makes of it) to the LUT's
// result, in the colour volume's projection, turned by dragging.
#include <QPointF>
#include <QWidget>

#include <optional>
#include <vector>

#include "colour/color_space.h"
#include "colour/volume_projection.h"
#include "model/model_types.h"

class QPushButton;

namespace k58 {

struct LUTArrow {
    Vec3 from;    // OKLab
    Vec3 to;      // OKLab
    Vec3 colour;  // display RGB, 0…1
};

// A cube for the field: n³ RGBA floats and n (the caller guarantees 4 · n³ floats, n ≥ 2).
struct ArrowCube {
    const std::vector<float>* values = nullptr;
    int n = 0;
};

// The 729 arrows, blue outermost and red innermost over 0, 0.125, … 1: to = the cube's output
// at the grid colour, from = the comparison cube's output there, or the grid colour itself.
std::vector<LUTArrow> lutArrows(const ArrowCube& cube, const std::optional<ArrowCube>& compare);

// Where an OKLab colour and a point of the volume's own space land on the pane, through the
// colour volume's projection.
QPointF arrowPoint(const VolumeProjection& projection, const Vec3& lab);
QPointF arrowPoint(const VolumeProjection& projection, const VolumePoint& point);

inline constexpr double arrowPitchTop = VolumeProjection::topPitch;
inline constexpr double arrowPitchBottom = -1.45;
// The camera of the inspector when it opens.
VolumeCamera arrowFieldStartCamera();
// The camera after a drag of (dx, dy) points from where it started.
VolumeCamera draggedCamera(const VolumeCamera& start, double dx, double dy);
// The three fixed views: "3-D", "Above", "Side" (zoom kept by "3-D").
VolumeCamera presetCamera(const char* name, const VolumeCamera& current);

class LUTArrowField : public QWidget {
    Q_OBJECT
public:
    explicit LUTArrowField(QWidget* parent = nullptr);
    void setArrows(std::vector<LUTArrow> arrows, bool compared);
    const std::vector<LUTArrow>& arrows() const { return arrows_; }
    const VolumeCamera& camera() const { return camera_; }
    void setCamera(const VolumeCamera& camera);
    QString helpText() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    std::vector<LUTArrow> arrows_;
    bool compared_ = false;
    VolumeCamera camera_ = arrowFieldStartCamera();
    VolumeCamera startCamera_;
    bool orbiting_ = false;
    QPointF pressAt_;
    QWidget* buttons_;
};

}  // namespace k58
