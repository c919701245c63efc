#pragma once
// The colour volume's camera and its projection of OKLab colours onto the screen: lightness
// up the middle, hue round it and chroma outward, with small chromas spread apart.
#include <array>
#include <cmath>
#include <cstdint>

#include "colour/color_space.h"
#include "edit/enums.h"
#include "edit/sub_records.h"

namespace k58 {

enum class VolumeMode : std::uint8_t { orbit, top, side, slice };
template <> struct EnumNames<VolumeMode> {
    static constexpr std::array<const char*, 4> raw{"orbit", "top", "side", "slice"};
    static constexpr std::array<const char*, 4> label{"3D", "Top", "Side", "Slice"};
};
// The help text of a mode's button.
const char* volumeModeHelp(VolumeMode mode);

struct VolumeCamera {
    double yaw = -0.65;
    double pitch = 0.42;
    double zoom = 1;
    VolumeMode mode = VolumeMode::orbit;
    double sliceHue = 58;
    friend bool operator==(const VolumeCamera&, const VolumeCamera&) = default;
};

// Where a colour sits in the volume before it is turned to the viewer: x and z from a and b
// (chroma 0.32 at radius 1), y from lightness (−1.05 … 1.05).
struct VolumePoint {
    double x = 0, y = 0, z = 0;
};
inline VolumePoint volumePoint(const Vec3& lab) {
    const double c = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    VolumePoint p;
    if (c > 1e-7) {
        const double r = CS::fastpow::power<3, 5>(3.125 * c);
        p.x = lab[1] * r / c;
        p.z = lab[2] * r / c;
    }
    p.y = 2.1 * (lab[0] - 0.5);
    return p;
}
// OKLCh (hue in degrees, a negative chroma as 0) → OKLab.
inline Vec3 volumeLab(const std::array<double, 3>& lch) {
    const double c = std::max(lch[1], 0.0), h = lch[2] * 3.14159265358979323846 / 180;
    return {lch[0], c * std::cos(h), c * std::sin(h)};
}

// A damaged colour (not a number, or endless) is left out of every drawing and test.
inline bool finiteLab(const Vec3& lab) {
    return std::isfinite(lab[0]) && std::isfinite(lab[1]) && std::isfinite(lab[2]);
}

struct Projected {
    double x = 0, y = 0;  // screen point, y downwards
    double depth = 0;     // larger is farther
    double zr = 0;        // distance from the vertical viewing plane (the slice plane in slice mode)
};

class VolumeProjection {
public:
    static constexpr double topPitch = 1.5697963267948967;  // π/2 − 0.001
    static constexpr double sliceSlab = 0.09;

    VolumeProjection(const VolumeCamera& camera, Size size);

    Projected project(const VolumePoint& p) const {
        Projected out;
        out.zr = p.z * cy - p.x * sy;
        out.depth = out.zr * cp - p.y * sp;
        const double k = ortho ? 1 : 5.5 / (out.depth + 5.5);
        out.x = size.width / 2 + f * k * (p.x * cy + p.z * sy);
        out.y = size.height / 2 - f * k * (p.y * cp + out.zr * sp);
        return out;
    }
    Projected project(const Vec3& lab) const { return project(volumePoint(lab)); }
    // Screen motion per unit of a (first column) and of b (second), each (dx, dy).
    std::array<std::array<double, 2>, 2> abJacobian(const Vec3& lab) const;
    // Whether a point is drawn at all: in slice mode only the slab round the plane.
    bool keeps(const Projected& p) const { return !slicing || std::fabs(p.zr) <= sliceSlab; }

    Size size;
    double f = 0;
    double cy = 1, sy = 0, cp = 1, sp = 0;
    bool ortho = false;
    bool slicing = false;
};

}  // namespace k58
