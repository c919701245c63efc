/*
 * Turns slider values into the text shown beside them and holds the fixed table that ties a
 * control's key to its label, its EditSettings member, its numbers and its display style. The
 * table is built on the first call to all() and then shared read-only; find() looks a key up in
 * it. formatValue() works on its arguments alone, so it can be used without the table.
 */
#include "ui/quick_control.h"

#include <cmath>
#include <cstdio>

namespace k58 {

std::string formatValue(ValueStyle style, double v) {
    // snprintf cuts text that doesn't fit, so a huge value is shortened rather than written past
    // the buffer.
    char buf[48];
    switch (style) {
        case ValueStyle::signed_:
        case ValueStyle::temperature: {
            double n = std::round(v);
            if (n == 0) n = 0;  // no "-0"
            // n is whole by now, so n >= 1 picks out the positive numbers: 0.5 rounds to 1 and
            // gives "+1", 0.4 gives "0", and -3 brings its own minus.
            std::snprintf(buf, sizeof buf, n >= 1 ? "+%.0f" : "%.0f", n);
            return buf;
        }
        case ValueStyle::plain: {
            double n = std::round(v);
            if (n == 0) n = 0;
            std::snprintf(buf, sizeof buf, "%.0f", n);
            return buf;
        }
        case ValueStyle::ev: std::snprintf(buf, sizeof buf, "%+.2f EV", v); return buf;
        case ValueStyle::percent: {
            double n = std::round(v);
            if (n == 0) n = 0;
            std::snprintf(buf, sizeof buf, "%.0f%%", n);
            return buf;
        }
        case ValueStyle::stops:
            // Anything nearer zero than 0.05 would print as "+0.0" or "-0.0", so it becomes a bare
            // "0"; 0.04 gives "0" while 0.26 gives "+0.3".
            if (std::fabs(v) < 0.05) return "0";
            std::snprintf(buf, sizeof buf, "%+.1f", v);
            return buf;
    }
    return {};
}

const std::map<std::string, QuickControl, std::less<>>& QuickControl::all() {
    using S = ValueStyle;
    using E = EditSettings;
    // Built once, on first use, and never changed after that, so pointers into it stay good for
    // the rest of the run.
    static const std::map<std::string, QuickControl, std::less<>> controls = [] {
        // A row is the key, the label, the member it edits, the low and high ends, a value between
        // them, and the style formatValue() takes.
        std::vector<QuickControl> list{
            {"exposure", "Exposure", &E::exposure, -4, 4, 0, S::ev},
            {"contrast", "Contrast", &E::contrast, -100, 100, 0, S::signed_},
            {"highlights", "Highlights", &E::highlights, -100, 100, 0, S::signed_},
            {"shadows", "Shadows", &E::shadows, -100, 100, 0, S::signed_},
            {"whites", "Whites", &E::whites, -100, 100, 0, S::signed_},
            {"blacks", "Blacks", &E::blacks, -100, 100, 0, S::signed_},
            {"temp", "Temperature", &E::temp, -100, 100, 0, S::temperature},
            {"tint", "Tint", &E::tint, -100, 100, 0, S::signed_},
            {"vibrance", "Vibrance", &E::vibrance, -100, 100, 0, S::signed_},
            {"saturation", "Saturation", &E::saturation, -100, 100, 0, S::signed_},
            {"texture", "Texture", &E::texture, -100, 100, 0, S::signed_},
            {"clarity", "Clarity", &E::clarity, -100, 100, 0, S::signed_},
            {"dehaze", "Dehaze", &E::dehaze, -100, 100, 0, S::signed_},
            {"sharpening", "Sharpening", &E::sharpening, 0, 100, 25, S::plain},
            {"noiseReduction", "Noise reduction", &E::noiseReduction, 0, 100, 0, S::plain},
            {"strength", "Look strength", &E::strength, 0, 150, 100, S::percent},
            {"warmth", "Warmth", &E::warmth, -100, 100, 0, S::signed_},
            {"fade", "Fade", &E::fade, 0, 100, 0, S::plain},
            {"skin", "Protect skin tones", &E::skin, 0, 100, 0, S::plain},
            {"stockAmount", "Stock shift", &E::stockAmount, 0, 100, 60, S::plain},
            {"filmExposure", "Rated at", &E::filmExposure, -2, 3, 0, S::stops},
            {"push", "Push / pull", &E::push, -2, 3, 0, S::stops},
            {"density", "Density", &E::density, 0, 100, 0, S::plain},
            {"colorSeparation", "Colour separation", &E::colorSeparation, 0, 100, 0, S::plain},
            {"edgeEffect", "Edge effect", &E::edgeEffect, 0, 100, 0, S::plain},
            {"grain", "Grain", &E::grain, 0, 100, 18, S::plain},
            {"grainSize", "Grain size", &E::grainSize, 0, 100, 35, S::plain},
            {"grainSoftness", "Grain softness", &E::grainSoftness, 0, 100, 15, S::plain},
            {"halation", "Halation", &E::halation, 0, 100, 12, S::plain},
            {"halationSize", "Halation size", &E::halationSize, 0, 100, 40, S::plain},
            {"bloom", "Bloom", &E::bloom, 0, 100, 0, S::plain},
            {"printerRed", "Printer red", &E::printerRed, -12, 12, 0, S::signed_},
            {"printerGreen", "Printer green", &E::printerGreen, -12, 12, 0, S::signed_},
            {"printerBlue", "Printer blue", &E::printerBlue, -12, 12, 0, S::signed_},
            {"toningAmount", "Toning", &E::toningAmount, 0, 100, 60, S::plain},
            {"paperTone", "Paper tone", &E::paperTone, -100, 100, 0, S::signed_},
            {"vignette", "Vignette", &E::vignette, 0, 100, 20, S::plain},
        };
        std::map<std::string, QuickControl, std::less<>> out;
        // The pair copies the key before it moves the control in, so c.key is still whole when
        // read. A repeated key would keep its first row, and walking the map follows key order,
        // not the order above.
        for (auto& c : list) out.emplace(c.key, std::move(c));
        return out;
    }();
    return controls;
}

// An unknown key gives nullptr. The map's transparent comparison lets the string_view be looked up
// without making a std::string.
const QuickControl* QuickControl::find(std::string_view key) {
    auto it = all().find(key);
    return it == all().end() ? nullptr : &it->second;
}

}  // namespace k58
