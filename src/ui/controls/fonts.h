#pragma once
// The interface's type: the desktop's font at the laddered size (and weight), the fixed-width
// font for numbers; large text follows the model's setting.
#include <QFont>

#include "ui/controls/control_maths.h"

namespace k58 {

struct Fonts {
    static QFont p(double size, FontWeight weight = FontWeight::regular);
    static QFont mono(double size, FontWeight weight = FontWeight::regular);
    static bool largeText();
};

}  // namespace k58
