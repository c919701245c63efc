/*
 * Holds the table of built-in dials, turns dial values into text, and reads or edits custom dials
 * in a look stack passed in by the caller. Custom dials are matched by id, and an id that is not
 * found is no error.
 */
#include "ui/lab/dials_bar_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace k58 {

// The table is built once and lives as long as the program, so references to its entries stay
// valid. Its order is the order on screen.
const std::array<BuiltInDial, 5>& builtInDials() {
    static const std::array<BuiltInDial, 5> dials{{
        {"Amount", &LookDials::amount, {0, 150}, 100, true, "How much of the whole look"},
        {"Tone", &LookDials::tone, {0, 150}, 100, true, "How much of its brightness changes (contrast, matte blacks…)"},
        {"Colour", &LookDials::colour, {0, 150}, 100, true, "How much of its colour changes (hues, tints)"},
        {"Saturation", &LookDials::saturation, {-100, 100}, 0, false, "Richer or quieter colours, after the layers"},
        {"Warmth", &LookDials::warmth, {-100, 100}, 0, false, "Warmer or cooler, after the layers"},
    }};
    return dials;
}

std::string dialStep(const std::string& title) { return "Dial " + title; }

std::string dialNumber(double value) {
    if (!std::isfinite(value)) return "\u2013";
    double n = std::round(value);
    if (n == 0) n = 0;  // no "-0"
    // snprintf cuts off a number too long for the buffer instead of overrunning it.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.0f", n);
    return buf;
}

std::string dialText(double value, bool percent) {
    if (!std::isfinite(value)) return "\u2013";
    // With percent, 99.5 becomes "100%".
    return percent ? dialNumber(value) + "%" : signedText(value);
}

double customDialValue(const LookStack& stack, const Uuid& dial) {
    for (const CustomDial& d : stack.customDials)
        if (d.id == dial) return d.value;
    return customDialDefault;
}

void setCustomDialValue(LookStack& stack, const Uuid& dial, double value) {
    for (CustomDial& d : stack.customDials)
        if (d.id == dial) {
            // The value is stored as given, without clamping it to customDialRange.
            d.value = value;
            return;
        }
}

void removeCustomDial(LookStack& stack, const Uuid& dial) {
    std::erase_if(stack.customDials, [&](const CustomDial& d) { return d.id == dial; });
}

std::string customDialHelp(const LookStack& stack, const CustomDial& dial) {
    std::string names;
    for (const DialLink& link : dial.links) {
        const auto layer = std::find_if(stack.layers.begin(), stack.layers.end(),
                                        [&](const LookLayer& l) { return l.id == link.layer; });
        // Links to layers no longer in the stack are skipped: "Fade", a removed layer and "Grain"
        // give "Turns: Fade, Grain". With no layer left, only "Turns: " remains.
        if (layer == stack.layers.end()) continue;
        if (!names.empty()) names += ", ";
        names += layer->name;
    }
    return "Turns: " + names;
}

}  // namespace k58
