#pragma once
// The square tone-curve control: a quarter grid, the dashed identity line, the curve through
// its points and the points themselves. A press on empty space adds a point on the curve and
// drags it; a double-click removes an inner point. Every change is written at once.
#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "edit/sub_records.h"

namespace k58 {

class CurveEditor : public QWidget {
    Q_OBJECT
public:
    explicit CurveEditor(QColor colour, QWidget* parent = nullptr);
    // Shows points; false when they are the ones shown.
    bool showPoints(const std::vector<Point>& points);
    const std::vector<Point>& points() const { return points_; }
    void setWrite(std::function<void(std::vector<Point>)> write) { write_ = std::move(write); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }
    QSize sizeHint() const override { return {240, 240}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    Size viewSize() const { return {double(width()), double(height())}; }
    void write(std::vector<Point> points);
    void dragTo(QPointF at);

    QColor colour_;
    std::vector<Point> points_;
    std::optional<std::size_t> dragIndex_;
    std::function<void(std::vector<Point>)> write_;
};

}  // namespace k58
