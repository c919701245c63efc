#pragma once
// The interface's seventeen colours, each with a dark and a light variant, and the
// application's appearance: the variant drawn follows the effective scheme of the whole
// application (light or dark), which apply() sets from the user's choice.
#include <array>
#include <cstdint>
#include <string_view>

#include <QColor>

#include "model/model_types.h"

class QWidget;

namespace k58 {

enum class ThemeColour : std::uint8_t {
    bg, fg, dim, soft, line, line2, seg, segOn, pill, tickMajor, tickMinor, buttonBg, buttonFg, stage, panel,
    panelLine, shadow
};

struct ThemeEntry {
    ThemeColour colour;
    std::string_view name;
    std::uint32_t dark;  // 0xRRGGBB
    double darkAlpha;
    std::uint32_t light;
    double lightAlpha;
};

class Theme {
public:
    // Every colour in declaration order.
    static const std::array<ThemeEntry, 17>& table();
    // The colour's variant for a scheme.
    static QColor resolve(ThemeColour colour, bool dark);
    // The variant of the application's effective scheme.
    static QColor of(ThemeColour colour) { return resolve(colour, dark_); }
    static bool dark() { return dark_; }
    static void setDark(bool dark) { dark_ = dark; }

    static QColor bg() { return of(ThemeColour::bg); }
    static QColor fg() { return of(ThemeColour::fg); }
    static QColor dim() { return of(ThemeColour::dim); }
    static QColor soft() { return of(ThemeColour::soft); }
    static QColor line() { return of(ThemeColour::line); }
    static QColor line2() { return of(ThemeColour::line2); }
    static QColor seg() { return of(ThemeColour::seg); }
    static QColor segOn() { return of(ThemeColour::segOn); }
    static QColor pill() { return of(ThemeColour::pill); }
    static QColor stage() { return of(ThemeColour::stage); }
    static QColor panel() { return of(ThemeColour::panel); }

private:
    static bool dark_;
};

// The menu text of an appearance: "Match System", "Light", "Dark".
std::string_view appearanceTitle(Appearance appearance);
// The digit of a layout's shortcut: '1' to '4' in case order.
char layoutKey(WindowLayout layout);

// Puts an appearance into effect for the whole application: the Fusion style with a light
// or dark palette, and every window repainted. `systemDark` is what the desktop prefers,
// used when the choice is to follow the system.
void applyAppearance(Appearance appearance, bool systemDark);

}  // namespace k58
