/*
 * Builds, tests and stores the colour edits: pins, hue curves, harmony and look layers. The
 * neutrality tests feed upward, so an edit counts as neutral only when its enabled pins, curves,
 * harmony, skin evening and layers all leave colours alone. Reading runs from the whole edit down
 * to its parts: the edit hands each key to a tolerant reader, which catches the decoding failures
 * the parts throw, so damage in one part costs that part and not its neighbours. Curves, harmony,
 * shifts and layers use one member table for writing and reading, while pins and the edit itself
 * spell out their keys on both sides.
 */
#include "edit/color_edit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "edit/edit_settings.h"
#include "edit/record_json.h"
#include "platform/json_read.h"

namespace k58 {

namespace {

using nlohmann::json;
namespace jr = jsonread;
namespace rec = jsonrecord;

// Indexed by the numeric value of PinTool, so the entries must stay in the order of the enum: "c"
// is contrast at 3 and "a" is gather at 4. A new tool needs an entry here and in pinToolSymbols at
// the same place.
constexpr std::array<const char*, 5> pinToolKeys{"m", "l", "t", "c", "a"};
constexpr std::array<const char*, 5> pinToolSymbols{"arrow.up.and.down.and.arrow.left.and.right",
                                                    "arrow.up.and.down", "arrow.triangle.2.circlepath",
                                                    "circle.lefthalf.filled", "scope"};

// fmod keeps the sign of its input, so a negative remainder is lifted by one turn: −32 stays −32
// and becomes 328, while 420 becomes 60. A negative remainder too small to change 360 when added
// gives 360 itself, so callers should accept both ends.
double wrapDegrees(double h) {
    double w = std::fmod(h, 360.0);
    return w < 0 ? w + 360.0 : w;
}

bool isFlatValue(double y) { return std::abs(y) < 1e-6; }

using recordjson::boundedListFromJson;
using recordjson::listJson;

}  // namespace

// ---- Enumerations --------------------------------------------------------------------

std::string_view key(PinTool tool) { return pinToolKeys[size_t(tool)]; }
std::string_view symbol(PinTool tool) { return pinToolSymbols[size_t(tool)]; }

// The hues come in the order of the scheme, not sorted, and the key hue is among them whenever the
// list is not empty.
std::vector<double> targets(HarmonyScheme scheme, double k) {
    std::vector<double> hues;
    switch (scheme) {
        case HarmonyScheme::none: break;
        case HarmonyScheme::complementary: hues = {k, k + 180}; break;
        case HarmonyScheme::analogous: hues = {k - 32, k, k + 32}; break;
        case HarmonyScheme::triadic: hues = {k, k + 120, k + 240}; break;
        case HarmonyScheme::split: hues = {k, k + 150, k + 210}; break;
    }
    // Wrapping comes last so the offsets above can run past either end: triadic around 300 gives
    // 300, 420 and 540, which become 300, 60 and 180.
    for (double& h : hues) h = wrapDegrees(h);
    return hues;
}

// ---- Records -------------------------------------------------------------------------

ColorPin ColorPin::at(const std::array<double, 3>& lch, std::optional<Point> spot) {
    ColorPin pin;
    pin.l = lch[0];
    pin.c = lch[1];
    pin.h = lch[2];
    pin.spot = spot;
    // Exactly 0.03 keeps the default widths. At 0.02 the chroma width drops from 0.07 to 0.05 and
    // the lightness width from 0.28 to 0.2.
    if (pin.c < 0.03) {
        pin.chromaWidth = 0.05;
        pin.lightWidth = 0.2;
    }
    return pin;
}

// A pin at chroma 0.05 with dC −0.08 lands on 0, and hue 350 with dH 20 lands on 10. The chroma
// test is written so that a NaN also gives 0; the lightness clamp does not do that.
std::array<double, 3> ColorPin::target() const {
    double chroma = c + dC;
    return {std::clamp(l + dL, 0.0, 1.0), chroma > 0 ? chroma : 0.0, wrapDegrees(h + dH)};
}

// Compares with zero exactly, with no tolerance, and ignores `enabled`; ColorEdit::isNeutral
// checks that flag itself.
bool ColorPin::isMoved() const { return dL != 0 || dC != 0 || dH != 0 || contrast != 0 || gather != 0; }

const HueCurves::Points& HueCurves::operator[](HueCurveKind kind) const {
    switch (kind) {
        case HueCurveKind::hueHue: return hueHue;
        case HueCurveKind::hueSat: return hueSat;
        case HueCurveKind::hueLum: return hueLum;
        case HueCurveKind::lumSat: return lumSat;
        // Leaves the switch for the return below, so every path returns a curve.
        case HueCurveKind::satSat: break;
    }
    return satSat;
}

HueCurves::Points& HueCurves::operator[](HueCurveKind kind) {
    // Casting const away is sound because this overload runs only on an object that is not const;
    // the choice of curve stays in one place.
    return const_cast<Points&>(std::as_const(*this)[kind]);
}

// A NaN y fails the comparison, so such a curve does not count as flat.
bool HueCurves::isFlat(const Points& points) {
    return std::all_of(points.begin(), points.end(), [](const Point& p) { return isFlatValue(p.y); });
}

bool HueCurves::isNeutral() const {
    return isFlat(hueHue) && isFlat(hueSat) && isFlat(hueLum) && isFlat(lumSat) && isFlat(satSat);
}

// A scheme with an empty shift list is inactive, since any_of over nothing is false, and so is a
// negative amount.
bool Harmony::isActive() const {
    return scheme != HarmonyScheme::none && amount > 0 &&
           std::any_of(shifts.begin(), shifts.end(), [](const HueShift& s) { return s.shift != 0; });
}

// A disabled pin may hold moves and the edit is still neutral. A layer counts by a nonzero amount
// alone; its lookID is not looked at.
bool ColorEdit::isNeutral() const {
    bool pinsMove = std::any_of(pins.begin(), pins.end(), [](const ColorPin& p) { return p.enabled && p.isMoved(); });
    bool layersShow = std::any_of(layers.begin(), layers.end(), [](const LUTLayer& l) { return l.amount != 0; });
    return !pinsMove && curves.isNeutral() && !harmony.isActive() && skinEven == 0 && !layersShow;
}

// ---- JSON ----------------------------------------------------------------------------

void readTolerantly(const json& object, const char* key, const std::function<void(const json&)>& read) {
    // On a value that is not an object, find gives end(), so nothing is read and nothing is
    // thrown.
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return;
    try {
        // Only the two decoding failures below are swallowed; any other exception, such as running
        // out of memory, passes to the caller.
        read(*it);
    } catch (const jr::JsonDecodeError&) {
    } catch (const json::exception&) {
    }
}

json toJson(PinRange r) { return std::string(rawValue(r)); }
// The unnamed pointer is never read. It only picks the overload, because functions cannot be
// overloaded on their return type alone.
PinRange fromJson(const json& j, PinRange*) { return jr::enumFromName<PinRange>(j, EnumNames<PinRange>::raw); }
json toJson(HarmonyScheme s) { return std::string(rawValue(s)); }
HarmonyScheme fromJson(const json& j, HarmonyScheme*) {
    return jr::enumFromName<HarmonyScheme>(j, EnumNames<HarmonyScheme>::raw);
}

// The keys must match those in the ColorPin reader below, as no shared table ties them together.
json toJson(const ColorPin& pin) {
    json j{{"id", pin.id.text()},
           {"l", pin.l},
           {"c", pin.c},
           {"h", pin.h},
           {"dL", pin.dL},
           {"dC", pin.dC},
           {"dH", pin.dH},
           {"contrast", pin.contrast},
           {"range", toJson(pin.range)},
           {"hueWidth", pin.hueWidth},
           {"chromaWidth", pin.chromaWidth},
           {"lightWidth", pin.lightWidth},
           {"softness", pin.softness},
           {"gather", pin.gather},
           {"enabled", pin.enabled},
           {"name", pin.name}};
    // Left out when there is no spot; the reader then leaves the field empty, so the pin survives
    // a round trip.
    if (pin.spot) j["spot"] = toJson(*pin.spot);
    return j;
}

// Missing or null keys keep the new pin's values; a present key of the wrong form fails.
ColorPin fromJson(const json& j, ColorPin*) {
    // Starts with a fresh random id, so a record stored without one gets a different id on each
    // reading and two readings compare unequal.
    ColorPin pin;
    auto numberAt = [&](const char* key, double& field) {
        if (const json* v = jr::optionalMember(j, key)) field = jr::number(*v);
    };
    if (const json* v = jr::optionalMember(j, "id")) pin.id = jr::uuid(*v);
    numberAt("l", pin.l);
    numberAt("c", pin.c);
    numberAt("h", pin.h);
    numberAt("dL", pin.dL);
    numberAt("dC", pin.dC);
    numberAt("dH", pin.dH);
    numberAt("contrast", pin.contrast);
    if (const json* v = jr::optionalMember(j, "range")) pin.range = decodeJson<PinRange>(*v);
    numberAt("hueWidth", pin.hueWidth);
    numberAt("chromaWidth", pin.chromaWidth);
    numberAt("lightWidth", pin.lightWidth);
    numberAt("softness", pin.softness);
    numberAt("gather", pin.gather);
    if (const json* v = jr::optionalMember(j, "enabled")) pin.enabled = jr::boolean(*v);
    if (const json* v = jr::optionalMember(j, "name")) pin.name = jr::text(*v);
    if (const json* v = jr::optionalMember(j, "spot")) pin.spot = decodeJson<Point>(*v);
    return pin;
}

namespace {
// Gives all five curves the same limit on points and the same wording for it.
constexpr auto hueCurve(const char* key, HueCurves::Points HueCurves::*member) {
    return rec::boundedField(key, member, ListBounds::hueCurvePoints, "hue-curve points");
}
}  // namespace
constexpr auto kHueCurvesMembers = rec::members(
    hueCurve("hueHue", &HueCurves::hueHue), hueCurve("hueSat", &HueCurves::hueSat), hueCurve("hueLum", &HueCurves::hueLum),
    hueCurve("lumSat", &HueCurves::lumSat), hueCurve("satSat", &HueCurves::satSat));

json toJson(const HueCurves& curves) { return rec::writeRecord(curves, kHueCurvesMembers); }
HueCurves fromJson(const json& j, HueCurves*) { return rec::readRecord<HueCurves>(j, kHueCurvesMembers); }

constexpr auto kShiftMembers = rec::members(rec::field("hue", &HueShift::hue),
                                                   rec::field("shift", &HueShift::shift),
                                                   rec::field("width", &HueShift::width));

json toJson(const HueShift& shift) { return rec::writeRecord(shift, kShiftMembers); }
HueShift fromJson(const json& j, HueShift*) { return rec::readRecord<HueShift>(j, kShiftMembers); }

// Read strictly, so one bad member fails the whole harmony; inside a ColorEdit the harmony then
// falls back to its default, whose scheme is none.
constexpr auto kHarmonyMembers = rec::members(
    rec::field("scheme", &Harmony::scheme), rec::field("keyHue", &Harmony::keyHue),
    rec::field("amount", &Harmony::amount), rec::field("protectSkin", &Harmony::protectSkin),
    rec::boundedField("shifts", &Harmony::shifts, ListBounds::harmonyShifts, "harmony moves"));

json toJson(const Harmony& harmony) { return rec::writeRecord(harmony, kHarmonyMembers); }
Harmony fromJson(const json& j, Harmony*) { return rec::readRecord<Harmony>(j, kHarmonyMembers); }

constexpr auto kLayerMembers =
    rec::members(rec::field("id", &LUTLayer::id), rec::field("lookID", &LUTLayer::lookID),
                        rec::field("amount", &LUTLayer::amount));

json toJson(const LUTLayer& layer) { return rec::writeRecord(layer, kLayerMembers); }
LUTLayer fromJson(const json& j, LUTLayer*) { return rec::readRecord<LUTLayer>(j, kLayerMembers); }

json toJson(const ColorEdit& edit) {
    return {{"pins", listJson(edit.pins)},
            {"curves", toJson(edit.curves)},
            {"harmony", toJson(edit.harmony)},
            {"layers", listJson(edit.layers)},
            {"smoothing", edit.smoothing},
            {"keepNeutrals", edit.keepNeutrals},
            {"skinEven", edit.skinEven},
            {"skinHue", edit.skinHue},
            {"skinChroma", edit.skinChroma}};
}

// Each key on its own: a missing, null or unreadable value takes its default and the rest
// is read as usual. Only a value that is not an object fails.
ColorEdit fromJson(const json& j, ColorEdit*) {
    // Without this check an array or a number would read as a default edit, since no key would be
    // found in it.
    if (!j.is_object()) throw jr::JsonDecodeError("expected an object");
    ColorEdit edit;
    // The assignment happens only after the list has been decoded, so a failure thrown on the way
    // leaves the pins empty, not half filled.
    readTolerantly(j, "pins", [&](const json& v) { edit.pins = boundedListFromJson<ColorPin>(v, ListBounds::pins, "colour pins"); });
    // The curves stand or fall together: one that cannot be read leaves all five empty, while pins
    // and layers are still read.
    readTolerantly(j, "curves", [&](const json& v) { edit.curves = decodeJson<HueCurves>(v); });
    readTolerantly(j, "harmony", [&](const json& v) { edit.harmony = decodeJson<Harmony>(v); });
    readTolerantly(j, "layers", [&](const json& v) {
        edit.layers = boundedListFromJson<LUTLayer>(v, ListBounds::lookLayers, "look layers");
    });
    readTolerantly(j, "smoothing", [&](const json& v) { edit.smoothing = jr::number(v); });
    readTolerantly(j, "keepNeutrals", [&](const json& v) { edit.keepNeutrals = jr::boolean(v); });
    readTolerantly(j, "skinEven", [&](const json& v) { edit.skinEven = jr::number(v); });
    readTolerantly(j, "skinHue", [&](const json& v) { edit.skinHue = jr::number(v); });
    readTolerantly(j, "skinChroma", [&](const json& v) { edit.skinChroma = jr::number(v); });
    return edit;
}

}  // namespace k58
