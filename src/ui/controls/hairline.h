#pragma once
// A 1-point rule in the hairline colour: across the full width, or full height when upright.
#include <QPainter>
#include <QWidget>

#include "ui/controls/theme.h"

namespace k58 {

class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent, bool upright = false) : QWidget(parent) {
        if (upright) setFixedWidth(1);
        else setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::line()); }
};

}  // namespace k58
