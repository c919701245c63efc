#pragma once
// One hue curve over the photo's histogram for its axis: a click adds a point on the curve,
// a drag shapes it, a double click removes a point. Writes only through its setter.
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "edit/color_edit.h"

namespace k58 {

class HueCurveEditor : public QWidget {
    Q_OBJECT
public:
    using Points = std::vector<Point>;
    // `held` is told that a point's drag starts (true) and ends (false).
    HueCurveEditor(HueCurveKind kind, std::function<Points()> read, std::function<void(Points)> write,
                   std::function<void(bool)> held, QWidget* parent = nullptr);
    void setHistogram(std::vector<double> histogram);
    // Shows the curve again (after the edit changed).
    void refresh();
    HueCurveKind kind() const { return kind_; }
    std::optional<int> dragIndex() const { return dragIndex_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    HueCurveKind kind_;
    std::function<Points()> read_;
    std::function<void(Points)> write_;
    std::function<void(bool)> held_;
    std::vector<double> histogram_;
    Points shown_;
    std::optional<int> dragIndex_;
};

}  // namespace k58
