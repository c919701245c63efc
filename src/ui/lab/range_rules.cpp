/*
 * Turns a layer range into what the editor shows: the header's state, the slider texts and the
 * shading of the tones bar. The functions keep no state.
 */
#include "ui/lab/range_rules.h"

#include <algorithm>
#include <cmath>

#include "ui/lab/lab_editor_rules.h"

namespace k58::lab {

RangeRules::Header RangeRules::header(const LayerRange& range, bool open, bool hasPick, bool hasShowWhere) {
    const bool limited = !everywhere(range);
    return Header{.controls = open || limited,
                  .chevronDown = open || limited,
                  .pickButton = hasPick,
                  .eyeButton = limited && hasShowWhere,
                  .everywhereButton = limited};
}

std::string RangeRules::hueWidthText(double degrees) {
    if (!std::isfinite(degrees)) return wholeText(degrees);
    if (degrees < 1) return "all";
    return "±" + wholeText(degrees) + "°";
}

std::string RangeRules::chromaText(double shown) {
    if (!std::isfinite(shown)) return wholeText(shown);
    return shown < 1 ? "off" : wholeText(shown);
}

double RangeRules::bandVeil(const LayerRange& range, int band) {
    const double v = double(band) / double(toneBands - 1);
    LayerRange tones = range;
    // The bands are greys, so a chroma or hue limit left in place could veil them whatever the
    // tonal window says.
    tones.hueWidth = 0;
    tones.minChroma = 0;
    const double w = tones.weight(Vec3{v, v, v});
    // std::clamp would pass a NaN through, so a weight that is not finite gets the full veil.
    if (!std::isfinite(w)) return 0.75;
    return 0.75 * (1 - std::clamp(w, 0.0, 1.0));
}

}  // namespace k58::lab
