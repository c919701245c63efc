#pragma once
// The local-adjustment layers of an edit: each layer combines parts (found content, brush
// strokes, gradients, colour, lightness or depth bands) into one selection and applies its
// own adjustments inside it. Records only; drawing masks and compositing is the engine's.
//
// Points are normalised source coordinates (0...1, origin top left, y downwards); radii and
// brush sizes are fractions of the source's long edge.
//
// JSON: toJson/fromJson beside each record, as for the recipe's other records
// (edit/sub_records.h). Unlike those, these read tolerantly: a missing, null or ill-typed
// key keeps its default; only a part's "kind" is required, and an unreadable part is left
// out of its layer's part list alone. Failures throw jsonread::JsonDecodeError.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "edit/color_edit.h"
#include "edit/enums.h"
#include "edit/sub_records.h"
#include "platform/uuid.h"

namespace k58 {

struct EditSettings;  // edit/edit_settings.h

// One part of a mask layer. Every part stores every field whatever its kind; each kind
// reads only its own.
struct MaskPart {
    enum class Kind : std::uint8_t { subject, people, background, sky, brush, linear, radial, colour, luminance, depth };
    // How a part combines with what the parts before it selected.
    enum class Mode : std::uint8_t { add, subtract, intersect };

    // A new part of `kind` with a fresh id and every field at its default; the feather
    // depends on the kind.
    explicit MaskPart(Kind kind);

    Uuid id = Uuid::random();
    Kind kind;
    Mode mode = Mode::add;
    bool invert = false;
    double feather = 50;                      // brush, radial, colour, luminance, depth
    std::vector<BrushLayer::Stroke> strokes;  // brush
    Point p0{0.5, 0.08};                      // linear: where the effect is full
    Point p1{0.5, 0.45};                      // linear: where it has faded to nothing
    Point center{0.5, 0.5};                   // radial
    double rx = 0.22;
    double ry = 0.22;
    double angle = 0;  // degrees, clockwise as seen on the photo
    double low = 0;    // luminance band, percent of lightness
    double high = 30;
    double l = 0.6;  // colour range: the picked OKLCh colour and the reach around it
    double c = 0.08;
    double h = 50;
    double hueWidth = 25;
    double chromaWidth = 0.08;
    double lightWidth = 0.35;
    double near = 0;  // depth band, percent of the photo's depth range (0 = nearest)
    double far = 40;
    std::vector<int> instances;  // subject: chosen instance indices; empty is the whole subject

    friend bool operator==(const MaskPart&, const MaskPart&) = default;
};

template <> struct EnumNames<MaskPart::Kind> {
    static constexpr std::array<const char*, 10> raw{"subject", "people", "background", "sky",    "brush",
                                                     "linear",  "radial", "colour",     "luminance", "depth"};
    static constexpr std::array<const char*, 10> label{"Subject", "People",          "Background",
                                                       "Sky",     "Brush",           "Linear gradient",
                                                       "Radial gradient", "Colour range", "Luminance range",
                                                       "Depth"};
};
template <> struct EnumNames<MaskPart::Mode> {
    static constexpr std::array<const char*, 3> raw{"add", "subtract", "intersect"};
    static constexpr std::array<const char*, 3> label{"Add", "Subtract", "Intersect"};
};

constexpr std::string_view title(MaskPart::Kind k) { return label(k); }
constexpr std::string_view title(MaskPart::Mode m) { return label(m); }
std::string_view shortTitle(MaskPart::Kind kind);  // the compact name on buttons
std::string_view symbol(MaskPart::Kind kind);      // symbol image names
std::string_view symbol(MaskPart::Mode mode);
std::string_view help(MaskPart::Kind kind);  // the help text of the kind's button

// What a layer does inside its mask. The record does not clamp.
struct LayerAdjust {
    double exposure = 0;  // stops
    double contrast = 0;
    double highlights = 0;
    double shadows = 0;
    double temp = 0;
    double tint = 0;
    double saturation = 0;
    double vibrance = 0;
    double hue = 0;  // degrees
    double tintHue = 40;
    double tintAmount = 0;  // 0 is no wash
    double clarity = 0;
    double sharpness = 0;
    CurveSet curve;
    ColorEdit colour;

    // Whether the adjustments change nothing. The wash hue without an amount, and the colour
    // edit's look layers, smoothing, keepNeutrals and skin target, do not count.
    bool isNeutral() const;
    // A default recipe carrying only what the layer changes in colour, for baking into the
    // layer's colour cube: contrast, saturation, vibrance, the tone curves, the hue turn as
    // mixer bands, the wash as grading wheels, and the colour edit's pins, hue curves and
    // keepNeutrals. The rest (exposure, light, white balance, detail) is applied outside.
    EditSettings colourSettings() const;

    friend bool operator==(const LayerAdjust&, const LayerAdjust&) = default;
};

// One local-adjustment layer of an edit.
struct MaskLayer {
    Uuid id = Uuid::random();
    std::string name = "Mask";
    bool enabled = true;
    double opacity = 100;         // percent
    std::vector<MaskPart> parts;  // combined first to last
    double feather = 0;           // 0...100
    double expand = 0;            // -100...100
    double snap = 0;              // 0...100, 0 is off
    bool invert = false;
    LayerAdjust adjust;

    // Whether the layer is enabled and has a part of `kind`, whatever the part's mode,
    // inversion or the layer's opacity: what the recipe's auxiliary-mask needs are made of.
    bool uses(MaskPart::Kind kind) const;
    // Whether the layer is enabled and has a subject part with chosen instances.
    bool needsInstances() const;

    friend bool operator==(const MaskLayer&, const MaskLayer&) = default;
};

nlohmann::json toJson(MaskPart::Kind);
MaskPart::Kind fromJson(const nlohmann::json&, MaskPart::Kind*);
nlohmann::json toJson(MaskPart::Mode);
MaskPart::Mode fromJson(const nlohmann::json&, MaskPart::Mode*);

nlohmann::json toJson(const MaskPart&);
MaskPart fromJson(const nlohmann::json&, MaskPart*);  // fails without a readable "kind"
nlohmann::json toJson(const LayerAdjust&);
LayerAdjust fromJson(const nlohmann::json&, LayerAdjust*);  // fails only on a non-object
nlohmann::json toJson(const MaskLayer&);
MaskLayer fromJson(const nlohmann::json&, MaskLayer*);  // fails only on a non-object
// The recipe's "masks" list.
nlohmann::json toJson(const std::vector<MaskLayer>&);
std::vector<MaskLayer> fromJson(const nlohmann::json&, std::vector<MaskLayer>*);

}  // namespace k58
