#pragma once
// The numbers behind a value slider and its ruler tape: the texts it shows and reads, where
// a value sits on the tape, what a drag makes of it, the tape's ticks and the nudges of the
// arrow keys and sideways scrolling. Plain functions, so they are tested without a window.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k58 {

struct ValueRange {
    double lower = 0;
    double upper = 1;
    double span() const { return upper - lower; }
    double clamp(double v) const;
};

// Whole numbers, halves away from zero; "+n" from 1 up ("+12", "0", "-7").
std::string signedText(double value);
// The text put into the typed-value field: a whole number when the span is above 12,
// otherwise up to two decimals without trailing zeros.
std::string plainNumber(double value, double span);
// A typed value: the Unicode minus and decimal commas mapped, units and spaces dropped, the
// rest must be one number.
std::optional<double> parseNumber(std::string_view text);

// Whether a slider shows its value as moved from the default.
bool valueChanged(double value, double defaultValue, const ValueRange& range);
// The value moved by `percent` of the span, clamped.
double nudged(double value, double percent, const ValueRange& range);

struct RulerTape {
    static constexpr double inset = 6;
    static double usableWidth(double width);
    // Horizontal position of a value (clamped into the range) on a tape `width` wide.
    static double position(double value, const ValueRange& range, double width);
    // The value a drag `dx` points from the anchor gives; fine drags move a tenth as far and
    // never snap to the default.
    static double dragged(double start, double dx, double width, const ValueRange& range, double defaultValue,
                          bool fine);
    // 1, 2, 2.5, 5 or 10 times a power of ten.
    static double niceStep(double x);

    struct Tick {
        double value;
        double x;  // on the pixel centre: whole point + 0.5
        bool major;
        bool highlighted;  // between the default and a moved value
    };
    // Every tick of the tape, the two end ticks last (at most 2000 inner ticks).
    static std::vector<Tick> ticks(double value, const ValueRange& range, double defaultValue, double width);
    static constexpr int maxTicks = 2000;
};

// The sideways-scroll nudge of a hovered slider: every 6 points is one step (1 %, or 5 %
// with Shift); the fraction carries to the next event.
class ScrollNudge {
public:
    // The percentage to nudge by for one event (0: no whole step yet).
    double step(double dx, bool inverted, bool shift);
    void reset() { carry_ = 0; }
    double carry() const { return carry_; }

private:
    double carry_ = 0;
};

}  // namespace k58
