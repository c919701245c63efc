/*
 * Turns colour-edit values into what the tab draws and writes, and pointer positions back into
 * values. Most functions take plain values and return new ones; those given a const model only
 * read it, and the resets change the edit through oneStep. Numbers that may not be finite are
 * mostly replaced before they are clamped, because std::clamp lets NaN through. The curve
 * functions pass whole point lists by value and rely on the points being in order of x.
 */
#include "ui/colour/colour_view_rules.h"

#include "colour/color_bands.h"
#include "colour/color_space.h"
#include "colour/color_stage.h"
#include "model/colour_model.h"
#include "model/core_calls_edit_fields.h"
#include "model/render_model.h"
#include "ui/controls/panel_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace k58 {

namespace {

// The pattern must hold exactly one conversion for a double. Text beyond 63 characters is cut off.
std::string format(const char* pattern, double a) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, a);
    return buffer;
}

double finite(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

// Each channel is encoded and then clamped on its own, so a colour outside the display's range
// still makes a valid QColor, though its hue may shift. Negative chroma counts as 0.
QColor displayColour(double l, double c, double h, double opacity) {
    const Vec3 rgb = CS::fromOKLab(CS::lchToLab({finite(l), std::max(0.0, finite(c)), finite(h)}));
    auto channel = [](double linear) { return std::clamp(CS::toEncoded(finite(linear)), 0.0, 1.0); };
    return QColor::fromRgbF(float(channel(rgb[0])), float(channel(rgb[1])), float(channel(rgb[2])),
                            float(std::clamp(finite(opacity), 0.0, 1.0)));
}

QColor displayColour(const std::array<double, 3>& lch, double opacity) {
    return displayColour(lch[0], lch[1], lch[2], opacity);
}

// ---- texts ----

std::string pinSummary(const ColorPin& pin) {
    // The thresholds drop changes too small to show in the printed digits. A dC of 0.0006 reads
    // "sat +0.1", while 0.0004 would read +0.0 and is left out.
    std::vector<std::string> parts;
    if (std::fabs(pin.dH) >= 0.5) parts.push_back(format("hue %+.0f\u00B0", pin.dH));
    if (std::fabs(pin.dC) >= 0.0005) parts.push_back(format("sat %+.1f", pin.dC * 100));
    if (std::fabs(pin.dL) >= 0.0005) parts.push_back(format("light %+.1f", pin.dL * 100));
    if (std::fabs(pin.contrast) >= 0.5) parts.push_back(format("contrast %+.0f", pin.contrast));
    if (pin.gather >= 0.5) parts.push_back(format("gather %.0f", pin.gather));
    if (parts.empty()) return "Not moved yet: drag it";
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " \u00B7 ") + p;
    return out;
}

// The index counts from 0 and the title from 1, so an unnamed pin at index 0 is "Pin 1".
std::string pinRowTitle(int index, const ColorPin& pin) {
    std::string name = pin.name.empty() ? "Pin " + std::to_string(index + 1) : pin.name;
    return name + " \u00B7 " + std::string(title(pin.range));
}

std::string pinReadout(const ColorPin& pin) {
    const auto t = pin.target();
    char buffer[160];
    std::snprintf(buffer, sizeof buffer,
                  "Placed on L %.2f \u00B7 C %.3f \u00B7 h %.0f\u00B0   \u2192   L %.2f \u00B7 C %.3f \u00B7 h %.0f\u00B0",
                  pin.l, pin.c, pin.h, t[0], t[1], t[2]);
    return buffer;
}

const char* pinToolHelp(PinTool tool) {
    switch (tool) {
        case PinTool::move: return "Move: drag sideways to change the hue, up and down to change saturation (M)";
        case PinTool::lift: return "Lift: drag up and down to make the colour lighter or darker (L)";
        case PinTool::twist: return "Twist: drag sideways to turn the hue, keeping saturation and lightness (T)";
        case PinTool::contrast:
            return "Contrast: drag up to spread the lightness of these colours apart, down to bring it together (C)";
        case PinTool::gather:
            return "Gather: drag up to pull these colours together toward the pin's colour: even out skin, unify "
                   "foliage (A)";
    }
    return "";
}

