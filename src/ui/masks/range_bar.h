#pragma once
// The two-handle band control of the lightness and depth parts: a header with the band's
// values, a coloured track with the band under it and two round handles, and a caption at
// each end. Both ends live on 0…100; it writes through its two sources on every drag step.
#include <QColor>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

#include "ui/controls/value_slider.h"

class QLabel;

namespace k58 {

class RangeBar : public QWidget {
    Q_OBJECT
public:
    RangeBar(SliderSource low, SliderSource high, std::vector<QColor> gradient, std::pair<QString, QString> labels,
             QWidget* parent = nullptr);
    // Reads both ends again from the sources.
    void refresh();
    double low() const { return low_; }
    double high() const { return high_; }
    // The bar's rectangle inside the widget (20 points high).
    QRectF barRect() const;
    std::optional<int> dragging() const { return dragging_; }
    QString headerText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void dragTo(double x);
    SliderSource lowSource_, highSource_;
    std::vector<QColor> gradient_;
    std::pair<QString, QString> labels_;
    double low_ = 0, high_ = 100;
    std::optional<int> dragging_;
};

}  // namespace k58
