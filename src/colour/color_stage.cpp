/*
 * Adjusts single OKLab colours by hue curves, harmony shifts, skin evening and pins.
 * ColorStage::make turns an edit into a compact stage, dropping whatever would change nothing, and
 * apply then runs a colour through it: curves, harmony and skin evening work on lightness, chroma
 * and hue, and the result goes to applyPins, which needs every pin's weight before it can move the
 * colour. Evaluation only reads the stage. The palette functions at the end work out the harmony
 * shifts and key hue from a picture's palette colours.
 */
#include "colour/color_stage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "colour/color_bands.h"

namespace k58 {

namespace {

constexpr double radians = std::numbers::pi / 180.0;

// A hue in 0…360.
double wrap(double x) {
    const double r = CS::fmod360(x);
    return r < 0 ? r + 360.0 : r;
}

// A hue difference in −180…180.
double delta(double d) {
    // The remainder lies within one turn of 0, so a single correction is enough: a difference of
    // 350 becomes −10, the short way round.
    double r = CS::fmod360(d);
    if (r > 180) r -= 360;
    else if (r < -180) r += 360;
    return r;
}

// 1 over most of the lightness range, falling to 0 within 0.06 of black and of white.
double edge(double l) { return std::max(0.0, std::min({1.0, l / 0.06, (1 - l) / 0.06})); }

// The skin test of skin evening, fixed at hue 58 whatever hue skin is evened toward.
double skinTest(double l, double c, double h) {
    // A Gaussian in hue: weight 1 at hue 58, about 0.37 at 20 degrees to either side. The other
    // factors fade out greys, strong colours above chroma 0.16 and dark colours below lightness
    // 0.45.
    const double d = delta(h - 58) / 20;
    return smoothstep((c - 0.015) / 0.035) * std::exp(-d * d) * (1 - smoothstep((c - 0.16) / 0.08)) *
           smoothstep((l - 0.25) / 0.2);
}

// 1 − S((distance − core)/(1 − core)): full weight inside the core, none from distance 1.
// The floor keeps a softness below 0 (only from a hand-edited file) from dividing by zero.
double falloff(double distance, double core) {
    return 1 - smoothstep((distance - core) / std::max(1 - core, 1e-9));
}

// Works out what depends on the pin alone, so that applyPins does not repeat the trigonometry for
// every colour.
ColorStage::Prepared prepare(const ColorPin& p) {
    ColorStage::Prepared out;
    out.pin = p;
    out.target = p.target();
    const double c = std::max(p.c, 0.0);
    out.sourceAB = {c * std::cos(p.h * radians), c * std::sin(p.h * radians)};
    const double tc = out.target[1], th = out.target[2];
    if (tc > 0) out.targetAB = {tc * std::cos(th * radians), tc * std::sin(th * radians)};
    // 0 for a pin placed on a near-grey (chroma up to 0.02), 1 from chroma 0.06. applyPins uses it
    // to blend between a straight a-b move and a hue turn with a chroma scale.
    out.chromatic = smoothstep((p.c - 0.02) / 0.04);
    // A pin moved from chroma 0.1 to 0.3 has ratio 3. The cap of 6 and the fallback to 1 keep a
    // pin of tiny chroma from multiplying the colours around it enormously.
    out.ratio = p.c > 0.005 ? std::clamp(tc / p.c, 0.0, 6.0) : 1.0;
    // Softness 0 gives a core of 0.95, almost a hard edge; softness 100 gives 0, a falloff
    // starting at the pin itself.
    out.core = (1 - p.softness / 100) * 0.95;
    out.contrast = p.contrast / 100 * 0.8;
    return out;
}

}  // namespace

HueCurveEvaluator::HueCurveEvaluator(const std::vector<Point>& points, bool periodic) : periodic_(periodic) {
    std::vector<Point> sorted = points;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    const std::size_t n = sorted.size();
    // A periodic curve gets its last two points copied one turn to the left and its first two one
    // turn to the right. Points at 0.1, 0.5 and 0.9 become −0.5, −0.1, 0.1, 0.5, 0.9, 1.1, 1.5.
    // Two copies are needed because the segment across the seam uses the tangent at the nearer
    // copy, which in turn needs a neighbour beyond it.
    if (n >= 2 && periodic) {
        xs_ = {sorted[n - 2].x - 1, sorted[n - 1].x - 1};
        ys_ = {sorted[n - 2].y, sorted[n - 1].y};
    }
    for (const Point& p : sorted) {
        xs_.push_back(p.x);
        ys_.push_back(p.y);
    }
    if (n >= 2 && periodic) {
        xs_.insert(xs_.end(), {sorted[0].x + 1, sorted[1].x + 1});
        ys_.insert(ys_.end(), {sorted[0].y, sorted[1].y});
    }
    const std::size_t k = xs_.size();
    // Both end tangents stay 0, so a curve that is not periodic levels off at its ends; on a
    // periodic one they belong to the outermost copies.
    tangents_.assign(k, 0.0);
    for (std::size_t j = 1; j + 1 < k; ++j)
        tangents_[j] = (ys_[j + 1] - ys_[j - 1]) / std::max(xs_[j + 1] - xs_[j - 1], 1e-9);
}

double HueCurveEvaluator::operator()(double x) const {
    const std::size_t k = xs_.size();
    if (k == 0) return 0;
    if (k == 1) return ys_[0];
    if (periodic_) x -= std::floor(x);
    if (x <= xs_[0]) return ys_[0];
    if (x >= xs_[k - 1]) return ys_[k - 1];
    std::size_t j = 0;
    while (j + 2 < k && x > xs_[j + 1]) ++j;
    // Tangents are slopes per unit of x, so the Hermite terms below multiply them by the segment's
    // width. The floor covers two points at the same x.
    const double w = std::max(xs_[j + 1] - xs_[j], 1e-9);
    const double t = (x - xs_[j]) / w;
    const double t2 = t * t, t3 = t2 * t;
    const double v = (2 * t3 - 3 * t2 + 1) * ys_[j] + w * (t3 - 2 * t2 + t) * tangents_[j] +
                     (3 * t2 - 2 * t3) * ys_[j + 1] + w * (t3 - t2) * tangents_[j + 1];
    // The cubic can overshoot its points, and apply scales its moves on the understanding that a
    // curve stays within ±1.
    return std::clamp(v, -1.0, 1.0);
}

std::optional<ColorStage> ColorStage::make(const ColorEdit& edit) {
    const auto works = [](const ColorPin& p) { return p.enabled && p.isMoved(); };
    const bool anyPin = std::any_of(edit.pins.begin(), edit.pins.end(), works);
    if (!anyPin && edit.curves.isNeutral() && !edit.harmony.isActive() && edit.skinEven == 0) return std::nullopt;

    ColorStage stage;
    for (int i = 0; i < 5; ++i) {
        const auto kind = HueCurveKind(i);
        const auto& points = edit.curves[kind];
        // An empty slot makes apply skip the lookup altogether.
        if (HueCurves::isFlat(points)) continue;
        // These three are read by hue, where 0 and 1 are the same colour. The other two are read
        // by lightness and chroma, whose ends must not be joined.
        const bool periodic = kind == HueCurveKind::hueHue || kind == HueCurveKind::hueSat || kind == HueCurveKind::hueLum;
        stage.curves[i] = Curve1D(HueCurveEvaluator(points, periodic));
    }
    if (edit.harmony.isActive()) stage.harmony = edit.harmony.shifts;
    stage.harmonyAmount = edit.harmony.amount / 100;
    // Pins that are off or unmoved are left out here, so they take no share when applyPins
    // normalises the weights.
    for (const ColorPin& p : edit.pins)
        if (works(p)) stage.pins.push_back(prepare(p));
    stage.keepNeutrals = edit.keepNeutrals;
    stage.skinEven = edit.skinEven / 100;
    stage.skinHue = edit.skinHue;
    stage.skinChroma = edit.skinChroma;
    return stage;
}

Vec3 ColorStage::apply(const Vec3& lab, bool withPins) const {
    const double c0 = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    const double h0 = wrap(std::atan2(lab[2], lab[1]) / radians);
    const double l0 = lab[0];
    double l = l0, c = c0, h = h0;

    // Hue-based edits stay off greys, whose hue means nothing.
    const double g = smoothstep((c0 - 0.01) / 0.035);

    // Every lookup reads the input colour, never a value changed by an earlier curve.
    const auto& [hueHue, hueSat, hueLum, lumSat, satSat] = curves;
    // A curve value of 1 turns the hue by 60 degrees; for the chroma curves below, −1 removes all
    // chroma and 1 doubles it.
    if (hueHue) h = wrap(h0 + g * 60 * hueHue->value(h0 / 360));
    if (hueSat) c *= std::max(0.0, 1 + g * hueSat->value(h0 / 360));
    if (hueLum) l += g * 0.18 * hueLum->value(h0 / 360) * edge(l0);
    if (lumSat) c *= std::max(0.0, 1 + lumSat->value(l0));
    if (satSat) c *= std::max(0.0, 1 + satSat->value(c0 / 0.3));

    if (!harmony.empty() && g > 0) {
        // A colour between families takes the weighted mean of their moves; one far from
        // every family (small total weight) a proportionally smaller move.
        double total = 0, move = 0;
        for (const HueShift& s : harmony) {
            const double d = delta(h0 - s.hue) / s.width;
            const double w = std::exp(-d * d);
            total += w;
            move += s.shift * w;
        }
        // Two families at full weight with shifts 20 and 40 give 60 / 2 = 30. A single family one
        // width away weighs 0.37, and the floor of 1 on the total leaves it 0.37 of its shift
        // instead of all of it.
        h = wrap(h + g * harmonyAmount * move / std::max(total, 1.0));
    }

    if (skinEven > 0) {
        // The test reads the input colour, so the curves and harmony cannot move a colour into or
        // out of the skin range; the correction itself starts from their result.
        const double k = skinEven * skinTest(l0, c0, h0);
        if (k > 0) {
            h = wrap(h + 0.85 * k * delta(skinHue - h));
            c += 0.5 * k * (skinChroma - c);
        }
    }

    if (withPins && !pins.empty()) return applyPins(l, c, h);
    const double cc = std::max(c, 0.0);
    return {l, cc * std::cos(h * radians), cc * std::sin(h * radians)};
}

Vec3 ColorStage::applyPins(double l, double c, double h) const {
    // The weights are kept between the two passes; a small stack buffer covers every
    // ordinary edit so the per-colour work allocates nothing.
    constexpr std::size_t inlinePins = 32;
    std::array<double, inlinePins> inlineWeights;
    std::vector<double> heapWeights;
    double* weights = inlineWeights.data();
    if (pins.size() > inlinePins) {
        heapWeights.resize(pins.size());
        weights = heapWeights.data();
    }
    const Vec3 lch{l, c, h};
    double total = 0;
    for (std::size_t i = 0; i < pins.size(); ++i) {
        weights[i] = weight(pins[i].pin, lch, pins[i].core);
        total += weights[i];
    }
    const double a = c * std::cos(h * radians), b = c * std::sin(h * radians);
    if (total <= 1e-6) return {l, a, b};

    // Weights adding up to more than 1 are normalised; otherwise each pin acts with its own.
    const double n = std::max(total, 1.0);
    // Fades the pins' lightness shift and contrast near black and white.
    const double e = edge(l);
    const double neutral = 1 - smoothstep((c - 0.012) / 0.028);
    double sumL = 0, sumA = 0, sumB = 0;
    for (std::size_t i = 0; i < pins.size(); ++i) {
        if (!(weights[i] > 1e-6)) continue;
        const Prepared& q = pins[i];
        const ColorPin& p = q.pin;
        const auto [tL, tC, tH] = q.target;
        // Weights 1 and 0.5 become shares of 0.67 and 0.33, while a lone weight of 0.5 stays 0.5.
        const double r = weights[i] / n;
        const double u = r * p.gather / 100;
        // The straight a-b move from the pin's colour toward its target, scaled by r.
        const double moveA = a + r * (q.targetAB[0] - q.sourceAB[0]);
        const double moveB = b + r * (q.targetAB[1] - q.sourceAB[1]);
        double dA, dB;
        if (q.chromatic > 0) {
            double h2 = h + r * p.dH;
            // The power makes partial shares multiply evenly: with ratio 4, a share of 0.5 scales
            // chroma by 2.
            double c2 = c * std::pow(q.ratio, r);
            if (u > 0) {
                // The pull toward the target hue weakens below chroma 0.03, where hue is unsteady.
                h2 += std::min(c2 / 0.03, 1.0) * u * delta(tH - h2);
                c2 += 0.8 * u * (tC - c2);
            }
            dA = q.chromatic * c2 * std::cos(h2 * radians) + (1 - q.chromatic) * moveA - a;
            dB = q.chromatic * c2 * std::sin(h2 * radians) + (1 - q.chromatic) * moveB - b;
        } else {
            dA = moveA + 0.8 * u * (q.targetAB[0] - moveA) - a;
            dB = moveB + 0.8 * u * (q.targetAB[1] - moveB) - b;
        }
        if (keepNeutrals) {
            // A chromatic pin leaves grey colours alone.
            const double keep = 1 - neutral * q.chromatic;
            dA *= keep;
            dB *= keep;
        }
        // Contrast pushes lightness away from the pin's own: at setting 100 and full share, a
        // colour 0.1 lighter than the pin gains another 0.08.
        double v = l + r * p.dL * e + e * (l - p.l) * r * q.contrast;
        v += 0.35 * u * (tL - v);
        // Each pin's change is measured from the same incoming colour and summed, so no pin acts
        // on another's result.
        sumL += v - l;
        sumA += dA;
        sumB += dB;
    }
    return {l + sumL, a + sumA, b + sumB};
}

double ColorStage::weight(const ColorPin& p, const Vec3& lch, double core) {
    const auto [l, c, h] = lch;
    switch (p.range) {
        case PinRange::colour: {
            // Near grey either hue is unreliable, so the hue distance fades out below chroma 0.05.
            const double dh = delta(h - p.h);
            // Distances are in units of the pin's widths and combined as an ellipsoid: with a hue
            // width of 30, a saturated colour 15 degrees away is at 0.5. The floors keep a zero
            // width from dividing by zero.
            const double dH = std::min(std::min(p.c, c) / 0.05, 1.0) * std::fabs(dh) / std::max(p.hueWidth, 1.0);
            const double dC = (c - p.c) / std::max(p.chromaWidth, 0.005);
            const double dL = (l - p.l) / std::max(p.lightWidth, 0.01);
            return falloff(std::sqrt(dH * dH + dC * dC + dL * dL), core);
        }
        case PinRange::hue:
            return smoothstep((c - 0.01) / 0.03) *
                   falloff(std::fabs(delta(h - p.h)) / std::max(p.hueWidth, 1.0), core);
        case PinRange::tone:
            return falloff(std::fabs(l - p.l) / std::max(p.lightWidth, 0.01), core);
        case PinRange::all:
            return 1;
    }
    return 0;
}

// Gives each sufficiently colourful palette entry a turn toward its nearest target hue, at most 70
// degrees either way. With targets 30 and 210, an entry at hue 200 gets +10.
std::vector<HueShift> harmonyShifts(const std::vector<PaletteColor>& palette, HarmonyScheme scheme, double key,
                                    bool protectSkin) {
    const std::vector<double> hues = targets(scheme, key);
    std::vector<HueShift> out;
    if (hues.empty()) return out;
    for (const PaletteColor& colour : palette) {
        const auto [l, c, h] = colour.lch;
        if (!(c > 0.03)) continue;
        double nearest = delta(hues[0] - h);
        for (std::size_t i = 1; i < hues.size(); ++i) {
            const double d = delta(hues[i] - h);
            if (std::fabs(d) < std::fabs(nearest)) nearest = d;
        }
        double shift = std::clamp(nearest, -70.0, 70.0);
        // A colour squarely in the skin range keeps only a quarter of its shift.
        if (protectSkin) shift *= 1 - 0.75 * skinTest(l, c, h);
        // The width becomes the divisor in apply's family weight, so its lower limit of 18 also
        // keeps that division valid.
        out.push_back({h, shift, std::clamp(1.6 * colour.spread[2], 18.0, 50.0)});
    }
    return out;
}

std::optional<double> harmonyKeyHue(const std::vector<PaletteColor>& palette) {
    std::optional<double> hue;
    double best = 0;
    for (const PaletteColor& colour : palette) {
        const double c = colour.lch[1];
        if (!(c > 0.03)) continue;
        const double score = colour.share * c;
        if (!hue || score > best) {
            hue = colour.lch[2];
            best = score;
        }
    }
    return hue;
}

}  // namespace k58
