/*
 * Turns pointer drags in the colour volume into changes of the model, and words the model's state
 * for the status line. VolumeDrag is a small state machine: the first change() either grabs a pin
 * or leaves the press pending, a pending press becomes a lasso or an orbit once it has moved far
 * enough, and end() finishes the lasso or the click and resets. The maths lies in VolumeGestures,
 * which works from the state at the press and the whole offset since then, so rounding and
 * clamping do not add up from one move to the next.
 */
#include "ui/colour/colour_volume_gestures.h"
#include "model/colour_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace k58 {

namespace {

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// Of the colours whose projection lies less than 5 points from `at` both across and down, the one
// with the smallest depth wins; the index returned is the one into cloud->after.
std::optional<int> VolumeGestures::hitSample(const ColorCloud* cloud, Point at, const VolumeProjection& projection) {
    if (!cloud) return std::nullopt;
    std::optional<int> best;
    double bestDepth = 0;
    const auto& after = cloud->after;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (!finiteLab(after[i])) continue;
        const Projected p = projection.project(after[i]);
        if (!(std::fabs(p.x - at.x) < 5 && std::fabs(p.y - at.y) < 5) || !projection.keeps(p)) continue;
        // The strict comparison keeps the earlier of two colours at the same depth.
        if (!best || p.depth < bestDepth) best = int(i), bestDepth = p.depth;
    }
    return best;
}

// Keeps one entry per colour, damaged ones included, so that an index into the result is also an
// index into the cloud.
std::vector<VolumePoint> VolumeGestures::volumePoints(const std::vector<Vec3>& labs) {
    std::vector<VolumePoint> out(labs.size());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < labs.size(); ++i) out[i] = finiteLab(labs[i]) ? volumePoint(labs[i]) : VolumePoint{nan, nan, nan};
    return out;
}

// Makes the same choice as the cloud overload above. The two have to stay alike, or a click would
// pin another colour than the one the hover ring shows.
std::optional<int> VolumeGestures::hitSample(const std::vector<VolumePoint>& points, Point at,
                                             const VolumeProjection& projection) {
    std::optional<int> best;
    double bestDepth = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Projected p = projection.project(points[i]);
        // Not-a-number points fail every comparison and are never chosen.
        if (!(std::fabs(p.x - at.x) < 5 && std::fabs(p.y - at.y) < 5) || !projection.keeps(p)) continue;
        if (!best || p.depth < bestDepth) best = int(i), bestDepth = p.depth;
    }
    return best;
}

// Returns a copy, so the caller holds the pin as it was at this moment even after the model's pin
// changes.
std::optional<ColorPin> VolumeGestures::hitPin(const std::vector<ColorPin>& pins, Point at,
                                               const VolumeProjection& projection) {
    const ColorPin* best = nullptr;
    // The starting value doubles as the reach: exactly 14 points away is a miss, and at equal
    // distances the pin tested first stays.
    double bestDistance = 14;
    for (const ColorPin& pin : pins)
        for (const Vec3& lab : {volumeLab(pin.target()), volumeLab({pin.l, std::max(pin.c, 0.0), pin.h})}) {
            if (!finiteLab(lab)) continue;
            const Projected p = projection.project(lab);
            const double d = distance({p.x, p.y}, at);
            if (d < bestDistance) best = &pin, bestDistance = d;
        }
    if (!best) return std::nullopt;
    return *best;
}

VolumeCamera VolumeGestures::orbit(const VolumeCamera& c, double tx, double ty) {
    VolumeCamera out = c;
    // A non-finite offset leaves the camera as it was, as clamp would let not-a-number through.
    if (!std::isfinite(tx) || !std::isfinite(ty)) return out;
    switch (c.mode) {
        case VolumeMode::top:
        case VolumeMode::side: break;
        case VolumeMode::slice: {
            // fmod keeps the sign, hence the correction below: from 350°, 20 points right give
            // 362, so 2°; 600 points left give -10, so 350°.
            double h = std::fmod(c.sliceHue + 0.6 * tx, 360.0);
            out.sliceHue = h < 0 ? h + 360 : h;
            break;
        }
        case VolumeMode::orbit:
            // Yaw may grow past a full turn, while pitch is held between the two limits.
            out.yaw = c.yaw + 0.011 * tx;
            out.pitch = std::clamp(c.pitch + 0.011 * ty, pitchLow, pitchHigh);
            break;
    }
    return out;
}

