#include "edit/mask_layer.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "edit/edit_settings.h"

#include "edit/record_json.h"
#include "platform/json_read.h"

namespace k58 {

using nlohmann::json;
namespace jr = jsonread;

namespace {

using Kind = MaskPart::Kind;

constexpr std::array<const char*, 10> kindShort{"Subject", "People", "Background", "Sky",       "Brush",
                                                "Linear",  "Radial", "Colour",     "Luminance", "Depth"};
constexpr std::array<const char*, 10> kindSymbols{
    "person.and.background.dotted", "person.2.fill", "rectangle.dashed", "cloud.sun",
    "paintbrush.pointed", "rectangle.tophalf.inset.filled", "circle.dashed.inset.filled", "eyedropper",
    "sun.max", "square.3.layers.3d.down.right"};
constexpr std::array<const char*, 10> kindHelp{
    "The main subject: people, animals or objects (click one on the photo to pick it)",
    "People, with their hair, from Vision's person segmentation",
    "Everything except the subject",
    "The sky, up to the edges of buildings and trees",
    "Paint it on (B)",
    "A graduated filter: full at one line, fading to nothing at the other",
    "An ellipse, soft-edged: a spotlight or a vignette",
    "Every place with a colour you pick on the photo",
    "Everything in a band of lightness: the shadows, the highlights",
    "Near or far, from the depth map saved with the photo"};
constexpr std::array<const char*, 3> modeSymbols{"plus", "minus", "circle.circle"};

double defaultFeather(Kind kind) {
    switch (kind) {
        case Kind::brush: return 50;
        case Kind::linear: return 0;
        case Kind::radial: return 60;
        default: return 50;
    }
}

// Tolerant reader of one number with a range: present and readable sets the field, anything
// else leaves it as it was; a stored value outside the range (a hand edit, a damaged file) is
// held at its nearest end before any stage sizes a blur or a loop by it.
void numberAt(const json& j, const char* key, double& field, double lower, double upper) {
    readTolerantly(j, key, [&](const json& v) { field = std::clamp(jr::number(v), lower, upper); });
}
// Fields the editor gives no range: held within a span no photo needs, so that arithmetic
// on them stays finite.
constexpr double kOpen = 1e4;
void booleanAt(const json& j, const char* key, bool& field) {
    readTolerantly(j, key, [&](const json& v) { field = jr::boolean(v); });
}
void pointAt(const json& j, const char* key, Point& field) {
    readTolerantly(j, key, [&](const json& v) { field = decodeJson<Point>(v); });
}
void idAt(const json& j, Uuid& field) {
    readTolerantly(j, "id", [&](const json& v) { field = jr::uuid(v); });
}

}  // namespace

// ---- Enumerations --------------------------------------------------------------------

std::string_view shortTitle(Kind kind) { return kindShort[size_t(kind)]; }
std::string_view symbol(Kind kind) { return kindSymbols[size_t(kind)]; }
std::string_view symbol(MaskPart::Mode mode) { return modeSymbols[size_t(mode)]; }
std::string_view help(Kind kind) { return kindHelp[size_t(kind)]; }

json toJson(Kind kind) { return std::string(rawValue(kind)); }
Kind fromJson(const json& j, Kind*) { return jr::enumFromName<Kind>(j, EnumNames<Kind>::raw); }
json toJson(MaskPart::Mode mode) { return std::string(rawValue(mode)); }
MaskPart::Mode fromJson(const json& j, MaskPart::Mode*) {
    return jr::enumFromName<MaskPart::Mode>(j, EnumNames<MaskPart::Mode>::raw);
}

// ---- Records -------------------------------------------------------------------------

MaskPart::MaskPart(Kind k) : kind(k), feather(defaultFeather(k)) {}

bool LayerAdjust::isNeutral() const {
    if (*this == LayerAdjust()) return true;
    const double numbers[] = {exposure, contrast,   highlights, shadows, temp,    tint,
                              saturation, vibrance, hue,        tintAmount, clarity, sharpness};
    if (std::any_of(std::begin(numbers), std::end(numbers), [](double v) { return v != 0; })) return false;
    if (!curve.isNeutral()) return false;
    // Unlike the colour edit's own test, its look layers play no part inside a mask layer.
    if (std::any_of(colour.pins.begin(), colour.pins.end(), [](const ColorPin& p) { return p.enabled && p.isMoved(); }))
        return false;
    return colour.curves.isNeutral() && !colour.harmony.isActive() && colour.skinEven == 0;
}

EditSettings LayerAdjust::colourSettings() const {
    EditSettings s;
    s.contrast = contrast;
    s.saturation = saturation;
    s.vibrance = vibrance;
    s.curve = curve;
    // 30 degrees of layer hue is a full band hue shift of 100.
    if (hue != 0) s.mixer.assign(8, MixerBand{hue / 30 * 100, 0, 0});
    if (tintAmount > 0) s.gradeShadows = s.gradeMidtones = s.gradeHighlights = GradeWheel{tintHue, tintAmount};
    s.colour.pins = colour.pins;
    s.colour.curves = colour.curves;
    s.colour.keepNeutrals = colour.keepNeutrals;
    return s;
}

bool MaskLayer::uses(Kind k) const {
    return enabled && std::any_of(parts.begin(), parts.end(), [k](const MaskPart& p) { return p.kind == k; });
}

bool MaskLayer::needsInstances() const {
    return enabled && std::any_of(parts.begin(), parts.end(), [](const MaskPart& p) {
               return p.kind == Kind::subject && !p.instances.empty();
           });
}

// ---- JSON ----------------------------------------------------------------------------

json toJson(const MaskPart& p) {
    return {{"id", p.id.text()},
            {"kind", toJson(p.kind)},
            {"mode", toJson(p.mode)},
            {"invert", p.invert},
            {"feather", p.feather},
            {"strokes", toJson(p.strokes)},
            {"p0", toJson(p.p0)},
            {"p1", toJson(p.p1)},
            {"center", toJson(p.center)},
            {"rx", p.rx},
            {"ry", p.ry},
            {"angle", p.angle},
            {"low", p.low},
            {"high", p.high},
            {"l", p.l},
            {"c", p.c},
            {"h", p.h},
            {"hueWidth", p.hueWidth},
            {"chromaWidth", p.chromaWidth},
            {"lightWidth", p.lightWidth},
            {"near", p.near},
            {"far", p.far},
            {"instances", p.instances}};
}

// The kind is required and picks the defaults every other key falls back to.
MaskPart fromJson(const json& j, MaskPart*) {
    MaskPart p(decodeJson<Kind>(jr::member(j, "kind")));
    idAt(j, p.id);
    readTolerantly(j, "mode", [&](const json& v) { p.mode = decodeJson<MaskPart::Mode>(v); });
    booleanAt(j, "invert", p.invert);
    numberAt(j, "feather", p.feather, 0, 100);
    readTolerantly(j, "strokes", [&](const json& v) { p.strokes = decodeJson<std::vector<BrushLayer::Stroke>>(v); });
    pointAt(j, "p0", p.p0);
    pointAt(j, "p1", p.p1);
    pointAt(j, "center", p.center);
    numberAt(j, "rx", p.rx, 0, kOpen);
    numberAt(j, "ry", p.ry, 0, kOpen);
    numberAt(j, "angle", p.angle, -kOpen, kOpen);
    numberAt(j, "low", p.low, 0, 100);
    numberAt(j, "high", p.high, 0, 100);
    numberAt(j, "l", p.l, 0, 1);
    numberAt(j, "c", p.c, 0, kOpen);
    numberAt(j, "h", p.h, -kOpen, kOpen);
    numberAt(j, "hueWidth", p.hueWidth, 0, kOpen);
    numberAt(j, "chromaWidth", p.chromaWidth, 0, kOpen);
    numberAt(j, "lightWidth", p.lightWidth, 0, kOpen);
    numberAt(j, "near", p.near, 0, 100);
    numberAt(j, "far", p.far, 0, 100);
    readTolerantly(j, "instances", [&](const json& v) {
        p.instances = recordjson::boundedList(v, ListBounds::instances, "subject instances",
                                              [](const json& i) { return jr::integer(i); });
    });
    return p;
}

json toJson(const LayerAdjust& a) {
    return {{"exposure", a.exposure},
            {"contrast", a.contrast},
            {"highlights", a.highlights},
            {"shadows", a.shadows},
            {"temp", a.temp},
            {"tint", a.tint},
            {"saturation", a.saturation},
            {"vibrance", a.vibrance},
            {"hue", a.hue},
            {"tintHue", a.tintHue},
            {"tintAmount", a.tintAmount},
            {"clarity", a.clarity},
            {"sharpness", a.sharpness},
            {"curve", toJson(a.curve)},
            {"colour", toJson(a.colour)}};
}

LayerAdjust fromJson(const json& j, LayerAdjust*) {
    if (!j.is_object()) throw jr::JsonDecodeError("expected an object");
    LayerAdjust a;
    numberAt(j, "exposure", a.exposure, -3, 3);
    numberAt(j, "contrast", a.contrast, -100, 100);
    numberAt(j, "highlights", a.highlights, -100, 100);
    numberAt(j, "shadows", a.shadows, -100, 100);
    numberAt(j, "temp", a.temp, -100, 100);
    numberAt(j, "tint", a.tint, -100, 100);
    numberAt(j, "saturation", a.saturation, -100, 100);
    numberAt(j, "vibrance", a.vibrance, -100, 100);
    numberAt(j, "hue", a.hue, -30, 30);
    numberAt(j, "tintHue", a.tintHue, -kOpen, kOpen);
    numberAt(j, "tintAmount", a.tintAmount, 0, 100);
    numberAt(j, "clarity", a.clarity, -100, 100);
    numberAt(j, "sharpness", a.sharpness, -100, 100);
    readTolerantly(j, "curve", [&](const json& v) { a.curve = decodeJson<CurveSet>(v); });
    readTolerantly(j, "colour", [&](const json& v) { a.colour = decodeJson<ColorEdit>(v); });
    return a;
}

json toJson(const MaskLayer& layer) {
    json parts = json::array();
    for (const auto& p : layer.parts) parts.push_back(toJson(p));
    return {{"id", layer.id.text()},
            {"name", layer.name},
            {"enabled", layer.enabled},
            {"opacity", layer.opacity},
            {"parts", std::move(parts)},
            {"feather", layer.feather},
            {"expand", layer.expand},
            {"snap", layer.snap},
            {"invert", layer.invert},
            {"adjust", toJson(layer.adjust)}};
}

MaskLayer fromJson(const json& j, MaskLayer*) {
    if (!j.is_object()) throw jr::JsonDecodeError("expected an object");
    MaskLayer layer;
    idAt(j, layer.id);
    readTolerantly(j, "name", [&](const json& v) { layer.name = jr::text(v); });
    booleanAt(j, "enabled", layer.enabled);
    numberAt(j, "opacity", layer.opacity, 0, 100);
    // A part that cannot be read is left out alone: dropping the whole list would lose the
    // layer's other parts the next time the edit is saved.
    readTolerantly(j, "parts", [&](const json& v) {
        auto read = recordjson::boundedList(v, ListBounds::maskParts, "mask parts",
                                            [](const json& e) -> std::optional<MaskPart> {
                                                try {
                                                    return decodeJson<MaskPart>(e);
                                                } catch (const jr::JsonDecodeError&) {
                                                } catch (const json::exception&) {
                                                }
                                                return std::nullopt;
                                            });
        for (auto& part : read)
            if (part) layer.parts.push_back(std::move(*part));
    });
    numberAt(j, "feather", layer.feather, 0, 100);
    numberAt(j, "expand", layer.expand, -100, 100);
    numberAt(j, "snap", layer.snap, 0, 100);
    booleanAt(j, "invert", layer.invert);
    readTolerantly(j, "adjust", [&](const json& v) { layer.adjust = decodeJson<LayerAdjust>(v); });
    return layer;
}

json toJson(const std::vector<MaskLayer>& layers) {
    json out = json::array();
    for (const auto& layer : layers) out.push_back(toJson(layer));
    return out;
}

std::vector<MaskLayer> fromJson(const json& j, std::vector<MaskLayer>*) {
    return recordjson::boundedListFromJson<MaskLayer>(j, ListBounds::maskLayers, "mask layers");
}

}  // namespace k58
