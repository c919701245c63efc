#pragma once
// The thin line beside a column that resizes it: drawn 1 wide, taking the pointer over 9,
// with the left-and-right resize cursor; a drag writes the new width on every move.
#include <QWidget>

#include <functional>
#include <optional>

namespace k58 {

class ColumnEdge : public QWidget {
    Q_OBJECT
public:
    ColumnEdge(std::function<double()> width, std::function<void(double)> setWidth, double lower, double upper,
               bool columnOnLeft, QWidget* parent = nullptr);
    void setRange(double lower, double upper, std::function<double()> width, std::function<void(double)> setWidth);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<double()> width_;
    std::function<void(double)> setWidth_;
    double lower_, upper_;
    bool columnOnLeft_;
    std::optional<double> start_;
    double pressX_ = 0;
    bool hover_ = false;
};

}  // namespace k58
