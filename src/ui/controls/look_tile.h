#pragma once
// One cell of a look browser: the photo with the look as a square fill-crop, the name, a ring
// on the applied look, a lift under the pointer and a sideways drag that sets the strength.
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace k58 {

class LookTile : public QWidget {
    Q_OBJECT
public:
    struct Strength {
        std::function<double()> get;
        std::function<void(double)> set;
    };
    LookTile(const QString& name, QWidget* parent = nullptr);
    // Shows a state; false (nothing redrawn) when nothing the tile shows changed.
    bool show(const QImage& image, bool selected, double aspect);
    void setStrength(std::optional<Strength> strength);
    std::function<void()> action;
    std::function<void(bool)> onHoverChange;
    std::function<void()> onStrengthDragBegan;
    bool dragging() const { return dragStart_.has_value(); }
    QSize sizeHint() const override { return {110, 134}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString name_;
    QImage image_;
    qint64 imageKey_ = 0;
    void animateLift(bool up);
    bool selected_ = false, hovering_ = false, moved_ = false;
    double lift_ = 0;  // 0 resting, 1 lifted by the hover
    QVariantAnimation* liftAnimation_ = nullptr;
    double aspect_ = 1;
    std::optional<Strength> strength_;
    std::optional<double> dragStart_;
    QPointF press_;
};

}  // namespace k58
