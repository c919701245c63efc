#include "looks/layer_blend.h"

#include <algorithm>
#include <cmath>

#include "looks/colour_steps.h"

namespace k58 {

const char* rawValue(LayerBlend b) {
    switch (b) {
        case LayerBlend::normal: return "normal";
        case LayerBlend::multiply: return "multiply";
        case LayerBlend::screen: return "screen";
        case LayerBlend::overlay: return "overlay";
        case LayerBlend::softLight: return "softLight";
        case LayerBlend::darken: return "darken";
        case LayerBlend::lighten: return "lighten";
        case LayerBlend::colour: return "colour";
        case LayerBlend::luminosity: return "luminosity";
        case LayerBlend::hue: return "hue";
        case LayerBlend::saturation: return "saturation";
    }
    return "";
}

const char* title(LayerBlend b) {
    switch (b) {
        case LayerBlend::normal: return "Normal";
        case LayerBlend::multiply: return "Multiply";
        case LayerBlend::screen: return "Screen";
        case LayerBlend::overlay: return "Overlay";
        case LayerBlend::softLight: return "Soft Light";
        case LayerBlend::darken: return "Darken";
        case LayerBlend::lighten: return "Lighten";
        case LayerBlend::colour: return "Colour";
        case LayerBlend::luminosity: return "Luminosity";
        case LayerBlend::hue: return "Hue";
        case LayerBlend::saturation: return "Saturation";
    }
    return "";
}

const char* help(LayerBlend b) {
    switch (b) {
        case LayerBlend::normal: return "The layer as it is";
        case LayerBlend::multiply: return "Darkens: only the layer's darker parts show";
        case LayerBlend::screen: return "Lightens: only the layer's lighter parts show";
        case LayerBlend::overlay: return "Adds contrast, keeping the tones below";
        case LayerBlend::softLight: return "A gentler Overlay: a wash of colour or contrast";
        case LayerBlend::darken: return "Whichever is darker, channel by channel";
        case LayerBlend::lighten: return "Whichever is lighter, channel by channel";
        case LayerBlend::colour: return "Only the layer's colour (hue and saturation); the brightness stays";
        case LayerBlend::luminosity: return "Only the layer's brightness; the colours stay";
        case LayerBlend::hue: return "Only the layer's hues";
        case LayerBlend::saturation: return "Only the layer's saturation";
    }
    return "";
}

std::optional<LayerBlend> layerBlendFromRaw(std::string_view raw) {
    for (LayerBlend b : allLayerBlends)
        if (raw == rawValue(b)) return b;
    return std::nullopt;
}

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

double softLight(double b, double t) {
    if (t <= 0.5) return b - (1 - 2 * t) * b * (1 - b);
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
        const double b = looks::clamp01(base[i]), t = looks::clamp01(top[i]);
        switch (mode) {
            case LayerBlend::multiply: out[i] = b * t; break;
            case LayerBlend::screen: out[i] = 1 - (1 - b) * (1 - t); break;
            case LayerBlend::overlay: out[i] = b < 0.5 ? 2 * b * t : 1 - 2 * (1 - b) * (1 - t); break;
            case LayerBlend::softLight: out[i] = softLight(b, t); break;
            default: break;
        }
    }
    return out;
}

}  // namespace k58