// `base` is apart from the camera's own zoom so that a pinch can scale from where it began. Base 2
// with factor 3 gives 6, held at 3.5; a product that is not finite changes nothing.
VolumeCamera VolumeGestures::zoomed(const VolumeCamera& camera, double base, double factor) {
    VolumeCamera out = camera;
    if (std::isfinite(base * factor)) out.zoom = std::clamp(base * factor, 0.5, 3.5);
    return out;
}

// Writes offsets computed from the pin at the press, `s`, so the same tx and ty give the same
// result however many moves led there.
void VolumeGestures::movePin(ColorPin& pin, const ColorPin& s, PinTool tool, double tx, double ty,
                             const VolumeProjection& projection) {
    switch (tool) {
        // ty grows downwards, so dragging up lightens: with f = 100, 21 points up give -21 / -210
        // = +0.1.
        case PinTool::lift: pin.dL = s.dL + ty / (-2.1 * projection.f); return;
        case PinTool::twist: pin.dH = s.dH + 0.5 * tx; return;
        case PinTool::contrast: pin.contrast = s.contrast - 0.5 * ty; return;
        case PinTool::gather: pin.gather = s.gather - 0.4 * ty; return;
        case PinTool::move: break;
    }
    const auto t = s.target();
    const double c0 = std::max(t[1], 0.0), h0 = t[2] * std::numbers::pi / 180;
    const double a0 = c0 * std::cos(h0), b0 = c0 * std::sin(h0);
    // Solves for the step in a and b whose shift on screen comes closest to the drag, as damped
    // least squares: ja and jb are the shifts per unit of a and b. The 60 on the diagonal keeps
    // the system solvable when the view looks along the a-b plane and both shifts run the same
    // way. With ja = (300, 0), jb = (0, 300) and 30 points right, da is 9000 / 90060, about 0.1.
    const auto j = projection.abJacobian({t[0], a0, b0});
    const auto& ja = j[0];
    const auto& jb = j[1];
    const double m00 = ja[0] * ja[0] + ja[1] * ja[1] + 60, m01 = ja[0] * jb[0] + ja[1] * jb[1],
                 m11 = jb[0] * jb[0] + jb[1] * jb[1] + 60;
    const double r0 = ja[0] * tx + ja[1] * ty, r1 = jb[0] * tx + jb[1] * ty;
    const double det = m00 * m11 - m01 * m01;
    // Written as a negated comparison so that not-a-number also ends here and the pin keeps its
    // last values.
    if (!(std::fabs(det) > 0) || !std::isfinite(det)) return;
    const double da = (m11 * r0 - m01 * r1) / det, db = (m00 * r1 - m01 * r0) / det;
    const double a = a0 + da, b = b0 + db;
    const double c = std::hypot(a, b);
    double h = std::fmod(std::atan2(b, a) * 180 / std::numbers::pi, 360.0);
    if (h < 0) h += 360;
    pin.dC = c - pin.c;
    // Close to the neutral axis the angle of (a, b) swings wildly, so the hue shift from the press
    // is kept there.
    if (c > 0.004) {
        // Takes the shorter way round: from a pin at 350° to a hue of 10° the difference is -340,
        // which becomes +20.
        double dh = std::fmod(h - pin.h, 360.0);
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
        pin.dH = dh;
    } else {
        pin.dH = s.dH;
    }
}

// The call that grabs a pin selects it and stops there; the pin moves from the next call on. In
// lasso mode pins are not tested, so a lasso can start on top of one.
void VolumeDrag::change(Point start, Point now, const VolumeProjection& projection) {
    const double tx = now.x - start.x, ty = now.y - start.y;
    if (!kind_) {
        if (!core_calls::colourModel(model_).lassoMode())
            if (auto pin = VolumeGestures::hitPin(core_calls::colourModel(model_).targetColour().pins, start, projection)) {
                core_calls::colourModel(model_).setSelectedPinID(pin->id);
                kind_ = Kind::pin;
                pinID = pin->id;
                pinAtPress = *pin;
                return;
            }
        kind_ = Kind::pending;
        press = start;
        startCamera_ = core_calls::colourModel(model_).volumeCamera();
    }
    switch (*kind_) {
        case Kind::pending:
            // Up to 3 points of movement still count as a click, which end() relies on. The call
            // that passes the limit chooses the kind; the camera first turns on the following one,
            // by the full offset from the press.
            if (distance(press, now) > 3) {
                if (core_calls::colourModel(model_).lassoMode()) {
                    kind_ = Kind::lasso;
                    points_ = {press, now};
                    lassoPath_ = points_;
                } else {
                    kind_ = Kind::orbit;
                }
            }
            return;
        case Kind::pin: {
            const ColorPin s = pinAtPress;
            const PinTool tool = core_calls::colourModel(model_).pinTool();
            core_calls::colourModel(model_).updatePin(pinID, [&](ColorPin& p) { VolumeGestures::movePin(p, s, tool, tx, ty, projection); });
            return;
        }
        case Kind::lasso:
            // Measured from the last point kept, so a slow drag still adds a point once it has
            // gone over 2 points.
            if (!points_.empty() && distance(points_.back(), now) > 2) points_.push_back(now);
            lassoPath_ = points_;
            return;
        case Kind::orbit: core_calls::colourModel(model_).setVolumeCamera(VolumeGestures::orbit(startCamera_, tx, ty)); return;
    }
}

