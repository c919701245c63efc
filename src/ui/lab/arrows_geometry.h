#pragma once
// What the arrows view draws: sample colours run through the look, each move an arrow from
// where the colour sits in OKLab to where the look puts it, projected by the colour volume's
// orthographic camera. Plain functions, so they are tested without a window.
#include <vector>

#include "colour/color_space.h"
#include "edit/sub_records.h"
#include "looks/look_stack.h"

namespace k58 {

struct LabArrow {
    Vec3 from;    // OKLab of the sample
    Vec3 to;      // OKLab of the look's output, clamped to sRGB
    Vec3 colour;  // the output as encoded sRGB, each channel 0…1
    friend bool operator==(const LabArrow&, const LabArrow&) = default;
};

struct ArrowTurn {
    double yaw = -0.6;    // about the lightness axis, radians
    double pitch = 0.45;  // the tilt, −π/2…π/2
    friend bool operator==(const ArrowTurn&, const ArrowTurn&) = default;
};

inline constexpr double arrowsAbovePitch = 1.5707963267948966;
inline constexpr double arrowsStartPitch = 0.45;
inline constexpr double arrowsDragStart = 10;     // points before a drag turns the view
inline constexpr double arrowsPointsPerRadian = 180;

// 0.46 × the shorter side: how far a unit of the stretched space reaches.
double arrowScale(Size view);
// An OKLab point in view coordinates (y down): chroma stretched 3.6 times, lightness
// (L − 0.5) × 1.45 up the middle, turned by the yaw and tilted by the pitch.
Point arrowPoint(const Vec3& lab, Size view, double yaw, double pitch);

// The 141 samples, encoded sRGB: the 5³ grid of 0.1…0.9 (red slowest), then for eight
// levels a warm tone and a grey.
const std::vector<Vec3>& arrowSamples();
// Encoded sRGB (sign kept) → OKLab.
Vec3 encodedToOKLab(const Vec3& encoded);
// OKLab → encoded sRGB, each channel clamped to 0…1.
Vec3 okLabToEncoded(const Vec3& lab);
// Each channel to 0…1; a channel that is not a number counts as 0.
Vec3 clampedColour(const Vec3& colour);
// The arrows of the stack, one per sample in sample order, zero-length ones included.
std::vector<LabArrow> computeArrows(const LookStack& stack, const LookResolver& looks = registryLooks());

// One arrow on screen: the dot at the tail, and (only when longer than 1.5 points) the
// shaft and the head's two back corners.
struct ArrowShape {
    Point tail, tip;
    bool shaft = false;
    Point left, right;
    double head = 0;  // min(0.4 × length, 7)
};
ArrowShape arrowShape(Point from, Point to);

// The turn a drag gives: 180 points a radian, the pitch held within ±π/2.
ArrowTurn dragTurn(ArrowTurn start, double dx, double dy);

}  // namespace k58
