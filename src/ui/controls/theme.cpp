/*
 * Holds the colour table and switches the whole application between its dark and light variants.
 * applyAppearance() reduces the user's choice and the desktop's preference to one flag, stores it
 * in Theme::dark_, and builds the application palette from the same table. Widgets that paint with
 * Theme's colours read that flag at each call, so they need a repaint after a switch but no
 * notification of their own.
 */
#include "ui/controls/theme.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QWidget>

namespace k58 {

bool Theme::dark_ = false;

const std::array<ThemeEntry, 17>& Theme::table() {
    using C = ThemeColour;
    // resolve() uses the enum value as the row index, so the rows must stay in the order of
    // ThemeColour; a new colour goes to the same place in both, and the array size grows with it.
    static const std::array<ThemeEntry, 17> entries{{
        {C::bg, "bg", 0x000000, 1, 0xF3F3F1, 1},
        {C::fg, "fg", 0xFFFFFF, 1, 0x0B0B0B, 1},
        {C::dim, "dim", 0x8A8A8A, 1, 0x6F6F6D, 1},
        {C::soft, "soft", 0xB8B8B8, 1, 0x3C3C3B, 1},
        {C::line, "line", 0x1C1C1C, 1, 0xE1E1DE, 1},
        {C::line2, "line2", 0x262626, 1, 0xD0D0CD, 1},
        {C::seg, "seg", 0x0F0F0F, 1, 0xE5E5E2, 1},
        {C::segOn, "segOn", 0x2C2C2C, 1, 0xFFFFFF, 1},
        {C::pill, "pill", 0x141414, 1, 0xE7E7E4, 1},
        {C::tickMajor, "tickMajor", 0x8C8C8C, 1, 0x4A4A49, 1},
        {C::tickMinor, "tickMinor", 0x3A3A3A, 1, 0xBCBCB9, 1},
        {C::buttonBg, "buttonBg", 0xFFFFFF, 1, 0x0B0B0B, 1},
        {C::buttonFg, "buttonFg", 0x000000, 1, 0xFFFFFF, 1},
        {C::stage, "stage", 0x050505, 1, 0xCDCDCA, 1},
        {C::panel, "panel", 0x101010, 1, 0xFAFAF8, 1},
        {C::panelLine, "panelLine", 0xFFFFFF, 0.09, 0x000000, 0.08},
        {C::shadow, "shadow", 0x000000, 0, 0x000000, 0.1},
    }};
    return entries;
}

QColor Theme::resolve(ThemeColour colour, bool dark) {
    const ThemeEntry& e = table()[std::size_t(colour)];
    // Splits 0xRRGGBB by shifting: the light bg 0xF3F3F1 gives 243, 243, 241. Opacity comes from
    // the entry's separate alpha, so panelLine in dark is white at 9 %.
    std::uint32_t v = dark ? e.dark : e.light;
    QColor c(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
    c.setAlphaF(float(dark ? e.darkAlpha : e.lightAlpha));
    return c;
}

std::string_view appearanceTitle(Appearance appearance) {
    switch (appearance) {
        case Appearance::system: return "Match System";
        case Appearance::light: return "Light";
        case Appearance::dark: return "Dark";
    }
    // Reached only by a value outside the enum, which then reads as following the system.
    return "Match System";
}

// Adds the enum's number to the character '1', so a layout numbered 2 gives '3'.
char layoutKey(WindowLayout layout) { return char('1' + int(layout)); }

namespace {

// Takes the scheme as an argument and goes through resolve(), so the result doesn't depend on the
// flag stored in Theme.
QPalette paletteFor(bool dark) {
    auto c = [dark](ThemeColour t) { return Theme::resolve(t, dark); };
    QPalette p;
    p.setColor(QPalette::Window, c(ThemeColour::bg));
    p.setColor(QPalette::WindowText, c(ThemeColour::fg));
    p.setColor(QPalette::Base, c(ThemeColour::panel));
    p.setColor(QPalette::AlternateBase, c(ThemeColour::pill));
    p.setColor(QPalette::Text, c(ThemeColour::fg));
    p.setColor(QPalette::PlaceholderText, c(ThemeColour::dim));
    p.setColor(QPalette::Button, c(ThemeColour::pill));
    p.setColor(QPalette::ButtonText, c(ThemeColour::fg));
    p.setColor(QPalette::ToolTipBase, c(ThemeColour::panel));
    p.setColor(QPalette::ToolTipText, c(ThemeColour::fg));
    p.setColor(QPalette::Mid, c(ThemeColour::line2));
    p.setColor(QPalette::Dark, c(ThemeColour::line));
    p.setColor(QPalette::Light, c(ThemeColour::segOn));
    p.setColor(QPalette::Highlight, dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF));
    p.setColor(QPalette::HighlightedText, QColor(Qt::white));
    // The calls above set a role for all colour groups, the disabled one included, so these
    // exceptions must come after them.
    p.setColor(QPalette::Disabled, QPalette::WindowText, c(ThemeColour::dim));
    p.setColor(QPalette::Disabled, QPalette::Text, c(ThemeColour::dim));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c(ThemeColour::dim));
    return p;
}

// Fusion with menus that scroll when taller than the screen: otherwise a long menu (the Photo
// menu has 60 rows) spills into a second column.
class ScrollingMenus : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_Menu_Scrollable) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

}  // namespace

void applyAppearance(Appearance appearance, bool systemDark) {
    // The desktop's preference counts only for Appearance::system: with light chosen, systemDark
    // true still gives light.
    bool dark = appearance == Appearance::dark || (appearance == Appearance::system && systemDark);
    // Set before the palette and the repaints below, because painting reads this flag.
    Theme::setDark(dark);
    // Without a widget application there is no style or palette to set; the flag alone has
    // changed.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    static bool styled = false;
    if (!styled) {
        // Installed on the first call only, as later calls change just the palette. QApplication
        // takes ownership of the proxy, and the proxy of the Fusion style inside it.
        QApplication::setStyle(new ScrollingMenus(QStyleFactory::create("Fusion")));
        styled = true;
    }
    QApplication::setPalette(paletteFor(dark));
    // Asks for repaints explicitly, since a widget drawing with Theme's colours doesn't take them
    // from the palette.
    for (QWidget* w : QApplication::allWidgets()) w->update();
}

}  // namespace k58
