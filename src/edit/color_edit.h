#pragma once
// The Colour tab's edit: colour pins, five hue curves, a colour harmony, skin evening and
// look layers, all in OKLCh (lightness 0…1, chroma in OKLab units, hue in degrees 0…360).
// Records only; compiling and evaluating them on colours lives in the colour library.
//
// JSON: toJson/fromJson beside each record, as for the recipe's other records
// (edit/sub_records.h); read with decodeJson<T>(j). Reading follows three regimes:
// ColorEdit is tolerant per key (anything unreadable takes its default), ColorPin takes
// defaults for missing or null keys but fails on a wrong value, and HueCurves, Harmony,
// HueShift and LUTLayer are strict. Failures throw jsonread::JsonDecodeError.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "edit/enums.h"
#include "edit/sub_records.h"
#include "platform/uuid.h"

namespace k58 {

// ---- Enumerations --------------------------------------------------------------------
// Each has its table in EnumNames<E> (edit/enums.h), so rawValue, fromRawValue, allCases
// and label come from there.

// Which colours a pin reaches. Stored under its case name.
enum class PinRange : std::uint8_t { colour, hue, tone, all };
// The tool a drag on the selected pin works with (app state, never stored in an edit).
enum class PinTool : std::uint8_t { move, lift, twist, contrast, gather };
// The five hue curves; integer raw values 0...4, never stored.
enum class HueCurveKind : std::uint8_t { hueHue, hueSat, hueLum, lumSat, satSat };
// A colour harmony scheme. Stored under its case name.
enum class HarmonyScheme : std::uint8_t { none, complementary, analogous, triadic, split };

template <> struct EnumNames<PinRange> {
    static constexpr std::array<const char*, 4> raw{"colour", "hue", "tone", "all"};
    static constexpr std::array<const char*, 4> label{"Colour", "Hue", "Tone", "All"};
};
template <> struct EnumNames<PinTool> {
    static constexpr std::array<const char*, 5> raw{"move", "lift", "twist", "contrast", "gather"};
    static constexpr std::array<const char*, 5> label{"Move", "Lift", "Twist", "Contrast", "Gather"};
};
template <> struct EnumNames<HueCurveKind> {
    static constexpr std::array<const char*, 5> label{"Hue vs hue", "Hue vs saturation", "Hue vs lightness",
                                                      "Lightness vs saturation", "Saturation vs saturation"};
};
template <> struct EnumNames<HarmonyScheme> {
    static constexpr std::array<const char*, 5> raw{"none", "complementary", "analogous", "triadic", "split"};
    // The schemes have no display titles of their own; the stored names stand in.
    static constexpr std::array<const char*, 5> label = raw;
};

constexpr std::string_view title(PinRange r) { return label(r); }
constexpr std::string_view title(PinTool t) { return label(t); }
constexpr std::string_view title(HueCurveKind k) { return label(k); }

// The keyboard key that selects a pin tool, and its symbol image name.
std::string_view key(PinTool tool);
std::string_view symbol(PinTool tool);

constexpr int rawValue(HueCurveKind k) { return int(k); }
constexpr std::optional<HueCurveKind> hueCurveKindFromRaw(int raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return HueCurveKind(raw);
}

// The scheme's target hues around key hue `key`, each brought into 0...360; empty for none.
std::vector<double> targets(HarmonyScheme scheme, double key);

// ---- Records -------------------------------------------------------------------------

// One colour point: the OKLCh colour it was placed on, its moves and its reach.
struct ColorPin {
    Uuid id = Uuid::random();
    double l = 0.5;
    double c = 0;
    double h = 0;
    double dL = 0;
    double dC = 0;
    double dH = 0;
    double contrast = 0;  // percent, may be negative
    PinRange range = PinRange::colour;
    double hueWidth = 28;
    double chromaWidth = 0.07;
    double lightWidth = 0.28;
    double softness = 60;  // percent
    double gather = 0;     // percent
    bool enabled = true;
    std::string name;
    std::optional<Point> spot;  // where on the picture it was sampled, top-left origin

