/*
 * Names the layer blend modes and computes them for one pair of encoded colours. A constant table
 * backs the raw names, titles and help texts, and the raw names are searched to turn text back
 * into a mode. The blend itself splits three ways: normal, darken and lighten use the colours as
 * given, four modes go through OKLCh, and the rest work channel by channel on clamped values. The
 * result is the blend at full strength, with no opacity applied.
 */
#include "looks/layer_blend.h"
#include "platform/enum_rows.h"

#include <algorithm>
#include <cmath>

#include "looks/colour_steps.h"

namespace k58 {

namespace {

struct BlendRow {
    LayerBlend value;
    const char* raw;
    const char* title;
    const char* help;
};
// The raw text is what layerBlendFromRaw matches, so changing one stops the old text from being
// recognised. Titles and help take no part in that.
constexpr std::array<BlendRow, 11> blendRows{{
    {LayerBlend::normal, "normal", "Normal", "The layer as it is"},
    {LayerBlend::multiply, "multiply", "Multiply", "Darkens: only the layer's darker parts show"},
    {LayerBlend::screen, "screen", "Screen", "Lightens: only the layer's lighter parts show"},
    {LayerBlend::overlay, "overlay", "Overlay", "Adds contrast, keeping the tones below"},
    {LayerBlend::softLight, "softLight", "Soft Light", "A gentler Overlay: a wash of colour or contrast"},
    {LayerBlend::darken, "darken", "Darken", "Whichever is darker, channel by channel"},
    {LayerBlend::lighten, "lighten", "Lighten", "Whichever is lighter, channel by channel"},
    {LayerBlend::colour, "colour", "Colour", "Only the layer's colour (hue and saturation); the brightness stays"},
    {LayerBlend::luminosity, "luminosity", "Luminosity", "Only the layer's brightness; the colours stay"},
    {LayerBlend::hue, "hue", "Hue", "Only the layer's hues"},
    {LayerBlend::saturation, "saturation", "Saturation", "Only the layer's saturation"},
}};
// The rows must follow the enum's order; one out of place stops the build.
static_assert(inEnumOrder(blendRows));

}  // namespace

const char* rawValue(LayerBlend b) { return textOf(blendRows, b, &BlendRow::raw); }

const char* title(LayerBlend b) { return textOf(blendRows, b, &BlendRow::title); }

const char* help(LayerBlend b) { return textOf(blendRows, b, &BlendRow::help); }

std::optional<LayerBlend> layerBlendFromRaw(std::string_view raw) {
    for (LayerBlend b : allLayerBlends)
        if (raw == rawValue(b)) return b;
    return std::nullopt;
}

// Built on the first call and kept for the whole run, so the reference stays valid. A new mode
// must be added here by hand to appear in the menu.
const std::vector<std::vector<LayerBlend>>& layerBlendMenuOrder() {
    static const std::vector<std::vector<LayerBlend>> order{
        {LayerBlend::normal},
        {LayerBlend::colour, LayerBlend::luminosity, LayerBlend::hue, LayerBlend::saturation},
        {LayerBlend::multiply, LayerBlend::darken},
        {LayerBlend::screen, LayerBlend::lighten},
        {LayerBlend::overlay, LayerBlend::softLight}};
    return order;
}

namespace {

// Both values must be in 0…1. A top of 0.5 leaves the base as it is in either branch; with a base
// of 0.5, a top of 0.25 gives 0.375.
double softLight(double b, double t) {
    if (t <= 0.5) return b - (1 - 2 * t) * b * (1 - b);
    // The polynomial replaces the square root in the darks, where the root's slope grows without
    // bound. They meet at 0.25, where both give 0.5.
    const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    return b + (2 * t - 1) * (d - b);
}

// Lightness, chroma and hue taken from base or top as the mode says, in OKLCh.
Vec3 blendOKLCh(const Vec3& base, const Vec3& top, LayerBlend mode) {
    const Vec3 cb = looks::clamp01(base);
    const Vec3 lb = CS::toOKLab(CS::toLinear(cb));
    const Vec3 lt = CS::toOKLab(CS::toLinear(looks::clamp01(top)));
    const double Cb = std::sqrt(lb[1] * lb[1] + lb[2] * lb[2]);
    const double Ct = std::sqrt(lt[1] * lt[1] + lt[2] * lt[2]);
    const double hb = looks::hueOf(lb[1], lb[2]);
    // A nearly grey top has no dependable hue, so the base's is kept. Otherwise rounding noise
    // could turn the base to an arbitrary colour in hue mode.
    const double ht = Ct <= 0.002 ? hb : looks::hueOf(lt[1], lt[2]);
    double L = lb[0], C = Cb, h = hb;
    switch (mode) {
        case LayerBlend::colour: C = Ct; h = ht; break;
        case LayerBlend::luminosity: L = lt[0]; break;
        case LayerBlend::hue: h = ht; break;
        case LayerBlend::saturation: C = Ct; break;
        default: break;
    }
    C = std::max(C, 0.0);
    const double rad = h * std::numbers::pi / 180;
    const Vec3 out = looks::okLabToEncoded({L, C * std::cos(rad), C * std::sin(rad)});
    // What clamping took from the base goes back on: a red of 1.2 is blended as 1, and a result of
    // 0.7 then becomes 0.9.
    return {out[0] + base[0] - cb[0], out[1] + base[1] - cb[1], out[2] + base[2] - cb[2]};
}

}  // namespace

Vec3 blendColours(const Vec3& base, const Vec3& top, LayerBlend mode) {
    Vec3 out{};
    switch (mode) {
        case LayerBlend::normal: return top;
        case LayerBlend::darken:
            for (int i = 0; i < 3; ++i) out[i] = std::min(base[i], top[i]);
            return out;
        case LayerBlend::lighten:
            for (int i = 0; i < 3; ++i) out[i] = std::max(base[i], top[i]);
            return out;
        case LayerBlend::colour:
        case LayerBlend::luminosity:
        case LayerBlend::hue:
        case LayerBlend::saturation: return blendOKLCh(base, top, mode);
        default: break;
    }
    for (int i = 0; i < 3; ++i) {
        // Beyond 1 the formulas turn round: screening 1.5 with 1.5 would give 0.75, darker than
        // either.
        const double b = looks::clamp01(base[i]), t = looks::clamp01(top[i]);
        switch (mode) {
            case LayerBlend::multiply: out[i] = b * t; break;
            case LayerBlend::screen: out[i] = 1 - (1 - b) * (1 - t); break;
            // The base picks the branch, and both give the top's value at a base of 0.5, so there
            // is no jump. A top of 0.5 leaves any base unchanged.
            case LayerBlend::overlay: out[i] = b < 0.5 ? 2 * b * t : 1 - 2 * (1 - b) * (1 - t); break;
            case LayerBlend::softLight: out[i] = softLight(b, t); break;
            default: break;
        }
    }
    return out;
}

}  // namespace k58