// A press still pending outside lasso mode is a click and pins the colour under the press, if
// there is one. Pin and orbit drags need no finish, as change() has already written them to the
// model.
void VolumeDrag::end(const VolumeProjection& projection) {
    if (kind_ == Kind::pending && !core_calls::colourModel(model_).lassoMode()) {
        const ColorCloud* cloud = core_calls::colourModel(model_).cloud() ? &*core_calls::colourModel(model_).cloud() : nullptr;
        if (auto i = VolumeGestures::hitSample(cloud, press, projection)) core_calls::colourModel(model_).addPinFromSample(*i);
    } else if (kind_ == Kind::lasso) {
        core_calls::colourModel(model_).lassoSelect(points_, projection);
    }
    lassoPath_.clear();
    points_.clear();
    kind_.reset();
}

// The first case that applies wins, so progress is shown before anything about modes or tools;
// 0.42 reads 42%.
std::string volumeHint(const ModelState& m) {
    if (auto p = core_calls::colourModel(m).cloudProgress()) return "Reading the photo's colours\u2026 " + std::to_string(int(100 * *p)) + "%";
    if (!core_calls::colourModel(m).cloud()) return "Reading the photo's colours\u2026";
    if (core_calls::colourModel(m).lassoMode()) return "Draw round colours to see where they are";
    const VolumeMode mode = core_calls::colourModel(m).volumeCamera().mode;
    if (mode == VolumeMode::slice) return "Drag sideways to move the slice";
    if (mode == VolumeMode::top || mode == VolumeMode::side) return "Click a colour to pin it \u00B7 3D to turn";
    if (core_calls::colourModel(m).targetColour().pins.empty()) return "Drag to turn \u00B7 click a colour to pin it";
    std::string tool(label(core_calls::colourModel(m).pinTool()));
    // The cast to unsigned char matters: tolower is undefined for a negative char other than EOF.
    std::transform(tool.begin(), tool.end(), tool.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return "Drag a ring to " + tool + " \u00B7 drag elsewhere to turn";
}

std::string volumeChosenText(const ModelState& m) {
    // An empty cloud also gives no text, which keeps the division below from a zero count. 250
    // chosen of 1000 read 25%.
    if (!core_calls::colourModel(m).lassoIndices() || !core_calls::colourModel(m).cloud() || core_calls::colourModel(m).cloud()->after.empty()) return "";
    const double share = 100.0 * double(core_calls::colourModel(m).lassoIndices()->size()) / double(core_calls::colourModel(m).cloud()->after.size());
    return "Chosen: " + std::to_string(std::lround(share)) + "% of the photo";
}

std::optional<std::string> volumeOutsideText(const ModelState& m) {
    if (!core_calls::colourModel(m).gamutOutside()) return std::nullopt;
    // snprintf cuts the text to 95 characters and a terminator. The wall's label must end in a
    // null, since just its data pointer is passed. A share of 0.0123 reads 1.2%.
    char text[96];
    std::snprintf(text, sizeof text, "%.1f%% outside %s", 100 * *core_calls::colourModel(m).gamutOutside(), label(core_calls::colourModel(m).gamutWall()).data());
    return std::string(text);
}

std::string volumeAccessibleName(const ModelState& m) {
    return "Colour space: the photo's colours in 3-D, " + std::to_string(core_calls::colourModel(m).targetColour().pins.size()) + " pins";
}

}  // namespace k58
