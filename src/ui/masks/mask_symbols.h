#pragma once
// The small symbols of the Masks views (the part kinds, the modes, the eye, the menu dots,
// invert and remove), drawn by hand in one colour: the desktop's icon themes have no
// gradient, brush or sky glyphs, and these must read at 9 to 14 points.
#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QWidget>

#include <string>
#include <string_view>

#include "ui/controls/theme.h"

class QPainter;

namespace k58 {

// Draws a symbol inside `box`; a name it does not know draws nothing.
void paintMaskSymbol(QPainter& p, std::string_view symbol, const QRectF& box, const QColor& colour);
// The symbol as an icon in one colour (for buttons that take an icon).
QIcon maskSymbolIcon(std::string_view symbol, const QColor& colour);
// Whether paintMaskSymbol draws this name.
bool knowsMaskSymbol(std::string_view symbol);

// A plain button showing one symbol (the eye, invert, remove, the menu dots), at an opacity
// of the theme's text colour.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(std::string symbol, double size, QSize frame, QWidget* parent = nullptr);
    void setSymbol(std::string symbol);
    void setOpacity(double opacity);
    const std::string& symbol() const { return symbol_; }
    double opacity() const { return opacity_; }
    QSize sizeHint() const override { return frame_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    double size_;
    QSize frame_;
    double opacity_ = 1;
};

// One symbol in a fixed frame that takes no clicks.
class MaskSymbol : public SymbolButton {
    Q_OBJECT
public:
    MaskSymbol(std::string symbol, double size, QSize frame, QWidget* parent = nullptr);
};

}  // namespace k58
