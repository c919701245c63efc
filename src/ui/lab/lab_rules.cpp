/*
 * Works out what the Lab's views show and where, from plain values and without any widget. Apart
 * from chooseLabMode, which drives the builder, the functions change nothing outside themselves,
 * so equal input gives equal output. Numbers that may come from files or from empty windows are
 * checked before they are divided by, cast or compared, and fall back to a fixed value. The layout
 * functions build on each other: the side by side cells use the column choice, and the proof
 * column width uses the proof column count.
 */
#include "ui/lab/lab_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace k58 {

std::string labCaption(const std::optional<Look>& editing, bool dirty) {
    if (editing) return "Editing " + editing->name + " " + editing->version + (dirty ? " \u00b7 changed" : "");
    return dirty ? "Not saved yet" : "New look";
}

// Saving needs layers and something new to save: an opened look without changes has it disabled,
// while a look never saved can be saved even when not dirty. Applying needs layers and a photo,
// whatever the saved state.
SaveButtons saveButtons(const std::optional<Look>& editing, bool dirty, bool hasLayers, bool hasPhoto) {
    const bool mine = editing && editing->isMine;
    return {mine, mine ? "Save" : "Save to My Looks", hasLayers && (dirty || !editing), hasLayers && hasPhoto};
}

void chooseLabMode(LookBuilder& builder, LookBuilder::Mode mode) {
    // The mode is set first, so the render already finds the new one.
    builder.setMode(mode);
    builder.render();
    if (mode == LookBuilder::Mode::variations) builder.makeVariations(false);
}

// The reference stays valid for the whole run, as the table is static. A kind without an entry
// gets the Adjustments entry by its index, so keep that one second.
const LayerKindInfo& layerKindInfo(LayerKind kind) {
    static const std::array<LayerKindInfo, 9> table{{
        {LayerKind::look, "Look", "camera.filters", "One of your looks or the built-in ones"},
        {LayerKind::adjust, "Adjustments", "slider.horizontal.3",
         "Exposure, contrast, highlights, shadows, whites and blacks; warmth, tint and saturation; a tone curve, "
         "colour grading wheels and a colour mixer"},
        {LayerKind::colour, "Colour Fill", "paintbrush.pointed",
         "A flat colour, for washes and tints with a blend mode (try Soft Light or Colour)"},
        {LayerKind::gradient, "Gradient Map", "circle.lefthalf.filled",
         "Maps the tones to colours, from the shadows' colour to the highlights'"},
        {LayerKind::snapshot, "Snapshot", "camera.viewfinder", "The look and shaping of a snapshot"},
        {LayerKind::mix, "Look Mix", "square.grid.2x2",
         "Up to four looks or variants blended on a pad: drag between them"},
        {LayerKind::shift, "Colour Shift", "eyedropper",
         "Turns one colour's hue, saturation and brightness: pick the colour on the photo"},
        {LayerKind::curves, "Colour Curves", "point.3.connected.trianglepath.dotted",
         "Curves by colour: hue against hue, saturation or brightness, and brightness against saturation"},
        {LayerKind::mono, "Black & White", "circle.lefthalf.filled.inverse",
         "Black and white, with each colour's grey your choice, or a coloured filter's"},
    }};
    for (const LayerKindInfo& i : table)
        if (i.kind == kind) return i;
    return table[1];
}

std::vector<LayerKind> addMenuKinds() {
    std::vector<LayerKind> kinds(addableLayerKinds.begin(), addableLayerKinds.end());
    kinds.push_back(LayerKind::mix);
    return kinds;
}

