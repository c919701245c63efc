#pragma once
// The guide laid over the photo while shooting: a retailer's crop and the box the product
// must fill, a magazine cover's layout, the previous frame as a ghost, or a PNG of the user's.
// The record the window keeps (and remembers under the user default "overlay"), and the
// geometry and rules its view and menus follow, as plain functions measured in the points of
// the picture's fitted rectangle (origin top left).
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/sub_records.h"
#include "platform/uuid.h"

namespace k58 {

class DefaultsStore;

enum class OverlayKind { none, retailer, cover, ghost, custom };
// Every kind, in the order every menu lists them.
inline constexpr std::array<OverlayKind, 5> overlayKinds{OverlayKind::none, OverlayKind::retailer, OverlayKind::cover,
                                                         OverlayKind::ghost, OverlayKind::custom};
// "none", "retailer", "cover", "ghost", "custom".
std::string_view rawValue(OverlayKind kind);
std::optional<OverlayKind> overlayKind(std::string_view raw);
// "Off", "Retailer crop", "Magazine cover", "Previous frame (ghost)", "My overlay (PNG)".
std::string_view title(OverlayKind kind);

struct ShootOverlay {
    OverlayKind kind = OverlayKind::none;
    std::optional<Uuid> retailer;  // the retailer preset whose crop is shown
    double opacity = 0.45;         // the strength; nothing clamps it
    bool difference = false;       // the ghost drawn as a difference
    std::optional<std::string> customPath;
    friend bool operator==(const ShootOverlay&, const ShootOverlay&) = default;

    // The value stored under "overlay", or the default record when there is none or it does
    // not read ("kind", "opacity" and "difference" required, "kind" one of the five).
    static ShootOverlay load(const DefaultsStore& defaults);
    // Stores it as compact JSON data; an opacity JSON cannot hold (not finite) removes the key
    // instead, so the next load gives the default.
    void save(DefaultsStore& defaults) const;
    // {"kind":"ghost","opacity":0.6,"difference":false}; none for a non-finite opacity.
    std::optional<std::string> json() const;
    static std::optional<ShootOverlay> fromJson(std::string_view text);
};

// The user default the overlay lives under.
inline constexpr const char* overlayDefaultsKey = "overlay";

// ---- Geometry ----

// A frame of aspect `aspect` (width over height) fitted into the view: the full width, or the
// full height when the view is too short (ties keep the width), centred.
Rect fitFrame(double aspect, Size view);

struct RetailCropLayout {
    Rect frame;       // the delivered image's frame (outside it is shaded)
    Rect productBox;  // where the product should sit
    Point label;      // the label's top left, inside the frame's corner
    std::string labelText;  // "Square 2000 · product fills 80%"
};
// A preset of `width` × `height` pixels (a height below 1 counts as 1) whose product fills `fill`
// of the frame, centred or standing at the bottom with a quarter of the free height under it.
RetailCropLayout retailCropLayout(Size view, const std::string& specName, double width, double height, double fill,
                                  bool anchorBottom);
// Which preset the retailer crop shows: the one with the stored id, else the first; none
// without any.
std::optional<std::size_t> overlaySpecIndex(const std::vector<Uuid>& specs, const std::optional<Uuid>& chosen);

struct CoverLayout {
    struct Block {
        Rect rect;
        double opacity = 0;
    };
    Rect cover;            // 17:22, fitted; outside it is shaded at the strength
    double shade = 0;
    Block masthead;        // with the word "MASTHEAD" over it
    double mastheadFontSize = 0;
    Block leftLines, rightLines, corner;
    Rect safeArea;         // dashed 4 on, 4 off
    double safeOpacity = 0.6;
};
CoverLayout coverLayout(Size view, double strength);
inline constexpr double coverAspect = 17.0 / 22.0;

// The user's PNG: 1.6 × the larger of the strength and 0.3, at most fully opaque.
double customOverlayOpacity(double strength);
// The ghost: at full opacity in difference blend with the switch on, else at the strength.
struct GhostDrawing {
    double opacity = 0;
    bool differenceBlend = false;
};
GhostDrawing ghostDrawing(const ShootOverlay& overlay);

// The photo whose picture the ghost shows: the one before the open one in the strip; none
// for another kind, no open photo, or the first one open.
std::optional<std::size_t> ghostSourceIndex(const ShootOverlay& overlay, std::optional<std::size_t> currentIndex,
                                            std::size_t photoCount);

// ---- The overlay menu ----

// The strength steps, in menu order, and their titles ("25%", "45%", "65%").
inline constexpr std::array<double, 3> overlayStrengths{0.25, 0.45, 0.65};
std::string strengthTitle(double strength);
// "Ghost: Show Differences" while off, "Ghost: Show Normally" while on.
std::string differenceTitle(bool difference);
// The titles of the kinds as the menu shows them: "Off", "Retailer crop" (a submenu),
// "Magazine cover", "Previous frame (ghost)", "My Overlay (PNG)…".
std::string menuTitle(OverlayKind kind);

}  // namespace k58
