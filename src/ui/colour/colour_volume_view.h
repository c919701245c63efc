#pragma once
// The 3-D colour volume: the photo's colours as a cloud in OKLab on a dark rounded panel,
// with its guides, gamut wall, pins, hover ring and lasso drawn over the CPU picture, a
// toolbar at the top and a status line at the bottom. Small in the Colour tab, large beside
// the photo.
#include <QWidget>

#include "ui/colour/colour_volume_gestures.h"

class QLabel;
class QMenu;
class QProgressBar;

namespace k58 {

class ModelState;
class HueSlider;
class Spinner;

class ColorVolumeView : public QWidget {
    Q_OBJECT
public:
    ColorVolumeView(ModelState& model, bool large, QWidget* parent = nullptr);
    bool large() const { return large_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return !large_; }
    int heightForWidth(int w) const override { return w; }
    VolumeProjection projection() const;
    const std::vector<Point>& lassoPath() const { return drag_.lassoPath(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool event(QEvent*) override;

private:
    void buildToolbar();
    void buildBottom();
    void refresh();
    void layoutBars();
    void fillGamutMenu(QMenu* menu);
    void toggleLasso();

    ModelState& model_;
    bool large_;
    VolumeDrag drag_;
    std::optional<Point> pressAt_;
    std::optional<double> pinchStart_;
    std::vector<VolumePoint> points_;  // the cloud's colours placed for the hover
    const ColorCloud* pointsOf_ = nullptr;
    std::size_t pointsCount_ = 0;
    double pinchScale_ = 1;
    QWidget* top_ = nullptr;
    QWidget* bottom_ = nullptr;
    QWidget* lassoBar_ = nullptr;
    QLabel* chosen_ = nullptr;
    QWidget* sliceBar_ = nullptr;
    HueSlider* slice_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* outside_ = nullptr;
    Spinner* spinner_ = nullptr;
    std::vector<QWidget*> modeButtons_;
    std::vector<QWidget*> toolButtons_;
    QWidget* gamutButton_ = nullptr;
    QWidget* lassoButton_ = nullptr;
    QWidget* ghostButton_ = nullptr;
    QWidget* moreButton_ = nullptr;
};

}  // namespace k58
