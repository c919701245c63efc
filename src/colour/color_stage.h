#pragma once
// The Colour tab's edit compiled for evaluation on single OKLab colours. Everything that
// depends only on the edit (hue-curve tables, harmony moves, each pin's derived constants)
// is worked out once in make(), because apply() runs for every lattice point of every
// baked cube. A built stage is immutable and may be read from any number of threads.
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "colour/color_space.h"
#include "colour/curve_1d.h"
#include "colour/palette_extractor.h"
#include "edit/color_edit.h"
#include "platform/pixel_maths.h"

namespace k58 {

// The interpolant of one hue curve: a cubic Hermite through the points (sorted by x,
// stable) with centred-difference tangents and flat ends, clamped to −1…1. A periodic
// curve wraps x into 0…1 and joins smoothly across 0 and 1. No point gives 0, one point
// its y.
class HueCurveEvaluator {
public:
    HueCurveEvaluator(const std::vector<Point>& points, bool periodic);
    double operator()(double x) const;

private:
    bool periodic_ = false;
    std::vector<double> xs_, ys_, tangents_;
};

struct ColorStage {
    // One enabled, moved pin with the constants its weight and move need.
    struct Prepared {
        ColorPin pin;
        std::array<double, 3> target{};    // pin.target(), kept so apply() need not recompute it
        std::array<double, 2> sourceAB{};  // the pin's own colour in OKLab a, b
        std::array<double, 2> targetAB{};  // the target's a, b; (0, 0) for a target without chroma
        double chromatic = 0;              // 0 for a grey pin, 1 from chroma 0.06
        double ratio = 1;                  // target chroma over the pin's, 0…6
        double core = 0;                   // part of the reach at full weight
        double contrast = 0;               // local lightness contrast factor
    };

    // Sampled hue curves in HueCurveKind order; none for a flat curve.
    std::array<std::optional<Curve1D>, 5> curves;
    std::vector<HueShift> harmony;  // the stored moves while the harmony is active
    double harmonyAmount = 0;
    std::vector<Prepared> pins;  // in edit order
    bool keepNeutrals = true;
    double skinEven = 0;
    double skinHue = 58;
    double skinChroma = 0.075;

    // None when the edit has no enabled moved pin, flat curves, no active harmony and no
    // skin evening. Look layers do not count: the pipeline applies them itself.
    static std::optional<ColorStage> make(const ColorEdit& edit);

    // One OKLab colour through the hue curves, harmony, skin evening and (with `withPins`)
    // the pins. Without pins it gives the colour the pins are placed on.
    Vec3 apply(const Vec3& lab, bool withPins) const;

    // How much of a pin's change the OKLCh colour `lch` receives, 0…1; 1 inside the core.
    static double weight(const ColorPin& pin, const Vec3& lch, double core);

    // `lab` with lightness clamped to 0…1 and, when toLinear(lab) leaves −0.0001…1.0001 in
    // some channel, its chroma scaled down (same hue) by bisection until it fits.
    // `toLinear` maps OKLab to the linear RGB of the output space.
    template <class ToLinear>
    static Vec3 gamutMap(const Vec3& lab, const ToLinear& toLinear);

private:
    Vec3 applyPins(double l, double c, double h) const;
};

template <class ToLinear>
Vec3 ColorStage::gamutMap(const Vec3& lab, const ToLinear& toLinear) {
    const double l = clamp01(lab[0]);
    const auto inside = [&](double scale) {
        const Vec3 rgb = toLinear(Vec3{l, scale * lab[1], scale * lab[2]});
        for (double v : rgb)
            if (!(v >= -0.0001 && v <= 1.0001)) return false;
        return true;
    };
    if (inside(1)) return {l, lab[1], lab[2]};
    double lo = 0, hi = 1;
    for (int i = 0; i < 12; ++i) {
        const double m = (lo + hi) / 2;
        (inside(m) ? lo : hi) = m;
    }
    return {l, lo * lab[1], lo * lab[2]};
}

// The harmony's moves measured on the photo's palette: each colourful family (chroma above
// 0.03), in palette order, turns toward the nearest of the scheme's hues around `key` by at
// most 70°, skin-like families three quarters less with protectSkin; its reach follows its
// hue spread. The colour actions store the result in Harmony::shifts, so the edit renders
// the same on any photo. Empty for HarmonyScheme::none.
std::vector<HueShift> harmonyShifts(const std::vector<PaletteColor>& palette, HarmonyScheme scheme, double key,
                                    bool protectSkin);

// The hue of the photo's most prominent colourful family (largest share × chroma among
// chroma above 0.03; the first of equals); none when no family is colourful.
std::optional<double> harmonyKeyHue(const std::vector<PaletteColor>& palette);

}  // namespace k58
