#include "ui/controls/fonts.h"

#include "model/model_types.h"

#include <QApplication>
#include <QFontDatabase>

namespace k58 {

namespace {

QFont::Weight qtWeight(FontWeight w) {
    switch (fontWeight(w)) {
        case FontWeight::ultraLight: return QFont::ExtraLight;
        case FontWeight::thin: return QFont::Thin;
        case FontWeight::light: return QFont::Light;
        case FontWeight::regular: return QFont::Normal;
        case FontWeight::medium: return QFont::Medium;
        case FontWeight::semibold: return QFont::DemiBold;
        case FontWeight::bold: return QFont::Bold;
        case FontWeight::heavy: return QFont::ExtraBold;
        case FontWeight::black: return QFont::Black;
    }
    return QFont::Normal;
}

// The sizes of the interface are in screen points of 1/96 inch (one logical pixel at the
// desktop's standard resolution); a desktop set to larger fonts scales them with its own.
constexpr double kPointsPerPixel = 72.0 / 96.0;

QFont sized(QFont f, double size, FontWeight weight) {
    f.setPointSizeF(fontPointSize(size, UIScale::largeText) * kPointsPerPixel);
    f.setWeight(qtWeight(weight));
    return f;
}

}  // namespace

bool Fonts::largeText() { return UIScale::largeText; }

QFont Fonts::p(double size, FontWeight weight) { return sized(QApplication::font(), size, weight); }

QFont Fonts::mono(double size, FontWeight weight) {
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), size, weight);
}

}  // namespace k58
