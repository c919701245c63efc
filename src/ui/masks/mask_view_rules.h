#pragma once
// The rules of the Masks tab, the layer and part editors, the range bar and the mask overlay
// that need no widget: which part kinds are offered, the texts of rows, chips and sliders,
// the slider tables with their defaults, the section resets, the range bar's drag and the
// overlay's hit tests and drag maths. Plain functions, tested with tables.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/edit_settings.h"
#include "edit/mask_layer.h"
#include "engine/source_info.h"
#include "ui/controls/slider_maths.h"

namespace k58 {

class ModelState;

namespace mask_view {

// ---- the Masks tab ----

// The part kinds a photo offers, in declaration order: on a clip only the gradients and the
// colour and lightness ranges; on a still (or unknown) photo every kind but depth, and depth
// too once the photo has a depth mask. The grid and the layer editor's add menu share it.
std::vector<MaskPart::Kind> offeredKinds(const std::optional<SourceInfo>& info, bool hasDepth);

// The one-line description of a layer's adjustments ("inverted · +0.50 EV · 2 pins").
std::string layerSummary(const MaskLayer& layer);
// "Delete “name”".
std::string deleteTitle(const MaskLayer& layer);
// "Don't Invert" for an inverted layer, else "Invert Mask".
std::string invertTitle(const MaskLayer& layer);

// Whether the edit still uses the local controls that came before mask layers.
bool legacyInUse(const EditSettings& s);
// Which pairs of those controls show: subject/background, sky light/saturation, brush.
struct LegacyRows {
    bool subject = false, sky = false, brush = false;
    friend bool operator==(const LegacyRows&, const LegacyRows&) = default;
};
LegacyRows legacyRows(const EditSettings& s);
// "%+.2f EV" of value ÷ 100 × `stops`.
std::string legacyEV(double value, double stops);

// A click on a layer row: selects it, keeps the part selection when it is one of the
// layer's parts (else its first part, or none) and stops painting.
void selectLayer(ModelState& model, const MaskLayer& layer);
// The eye of a row: the layer's visibility flipped as one undo step; an id no layer has does
// nothing.
void toggleLayerVisible(ModelState& model, Uuid id);
// "Remove the earlier brush": the earlier brush replaced by an empty one, one undo step.
void removeLegacyBrush(ModelState& model);

// ---- the layer editor ----

// "Pin colours inside this mask", "1 pin inside this mask", "3 pins inside this mask".
std::string pinsLine(std::size_t pins);
// The kind's title, " (inverted)" after it for an inverted part.
std::string chipTitle(const MaskPart& part);
// "Subtract: change how this part combines with the ones above".
std::string modeHelp(MaskPart::Mode mode);
// What a part's mask is waiting for (none when nothing).
struct LoadingFlags {
    bool subject = false, people = false, sky = false;
};
std::optional<std::string> partStatus(MaskPart::Kind kind, const LoadingFlags& loading);

// Value texts.
std::string wholeText(double v);          // the nearest whole number, "-12", "25"
std::string percentText(double v);        // "100%"
std::string evText(double v);             // "%+.2f EV"
std::string signedDegrees(double v);      // "%+.0f°"
std::string spreadDegrees(double v);      // "±25°"
std::string spreadOneDecimal(double v);   // "±%.1f"
std::string spreadWhole(double v);        // "±%.0f"

using Format = std::function<std::string(double)>;

// One slider of the layer editor: a field of the layer or of its adjustments.
struct LayerSliderRow {
    std::string section;  // the section's id
    std::string title;
    double MaskLayer::*layerField = nullptr;   // set for the Mask section's four
    double LayerAdjust::*adjustField = nullptr;  // set for the others
    ValueRange range;
    double defaultValue;
    Format format;
};
// Every slider of the editor in section order ("Colour wash" is a hue slider, not listed).
const std::vector<LayerSliderRow>& layerSliders();

// One collapsible section of the editor.
struct LayerSection {
    std::string title, id;
    bool hasReset;
};
const std::vector<LayerSection>& layerSections();
// What a section's Reset writes into the layer (none for "maskparts" and unknown ids).
std::optional<std::function<void(MaskLayer&)>> sectionReset(std::string_view id);
// Runs a section's Reset on the layer as one undo step; nothing for a layer that is gone.
void resetSection(ModelState& model, Uuid layer, std::string_view id);

// A field of a part of the selected layer on the slider's scale (0 when the part is gone),
// and the write back (value ÷ scale, no commit; nothing for a part that is gone).
double partValue(const ModelState& model, Uuid part, double MaskPart::*field, double scale);
void setPartValue(ModelState& model, Uuid part, double MaskPart::*field, double scale, double value);
// The first layer with the id (null when none).
const MaskLayer* findLayer(const EditSettings& s, const std::optional<Uuid>& id);

// ---- the part editors ----

// One slider of a part editor. The brush's Size writes the model's brush size, not the part
// (`field` null).
struct PartSliderRow {
    std::string title;
    double MaskPart::*field = nullptr;
    double scale = 1;
    ValueRange range;
    double defaultValue;
    Format format;
};
std::vector<PartSliderRow> partSliders(MaskPart::Kind kind);
// The brush's Size slider at a 5 % brush.
double defaultBrushPosition();

// The one-line text of a found-mask part: a tip (shown while tips are on) when the mask is
// there, else a hint (always shown).
struct PartNote {
    std::string text;
    bool tip = false;
    friend bool operator==(const PartNote&, const PartNote&) = default;
};
PartNote subjectNote(bool loading, bool hasMask);
PartNote peopleNote(bool loading, bool hasMask);
PartNote skyNote(bool loading, bool hasMask);
// "3 subjects found. Click one on the photo to add or remove it."
std::string subjectsFound(std::size_t count);
// A subject instance chip: whether it is on, and the list a click makes.
struct InstanceChip {
    std::string title;
    bool on;
    std::vector<int> clicked;
};
// "All" then one chip per instance (none with fewer than 2 instances).
std::vector<InstanceChip> instanceChips(const std::vector<int>& chosen, std::size_t count);

// ---- the range bar ----

// "20–70": both ends rounded half away from zero (a value that is not a number shows 0).
std::string rangeText(double low, double high);
struct RangeStep {
    int handle;  // 0 low, 1 high
    double low, high;
    friend bool operator==(const RangeStep&, const RangeStep&) = default;
};
// One change of a drag at `x` on a bar `width` wide (under 1 counts as 1); the handle is
// picked on the first change (nearer one, a tie to low) and then kept; the ends stay 1 apart.
RangeStep rangeDrag(double x, double width, double low, double high, std::optional<int> dragging);

// ---- the mask overlay ----

enum class Handle { p0, p1, move, center, rx, ry, paint, pick };

// The source's pixel size; 1 × 1 when unknown or empty.
Size overlaySourceSize(const std::optional<SourceInfo>& info);
// The point of a radial part's ellipse at angle `theta` (radians), in source coordinates.
Point ellipsePoint(const MaskPart& part, double theta, Size source);
// Where a source point is shown in the view, if it is.
using ViewOf = std::function<std::optional<Point>(Point source)>;
// The handle a drag starting at `start` (view points) takes on a part, or none.
std::optional<Handle> pickHandle(const MaskPart& part, Point start, bool painting, Size source, const ViewOf& view);
// The part a drag of a shape handle makes: `start` the part at the drag's start, `at` the
// pointer's source point, `from` the drag start's (needed for move and center). None for a
// handle that changes no shape, or a move without `from`.
std::optional<MaskPart> dragged(Handle handle, const MaskPart& start, Point at, std::optional<Point> from, Size source);
// A drag shorter than this many points is a click.
constexpr double clickDistance = 4;
constexpr double handleReach = 14;
// The end lines of a linear part: the normal through each end, 2000 points long either way.
Point linearNormal(Point a, Point b);
// The brush cursor's radius in points.
inline double cursorRadius(double brushRadius) { return brushRadius > 2 ? brushRadius : 2; }

}  // namespace mask_view

}  // namespace k58