// Walks the stack backwards, because its last layer is the top one. Layers a, b and c with b and c
// in group G give G, c, b, a; with G collapsed they give G, a. A group without layers gets no row.
std::vector<LayerRow> layerRows(const LookStack& stack) {
    std::vector<LayerRow> rows;
    std::set<Uuid> shown;
    for (auto it = stack.layers.rbegin(); it != stack.layers.rend(); ++it) {
        const LookLayer& layer = *it;
        const LayerGroup* group = nullptr;
        if (layer.group)
            for (const LayerGroup& g : stack.groups)
                if (g.id == *layer.group) {
                    group = &g;
                    break;
                }
        if (!group) {
            rows.push_back({LayerRow::Kind::layer, layer.id, false});
            continue;
        }
        // The insert succeeds only the first time a group is met, which puts its header above its
        // topmost member and nowhere else, even if its layers are not next to each other.
        if (shown.insert(group->id).second) rows.push_back({LayerRow::Kind::group, group->id, false});
        if (!group->collapsed) rows.push_back({LayerRow::Kind::layer, layer.id, true});
    }
    return rows;
}

std::string blendSummary(LayerBlend blend, double amount) {
    std::string out = blend == LayerBlend::normal ? "" : std::string(title(blend)) + " \u00b7 ";
    // A value read from a damaged file may not be a number: casting it would be undefined.
    if (!std::isfinite(amount) || std::abs(amount) > 1e9) return out + "\u2013%";
    return out + std::to_string(static_cast<long long>(std::round(amount))) + "%";
}

bool rangeIsLimited(const LayerRange& r) { return !r.coversEverything(); }

std::string layerSummary(const LookStack& stack, const LookLayer& layer) {
    // The strength is asked of the stack, not read from the layer.
    std::string out = blendSummary(layer.blend, stack.amount(layer));
    if (rangeIsLimited(layer.range)) out += " \u00b7 limited";
    for (const CustomDial& d : stack.customDials)
        if (std::any_of(d.links.begin(), d.links.end(), [&](const DialLink& l) { return l.layer == layer.id; }))
            return out + " \u00b7 " + d.name;
    return out;
}

std::string layerHelp(const LookLayer& layer) {
    return layer.note.empty() ? layerKindInfo(layer.kind).description : layer.note;
}

// Infinities count as not a number here: they give 0, not the nearer end of the range.
double swatchComponent(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0; }

std::array<double, 3> swatchFill(const std::vector<double>& fill) {
    if (fill.size() != 3) return {0.5, 0.5, 0.5};
    return {swatchComponent(fill[0]), swatchComponent(fill[1]), swatchComponent(fill[2])};
}

StagePicture stagePicture(bool showBefore, bool haveBefore, bool showRange, bool haveRange, bool havePreview) {
    // A missing Before picture gives none, not the preview, so the edited picture never passes for
    // the unedited one. A missing range picture does fall back, and the unedited picture fills in
    // until the first preview exists.
    if (showBefore) return haveBefore ? StagePicture::before : StagePicture::none;
    if (showRange && haveRange) return StagePicture::range;
    if (havePreview) return StagePicture::preview;
    return haveBefore ? StagePicture::before : StagePicture::none;
}

// Tries each column count and keeps the one whose fitted picture is largest. Four pictures of
// aspect 1.5 in 800 by 600 with a gap of 12: one column fits them 211.5 wide, two 394, three about
// 259, so two wins.
int sideBySideColumns(int count, QSizeF area, double aspect, double gap) {
    if (count < 2) return 1;
    // Written as a negation so that a NaN aspect is caught too.
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1.5;
    int best = 1;
    double bestArea = -1;
    for (int cols = 1; cols <= count; ++cols) {
        const double rows = std::ceil(double(count) / double(cols));
        const double cellW = (area.width() - (cols - 1) * gap) / cols;
        // The gaps alone can use up a small area; such a count is passed over, and if all are, one
        // column remains.
        if (cellW <= 0) continue;
        const double cellH = (area.height() - (rows - 1) * gap) / rows;
        if (cellH <= 0) continue;
        const double w = cellH * aspect < cellW ? cellH * aspect : cellW;
        const double a = w * (w / aspect);
        if (a > bestArea + 0.5) {
            best = cols;
            bestArea = a;
        }
    }
    return best;
}

