/*
 * Converts between a slider's value, its text and its place on the tape. position maps a value to
 * x, and ticks places its marks through it; dragged goes the other way, from a movement to a
 * value, over the same usable width. Drags and nudges end clamped to the range. ScrollNudge alone
 * keeps state, the fraction of a step left from earlier events.
 */
#include "ui/controls/slider_maths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>

namespace k58 {

namespace {

// Rounds half away from zero; non-finite numbers count as 0 so no integer conversion is
// undefined.
double wholeNumber(double v) {
    if (!std::isfinite(v)) return 0;
    double n = std::round(v);
    return n == 0 ? 0 : n;  // no "-0"
}

}  // namespace

// NaN passes through, because both comparisons with it are false; infinities end at the bounds.
double ValueRange::clamp(double v) const { return std::min(std::max(v, lower), upper); }

std::string signedText(double value) {
    double n = wholeNumber(value);
    char buf[40];
    std::snprintf(buf, sizeof buf, n >= 1 ? "+%.0f" : "%.0f", n);
    return buf;
}

std::string plainNumber(double value, double span) {
    char buf[64];
    if (span > 12) {
        std::snprintf(buf, sizeof buf, "%.0f", wholeNumber(value));
        return buf;
    }
    if (!std::isfinite(value)) return "0";
    std::snprintf(buf, sizeof buf, "%.2f", value);
    std::string s = buf;
    // Trailing zeros and a bare decimal point go; %.2f always writes the point, so 10 stays 10.
    s = std::regex_replace(s, std::regex("\\.?0+$"), "");
    if (s.empty() || s == "-") return "0";
    // A value such as -0.001 prints as "-0.00", which the trimming cuts to "-0".
    if (s == "-0") return "0";
    return s;
}

std::optional<double> parseNumber(std::string_view text) {
    std::string kept;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // U+2212 MINUS SIGN is E2 88 92 in UTF-8.
        if (i + 2 < text.size() && (unsigned char)text[i] == 0xE2 && (unsigned char)text[i + 1] == 0x88 &&
            (unsigned char)text[i + 2] == 0x92) {
            kept += '-';
            i += 2;
            continue;
        }
        char c = text[i];
        if (c == ',') c = '.';
        if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+') kept += c;
    }
    static const std::regex number("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$");
    // Signs and points were kept wherever they stood, so this rejects what is not one number: "1,5
    // EV" arrives as "1.5" and passes, "1.234,5" arrives as "1.234.5" and gives nothing.
    if (!std::regex_match(kept, number)) return std::nullopt;
    double v = std::strtod(kept.c_str(), nullptr);
    // A long enough row of digits overflows to infinity in strtod.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

bool valueChanged(double value, double defaultValue, const ValueRange& range) {
    // Up to 0.05 % of the span counts as unmoved, 0.1 for a span of 200. The negation makes NaN
    // count as changed.
    return !(std::fabs(value - defaultValue) <= range.span() * 0.0005);
}

double nudged(double value, double percent, const ValueRange& range) {
    return range.clamp(value + range.span() * percent / 100);
}

// At least 1, so a tape narrower than its two insets does not lead to a division by zero.
double RulerTape::usableWidth(double width) { return std::max(width - 2 * inset, 1.0); }

double RulerTape::position(double value, const ValueRange& range, double width) {
    double span = std::max(range.span(), 1e-9);
    double v = range.clamp(value);
    if (!std::isfinite(v)) v = range.lower;
    return inset + (v - range.lower) / span * usableWidth(width);
}

double RulerTape::dragged(double start, double dx, double width, const ValueRange& range, double defaultValue,
                          bool fine) {
    double span = std::max(range.span(), 1e-9);
    double factor = fine ? 0.1 : 1;
    double v = range.clamp(start + factor * span * dx / usableWidth(width));
    // Snaps within 1.2 % of the span: with a span of 200 and a default of 0, 2.3 becomes 0. Fine
    // drags skip this so that values close to the default can be reached.
    if (!fine && std::fabs(v - defaultValue) < span * 0.012) return defaultValue;
    return v;
}

double RulerTape::niceStep(double x) {
    if (!(x > 0) || !std::isfinite(x)) return 1;
    double p = std::pow(10.0, std::floor(std::log10(x)));
    // The leading part of x, from 1 to just under 10: for x = 40, p is 10 and m is 4, which gives
    // a step of 50.
    double m = x / p;
    if (m < 1.5) return p;
    if (m < 2.25) return 2 * p;
    if (m < 3.5) return 2.5 * p;
    if (m < 7.5) return 5 * p;
    return 10 * p;
}

std::vector<RulerTape::Tick> RulerTape::ticks(double value, const ValueRange& range, double defaultValue,
                                              double width) {
    std::vector<Tick> out;
    const double span = std::max(range.span(), 1e-9);
    const double usable = usableWidth(width);
    const double shown = range.clamp(value);
    // Aims at about 40 points between major ticks: a span of 200 over 200 usable points gives
    // niceStep(40) = 50, and so a minor step of 10.
    const double major = niceStep(span * 40 / usable);
    const double minor = major / 5;
    const double tol = minor * 0.001;
    const bool moved = std::fabs(shown - defaultValue) > span * 0.0005;
    const double lo = std::min(shown, defaultValue) - tol, hi = std::max(shown, defaultValue) + tol;
    auto at = [&](double v) { return std::round(position(v, range, width)) + 0.5; };
    double t = minor * std::ceil(range.lower / minor);
    for (int i = 0; i < maxTicks && t <= range.upper + tol; ++i) {
        double ratio = t / major;
        bool isMajor = std::fabs(ratio - std::round(ratio)) < 0.001;
        out.push_back({t, at(t), isMajor, moved && t >= lo && t <= hi});
        // Worked out anew from the index, so that rounding errors do not add up along the tape.
        t = minor * std::ceil(range.lower / minor) + minor * double(i + 1);
    }
    out.push_back({range.lower, at(range.lower), true, false});
    out.push_back({range.upper, at(range.upper), true, false});
    return out;
}

double ScrollNudge::step(double dx, bool inverted, bool shift) {
    double d = inverted ? dx : -dx;
    carry_ += d / 6;
    // Truncating toward zero treats both directions alike: dx = -8, not inverted, adds 8 / 6 =
    // 1.33, so one step is returned (5 with Shift) and 0.33 stays for the next event.
    double whole = std::trunc(carry_);
    if (whole == 0) return 0;
    carry_ -= whole;
    return whole * (shift ? 5 : 1);
}

}  // namespace k58