const char* pinRangeHelp(PinRange range) {
    switch (range) {
        case PinRange::colour: return "Colours near this one, in hue, saturation and lightness";
        case PinRange::hue: return "Every colour of this hue, light or dark, muted or strong";
        case PinRange::tone: return "Everything this light, whatever its colour";
        case PinRange::all: return "The whole photo, pivoting on this colour";
    }
    return "";
}

// The enum value is the index here and in schemeTitle, so the titles must keep the order of the
// enum, and a new value needs its own entry or the read runs past the array.
const char* curveShortTitle(HueCurveKind kind) {
    static const char* titles[] = {"Hue\u00B7Hue", "Hue\u00B7Sat", "Hue\u00B7Lum", "Lum\u00B7Sat", "Sat\u00B7Sat"};
    return titles[int(kind)];
}

const char* curveHelp(HueCurveKind kind) {
    switch (kind) {
        case HueCurveKind::hueHue:
            return "Turn one hue toward another: raise a point to push that hue forward round the wheel, lower it to "
                   "pull it back";
        case HueCurveKind::hueSat: return "Make one hue stronger or more muted";
        case HueCurveKind::hueLum: return "Make one hue lighter or darker";
        case HueCurveKind::lumSat: return "Saturation by lightness: mute the shadows, say, or the highlights";
        case HueCurveKind::satSat:
            return "Saturation by saturation: lift muted colours without pushing strong ones further";
    }
    return "";
}

const char* schemeTitle(HarmonyScheme scheme) {
    static const char* titles[] = {"Off", "Opposite", "Nearby", "Triad", "Split"};
    return titles[int(scheme)];
}

const char* schemeHelp(HarmonyScheme scheme) {
    switch (scheme) {
        case HarmonyScheme::none: return "";
        case HarmonyScheme::complementary: return "Two opposite colours, like teal and orange";
        case HarmonyScheme::analogous: return "Neighbouring hues for a calm, unified palette";
        case HarmonyScheme::triadic: return "Three hues evenly round the wheel";
        case HarmonyScheme::split: return "One hue and the two either side of its opposite";
    }
    return "";
}

// lround takes halves away from zero: 2.5 gives "3" and -2.5 gives "-3".
std::string wholeText(double value) { return std::to_string(std::lround(finite(value))); }

std::string snapshotsNote(std::size_t count) {
    return "Snapshots are at the foot of the Looks column, on the left: " + std::to_string(count) + " for this photo.";
}

// Goes by the index, not the stored target, so a target that has no index reads as the whole
// photo.
std::string targetTitle(const ModelState& model) {
    auto index = core_calls::colourModel(model).colourTargetIndex();
    if (!index) return "The whole photo";
    return "Inside \u201C" + core_calls::setting::masks(model)[std::size_t(*index)].name + "\u201D";
}

// Groups come in the order of their first look, and looks keep their order within a group: looks
// from A, B, A give A with two looks, then B.
std::vector<std::pair<std::string, std::vector<Look>>> lookGroups(const std::vector<Look>& looks) {
    std::vector<std::pair<std::string, std::vector<Look>>> out;
    for (const auto& look : looks) {
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& g) { return g.first == look.group; });
        if (it == out.end()) out.push_back({look.group, {look}});
        else it->second.push_back(look);
    }
    return out;
}

ColourTabParts colourTabParts(const ModelState& model) {
    ColourTabParts parts;
    // The picker also stays while a target is set and no masks are left, so there is still a way
    // back to the whole photo.
    parts.picker = !core_calls::setting::masks(model).empty() || core_calls::colourModel(model).colourTarget().has_value();
    parts.mainGrade = !core_calls::colourModel(model).colourTargetIndex().has_value();
    return parts;
}

namespace {

// The index must be valid for the masks in s, as it is not checked here.
ColorEdit& targetOf(EditSettings& s, std::optional<int> index) {
    return index ? s.masks[std::size_t(*index)].adjust.colour : s.colour;
}

}  // namespace

