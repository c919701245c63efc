#pragma once
// A 1-point rule in a theme colour (the hairline's unless told): across the full width, or
// full height when upright. Painted from the theme each time, so it follows a change of theme.
#include <QPainter>
#include <QWidget>

#include "ui/controls/theme.h"

namespace k58 {

class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent, bool upright = false, QColor (*colour)() = &Theme::line)
        : QWidget(parent), colour_(colour) {
        if (upright) setFixedWidth(1);
        else setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_()); }

private:
    QColor (*colour_)();
};

}  // namespace k58