    // A new pin on the OKLCh colour `lch`; near-grey colours (c < 0.03) get a narrower reach.
    static ColorPin at(const std::array<double, 3>& lch, std::optional<Point> spot = {});

    // (l, c, h) after the moves: lightness clamped to 0…1, chroma floored at 0, hue wrapped.
    std::array<double, 3> target() const;
    // Whether the pin changes anything; range, widths and softness alone do not count.
    bool isMoved() const;

    friend bool operator==(const ColorPin&, const ColorPin&) = default;
};

// Five curves of (x, y) points; y is a change in −1…1, 0 meaning none. Unsorted as stored.
struct HueCurves {
    using Points = std::vector<Point>;
    Points hueHue;
    Points hueSat;
    Points hueLum;
    Points lumSat;
    Points satSat;

    const Points& operator[](HueCurveKind kind) const;
    Points& operator[](HueCurveKind kind);

    static bool isFlat(const Points& points);  // empty, or every |y| < 1e-6
    bool isNeutral() const;                    // all five flat

    friend bool operator==(const HueCurves&, const HueCurves&) = default;
};

// One colour family's move toward the nearest scheme hue.
struct HueShift {
    double hue = 0;    // the family's hue, degrees
    double shift = 0;  // degrees, −70…70
    double width = 0;  // degrees, 18…50

    friend bool operator==(const HueShift&, const HueShift&) = default;
};

struct Harmony {
    HarmonyScheme scheme = HarmonyScheme::none;
    double keyHue = 55;
    double amount = 60;  // percent
    bool protectSkin = true;
    // The moves measured on the photo when the harmony was set, kept so the edit renders
    // the same on any photo.
    std::vector<HueShift> shifts;

    // A scheme, some amount and at least one real move.
    bool isActive() const;

    friend bool operator==(const Harmony&, const Harmony&) = default;
};

// A look laid over the grade.
struct LUTLayer {
    Uuid id = Uuid::random();
    std::string lookID;
    double amount = 50;  // percent

    friend bool operator==(const LUTLayer&, const LUTLayer&) = default;
};

struct ColorEdit {
    std::vector<ColorPin> pins;
    HueCurves curves;
    Harmony harmony;
    std::vector<LUTLayer> layers;
    double smoothing = 0;  // percent
    bool keepNeutrals = true;
    double skinEven = 0;  // percent
    double skinHue = 58;
    double skinChroma = 0.075;

    // Whether the edit changes no colour; smoothing and keepNeutrals play no part.
    bool isNeutral() const;

    friend bool operator==(const ColorEdit&, const ColorEdit&) = default;
};

// ---- JSON ----------------------------------------------------------------------------

nlohmann::json toJson(PinRange);
PinRange fromJson(const nlohmann::json&, PinRange*);
nlohmann::json toJson(HarmonyScheme);
HarmonyScheme fromJson(const nlohmann::json&, HarmonyScheme*);

nlohmann::json toJson(const ColorPin&);
ColorPin fromJson(const nlohmann::json&, ColorPin*);  // defaults for missing or null keys
nlohmann::json toJson(const HueCurves&);
HueCurves fromJson(const nlohmann::json&, HueCurves*);  // strict
nlohmann::json toJson(const HueShift&);
HueShift fromJson(const nlohmann::json&, HueShift*);  // strict
nlohmann::json toJson(const Harmony&);
Harmony fromJson(const nlohmann::json&, Harmony*);  // strict
nlohmann::json toJson(const LUTLayer&);
LUTLayer fromJson(const nlohmann::json&, LUTLayer*);  // strict
nlohmann::json toJson(const ColorEdit&);
ColorEdit fromJson(const nlohmann::json&, ColorEdit*);  // tolerant per key; fails only on a non-object

// Per-key tolerance, shared by the records that read that way: runs `read` on the member
// `key` when it is present and not null, and swallows a decoding failure, so the field
// `read` would have set keeps its default. `read` should assign only once it has succeeded.
void readTolerantly(const nlohmann::json& object, const char* key,
                    const std::function<void(const nlohmann::json&)>& read);

}  // namespace k58