// Pins and skin evening are cleared together in one edit step. Selection, solo and the range
// display live in the colour model outside that step, and are cleared afterwards because the pins
// they refer to are gone.
void resetPins(ModelState& model) {
    const auto index = core_calls::colourModel(model).colourTargetIndex();
    oneStep(model, [&](EditSettings& s) {
        ColorEdit& c = targetOf(s, index);
        c.pins.clear();
        c.skinEven = 0;
    });
    core_calls::colourModel(model).setSelectedPinID(std::nullopt);
    core_calls::colourModel(model).setSoloPinID(std::nullopt);
    core_calls::colourModel(model).setShowRange(false);
}

void resetCurves(ModelState& model) {
    const auto index = core_calls::colourModel(model).colourTargetIndex();
    oneStep(model, [&](EditSettings& s) { targetOf(s, index).curves = HueCurves{}; });
}

// Unlike the resets for pins and curves, this one and resetLayers ignore the colour target and
// write to the whole photo's colour.
void resetHarmony(ModelState& model) {
    oneStep(model, [](EditSettings& s) { s.colour.harmony = Harmony{}; });
}

void resetLayers(ModelState& model) {
    oneStep(model, [](EditSettings& s) { s.colour.layers.clear(); });
}

// ---- the precise slider ----

double clampToRange(double value, double lower, double upper) {
    // NaN is not greater than 0, so it gives the lower end, as minus infinity does.
    if (!std::isfinite(value)) return value > 0 ? upper : lower;
    return std::clamp(value, lower, upper);
}

TrackFill preciseTrack(double value, double lower, double upper) {
    const double span = upper - lower;
    if (!(span > 0)) return {0, 0, 0};
    const double p = (clampToRange(value, lower, upper) - lower) / span;
    const double z = lower < 0 ? -lower / span : 0;
    return {p, std::min(p, z), std::fabs(p - z)};
}

// A drag that ends within 1.2% of the range from the default snaps to it: in -100 to 100 with
// default 0, anything closer than 2.4 becomes 0. Widths under 1 count as 1, which avoids dividing
// by zero.
double preciseDragValue(double x, double w, double lower, double upper, double defaultValue) {
    const double t = std::clamp(finite(x) / std::max(w, 1.0), 0.0, 1.0);
    const double v = lower + (upper - lower) * t;
    return std::fabs(v - defaultValue) < 0.012 * (upper - lower) ? defaultValue : v;
}

// One step is a hundredth of the range, so 2 in a range of -100 to 100.
double preciseStep(double value, double lower, double upper, bool up) {
    const double d = (upper - lower) / 100;
    return clampToRange(finite(value) + (up ? d : -d), lower, upper);
}

std::string preciseValueText(double value, int digits, const std::string& unit) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(digits, 0, 6), finite(value));
    return buffer + unit;
}

// ---- the hue slider ----

double hueDragValue(double x, double w) { return std::clamp(finite(x) / std::max(w, 1.0), 0.0, 1.0) * 360; }

// fmod keeps the sign of its input, so a step down from 2 gives -3 and then 357. The last test
// catches a tiny negative that rounds to exactly 360 when 360 is added.
double hueStep(double hue, bool up) {
    double h = std::fmod(finite(hue) + (up ? 5 : -5), 360.0);
    if (h < 0) h += 360;
    return h >= 360 ? 0 : h;
}

std::string hueLabel(double hue) { return wholeText(hue) + "\u00B0"; }

// Cuts the fraction off where hueLabel rounds, so 359.7 is 359 here and 360 there. The clamp comes
// before the cast because converting a double too large for the integer type is undefined.
std::string hueAccessibleValue(double hue) {
    return std::to_string(static_cast<long long>(std::trunc(std::clamp(finite(hue), -1e9, 1e9)))) + " degrees";
}

// ---- the hue-curve editor ----

bool periodic(HueCurveKind kind) { return int(kind) <= int(HueCurveKind::hueLum); }

