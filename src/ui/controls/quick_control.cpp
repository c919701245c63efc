/*
 * Builds a lookup of controls by field name from the slider field table and writes values as text.
 * The table is read once, on the first lookup, and quickStyle turns each row's panel format into
 * one of the fewer ValueStyle forms. formatValue takes such a style with a number and gives the
 * text.
 */
#include "ui/controls/quick_control.h"

#include <cmath>
#include <cstdio>

namespace k58 {

std::string formatValue(ValueStyle style, double v) {
    char buf[48];
    switch (style) {
        case ValueStyle::signed_:
        case ValueStyle::temperature: {
            double n = std::round(v);
            if (n == 0) n = 0;  // no "-0"
            // The plus needs a rounded value of at least 1: 0.4 gives "0", 12.4 gives "+12", and a
            // negative number brings its own hyphen.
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
            // Without this cut a tiny value would print as "+0.0" or "-0.0"; 0.04 gives "0", 0.05
            // already gives "+0.1".
            if (std::fabs(v) < 0.05) return "0";
            std::snprintf(buf, sizeof buf, "%+.1f", v);
            return buf;
    }
    return {};
}

ValueStyle quickStyle(FieldFormat format) {
    switch (format) {
        case FieldFormat::signed_:
        case FieldFormat::points:
        case FieldFormat::paperTone:
        case FieldFormat::shift: return ValueStyle::signed_;
        case FieldFormat::ev: return ValueStyle::ev;
        case FieldFormat::percent: return ValueStyle::percent;
        case FieldFormat::boxSpeed: return ValueStyle::stops;
        case FieldFormat::temperature: return ValueStyle::temperature;
        case FieldFormat::plain:
        case FieldFormat::noise:
        case FieldFormat::grade:
        case FieldFormat::halationColour:
        case FieldFormat::falloff:
        case FieldFormat::degrees: break;
    }
    return ValueStyle::plain;
}

const std::map<std::string, QuickControl, std::less<>>& QuickControl::all() {
    // Built on the first call and not changed afterwards, so the pointers find hands out stay
    // valid. If a name occurs twice in the table, emplace keeps the first row.
    static const std::map<std::string, QuickControl, std::less<>> controls = [] {
        std::map<std::string, QuickControl, std::less<>> out;
        for (const FieldSlider& f : fieldSliders())
            if (!f.quickTitle.empty())
                out.emplace(std::string(f.name), QuickControl{std::string(f.name), std::string(f.quickTitle), f.field,
                                                              f.lower, f.upper, f.defaultValue, quickStyle(f.format)});
        return out;
    }();
    return controls;
}

const QuickControl* QuickControl::find(std::string_view key) {
    auto it = all().find(key);
    return it == all().end() ? nullptr : &it->second;
}

}  // namespace k58
