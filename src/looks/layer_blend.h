#pragma once
// How a layer's (or a group's) result is laid over the colour below it.
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "colour/color_space.h"

namespace k58 {

enum class LayerBlend { normal, multiply, screen, overlay, softLight, darken, lighten, colour, luminosity, hue, saturation };

inline constexpr std::array<LayerBlend, 11> allLayerBlends{
    LayerBlend::normal, LayerBlend::multiply, LayerBlend::screen,     LayerBlend::overlay,
    LayerBlend::softLight, LayerBlend::darken, LayerBlend::lighten,   LayerBlend::colour,
    LayerBlend::luminosity, LayerBlend::hue,  LayerBlend::saturation};

const char* rawValue(LayerBlend);  // also its id
const char* title(LayerBlend);
const char* help(LayerBlend);
// Exactly the raw names, case-sensitive.
std::optional<LayerBlend> layerBlendFromRaw(std::string_view raw);
// The blend menu, in five sections; every mode once.
const std::vector<std::vector<LayerBlend>>& layerBlendMenuOrder();

// The blend of `top` over `base` (encoded colours). Multiply, screen, overlay and soft light
// clamp both first; darken and lighten compare as they are; the four OKLCh modes clamp,
// swap lightness, chroma or hue, and add back what clamping took from the base.
Vec3 blendColours(const Vec3& base, const Vec3& top, LayerBlend mode);

}  // namespace k58
