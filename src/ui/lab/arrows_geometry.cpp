/*
 * Computes the arrows that show how a look stack moves colours, in OKLab space seen through a
 * turnable camera. computeArrows runs a fixed set of samples through the stack and gives each a
 * start, an end and a colour. arrowPoint projects such a Lab position into the view, arrowShape
 * makes the shaft and head between two points, and dragTurn gives the yaw and pitch for a drag.
 */
#include "ui/lab/arrows_geometry.h"

#include <algorithm>
#include <cmath>

#include "colour/volume_projection.h"
#include "looks/look_stack_evaluator.h"

namespace k58 {

namespace {

constexpr double chromaStretch = 3.6;
constexpr double lightnessStretch = 1.45;

}  // namespace

// Scales to the shorter side: a 400 by 300 view gives 138. A negative size gives 0.
double arrowScale(Size view) { return 0.46 * std::max(0.0, std::min(view.width, view.height)); }

Point arrowPoint(const Vec3& lab, Size view, double yaw, double pitch) {
    // The volume's camera, orthographic, over the arrows' own linear stretch: x from a,
    // depth from −b, height from lightness.
    VolumeCamera camera;
    camera.yaw = yaw;
    camera.pitch = pitch;
    VolumeProjection projection(camera, view);
    projection.ortho = true;
    projection.f = arrowScale(view);
    // Lightness is centred on 0.5, so a middle grey sits at the origin and stays put as the view
    // turns.
    const VolumePoint p{chromaStretch * lab[1], (lab[0] - 0.5) * lightnessStretch, -chromaStretch * lab[2]};
    const Projected out = projection.project(p);
    return {out.x, out.y};
}

// Built on the first call and then reused: 125 grid colours plus 8 pairs of a warm tone and a
// grey, 141 in all.
const std::vector<Vec3>& arrowSamples() {
    static const std::vector<Vec3> samples = [] {
        std::vector<Vec3> out;
        const double steps[] = {0.1, 0.3, 0.5, 0.7, 0.9};
        for (double r : steps)
            for (double g : steps)
                for (double b : steps) out.push_back({r, g, b});
        for (int k = 0; k < 8; ++k) {
            const double v = 0.15 + 0.1 * k;
            out.push_back({0.96 * v, 0.78 * v, 0.66 * v});
            out.push_back({v, v, v});
        }
        return out;
    }();
    return samples;
}

Vec3 encodedToOKLab(const Vec3& encoded) { return CS::toOKLab(CS::toLinear(encoded)); }

Vec3 clampedColour(const Vec3& colour) {
    Vec3 out;
    // Written as a negated test so that NaN also becomes 0; a plain comparison with 0 would let it
    // through.
    for (int i = 0; i < 3; ++i) out[i] = !(colour[i] > 0) ? 0 : std::min(colour[i], 1.0);
    return out;
}

Vec3 okLabToEncoded(const Vec3& lab) { return clampedColour(CS::toEncoded(CS::fromOKLab(lab))); }

std::vector<LabArrow> computeArrows(const LookStack& stack, const LookResolver& looks) {
    const LookStack::Evaluator evaluator(stack, looks);
    std::vector<LabArrow> out;
    out.reserve(arrowSamples().size());
    for (const Vec3& c : arrowSamples()) {
        // Clamped before conversion, so the arrow's tip and its colour describe the same
        // displayable result.
        const Vec3 o = clampedColour(evaluator.apply(c));
        out.push_back({encodedToOKLab(c), encodedToOKLab(o), o});
    }
    return out;
}

ArrowShape arrowShape(Point from, Point to) {
    ArrowShape s;
    s.tail = from;
    s.tip = to;
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double d = std::hypot(dx, dy);
    // Too short to draw: just the tail and tip are set. The negated test also stops a NaN length
    // here.
    if (!(d > 1.5)) return s;
    s.shaft = true;
    // The head is 0.4 of the length, at most 7: a length of 10 gives 4, and from 17.5 up it stays
    // at 7.
    s.head = std::min(0.4 * d, 7.0);
    const double a = std::atan2(dy, dx);
    s.left = {to.x - s.head * std::cos(a - 0.45), to.y - s.head * std::sin(a - 0.45)};
    s.right = {to.x - s.head * std::cos(a + 0.45), to.y - s.head * std::sin(a + 0.45)};
    return s;
}

ArrowTurn dragTurn(ArrowTurn start, double dx, double dy) {
    ArrowTurn t;
    t.yaw = start.yaw + dx / arrowsPointsPerRadian;
    // Pitch is held within the limit both ways, while yaw may turn without end. Offsets count from
    // start, so a caller that keeps start must pass the whole drag's distance.
    t.pitch = std::clamp(start.pitch + dy / arrowsPointsPerRadian, -arrowsAbovePitch, arrowsAbovePitch);
    return t;
}

}  // namespace k58
