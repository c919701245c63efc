#pragma once
// The range editor's rules apart from its widget: when a range counts as everywhere, what
// the folded header shows, the sliders' scales and texts, and the shades of the tones bar.
#include <array>
#include <string>

#include "looks/look_layer.h"

namespace k58::lab {

struct RangeRules {
    // The range "Everywhere" writes.
    static LayerRange neutral() { return LayerRange{}; }
    // Every tone, every hue and every chroma: softness and hue play no part.
    static bool everywhere(const LayerRange& r) { return r.coversEverything(); }

    struct Header {
        bool controls;      // the sliders are shown
        bool chevronDown;   // otherwise it points right
        bool pickButton;
        bool eyeButton;
        bool everywhereButton;
    };
    static Header header(const LayerRange& range, bool open, bool hasPick, bool hasShowWhere);

    // "Only colours over" shows minChroma as a share of 0.15.
    static double chromaShown(double minChroma) { return minChroma / 0.15 * 100; }
    static double chromaStored(double shown) { return shown / 100 * 0.15; }
    // "all" below 1°, else "±30°".
    static std::string hueWidthText(double degrees);
    // "off" below 1, else the whole number.
    static std::string chromaText(double shown);
    // "Around" is shown from a width of 1°.
    static bool showsAround(const LayerRange& r) { return r.hueWidth >= 1; }

    static constexpr int toneBands = 64;
    // The black veil over band i of the tones bar: 0.75 × (1 − the tonal weight of its grey).
    static double bandVeil(const LayerRange& range, int band);
};

}  // namespace k58::lab
