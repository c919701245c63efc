#pragma once
// The rules behind the Colour tab's views, without a widget: texts of pins, tools, ranges,
// curves and schemes, which parts of the tab show, the maths of the precise and hue
// sliders, the hue-curve editor's edits, the palette bar's widths, the harmony wheel's dots
// and the pin overlay's arrows and hits.
#include <QColor>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "colour/look.h"
#include "edit/color_edit.h"
#include "edit/sub_records.h"

namespace k58 {

class ModelState;

// The display colour of an OKLCh colour (hue in degrees): linear sRGB, encoded and clamped.
QColor displayColour(double l, double c, double h, double opacity = 1);
QColor displayColour(const std::array<double, 3>& lch, double opacity = 1);

// ---- texts ----
// The pin's change in words: "hue +12° · sat -2.1 · gather 40", or "Not moved yet: drag it".
std::string pinSummary(const ColorPin& pin);
// "Pin 3 · Colour" (index from 0), or the pin's name in place of "Pin 3".
std::string pinRowTitle(int index, const ColorPin& pin);
// "Placed on L 0.62 · C 0.081 · h 55°   →   L …": the pin's colour and where it moves it.
std::string pinReadout(const ColorPin& pin);
const char* pinToolHelp(PinTool tool);
const char* pinRangeHelp(PinRange range);
// "Hue·Hue" … "Sat·Sat" and what each curve does.
const char* curveShortTitle(HueCurveKind kind);
const char* curveHelp(HueCurveKind kind);
// "Off", "Opposite", "Nearby", "Triad", "Split"; help is empty for none.
const char* schemeTitle(HarmonyScheme scheme);
const char* schemeHelp(HarmonyScheme scheme);
// A whole number, halves away from zero; non-finite values read 0.
std::string wholeText(double value);
std::string snapshotsNote(std::size_t count);
// "The whole photo", or "Inside “name”" for the layer at the target's index.
std::string targetTitle(const ModelState& model);

// The looks by group, groups in order of first appearance, looks in list order.
std::vector<std::pair<std::string, std::vector<Look>>> lookGroups(const std::vector<Look>& looks);

// Which parts of the Colour tab show. The main-grade sections follow the layer the target
// really names, so a target left over from another photo never hides them, and the picker
// stays while such a target is set, so it can be cleared.
struct ColourTabParts {
    bool picker = false;
    bool mainGrade = true;  // palette, harmony, layer looks and smoothing
    friend bool operator==(const ColourTabParts&, const ColourTabParts&) = default;
};
ColourTabParts colourTabParts(const ModelState& model);

// The four resets of the tab's sections, each one undo step.
void resetPins(ModelState& model);
void resetCurves(ModelState& model);
void resetHarmony(ModelState& model);
void resetLayers(ModelState& model);

// ---- the precise slider ----
struct TrackFill {
    double knob;   // 0…1 of the width
    double start;  // 0…1, where the fill starts
    double width;  // 0…1
};
// The fill grows from zero (or the lower end when the range has no negatives) to the value.
TrackFill preciseTrack(double value, double lower, double upper);
// A drag at x of a track w wide, snapping to the default within 1.2 % of the range.
double preciseDragValue(double x, double w, double lower, double upper, double defaultValue);
// One hundredth of the range up or down, held in the range.
double preciseStep(double value, double lower, double upper, bool up);
double clampToRange(double value, double lower, double upper);
// "12.50°": the number with `digits` decimals and the unit.
std::string preciseValueText(double value, int digits, const std::string& unit);

// ---- the hue slider ----
double hueDragValue(double x, double w);  // 0…360
double hueStep(double hue, bool up);      // ±5°, wrapped into 0 ≤ hue < 360
std::string hueLabel(double hue);         // "360°" for 359.6
std::string hueAccessibleValue(double hue);  // "57 degrees"

// ---- the hue-curve editor ----
bool periodic(HueCurveKind kind);
// The x positions of a new curve's first points.
std::vector<double> curveAnchors(HueCurveKind kind);
struct CurvePlot {
    Size size;
    double plotHeight() const { return size.height - 14; }
    Point screen(Point p) const;
};
// The point within 12 of `at`; the first of equals.
std::optional<int> nearestCurvePoint(const std::vector<Point>& points, Point at, const CurvePlot& plot);
// Adds a point on the curve under x = at.x (from the anchors when the curve is empty); the
// points sorted, and the index of the new one.
std::pair<std::vector<Point>, int> addCurvePoint(std::vector<Point> points, HueCurveKind kind, Point at,
                                                 const CurvePlot& plot);
// Moves point `index` to `at`, kept 0.01 from its neighbours and snapped onto the zero line.
std::vector<Point> dragCurvePoint(std::vector<Point> points, int index, Point at, const CurvePlot& plot);
// Removes a point; a curve left flat becomes empty.
std::vector<Point> removeCurvePoint(std::vector<Point> points, int index);

// ---- the palette bar ----
// Swatch widths for shares filling `width` with 3-point gaps (each at least 20 before scaling).
std::vector<double> paletteWidths(const std::vector<double>& shares, double width);

// ---- the harmony wheel ----
// A family's hue after the harmony moves it (its own hue when no move is on it).
double harmonyShiftedHue(const Harmony& harmony, double hue);
// How far out a family of this chroma sits on a wheel of radius r.
double harmonyRadius(double chroma, double r);

// ---- the pin overlay ----
// The move arrow (dx right, dy up, points); none when the pin is unmoved or it is 4 or shorter.
std::optional<Point> pinArrow(const ColorPin& pin);
// The nearest of the positions within 16 points; the earlier of equals. Unplaced pins are none.
std::optional<int> hitPin(const std::vector<std::optional<Point>>& positions, Point at);
// Where a pin's spot shows in an overlay of `view` size; none when it has no spot, there are
// no source facts, or it falls over 6 points outside the picture.
std::optional<Point> pinViewPosition(const ModelState& model, const ColorPin& pin, Size view);

}  // namespace k58
