#pragma once
// The rules of the Colour tab's pins as plain values: the limits a pin's moves are held to,
// when a new colour reuses a pin already there, how a drag or an arrow key changes a pin
// with each tool, the reach of a pin made from a palette family, and the photo's skin colour
// estimated from its colours.
#include <optional>
#include <utility>
#include <vector>

#include "colour/color_space.h"
#include "edit/color_edit.h"

namespace k58 {

// Brings the moves inside their limits, in this order: dH −180…180, dL −0.6…0.6,
// dC −c…0.37 − c (lower bound first), contrast −100…100, gather 0…100.
void clampPinMoves(ColorPin& pin);

// A new pin on the OKLab colour `lab` (not limited; it has no moves).
ColorPin pinAtLab(const Vec3& lab, std::optional<Point> spot);

// The OKLab distance from the colour a pin was placed on to `lab`.
double pinDistance(const ColorPin& pin, const Vec3& lab);

// The position of the first pin closer than `within` to `lab`; none when there is none.
std::optional<std::size_t> reusablePin(const std::vector<ColorPin>& pins, const Vec3& lab, double within);

// Pins placed on the photo are reused within this distance, pins from the palette within the
// larger one.
inline constexpr double pinReuseDistance = 0.012;
inline constexpr double paletteReuseDistance = 0.025;

// `current` as a drag of (dx, dy) points from the press (dy positive upwards) with `tool`
// leaves it, computed afresh from the pin at the press `start`; limits applied.
ColorPin draggedPin(ColorPin current, const ColorPin& start, PinTool tool, double dx, double dy);

// `pin` after one arrow key (dx, dy each −1, 0 or 1; big with shift); limits applied.
ColorPin nudgedPin(ColorPin pin, PinTool tool, int dx, int dy, bool big);

// The reach of a pin on a palette family of this spread (lightness, chroma, hue degrees):
// hue width, chroma width and lightness width.
struct PinWidths {
    double hue = 28;
    double chroma = 0.07;
    double light = 0.28;
    friend bool operator==(const PinWidths&, const PinWidths&) = default;
};
PinWidths widthsFromSpread(const Vec3& spread);

// The skin hue (degrees) and chroma of a photo from its OKLab colours; none when too few
// colours (weights summing to no more than 0.5 % of them) look like skin.
std::optional<std::pair<double, double>> estimateSkin(const std::vector<Vec3>& labs);

}  // namespace k58
