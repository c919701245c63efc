#pragma once
// One layer of a layered look: what it does (its kind and the record for that kind), how
// it is laid over the colour below (blend and amount) and where it acts (its range).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "colour/color_space.h"
#include "edit/look_recipe.h"
#include "looks/basic_adjust.h"
#include "looks/colour_shift.h"
#include "looks/layer_blend.h"
#include "looks/mono_mix.h"
#include "platform/uuid.h"

namespace k58 {

struct LookStack;

enum class LayerKind { look, adjust, colour, gradient, snapshot, mix, shift, curves, mono };

inline constexpr std::array<LayerKind, 9> allLayerKinds{LayerKind::look,     LayerKind::adjust, LayerKind::colour,
                                                        LayerKind::gradient, LayerKind::snapshot, LayerKind::mix,
                                                        LayerKind::shift,    LayerKind::curves, LayerKind::mono};
// The kinds offered for a new layer, in menu order.
inline constexpr std::array<LayerKind, 7> addableLayerKinds{LayerKind::look,  LayerKind::adjust, LayerKind::mono,
                                                            LayerKind::shift, LayerKind::curves, LayerKind::colour,
                                                            LayerKind::gradient};

const char* rawValue(LayerKind);
std::optional<LayerKind> layerKindFromRaw(std::string_view raw);

// The tonal and colour window a layer acts in; the starting values let everything through.
struct LayerRange {
    double tonesLow = 0;
    double tonesHigh = 1;
    double softness = 0.15;
    double hue = 0;
    double hueWidth = 0;
    double minChroma = 0;

    // 0…1: tonal window × hue window (gated by chroma) × chroma gate, on an encoded colour.
    double weight(const Vec3& encoded) const;
    // Whether the range lets every colour through (so the evaluator may drop it).
    bool coversEverything() const { return tonesLow <= 0 && tonesHigh >= 1 && hueWidth == 0 && minChroma == 0; }

    friend bool operator==(const LayerRange&, const LayerRange&) = default;
};

// Up to four whole looks at the corners of a pad, weighted by the puck's position.
struct LookMix {
    std::vector<LookStack> corners;  // only the first four take part
    double x = 0;
    double y = 0;
    // The weight of corners 0…3 at the puck.
    std::array<double, 4> weights() const { return {(1 - x) * (1 - y), x * (1 - y), (1 - x) * y, x * y}; }
    friend bool operator==(const LookMix&, const LookMix&);
};

struct LookLayer {
    Uuid id = Uuid::random();
    std::string name = "Layer";
    LayerKind kind = LayerKind::adjust;
    std::optional<std::string> lookID;
    LookRecipe recipe;
    std::vector<double> fill{0.85, 0.55, 0.3};
    std::vector<std::vector<double>> gradient{{0.05, 0.12, 0.2}, {0.98, 0.9, 0.75}};
    LayerBlend blend = LayerBlend::normal;
    double amount = 100;
    LayerRange range;
    bool enabled = true;
    std::optional<Uuid> group;
    std::string note;
    std::optional<LookMix> mix;
    std::optional<ColourShift> shift;
    std::optional<ColourCurves> curves;
    BasicAdjust basic;
    std::optional<MonoMix> mono;

    LookLayer() = default;
    // A new layer with a fresh id; shift, curves and mono layers get their zero record.
    LookLayer(std::string name, LayerKind kind);

    // The gradient entries of exactly three numbers, in order.
    std::vector<Vec3> gradientStops() const;

    friend bool operator==(const LookLayer&, const LookLayer&) = default;
};

// Strict: all six keys.
nlohmann::json toJson(const LayerRange&);
LayerRange fromJson(const nlohmann::json&, LayerRange*);
// Strict: corners, x and y.
nlohmann::json toJson(const LookMix&);
LookMix fromJson(const nlohmann::json&, LookMix*);
// Forgiving per key; throws jsonread::JsonDecodeError only for a value that is not an object.
nlohmann::json toJson(const LookLayer&);
LookLayer fromJson(const nlohmann::json&, LookLayer*);

}  // namespace k58

// LookMix holds whole stacks; users of a layer get the complete stack type with it.
#include "looks/look_stack.h"
