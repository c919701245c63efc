/*
 * Paints a small fixed-size wheel directly from the model. The constructor asks the binder to call
 * update() when either of two model rows changes, and paintEvent reads the harmony setting and the
 * palette afresh. The widget caches neither, so a repaint is all that a change needs.
 */
#include "ui/colour/harmony_wheel.h"

#include "model/colour_model.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_ids_edit.h"
#include "model/model_row_type.h"
#include "ui/colour/colour_view_rules.h"
#include "ui/controls/binding.h"
#include "ui/controls/theme.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace k58 {

HarmonyWheel::HarmonyWheel(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedSize(74, 74);
    setAccessibleName("Harmony wheel");
    auto& binder = ModelBinder::of(model);
    for (ModelRow p : ModelRows{core::settings, ColourProp::colorPalette})
        binder.watch(this, p, [this] { update(); });
}

void HarmonyWheel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), H = height();
    const QPointF c(W / 2, H / 2);
    const double r = std::min(W, H) / 2 - 3;
    // Counter-clockwise from the right, y up.
    auto at = [&](double radius, double hueDegrees) {
        const double a = hueDegrees * std::numbers::pi / 180;
        return QPointF(c.x() + radius * std::cos(a), c.y() - radius * std::sin(a));
    };
    const QRectF ring(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from the right, which
    // matches at(). Segment 18 therefore starts at 90 degrees, the top.
    for (int i = 0; i < 72; ++i) {
        p.setPen(QPen(displayColour(0.72, 0.13, 5.0 * i), 4, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(ring, i * 5 * 16, 5 * 16);
    }
    const Harmony& harmony = core_calls::setting::colour(model_).harmony;
    p.setPen(QPen(Theme::fg(), 2));
    for (double h : targets(harmony.scheme, harmony.keyHue)) p.drawLine(at(0.62 * r, h), at(r + 2, h));
    QColor line = Theme::fg();
    line.setAlphaF(0.6f);
    for (const auto& family : core_calls::colourModel(model_).colorPalette()) {
        const double chroma = family.lch[1], h0 = family.lch[2];
        // Near-grey families have no useful hue to place; the negated test also skips a NaN
        // chroma.
        if (!(chroma > 0.03)) continue;
        const double h1 = harmonyShiftedHue(harmony, h0);
        const double R = harmonyRadius(chroma, r);
        p.setPen(QPen(line, 1));
        p.drawLine(at(R, h0), at(R, h1));
        p.setPen(QPen(Theme::fg(), 1));
        p.setBrush(displayColour(family.lch[0], chroma, h1));
        // The diameter grows with share, so 0.5 gives 12 pixels; drawEllipse takes radii, hence
        // the halving.
        const double d = family.share * 14 + 5;
        p.drawEllipse(at(R, h1), d / 2, d / 2);
    }
}

}  // namespace k58