// Both cases use x from 0 to 1. For the hue kinds x is a fraction of the full turn, so a hue of 90
// sits at 0.25.
std::vector<double> curveAnchors(HueCurveKind kind) {
    if (!periodic(kind)) return {0, 0.25, 0.5, 0.75, 1};
    std::vector<double> out;
    for (double h : bandHues()) out.push_back(h / 360);
    std::sort(out.begin(), out.end());
    return out;
}

// Screen y grows downward, so the sign is turned. Values of 1 and -1 stop short of the edges: with
// a plot height of 100 they land at 4 and 96.
Point CurvePlot::screen(Point p) const {
    const double e = plotHeight();
    return {p.x * size.width, e / 2 - 0.46 * e * p.y};
}

// Distances are measured on screen, not in curve units, so the reach is equal in all directions. A
// point 12 or more away is a miss, and the first of two equally near points wins.
std::optional<int> nearestCurvePoint(const std::vector<Point>& points, Point at, const CurvePlot& plot) {
    std::optional<int> best;
    double bestD = 12;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point s = plot.screen(points[i]);
        const double d = std::hypot(s.x - at.x, s.y - at.y);
        if (d < bestD) {
            bestD = d;
            best = int(i);
        }
    }
    return best;
}

namespace {

// The sort is stable so that a point added at an x already in use stays behind the older one.
void sortByX(std::vector<Point>& points) {
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
}

}  // namespace

// Returns the new list and the index at which to go on dragging. Only the x of the pointer is
// used. An empty list is first filled with anchors at height 0, so the new point has neighbours on
// the neutral line.
std::pair<std::vector<Point>, int> addCurvePoint(std::vector<Point> points, HueCurveKind kind, Point at,
                                                 const CurvePlot& plot) {
    if (points.empty())
        for (double x : curveAnchors(kind)) points.push_back({x, 0});
    const double x0 = std::clamp(finite(at.x) / std::max(plot.size.width, 1.0), 0.0, 1.0);
    sortByX(points);
    // The height is read before the point is added, so the point starts on the curve where it
    // already runs instead of jumping to the pointer.
    const double y0 = HueCurveEvaluator(points, periodic(kind))(x0);
    points.push_back({x0, y0});
    sortByX(points);
    int index = 0;
    // Exact comparison works because x0 was stored unchanged. When an older point shares this x,
    // the older one's index is returned.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].x == x0) {
            index = int(i);
            break;
        }
    return {std::move(points), index};
}

std::vector<Point> dragCurvePoint(std::vector<Point> points, int index, Point at, const CurvePlot& plot) {
    if (index < 0 || std::size_t(index) >= points.size()) return points;
    double x = std::clamp(finite(at.x) / std::max(plot.size.width, 1.0), 0.0, 1.0);
    // The list must be sorted by x. Neighbours at 0.30 and 0.50 hold the point between 0.31 and
    // 0.49, so it cannot pass them and its index stays valid through the drag.
    if (index > 0) x = std::max(x, points[std::size_t(index) - 1].x + 0.01);
    if (std::size_t(index) + 1 < points.size()) x = std::min(x, points[std::size_t(index) + 1].x - 0.01);
    const double half = plot.plotHeight() / 2;
    // Undoes CurvePlot::screen, since 0.92 of half the height is 0.46 of the whole. With a height
    // of 100, a pointer at 27 gives (50 - 27) / 46 = 0.5. A plot without height gives 0.
    double y = half > 0 ? std::clamp((half - finite(at.y)) / (half * 0.92), -1.0, 1.0) : 0.0;
    // Small heights snap to 0, which makes the neutral line easy to hit.
    if (std::fabs(y) < 0.03) y = 0;
    points[std::size_t(index)] = {x, y};
    return points;
}

std::vector<Point> removeCurvePoint(std::vector<Point> points, int index) {
    if (index < 0 || std::size_t(index) >= points.size()) return points;
    points.erase(points.begin() + index);
    // A flat remainder is stored as an empty list, and addCurvePoint fills that with anchors again
    // when next used.
    if (HueCurves::isFlat(points)) points.clear();
    return points;
}

// ---- the palette bar ----

