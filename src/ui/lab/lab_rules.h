#pragma once
// The Lab views' rules as plain functions: captions and enabled states of the top bar, the
// rows of the layer list and their summaries, the stage's and the proof board's layout, and
// the texts of the proof board's badges. Tested without a window.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "colour/look.h"
#include "looks/look_builder.h"
#include "looks/look_stack.h"

namespace k58 {

// ---- top bar ----
inline constexpr std::array<LookBuilder::Mode, 4> labModes{LookBuilder::Mode::photo, LookBuilder::Mode::proof,
                                                           LookBuilder::Mode::variations, LookBuilder::Mode::arrows};
// "Editing NAME VERSION[ · changed]", "Not saved yet" or "New look".
std::string labCaption(const std::optional<Look>& editing, bool dirty);
struct SaveButtons {
    bool saveAsNew;  // shown
    std::string saveTitle;
    bool saveEnabled;
    bool applyEnabled;
    friend bool operator==(const SaveButtons&, const SaveButtons&) = default;
};
SaveButtons saveButtons(const std::optional<Look>& editing, bool dirty, bool hasLayers, bool hasPhoto);
// Chooses a stage mode as the mode picker does: the mode, a render, and a fresh set of
// variations (same seed) for the variations.
void chooseLabMode(LookBuilder& builder, LookBuilder::Mode mode);

// ---- layers column ----
struct LayerKindInfo {
    LayerKind kind;
    const char* title;
    const char* symbol;
    const char* description;
};
const LayerKindInfo& layerKindInfo(LayerKind kind);
// The add-layer menu's kinds: the addable ones in order, then the look mix.
std::vector<LayerKind> addMenuKinds();

struct LayerRow {
    enum class Kind { group, layer };
    Kind kind;
    Uuid id;
    bool indented = false;  // a layer under its group's header
    friend bool operator==(const LayerRow&, const LayerRow&) = default;
};
// The list's rows, top first: the stack's last layer at the top, each group's header once
// right above its topmost layer, members indented (left out while collapsed); a layer whose
// group is missing is listed like an ungrouped one.
std::vector<LayerRow> layerRows(const LookStack& stack);

// "[Blend · ]N%": the amount to the nearest whole (halves away from zero); "–%" when it is
// not a number.
std::string blendSummary(LayerBlend blend, double amount);
// Whether a range limits where a layer applies (softness and hue alone do not).
bool rangeIsLimited(const LayerRange& range);
// The layer row's second line: its blend and effective strength, " · limited", and the
// name of the first custom dial driving it.
std::string layerSummary(const LookStack& stack, const LookLayer& layer);
// The layer row's tooltip: its note, else its kind's description.
std::string layerHelp(const LookLayer& layer);
// A swatch colour component, clamped to 0…1 (not a number: 0).
double swatchComponent(double value);
// The fill of a colour layer's swatch: the fill clamped, or mid grey when it does not hold
// exactly three numbers.
std::array<double, 3> swatchFill(const std::vector<double>& fill);

// ---- stage ----
// The picture shown in photo mode (when neither side by side nor 100 % applies).
enum class StagePicture { none, before, range, preview };
StagePicture stagePicture(bool showBefore, bool haveBefore, bool showRange, bool haveRange, bool havePreview);
// The column count with the largest fitted tiles; ties (within 0.5 square points) keep fewer.
int sideBySideColumns(int count, QSizeF area, double aspect, double gap);
// A point in a widget of `size` as fractions of it, dividing by at least 1.
QPointF unitPoint(QPointF at, QSizeF size);

// ---- proof board ----
inline constexpr double proofMinTile = 280;
inline constexpr double proofGap = 14;
// Columns of the proof grid in `width` (at least one), and their width.
int proofColumns(double width);
double proofColumnWidth(double width);
// The height of a tile's picture area: the picture's height at the column's width, 180…260.
double proofPictureHeight(QSizeF picture, double columnWidth);
// The clip badge's text and help; none when neither share is above 1 %.
struct ClipBadge {
    std::string text;
    std::string help;
};
std::optional<ClipBadge> clipBadge(const std::optional<LookChecks::Clip>& clip);
// "Test photos N" for the next set.
std::string proposedSetName(std::size_t savedSets);

}  // namespace k58

namespace k58 {

// The cells of the variants side by side in `area`: rows of `columns` cells 12 apart,
// centred, row-major; the last row's cells past `count` are left out.
std::vector<QRectF> sideBySideCells(int count, const QRectF& area, double aspect);
// The picture fitted (aspect kept) and centred in `area`; empty for an empty picture.
QRectF fittedRect(QSizeF picture, const QRectF& area);

}  // namespace k58
