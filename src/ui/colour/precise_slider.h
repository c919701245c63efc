#pragma once
// Two small sliders of the Colour tab. The precise slider: a title (a double click resets),
// a field for a typed value, and a track whose fill grows from zero; drags snap to the
// default. The hue slider: a title with a swatch and the hue, over a track of the hue circle.
// Both read and write only the source they are given; refresh() shows its value again.
#include <QWidget>

#include "ui/controls/value_slider.h"

class QLineEdit;

namespace k58 {

class PreciseSlider : public QWidget {
    Q_OBJECT
public:
    PreciseSlider(const QString& title, double lower, double upper, double defaultValue, int digits,
                  const QString& unit, QWidget* parent = nullptr);
    void setSource(SliderSource source);
    void refresh();
    double value() const { return value_; }
    QLineEdit* field() const { return field_; }
    QRectF trackRect() const;
    QRectF titleRect() const;
    // Writes a value held in the range.
    void write(double v);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void showValue(double v);
    void typed();
    QString title_, unit_;
    double lower_, upper_, default_;
    int digits_;
    SliderSource source_;
    double value_ = 0;
    bool dragging_ = false;
    QLineEdit* field_;
};

class HueSlider : public QWidget {
    Q_OBJECT
public:
    HueSlider(const QString& title, QWidget* parent = nullptr);
    void setSource(SliderSource source);
    void refresh();
    double hue() const { return hue_; }
    QRectF trackRect() const;
    void write(double hue);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QString title_;
    SliderSource source_;
    double hue_ = 0;
    bool dragging_ = false;
};

// The knob both sliders draw: a 14-point circle in the text colour with a soft shadow.
void paintSliderKnob(QPainter& p, QPointF centre);

}  // namespace k58
