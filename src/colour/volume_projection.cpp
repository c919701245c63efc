/*
 * Sets up the volume's camera and measures how colours move on screen. The constructor turns the
 * mode into an angle pair, a scale and the flags that project and keeps read later; orbit alone
 * keeps perspective and the camera's own pitch.
 */
#include "colour/volume_projection.h"

#include <algorithm>

namespace k58 {

const char* volumeModeHelp(VolumeMode mode) {
    switch (mode) {
        case VolumeMode::orbit: return "Turn it freely: drag";
        case VolumeMode::top: return "From above: hue round the circle, saturation outward";
        case VolumeMode::side: return "From the side: lightness up, saturation outward";
        case VolumeMode::slice:
            return "A slice through one hue and its opposite: lightness against saturation (drag sideways to choose the hue)";
    }
    return "";
}

VolumeProjection::VolumeProjection(const VolumeCamera& camera, Size s) : size(s) {
    f = 0.34 * std::min(s.width, s.height) * camera.zoom;
    double yaw = camera.yaw, pitch = camera.pitch;
    switch (camera.mode) {
        case VolumeMode::orbit: break;
        case VolumeMode::top: pitch = topPitch, ortho = true; break;
        case VolumeMode::side: pitch = 0, ortho = true; break;
        case VolumeMode::slice:
            // Turning by the slice hue puts that hue and its opposite at zr = 0, the plane keeps
            // measures from.
            yaw = camera.sliceHue * 3.14159265358979323846 / 180, pitch = 0, ortho = true, slicing = true;
            break;
    }
    cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
}

// Forward differences over 0.01, because the chroma spreading and the perspective make the mapping
// curved; the result holds near lab only.
std::array<std::array<double, 2>, 2> VolumeProjection::abJacobian(const Vec3& lab) const {
    const Projected p = project(lab);
    const Projected pa = project(Vec3{lab[0], lab[1] + 0.01, lab[2]});
    const Projected pb = project(Vec3{lab[0], lab[1], lab[2] + 0.01});
    return {{{(pa.x - p.x) / 0.01, (pa.y - p.y) / 0.01}, {(pb.x - p.x) / 0.01, (pb.y - p.y) / 0.01}}};
}

}  // namespace k58