std::vector<double> paletteWidths(const std::vector<double>& shares, double width) {
    const std::size_t n = shares.size();
    if (n == 0) return {};
    double total = 0;
    for (double s : shares) total += std::max(0.0, finite(s));
    // Keeps the division below valid when all shares are zero; each bar then gets the minimum and
    // they end up equally wide.
    total = std::max(total, 0.001);
    // The bars share what is left after a gap of 3 between each pair.
    const double f = std::max(0.0, width - 3.0 * double(n - 1));
    std::vector<double> out;
    double sum = 0;
    for (double s : shares) {
        out.push_back(std::max(f * std::max(0.0, finite(s)) / total, 20.0));
        sum += out.back();
    }
    // Raising narrow bars to 20 can overfill the room, so all are scaled to fit it again and may
    // end below 20. Shares of 0.9 and 0.1 in a width of 103 give 90 and 20, then about 81.8 and
    // 18.2.
    const double k = f / std::max(sum, 1.0);
    for (double& w : out) w *= k;
    return out;
}

// ---- the harmony wheel ----

double harmonyShiftedHue(const Harmony& harmony, double hue) {
    double shift = 0;
    // The first entry within half a degree of the hue is used; without a match the hue is returned
    // unchanged.
    for (const auto& s : harmony.shifts)
        if (std::fabs(wrapHue(s.hue - hue)) <= 0.5) {
            shift = s.shift;
            break;
        }
    // The amount is a percentage: 50 with a shift of 20 turns the hue by 10. The result is not
    // wrapped, so it can pass 360.
    return hue + harmony.amount * shift / 100;
}

// Grey sits at a quarter of the radius, not in the centre, and strong colours stop at 0.85 of it.
// A chroma of 0.15 gives 0.525.
double harmonyRadius(double chroma, double r) { return r * std::min(finite(chroma) / 0.3 * 0.55 + 0.25, 0.85); }

// ---- the pin overlay ----

std::optional<Point> pinArrow(const ColorPin& pin) {
    if (!pin.isMoved()) return std::nullopt;
    const double dx = std::clamp(finite(pin.dH * 0.8), -90.0, 90.0);
    // The weights bring unlike units to one screen length: a dL of 0.1 adds 26 and a dC of 0.1
    // adds 60. Opposite changes can cancel, so a moved pin may still have no arrow.
    const double dy = std::clamp(finite(pin.dL * 260 + pin.dC * 600 + pin.contrast * 0.4), -90.0, 90.0);
    if (!(std::hypot(dx, dy) > 4)) return std::nullopt;
    return Point{dx, dy};
}

std::optional<int> hitPin(const std::vector<std::optional<Point>>& positions, Point at) {
    std::optional<int> best;
    double bestD = 16;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // Pins without a position are skipped but still counted, so the result is an index into
        // the full list.
        if (!positions[i]) continue;
        const double d = std::hypot(positions[i]->x - at.x, positions[i]->y - at.y);
        if (d < bestD) {
            bestD = d;
            best = int(i);
        }
    }
    return best;
}

std::optional<Point> pinViewPosition(const ModelState& model, const ColorPin& pin, Size view) {
    if (!pin.spot) return std::nullopt;
    auto unit = core_calls::renderModel(model).viewPointFromSource(*pin.spot);
    // NaN has to be caught here, because each comparison in the margin test below would be false
    // for it and let it pass.
    if (!unit || !std::isfinite(unit->x) || !std::isfinite(unit->y)) return std::nullopt;
    const Rect frame = core_calls::renderModel(model).pictureFrame(view);
    const Point p{frame.origin.x + unit->x * frame.size.width, frame.origin.y + unit->y * frame.size.height};
    // The margin of 6 keeps a pin whose centre lies just outside the picture's edge; anything
    // further out has no position.
    if (p.x < frame.origin.x - 6 || p.x > frame.origin.x + frame.size.width + 6 || p.y < frame.origin.y - 6 ||
        p.y > frame.origin.y + frame.size.height + 6)
        return std::nullopt;
    return p;
}

}  // namespace k58
