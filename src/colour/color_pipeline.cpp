/*
 * Compiles edit settings into a fixed chain of colour stages and runs single colours through it.
 * The constructor turns settings into factors, curves and optional objects, and a stage left empty
 * or neutral is skipped. A colour passes through beforeLook(), the look's cube,
 * afterLookBeforeColourStage() and the colour stage, and finish() limits it only at the very end,
 * so values outside 0…1 can travel between stages. Cubes are sampled in encoded sRGB, so toCube()
 * and fromCube() surround them when the pipeline's domain is another one. The LUTBuilder functions
 * at the end bake the whole chain, or the reach of one pin, into a cube.
 */
#include "colour/color_pipeline.h"

#include <algorithm>
#include <cmath>

#include "colour/camera_match.h"
#include "colour/look_registry.h"
#include "colour/lut_builder.h"
#include "colour/pipeline_ops.h"
#include "edit/edit_settings.h"

namespace k58 {

using namespace pipeline_ops;

namespace {

// The user's curve rule: the exact straight line (0, 0) → (1, 1) is no curve at all.
std::optional<Curve1D> userCurve(const std::vector<Point>& points) {
    // An absent curve is skipped by the stages and lets isIdentity() hold, which a straight
    // Curve1D would not.
    if (points == CurveSet::line()) return std::nullopt;
    return Curve1D(points);
}

// A monotone curve through points already in ascending x.
Curve1D through(std::vector<std::pair<double, double>> points) { return Curve1D(Curve1D::monotone(std::move(points))); }

// Each paper keeps 0.5 in place. Matte and neutral lift black and lower white, matte the more (0 →
// 0.055, 1 → 0.955), while glossy keeps both ends and steepens the middle.
std::optional<Curve1D> paperCurve(Paper paper) {
    switch (paper) {
        case Paper::none: return std::nullopt;
        case Paper::matte: return through({{0, 0.055}, {0.25, 0.255}, {0.5, 0.5}, {0.75, 0.73}, {1, 0.955}});
        case Paper::neutral: return through({{0, 0.025}, {0.25, 0.225}, {0.5, 0.5}, {0.75, 0.77}, {1, 0.985}});
        case Paper::glossy: return through({{0, 0}, {0.25, 0.2}, {0.5, 0.5}, {0.75, 0.8}, {1, 1}});
    }
    return std::nullopt;
}

// Grade 2 is neutral; softer or harder grades bend the shadows (Z) and highlights (Y).
std::optional<Curve1D> printGradeCurve(double shadowGrade, double highlightGrade) {
    // The fixed point at 0.5 separates the two grades. A shadow grade of 3 gives z = 1, which
    // moves 0.12 to 0.096 and 0.3 to 0.268; black would become -0.03 and is clamped to 0.
    const double z = shadowGrade - 2, y = highlightGrade - 2;
    if (z == 0 && y == 0) return std::nullopt;
    return through({{0, clamp01(-0.03 * z)},
                    {0.12, clamp01(0.12 - 0.024 * z)},
                    {0.3, clamp01(0.3 - 0.032 * z)},
                    {0.5, 0.5},
                    {0.7, clamp01(0.7 + 0.03 * y)},
                    {0.88, clamp01(0.88 + 0.02 * y)},
                    {1, clamp01(1 + 0.012 * y)}});
}

// Film saturation from the rated exposure: slide film loses colour when overexposed,
// negative film gains a little, and both change more when underexposed.
double exposureSaturation(DyeResponse dye, double filmExposure) {
    // The clamp bounds the factor as well as the exposure: slide film at +3 or above gives 1 -
    // 0.24 = 0.76.
    const double e = std::clamp(filmExposure, -2.0, 3.0);
    if (e == 0) return 1;
    const double m = dye == DyeResponse::slide ? (e > 0 ? -0.08 : -0.04) : (e > 0 ? 0.03 : 0.07);
    return 1 + e * m;
}

// The size is limited while still 64 bits wide. An oversized n becomes maxSize + 1, so it stays
// recognisably too large instead of wrapping to a plausible int.
ColourCube samplerOf(const std::shared_ptr<const std::vector<float>>& cube, std::int64_t n) {
    // The look's own buffer, shared: building a pipeline copies no cube.
    return ColourCube{int(std::clamp<std::int64_t>(n, 0, ColourCube::maxSize + 1)), cube};
}

// In cube space: the cube's output for a black-and-white cube, else the input plus the
// cube's correction (so values outside 0…1 keep their excess); then taken `amount` of the way.
Vec3 throughCube(const ColourCube& cube, bool isMono, double amount, const Vec3& o) {
    const Vec3 k = clamp01(o);
    // With an input of 1.1 and a cube that maps 1 to 0.9, the colour result is 1.1 - 0.1 = 1.0,
    // and amount 0.5 gives 1.05. A mono cube's output is used as it is, because adding the input's
    // excess per channel would tint the grey.
    const Vec3 graded = isMono ? cube.sample(o) : o + (cube.sample(k) - k);
    return o + (graded - o) * amount;
}

}  // namespace

// The stores are consulted when a pipeline calls these functions, not when this object is made.
// The constructor skips a function that is empty.
ColourSources ColourSources::shared() {
    return {[] { return CameraMatchStore::all(); },
            [](const std::string& id) { return LookRegistry::shared().look(id); }};
}

// Compiles the settings once, so that the per-colour methods only read members. creativeOnly
// leaves out the camera match and the basic tone curve; filmColor set to false leaves out the
// block from colour unity to the scanner. The other stages are compiled in either case.
ColorPipeline::ColorPipeline(const EditSettings& settings, const Look* lookArg, LUTDomain domainArg,
                             bool creativeOnly, bool filmColor, const Palette* paletteArg, const Sources& sources) {
    // While the film switch is off every Film-tab section is taken out before compiling.
    const EditSettings s = settings.filmOn ? settings : settings.bypassing(EditSettings::filmSections());
    // Weights of the pipeline's own domain, so that tints and gains below are balanced for the RGB
    // values they will be applied to.
    const Vec3& lw = k58::luma(domainArg);

    domain = domainArg;
    // toLab() and the trips back multiply by these without testing the domain, so they must be
    // neutral for sRGB.
    if (domain == LUTDomain::sRGB) toSRGB = fromSRGB = Mat3::identity();

    if (!creativeOnly) {
        if (s.cameraMatch && sources.cameraMatches) {
            for (const CameraMatch& m : sources.cameraMatches())
                if (m.camera == *s.cameraMatch) {
                    inputMatch = samplerOf(m.cube, m.n);
                    break;
                }
        }
        if (s.contrast != 0 || s.whites != 0 || s.blacks != 0)
            tone = toneCurve(s.contrast / 100, s.whites / 100, s.blacks / 100);
    }

    vibrance = s.vibrance / 100;
    saturation = s.saturation / 100;

    // At strength 0 the look stays empty and its trip through cube space is saved. expiredMono
    // below reads lookArg itself, so a mono look still counts there.
    if (lookArg && s.strength > 0) {
        look = lookArg->cube;
        lookIsMono = lookArg->isMono;
    }
    strength = s.strength / 100;
    skin = s.skin / 100;

    if (s.warmth != 0) {
        // At warmth 100, k is 0.15 and the gains before the luma correction are 1.15, 1 and 0.85.
        // They are meant for linear light.
        const double k = (s.warmth / 100) * 0.3 * 0.5;
        const Vec3 g{1 + k, 1, 1 - k};
        warmGains = g * (1 / dot(lw, g));  // grey keeps its luma
    }

    // A fade of 100 maps black to 0.12 and white to 0.96.
    fadeBlack = (s.fade / 100) * 0.12;
    fadeWhite = 1 + (s.fade / 100) * -0.04;

    master = userCurve(s.curve.master);
    red = userCurve(s.curve.red);
    green = userCurve(s.curve.green);
    blue = userCurve(s.curve.blue);

    const GradeWheel* wheels[3] = {&s.gradeShadows, &s.gradeMidtones, &s.gradeHighlights};
    for (int i = 0; i < 3; ++i) grade[i] = {CS::hueTint(wheels[i]->hue, lw), (wheels[i]->sat / 100) * 0.3};
    gradeBalance = s.gradeBalance / 100;
    // Blending 100 gives exponent 1, with broad overlapping ranges; blending 0 gives exponent 4,
    // with narrow ones.
    gradeExp = (1 - s.gradeBlending / 100) * 3 + 1;

    const bool mixerMoves = std::any_of(s.mixer.begin(), s.mixer.end(),
                                        [](const MixerBand& b) { return b.hue != 0 || b.sat != 0 || b.lum != 0; });
    // One moved band brings in all of them, so that the list keeps the bands' positions.
    if (mixerMoves) {
        mixer.emplace();
        for (const MixerBand& b : s.mixer) mixer->push_back({b.hue / 100, b.sat / 100, b.lum / 100});
    }

    if (paletteArg) palette = *paletteArg;

    if (filmColor) {
        // Without a palette there is nothing to unify towards, and a zero here keeps isIdentity()
        // true.
        unity = paletteArg ? s.colorUnity / 100 : 0;
        density = s.density / 100;
        film = FilmResponse::make(s.dye, s.filmExposure, s.push, s.colorSeparation / 100);
        if (s.printerRed != 0 || s.printerGreen != 0 || s.printerBlue != 0)
            printer = Vec3{s.printerRed, s.printerGreen, s.printerBlue};
        if (s.stockAmount > 0) {
            // A stock without a profile leaves the stage off. The contrast is read before the
            // profile is moved into the member.
            if (auto p = profile(s.stock)) {
                stockAmount = s.stockAmount / 100;
                if (p->contrast != 0) stockCurve = toneCurve(p->contrast, 0, 0);
                stock = std::move(p);
            }
        }
        paper = paperCurve(s.paper);
        rolloff = s.rolloff / 100;
        paperTone = s.paperTone / 100;
        // Sets the base value that the cross process, scanner and expired film multiply further
        // down, so it must come before them. Slide film at +1 (0.92), fully crossed as negative (×
        // 1.25) and scanned on frontier (× 1.12) ends at 1.288, applied later in a single trip
        // through OKLCh.
        filmSaturation = exposureSaturation(s.dye, s.filmExposure);
        printGrade = printGradeCurve(s.shadowGrade, s.highlightGrade);
        toning = s.toning;

        if (s.crossProcess != CrossProcess::none && s.crossAmount > 0) {
            const double amount = s.crossAmount / 100;
            if (s.crossProcess == CrossProcess::slideAsNegative) {
                // Red and green gain contrast over the full range while blue is squeezed into
                // 0.12…0.8, which turns shadows blue and highlights yellow.
                cross = Cross{through({{0, 0}, {0.25, 0.15}, {0.5, 0.5}, {0.75, 0.85}, {1, 1}}),
                              through({{0, 0}, {0.25, 0.18}, {0.5, 0.55}, {0.75, 0.88}, {1, 1}}),
                              through({{0, 0.12}, {0.25, 0.25}, {0.5, 0.45}, {0.75, 0.62}, {1, 0.8}}), amount};
                filmSaturation *= 1 + 0.25 * amount;
            } else {
                cross = Cross{through({{0, 0.1}, {0.5, 0.56}, {1, 0.97}}), through({{0, 0.07}, {0.5, 0.47}, {1, 0.9}}),
                              through({{0, 0.08}, {0.5, 0.44}, {1, 0.85}}), amount};
                filmSaturation *= 1 - 0.15 * amount;
            }
        }

        expiredAmount = s.expired / 100;

        switch (s.scanner) {
            case Scanner::none: break;
            case Scanner::frontier:
                scannerCurve = toneCurve(0.24, 0, 0);
                scannerTints = TintPair{CS::hueTint(165, lw) * 0.05, CS::hueTint(45, lw) * 0.035};
                filmSaturation *= 1.12;
                break;
            case Scanner::noritsu:
                scannerCurve = toneCurve(-0.05, 0, 0.08);
                scannerTints = TintPair{{0, 0, 0}, CS::hueTint(55, lw) * 0.015};
                filmSaturation *= 1.03;
                break;
            case Scanner::flat:
                scannerCurve = toneCurve(-0.4, -0.4, 0.5);
                filmSaturation *= 0.8;
                break;
        }
    }
    toningAmount = s.toningAmount / 100;
    toneHues = {CS::hueTint(s.toneShadowHue, lw), CS::hueTint(s.toneHighlightHue, lw)};
    expiredMono = lookArg && lookArg->isMono;
    filmSaturation *= 1 - 0.3 * expiredAmount;

    if (sources.look) {
        for (const LUTLayer& layer : s.colour.layers) {
            // The negated test also drops a NaN amount. A layer whose look is not found is left
            // out too, and the rest keep their order.
            if (!(layer.amount > 0)) continue;
            if (auto found = sources.look(layer.lookID))
                layers.push_back({found->cube, found->isMono, layer.amount / 100});
        }
    }

    colourStage = ColorStage::make(s.colour);
    smoothing = s.colour.smoothing / 100;
}

// The sRGB domain returns early, which saves the conversions and their rounding.
Vec3 ColorPipeline::toCube(const Vec3& c) const {
    if (domain == LUTDomain::sRGB) return c;
    return CS::toEncodedFast(toSRGB * CS::toLinearFast(c));
}

Vec3 ColorPipeline::fromCube(const Vec3& c) const {
    if (domain == LUTDomain::sRGB) return c;
    return CS::toEncodedFast(fromSRGB * CS::toLinearFast(c));
}

Vec3 ColorPipeline::toLab(const Vec3& c) const { return CS::toOKLabFast(toSRGB * CS::toLinearFast(c)); }

double ColorPipeline::luma(const Vec3& c) const { return dot(k58::luma(domain), c); }

// Both halves of the chain ask this: beforeLook() deepens if it holds,
// afterLookBeforeColourStage() if it doesn't. They must get the same answer, or density would be
// applied twice or not at all.
bool ColorPipeline::deepensWithVibrance() const {
    // Density straight after vibrance (nothing between them moving the colour) shares its trip to OKLCh.
    return density > 0 && !(unity > 0 && palette) && !look && layers.empty();
}

// Mirrors the stages of beforeLook(), so a stage added there needs its test here. Density counts
// only when it is applied on that side of the look.
bool ColorPipeline::hasStagesBeforeLook() const {
    return inputMatch || tone || vibrance != 0 || saturation != 0 || deepensWithVibrance() || (unity > 0 && palette);
}

bool ColorPipeline::afterLookIsIdentity() const {
    const bool wheelsOff = grade[0].weight == 0 && grade[1].weight == 0 && grade[2].weight == 0;
    // density must be zero even when it is applied before the look, so the answer errs towards
    // false. fadeWhite needs no test, as it moves only together with fadeBlack.
    return layers.empty() && density == 0 && !film && !cross && expiredAmount == 0 && !scannerCurve &&
           !scannerTints && filmSaturation == 1 && !warmGains && fadeBlack == 0 && !master && !red && !green &&
           !blue && wheelsOff && !mixer && !stock && !printer && !paper && rolloff == 0 && !printGrade &&
           (toning == Toning::none || toningAmount == 0) && paperTone == 0 && !colourStage;
}

Vec3 ColorPipeline::beforeLook(const Vec3& colour) const {
    Vec3 c = colour;

    if (inputMatch) {
        const Vec3 o = toCube(c);
        // Only the correction is read at the clamped colour and then added to the unclamped one,
        // so highlights above 1 keep their excess.
        const Vec3 k = clamp01(o);
        c = fromCube(o + (inputMatch->sample(k) - k));
    }
    if (tone) c = throughCurve(*tone, c);
    // This path returns early because beforeLookFromLCh() applies density and unity itself. The
    // order is vibrance, density, unity either way.
    if (vibrance != 0 || saturation != 0) return beforeLookFromLCh(toLCh(c));
    if (deepensWithVibrance()) c = deepen(c);
    if (unity > 0 && palette) c = unify(c, *palette);
    return c;
}

// Continues from a colour already in OKLCh. If hueCosSin is given, it replaces the hue in lch0 on
// the way back, so it must have been taken from that same hue, and the steps between must leave
// the hue alone.
Vec3 ColorPipeline::beforeLookFromLCh(const Vec3& lch0, const std::array<double, 2>* hueCosSin) const {
    const Vec3 moved = vibranceSaturationLCh(lch0);
    const Vec3 lch = deepensWithVibrance() ? deepenLCh(moved) : moved;
    Vec3 c;
    if (hueCosSin) {
        // CS::lchToLab's own operations on the hue it would take the cosine and sine of.
        const double chroma = std::max(lch[1], 0.0);
        c = CS::toEncodedFast(fromSRGB * CS::fromOKLab({lch[0], chroma * (*hueCosSin)[0], chroma * (*hueCosSin)[1]}));
    } else {
        c = fromLCh(lch);
    }
    if (unity > 0 && palette) c = unify(c, *palette);
    return c;
}

// Taking the pair from lchToLab() at chroma 1 yields exactly the cosine and sine that function
// would use, in its own unit for hue.
std::array<double, 2> ColorPipeline::hueCosSin(const Vec3& lch) {
    const Vec3 unit = CS::lchToLab({0, 1, lch[2]});
    return {unit[1], unit[2]};
}

// Takes and returns cube-space colours; the caller converts on both sides. Skin protection needs
// the colour from before the look as well as the graded one.
Vec3 ColorPipeline::throughLook(const Vec3& o) const {
    if (!look) return o;
    const Vec3 m = throughCube(*look, lookIsMono, strength, o);
    return skin > 0 ? protectSkin(o, m) : m;
}

Vec3 ColorPipeline::beforeColourStage(const Vec3& colour) const {
    const Vec3 c = beforeLook(colour);
    // Without a look the colour skips cube space altogether.
    return afterLookBeforeColourStage(look ? fromCube(throughLook(toCube(c))) : c);
}

// The order of the stages is part of the result, since many of them measure the luma or chroma the
// previous ones left. Channels may run outside 0…1 throughout.
Vec3 ColorPipeline::afterLookBeforeColourStage(Vec3 c) const {
    for (const Layer& layer : layers) c = fromCube(throughCube(layer.cube, layer.isMono, layer.amount, toCube(c)));
    if (density > 0 && !deepensWithVibrance()) c = deepen(c);
    if (film) c = film->apply(c);
    if (cross) {
        const Vec3 curved{cross->red.value(c[0]), cross->green.value(c[1]), cross->blue.value(c[2])};
        c = c + (curved - c) * cross->amount;
    }
    if (expiredAmount > 0) {
        // The film loses contrast about mid grey, its shadows take a tint and it darkens a little.
        const double e = expiredAmount;
        // Clamped because a luma above 1 would make the base of the power below negative and the
        // result NaN.
        const double l = clamp01(luma(c));
        const Vec3 t = expiredMono ? Vec3{0.035, 0.035, 0.035} : Vec3{0.06, 0.02, 0.045};
        const double w = e * std::pow(1 - l, 1.5);
        // Fully expired black in a colour look: red becomes (0.11 + 0.06) × 0.95 = 0.1615, from
        // reduced contrast, tint and darkening in turn.
        for (int i = 0; i < 3; ++i) c[i] = ((c[i] - 0.5) * (1 - 0.22 * e) + 0.5 + t[i] * w) * (1 - 0.05 * e);
    }
    if (scannerCurve) c = throughCurve(*scannerCurve, c);
    if (scannerTints) {
        const double l = clamp01(luma(c));
        // The squares keep the tints apart: black takes only the shadow tint, white only the
        // highlight tint, and luma 0.5 a quarter of each.
        c = c + scannerTints->highlight * (l * l) + scannerTints->shadow * ((1 - l) * (1 - l));
    }
    if (filmSaturation != 1) {
        Vec3 lch = CS::labToLCh(toLab(c));
        lch[1] = std::max(lch[1] * filmSaturation, 0.0);
        c = CS::toEncodedFast(fromSRGB * CS::fromOKLab(CS::lchToLab(lch)));
    }
    if (warmGains) {
        // The gains act as a change of light, so they multiply linear values, not encoded ones.
        const Vec3 lin = CS::toLinearFast(c);
        c = CS::toEncodedFast(Vec3{lin[0] * (*warmGains)[0], lin[1] * (*warmGains)[1], lin[2] * (*warmGains)[2]});
    }
    if (fadeBlack > 0)
        for (double& x : c) x = fadeBlack + x * (fadeWhite - fadeBlack);
    // The master curve runs first; the channel curves see its output.
    if (master) c = throughCurve(*master, c);
    if (red) c[0] = red->value(c[0]);
    if (green) c[1] = green->value(c[1]);
    if (blue) c[2] = blue->value(c[2]);
    if (grade[0].weight != 0 || grade[1].weight != 0 || grade[2].weight != 0) {
        // Positive balance makes a colour count as brighter, moving it towards the highlight
        // wheel. The clamp keeps the bases of the powers from going negative.
        const double l = clamp01(luma(c) + 0.2 * gradeBalance);
        const double p = gradeExp;
        const double ws = std::pow(1 - l, p) * grade[0].weight;
        // The factor 4 makes the midtone weight peak at 1 for luma 0.5. There the shadow and
        // highlight weights are 0.5 at exponent 1 but 0.0625 at exponent 4, each before the
        // wheel's own weight.
        const double wm = std::pow(4 * l * (1 - l), p) * grade[1].weight;
        const double wh = std::pow(l, p) * grade[2].weight;
        c = c + grade[0].tint * ws + grade[1].tint * wm + grade[2].tint * wh;
    }
    if (mixer) {
        const Vec3 lch = mixLCh(*mixer, toLCh(c));
        c = fromLCh(lch);
        // The mixer's OKLCh value describes the same colour as c and is handed on with it.
        if (stock) c = stocked(*stock, c, &lch);
    } else if (stock) {
        c = stocked(*stock, c);
    }
    if (printer) c = FilmResponse::printerLights(c, *printer);
    if (paper) c = throughCurve(*paper, c);
    if (rolloff > 0) {
        // The compression starts at zero at 0.68, so the curve has no kink there, and reaches its
        // full strength at 1. With rolloff 1, 0.84 becomes 0.8096 and 1 becomes 0.8784.
        for (double& x : c)
            if (x > 0.68) x = 0.68 + (x - 0.68) * (1 - 0.38 * rolloff * std::min((x - 0.68) / (1 - 0.68), 1.0));
    }
    if (printGrade) {
        // Scales the channels (keeping the colour's ratios) except near black, where it lifts them evenly.
        const double y = luma(c);
        const double t = printGrade->value(y);
        // Near black the ratio t / y would explode or divide by zero. A curve that lifts black to
        // 0.03 adds 0.03 to each channel there instead.
        if (y > 0.002) c = c * (t / y);
        else c = c + Vec3{1, 1, 1} * (t - std::max(y, 0.0));
    }
    if (toning != Toning::none && toningAmount > 0) c = toned(c);
    if (paperTone != 0) {
        // Only the upper tones take the paper's colour.
        const double q = paperTone;
        const double l = clamp01(luma(c));
        // The ramp runs from luma 0.05 to 0.85 and is smoothed and then squared, which holds the
        // tint back in the darks: luma 0.45 gives z = 0.5, s = 0.5 and a quarter of the full tint.
        const double z = clamp01((l - 0.05) / (0.85 - 0.05));
        const double s = z * z * (3 - 2 * z);
        const double w = std::fabs(q) * s * s;
        const Vec3 t = q > 0 ? Vec3{0.03, 0.012, -0.032} : Vec3{-0.03, 0.006, 0.036};
        c = c + t * w;
    }
    return c;
}

Vec3 ColorPipeline::throughColourStage(const Vec3& c, bool withPins) const {
    const Vec3 lab = toLab(c);
    const Vec3 moved = colourStage->apply(lab, withPins);
    // The test below compares the squared length, so a move of up to 0.00001 in OKLab returns the
    // input untouched. Its negated form sends a NaN difference the same way.
    const Vec3 d = moved - lab;
    // A colour the tab leaves (nearly) alone is not sent through OKLab and back.
    if (!(dot(d, d) > 1e-10)) return c;
    const auto toLinear = [this](const Vec3& l) { return fromSRGB * CS::fromOKLab(l); };
    // gamutMap() gets the same conversion that produces the result, so it judges the colour in the
    // pipeline's own RGB rather than in sRGB.
    return CS::toEncodedFast(toLinear(ColorStage::gamutMap(moved, toLinear)));
}

Vec3 ColorPipeline::finish(Vec3 c) {
    // NaN is tested first because comparisons with it fail, and a clamp built on them cannot be
    // relied on to remove it.
    for (double& x : c) x = std::isnan(x) ? 0.0 : clamp01(x);
    return c;
}

namespace {

Vec3 finished(const Vec3& c) { return ColorPipeline::finish(c); }

}  // namespace

// Runs the chain up to the requested part. withoutPins still goes through the colour stage but
// tells it to leave the pins out.
Vec3 ColorPipeline::apply(const Vec3& colour, ColourPart part) const {
    const Vec3 c = beforeColourStage(colour);
    if (!colourStage || part == ColourPart::withoutColourStage) return finished(c);
    return finished(throughColourStage(c, part == ColourPart::all));
}

// Expects a colour that is past the look and back in the pipeline's domain, not in cube space.
// From there it matches apply() with all parts.
Vec3 ColorPipeline::afterLook(const Vec3& colour) const {
    const Vec3 c = afterLookBeforeColourStage(colour);
    return finished(colourStage ? throughColourStage(c, true) : c);
}

std::pair<Vec3, Vec3> ColorPipeline::applyWithAndWithoutColourStage(const Vec3& colour) const {
    const Vec3 c = beforeColourStage(colour);
    // base is a limited copy for the second result; the colour stage still receives the unlimited
    // c, as it does in apply().
    const Vec3 base = finished(c);
    return {colourStage ? finished(throughColourStage(c, true)) : base, base};
}

// The finished colour without pins, which is what rangeCube() measures a pin against. Including
// the pins would let a pin shift the colours it is being compared with.
Vec3 ColorPipeline::prePinLab(const Vec3& colour) const { return toLab(apply(colour, ColourPart::withoutPins)); }

// Needs a test for each stage that can change a colour. Strength and skin are absent because they
// act only through the look, as gradeBalance and gradeExp act only through the wheels.
bool ColorPipeline::isIdentity() const {
    const bool wheelsOff = grade[0].weight == 0 && grade[1].weight == 0 && grade[2].weight == 0;
    // The camera match counts too: an edit whose only change is a camera match must still
    // bake a cube, or the match would never reach the picture.
    return !inputMatch && !tone && vibrance == 0 && saturation == 0 && !look && !warmGains && fadeBlack == 0 &&
           !master && !red && !green && !blue && wheelsOff && !mixer && unity == 0 && density == 0 && !film &&
           !paper && rolloff == 0 && paperTone == 0 && !cross && expiredAmount == 0 && !scannerCurve &&
           !scannerTints && filmSaturation == 1 && layers.empty() && !colourStage && !printer && !stock &&
           !printGrade && (toning == Toning::none || toningAmount == 0);
}

namespace LUTBuilder {

std::vector<float> bake(const ColorPipeline& pipeline, int n, int maxConcurrency) {
    // Smoothing needs each colour with and without the colour stage, so without that stage, or at
    // smoothing 0, the plain bake is enough.
    if (!pipeline.colourStage || !(pipeline.smoothing > 0))
        return bake(n, [&](const Vec3& c) { return pipeline.apply(c, ColourPart::all); }, maxConcurrency);
    return bakeSmoothedTogether(
        n, [&](const Vec3& c) { return pipeline.applyWithAndWithoutColourStage(c); }, pipeline.smoothing,
        maxConcurrency);
}

std::vector<float> rangeCube(const ColorPipeline& pipeline, const ColorPin& pin, int n, int maxConcurrency) {
    // Softness 0 gives a core of 0.95, softness 50 gives 0.475 and softness 100 gives 0.
    const double core = (1 - pin.softness / 100) * 0.95;
    return bake(
        n,
        [&](const Vec3& c) {
            const Vec3 lch = CS::labToLCh(pipeline.prePinLab(c));
            // The weight is treated as linear light and encoded, then written to all three
            // channels, so the cube yields a grey mask.
            const double v = CS::toEncoded(ColorStage::weight(pin, lch, core));
            return Vec3{v, v, v};
        },
        maxConcurrency);
}

}  // namespace LUTBuilder

}  // namespace k58
