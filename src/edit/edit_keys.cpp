#include "edit/edit_keys.h"

#include <algorithm>

#include "edit/look_recipe.h"

namespace k58 {

ColorKey EditSettings::colorKey() const {
    return ColorKey{lookID,
                    strength,
                    warmth,
                    fade,
                    skin,
                    contrast,
                    whites,
                    blacks,
                    vibrance,
                    saturation,
                    curve,
                    {gradeShadows, gradeMidtones, gradeHighlights},
                    gradeBalance,
                    gradeBlending,
                    mixer,
                    colorUnity,
                    density,
                    dye,
                    colorSeparation,
                    stock,
                    stockAmount,
                    {printerRed, printerGreen, printerBlue},
                    paper,
                    rolloff,
                    paperTone,
                    push,
                    crossProcess,
                    crossAmount,
                    expired,
                    scanner,
                    colour,
                    cameraMatch,
                    filmExposure,
                    shadowGrade,
                    highlightGrade,
                    toning,
                    toningAmount,
                    toneShadowHue,
                    toneHighlightHue};
}

DecodeKey EditSettings::decodeKey(bool raw) const {
    DecodeKey key;
    key.noiseReduction = noiseReduction;
    key.lensCorrection = lensCorrection;
    if (raw) {
        key.temp = temp;
        key.tint = tint;
        key.exposure = exposure;
    }
    key.flat = negative.enabled;
    return key;
}

bool EditSettings::needsMask() const {
    if (lookTarget != LookTarget::all && lookID) return true;
    // Written as "not equal" so that a NaN also counts as set.
    if (subjectLight != 0 || backgroundLight != 0) return true;
    if (halationProtect && halation > 0) return true;
    return std::any_of(masks.begin(), masks.end(), [](const MaskLayer& m) {
        return m.uses(MaskPart::Kind::subject) || m.uses(MaskPart::Kind::background);
    });
}

bool EditSettings::needsSky() const {
    if (skyLight != 0 || skySaturation != 0) return true;
    return std::any_of(masks.begin(), masks.end(), [](const MaskLayer& m) { return m.uses(MaskPart::Kind::sky); });
}

bool EditSettings::needsInstances() const {
    return std::any_of(masks.begin(), masks.end(), [](const MaskLayer& m) { return m.needsInstances(); });
}

bool EditSettings::needsPeople() const {
    return std::any_of(masks.begin(), masks.end(), [](const MaskLayer& m) { return m.uses(MaskPart::Kind::people); });
}

bool EditSettings::needsDepth() const {
    return std::any_of(masks.begin(), masks.end(), [](const MaskLayer& m) { return m.uses(MaskPart::Kind::depth); });
}

EditSettings EditSettings::lookFree() const {
    EditSettings s = *this;
    s.lookID.reset();
    s.lookTarget = LookTarget::all;
    LookRecipe{}.apply(s);
    s.colorUnity = s.density = s.colorSeparation = s.rolloff = s.paperTone = 0;
    s.printerRed = s.printerGreen = s.printerBlue = s.push = s.expired = 0;
    s.dye = DyeResponse::none;
    s.stock = FilmStock::none;
    s.paper = Paper::none;
    s.crossProcess = CrossProcess::none;
    s.scanner = Scanner::none;
    return s;
}

EditSettings EditSettings::bypassing(const std::set<std::string>& sections) const {
    EditSettings s = *this;
    const EditSettings& d = defaults();
    auto on = [&sections](const char* id) { return sections.count(id) > 0; };
    // Sections switched off take neutral values, not merely the defaults: the film defaults
    // (grain 18, halation 12, vignette 20) would otherwise still show.
    if (on("light")) s.exposure = s.contrast = s.highlights = s.shadows = s.whites = s.blacks = 0;
    if (on("color")) s.temp = s.tint = s.vibrance = s.saturation = 0;
    if (on("presence")) s.texture = s.clarity = s.dehaze = 0;
    if (on("curve")) s.curve = d.curve;
    if (on("grading")) {
        s.gradeShadows = d.gradeShadows;
        s.gradeMidtones = d.gradeMidtones;
        s.gradeHighlights = d.gradeHighlights;
        s.gradeBalance = d.gradeBalance;
    }
    if (on("mixer")) s.mixer = d.mixer;
    if (on("detail")) {
        s.sharpening = 0;
        s.noiseReduction = d.noiseReduction;
    }
    if (on("lens")) {
        s.removeCA = false;
        s.defringePurple = s.defringeGreen = 0;
    }
    if (on("vignette")) s.postVignette = 0;
    if (on("fexposure")) s.filmExposure = 0;
    if (on("grain")) s.grain = 0;
    if (on("dust")) s.dust = s.scratches = 0;
    if (on("glow")) s.halation = s.bloom = s.vignette = 0;
    if (on("filmcolour")) {
        s.colorUnity = s.density = s.colorSeparation = 0;
        s.dye = DyeResponse::none;
        s.stock = FilmStock::none;
    }
    if (on("lab")) {
        s.edgeEffect = s.push = s.expired = 0;
        s.crossProcess = CrossProcess::none;
        s.scanner = Scanner::none;
    }
    if (on("print")) {
        s.paper = Paper::none;
        s.rolloff = s.paperTone = 0;
        s.shadowGrade = s.highlightGrade = 2;
        s.toning = Toning::none;
        s.printerRed = s.printerGreen = s.printerBlue = 0;
    }
    return s;
}

bool EditSettings::isChanged(std::string_view id) const {
    const EditSettings& d = defaults();
    const EditSettings& s = *this;
    // Plain != on doubles: a NaN differs from everything, the default included.
    if (id == "light")
        return s.exposure != d.exposure || s.contrast != d.contrast || s.highlights != d.highlights ||
               s.shadows != d.shadows || s.whites != d.whites || s.blacks != d.blacks;
    if (id == "color") return s.temp != d.temp || s.tint != d.tint || s.vibrance != d.vibrance || s.saturation != d.saturation;
    if (id == "presence") return s.texture != d.texture || s.clarity != d.clarity || s.dehaze != d.dehaze;
    if (id == "curve") return !(s.curve == d.curve);
    if (id == "grading")
        return !(s.gradeShadows == d.gradeShadows) || !(s.gradeMidtones == d.gradeMidtones) ||
               !(s.gradeHighlights == d.gradeHighlights) || s.gradeBalance != d.gradeBalance ||
               s.gradeBlending != d.gradeBlending;
    if (id == "mixer") return !(s.mixer == d.mixer);
    if (id == "detail") return s.sharpening != d.sharpening || s.noiseReduction != d.noiseReduction;
    if (id == "lens")
        return s.lensCorrection != d.lensCorrection || s.removeCA != d.removeCA ||
               s.defringePurple != d.defringePurple || s.defringeGreen != d.defringeGreen;
    if (id == "vignette")
        return s.postVignette != d.postVignette || s.vignetteMidpoint != d.vignetteMidpoint ||
               s.vignetteRoundness != d.vignetteRoundness || s.vignetteFeather != d.vignetteFeather;
    if (id == "retouch") return !s.spots.empty() || !s.removals.empty();
    if (id == "portrait")
        return s.portrait.smoothing != d.portrait.smoothing || s.portrait.texture != d.portrait.texture ||
               s.portrait.eyes != d.portrait.eyes || s.portrait.underEyes != d.portrait.underEyes ||
               s.portrait.teeth != d.portrait.teeth;
    if (id == "fexposure") return s.format != d.format || s.filmExposure != d.filmExposure;
    if (id == "grain")
        return s.grain != d.grain || s.grainSize != d.grainSize || s.grainColor != d.grainColor ||
               s.grainTone != d.grainTone || s.grainSoftness != d.grainSoftness || s.dissolve != d.dissolve ||
               s.grainDensity != d.grainDensity || s.grainType != d.grainType || s.grainFocus != d.grainFocus ||
               s.grainLayers != d.grainLayers;
    if (id == "dust") return s.dust != d.dust || s.scratches != d.scratches;
    if (id == "glow")
        return s.halation != d.halation || s.halationSize != d.halationSize || s.halationHue != d.halationHue ||
               s.bloom != d.bloom || s.vignette != d.vignette || s.halationProtect != d.halationProtect ||
               s.halationRange != d.halationRange || s.halationFalloff != d.halationFalloff ||
               s.halationNoBacking != d.halationNoBacking;
    if (id == "filmcolour")
        return s.colorUnity != d.colorUnity || s.density != d.density || s.dye != d.dye ||
               s.colorSeparation != d.colorSeparation || s.stock != d.stock;
    if (id == "lab")
        return s.push != d.push || s.crossProcess != d.crossProcess || s.expired != d.expired ||
               s.scanner != d.scanner || s.edgeEffect != d.edgeEffect;
    if (id == "print")
        return s.paper != d.paper || s.rolloff != d.rolloff || s.paperTone != d.paperTone ||
               s.shadowGrade != d.shadowGrade || s.highlightGrade != d.highlightGrade || s.toning != d.toning ||
               s.printerRed != d.printerRed || s.printerGreen != d.printerGreen || s.printerBlue != d.printerBlue;
    return false;
}

const std::array<double EditSettings::*, 34>& EditSettings::filmKeys() {
    using E = EditSettings;
    static const std::array<double E::*, 34> keys{
        &E::filmExposure, &E::grain,         &E::grainSize,      &E::grainColor,     &E::grainTone,
        &E::grainSoftness, &E::grainFocus,   &E::dissolve,       &E::grainDensity,   &E::halation,
        &E::halationSize, &E::halationHue,   &E::halationRange,  &E::halationFalloff, &E::bloom,
        &E::vignette,     &E::colorUnity,    &E::density,        &E::colorSeparation, &E::stockAmount,
        &E::push,         &E::edgeEffect,    &E::crossAmount,    &E::expired,        &E::rolloff,
        &E::paperTone,    &E::shadowGrade,   &E::highlightGrade, &E::printerRed,     &E::printerGreen,
        &E::printerBlue,  &E::toningAmount,  &E::dust,           &E::scratches};
    return keys;
}

bool EditSettings::isFilmKey(double EditSettings::*field) {
    const auto& keys = filmKeys();
    return std::find(keys.begin(), keys.end(), field) != keys.end();
}

const std::set<std::string>& EditSettings::filmSections() {
    static const std::set<std::string> ids{"fexposure", "grain", "dust", "glow", "filmcolour", "lab", "print"};
    return ids;
}

}  // namespace k58