// The result is not clamped, so a point outside the size gives values below 0 or above 1.
QPointF unitPoint(QPointF at, QSizeF size) {
    return {at.x() / std::max(size.width(), 1.0), at.y() / std::max(size.height(), 1.0)};
}

int proofColumns(double width) {
    if (!(width > 0)) return 1;
    // N columns need only N - 1 gaps, so one gap is added to the width before dividing: 900 gives
    // 914 / 294, so 3 columns, each about 290.7 wide.
    return std::max(1, int(std::floor((width + proofGap) / (proofMinTile + proofGap))));
}

double proofColumnWidth(double width) {
    const int n = proofColumns(width);
    return std::max(1.0, (width - (n - 1) * proofGap) / n);
}

// At a column width of 290, a 3000 by 2000 picture gives about 193, while an upright 2000 by 3000
// one would need 435 and is held at 260. A picture without a size gets 200.
double proofPictureHeight(QSizeF picture, double columnWidth) {
    if (!(picture.width() > 0) || !(picture.height() > 0)) return 200;
    return std::clamp(columnWidth * picture.height() / picture.width(), 180.0, 260.0);
}

std::optional<ClipBadge> clipBadge(const std::optional<LookChecks::Clip>& clip) {
    // Shares are fractions, so 0.01 is 1 %. With high at 0.034 and low at 0.002 the badge reads
    // "3% clips", from the larger share, and the help names 3.4% and 0.2%.
    if (!clip || !(clip->high > 0.01 || clip->low > 0.01)) return std::nullopt;
    char text[64];
    char help[160];
    std::snprintf(text, sizeof text, "%.0f%% clips", std::max(clip->high, clip->low) * 100);
    std::snprintf(help, sizeof help, "%.1f%% of the picture goes to pure white and %.1f%% to black that didn't before",
                  clip->high * 100, clip->low * 100);
    return ClipBadge{text, help};
}

std::string proposedSetName(std::size_t savedSets) { return "Test photos " + std::to_string(savedSets + 1); }

}  // namespace k58

namespace k58 {

std::vector<QRectF> sideBySideCells(int count, const QRectF& area, double aspect) {
    std::vector<QRectF> cells;
    if (count <= 0) return cells;
    constexpr double gap = 12;
    const int cols = sideBySideColumns(count, area.size(), aspect, gap);
    // Rounds up in whole numbers: 5 cells in 3 columns take 2 rows, and the last row is filled
    // from the left.
    const int rows = (count + cols - 1) / cols;
    // Sizes are held at 1 or more; in an area too small for that, the grid spills over evenly on
    // both sides, as it is centred by its real total.
    const double w = std::max(1.0, (area.width() - (cols - 1) * gap) / cols);
    const double h = std::max(1.0, (area.height() - (rows - 1) * gap) / rows);
    const double totalW = cols * w + (cols - 1) * gap;
    const double totalH = rows * h + (rows - 1) * gap;
    const double x0 = area.left() + (area.width() - totalW) / 2;
    const double y0 = area.top() + (area.height() - totalH) / 2;
    for (int i = 0; i < count; ++i) {
        const int r = i / cols, c = i % cols;
        cells.emplace_back(x0 + c * (w + gap), y0 + r * (h + gap), w, h);
    }
    return cells;
}

QRectF fittedRect(QSizeF picture, const QRectF& area) {
    // An empty side has no aspect to keep, so it ends here. Otherwise 3000 by 2000 in an 800 by
    // 800 area becomes 800 by about 533, with equal space above and below.
    if (picture.isEmpty() || area.isEmpty()) return {};
    const QSizeF s = picture.scaled(area.size(), Qt::KeepAspectRatio);
    QRectF r(QPointF(0, 0), s);
    r.moveCenter(area.center());
    return r;
}

}  // namespace k58
