/*
 * Makes pins from colours, applies drags and arrow keys to them, and estimates a skin colour, all
 * on plain values with no shared state. Both draggedPin and nudgedPin finish in clampPinMoves, so
 * a new tool case needs no limits of its own. Hues are in degrees and converted to radians just
 * for the trigonometry.
 */
#include "colour/pin_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace k58 {

namespace {

constexpr double degreesPinRules = 180 / std::numbers::pi;

double hueOfPinRules(double a, double b) {
    double h = std::fmod(std::atan2(b, a) * degreesPinRules, 360.0);
    return h < 0 ? h + 360 : h;
}

// Lower bound first, so an empty interval gives its upper end.
double between(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// Eases from 0 to 1 with flat ends; NaN gives 0.
double smooth(double t) {
    if (!(t > 0)) return 0;
    t = std::min(t, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace

void clampPinMoves(ColorPin& pin) {
    pin.dH = between(pin.dH, -180, 180);
    pin.dL = between(pin.dL, -0.6, 0.6);
    // The limits depend on the pin's own chroma so that c + dC stays within 0…0.37: a pin at 0.1
    // may move by −0.1 to 0.27.
    pin.dC = between(pin.dC, -pin.c, 0.37 - pin.c);
    pin.contrast = between(pin.contrast, -100, 100);
    pin.gather = between(pin.gather, 0, 100);
}

ColorPin pinAtLab(const Vec3& lab, std::optional<Point> spot) {
    return ColorPin::at({lab[0], std::hypot(lab[1], lab[2]), hueOfPinRules(lab[1], lab[2])}, spot);
}

double pinDistance(const ColorPin& pin, const Vec3& lab) {
    const double c = std::max(pin.c, 0.0);
    const double h = pin.h / degreesPinRules;
    const double dl = pin.l - lab[0], da = c * std::cos(h) - lab[1], db = c * std::sin(h) - lab[2];
    return std::sqrt(dl * dl + da * da + db * db);
}

std::optional<std::size_t> reusablePin(const std::vector<ColorPin>& pins, const Vec3& lab, double within) {
    for (std::size_t i = 0; i < pins.size(); ++i)
        if (pinDistance(pins[i], lab) < within) return i;
    return std::nullopt;
}

// Starting from s means overshoot past a limit is not stored: with s.dH at 0, dx 500 gives 200 and
// is held at 180, and dragging back to 400 gives 160. Fields the tool does not set keep their
// values from p.
ColorPin draggedPin(ColorPin p, const ColorPin& s, PinTool tool, double dx, double dy) {
    switch (tool) {
    case PinTool::move:
        p.dH = s.dH + 0.4 * dx;
        p.dC = s.dC + 0.0006 * dy;
        break;
    case PinTool::lift: p.dL = s.dL + 0.0018 * dy; break;
    case PinTool::twist: p.dH = s.dH + 0.4 * dx; break;
    case PinTool::contrast: p.contrast = s.contrast + 0.5 * dy; break;
    case PinTool::gather: p.gather = s.gather + 0.4 * dy; break;
    }
    clampPinMoves(p);
    return p;
}

ColorPin nudgedPin(ColorPin p, PinTool tool, int dx, int dy, bool big) {
    const double k = big ? 5 : 1;
    // Left and right turn the hue whatever the tool, which is why twist has nothing to add below.
    p.dH += dx * k;
    switch (tool) {
    case PinTool::move: p.dC += dy * 0.004 * k; break;
    case PinTool::lift: p.dL += dy * 0.005 * k; break;
    case PinTool::twist: break;
    case PinTool::contrast: p.contrast += dy * 2 * k; break;
    case PinTool::gather: p.gather += dy * 2 * k; break;
    }
    clampPinMoves(p);
    return p;
}

// The spread arrives as lightness, chroma, hue and leaves in the opposite order: (0.1, 0.03, 10)
// gives hue 18, chroma 0.072 and light 0.24.
PinWidths widthsFromSpread(const Vec3& spread) {
    return {between(1.8 * spread[2], 14, 45), between(2.4 * spread[1], 0.035, 0.14),
            between(2.4 * spread[0], 0.12, 0.45)};
}

std::optional<std::pair<double, double>> estimateSkin(const std::vector<Vec3>& labs) {
    double cosSum = 0, sinSum = 0, chromaSum = 0, weightSum = 0;
    for (const Vec3& lab : labs) {
        // A colour that is not finite says nothing about skin.
        if (!std::isfinite(lab[0]) || !std::isfinite(lab[1]) || !std::isfinite(lab[2])) continue;
        const double h = hueOfPinRules(lab[1], lab[2]);
        const double c = std::hypot(lab[1], lab[2]);
        double d = h - 58;
        // Wraps to the short way round: hue 350 is 292 past 58, which becomes −68.
        if (d > 180) d -= 360;
        else if (d < -180) d += 360;
        const double gh = std::exp(-(d / 20) * (d / 20));
        const double wl = smooth((lab[0] - 0.25) / 0.2);
        const double wc = smooth((c - 0.015) / 0.035);
        const double wh = 1 - smooth((c - 0.16) / 0.08);
        const double w = wl * wh * wc * gh;
        // Weak matches are dropped so that many of them cannot add up to skin. Even with the other
        // factors at 1, the hue must lie within about 22 degrees of 58.
        if (!(w > 0.3)) continue;
        cosSum += std::cos(h / degreesPinRules) * w;
        sinSum += std::sin(h / degreesPinRules) * w;
        chromaSum += c * w;
        weightSum += w;
    }
    // The strict comparison also rejects an empty list, so the division below has a positive
    // weight; 1000 colours need a sum above 5.
    if (!(weightSum > labs.size() * 0.005)) return std::nullopt;
    return std::pair{hueOfPinRules(cosSum, sinSum), chromaSum / weightSum};
}

}  // namespace k58
