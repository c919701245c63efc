/*
 * Turns mask layers, their parts and the model's selection into plain values the Masks views can
 * show, and turns clicks, slider moves and drags back into model changes. The text, table and
 * geometry functions depend on their arguments alone. Functions that take a ModelState reach it
 * through core_calls: they read the current settings, find the layer by id, and then write a
 * changed copy or pass a small edit function to the masks model. Slider tables pair a field
 * pointer with a scale and a formatter, so one generic row can serve many fields. An overlay drag
 * goes through pickHandle once for the handle, then through dragged for the new part.
 */
#include "ui/masks/mask_view_rules.h"

#include "edit/field_info.h"

#include "model/core_calls_edit_settings.h"
#include "model/mask_ops.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "ui/controls/vocabularies.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace k58::mask_view {

namespace {

std::string printf1MaskViewRules(const char* format, double x) {
    // snprintf never writes past the buffer: a longer text is cut at 63 characters.
    char buf[64];
    std::snprintf(buf, sizeof buf, format, x == 0 ? 0.0 : x);  // no "-0"
    return buf;
}

// Halves away from zero; what is not a number counts as 0.
double wholeMaskViewRules(double v) {
    if (!std::isfinite(v)) return 0;
    const double n = std::round(v);
    // Rounding -0.3 gives negative zero, which equals 0 and is swapped here for a plain 0, so no
    // minus sign reaches the text.
    return n == 0 ? 0 : n;
}

}  // namespace

// ---- the Masks tab ----

std::vector<MaskPart::Kind> offeredKinds(const std::optional<SourceInfo>& info, bool hasDepth) {
    using K = MaskPart::Kind;
    std::vector<K> out;
    // Unknown info counts as a still, so the kinds are not cut down until the source is known to
    // be a clip.
    const bool video = info && info->isVideo;
    for (K k : allCases<K>()) {
        if (video) {
            // On a clip hasDepth plays no part: depth is left out even when it is true.
            if (k == K::linear || k == K::radial || k == K::colour || k == K::luminance) out.push_back(k);
        } else if (k != K::depth || hasDepth) {
            out.push_back(k);
        }
    }
    return out;
}

std::string layerSummary(const MaskLayer& layer) {
    const LayerAdjust& a = layer.adjust;
    std::vector<std::string> phrases;
    // Each test is against exact zero, so an exposure of 0.001 still gets a phrase, "+0.00 EV".
    // The order of these tests is the order of the phrases in the row.
    if (a.exposure != 0) phrases.push_back(printf1MaskViewRules("%+.2f EV", a.exposure));
    if (a.contrast != 0) phrases.push_back(printf1MaskViewRules("contrast %+.0f", a.contrast));
    if (a.temp != 0) phrases.push_back(printf1MaskViewRules("temp %+.0f", a.temp));
    if (a.saturation != 0) phrases.push_back(printf1MaskViewRules("sat %+.0f", a.saturation));
    if (a.hue != 0) phrases.push_back(printf1MaskViewRules("hue %+.0f\u00B0", a.hue));
    if (a.clarity != 0) phrases.push_back(printf1MaskViewRules("clarity %+.0f", a.clarity));
    if (const std::size_t n = a.colour.pins.size(); n >= 1)
        phrases.push_back(std::to_string(n) + " pin" + (n == 1 ? "" : "s"));
    // Highlights, shadows, the curve and other fields have no phrase of their own. A layer that
    // changes only such fields arrives here with an empty list, and isNeutral picks the wording.
    if (phrases.empty()) phrases.push_back(a.isNeutral() ? "No changes yet" : "Adjusted");
    // Added after the fallback on purpose of order: an inverted layer without adjustments reads
    // "inverted · No changes yet". Added earlier, it would fill the list and suppress the
    // fallback.
    if (layer.invert) phrases.insert(phrases.begin(), "inverted");
    std::string out;
    for (std::size_t i = 0; i < phrases.size(); ++i) out += (i ? " \u00B7 " : "") + phrases[i];
    return out;
}

std::string deleteTitle(const MaskLayer& layer) { return "Delete \u201C" + layer.name + "\u201D"; }

std::string invertTitle(const MaskLayer& layer) { return layer.invert ? "Don't Invert" : "Invert Mask"; }

bool legacyInUse(const EditSettings& s) {
    const LegacyRows r = legacyRows(s);
    return r.subject || r.sky || r.brush;
}

LegacyRows legacyRows(const EditSettings& s) {
    // The values are given by position and must follow the order of LegacyRows: subject, sky,
    // brush. One non-zero value of a pair is enough to show the pair, so a skyLight of 0 with a
    // skySaturation of 10 still gives sky.
    return {s.subjectLight != 0 || s.backgroundLight != 0, s.skyLight != 0 || s.skySaturation != 0,
            !s.brush.strokes.empty()};
}

// With stops at 2, a value of 50 gives 50 / 100 * 2, shown as "+1.00 EV".
std::string legacyEV(double value, double stops) { return printf1MaskViewRules("%+.2f EV", value / 100 * stops); }

void selectLayer(ModelState& model, const MaskLayer& layer) {
    core_calls::masksModel(model).setSelectedMaskID(layer.id);
    // Read only after the layer is selected, so the test below sees the part selection as that
    // call leaves it.
    const auto part = core_calls::masksModel(model).selectedPartID();
    const bool ours = part && std::any_of(layer.parts.begin(), layer.parts.end(),
                                          [&](const MaskPart& p) { return p.id == *part; });
    // A part id of another layer must not stay selected, since partValue and setPartValue look
    // only in the selected layer's parts. A layer without parts clears the selection.
    if (!ours)
        core_calls::masksModel(model).setSelectedPartID(layer.parts.empty() ? std::nullopt : std::optional<Uuid>(layer.parts.front().id));
    core_calls::masksModel(model).setMaskPainting(false);
}

void toggleLayerVisible(ModelState& model, Uuid id) {
    // Checked before the first commit, so an id that no longer exists leaves the model untouched.
    if (!findLayer(core_calls::settings(model), id)) return;
    // The first commit closes whatever edit is still open, so the undo step closed by the second
    // one holds the visibility change alone. The settings are copied after it for the same reason.
    core_calls::editModel(model).commit();
    EditSettings s = core_calls::settings(model);
    for (MaskLayer& l : s.masks)
        if (l.id == id) {
            l.enabled = !l.enabled;
            break;
        }
    core_calls::setSettings(model, std::move(s));
    core_calls::editModel(model).commit();
}

void removeLegacyBrush(ModelState& model) {
    // The same commit, change, commit order as in toggleLayerVisible keeps earlier uncommitted
    // edits out of this undo step.
    core_calls::editModel(model).commit();
    EditSettings s = core_calls::settings(model);
    s.brush = BrushLayer{};
    core_calls::setSettings(model, std::move(s));
    core_calls::editModel(model).commit();
}

// ---- the layer editor ----

std::string pinsLine(std::size_t pins) {
    if (pins == 0) return "Pin colours inside this mask";
    return std::to_string(pins) + " pin" + (pins == 1 ? "" : "s") + " inside this mask";
}

std::string chipTitle(const MaskPart& part) {
    return std::string(title(part.kind)) + (part.invert ? " (inverted)" : "");
}

std::string modeHelp(MaskPart::Mode mode) {
    return std::string(title(mode)) + ": change how this part combines with the ones above";
}

// Background waits on the subject flag, as it has no flag of its own. A kind without a flag, such
// as brush or depth, gives no status.
std::optional<std::string> partStatus(MaskPart::Kind kind, const LoadingFlags& loading) {
    using K = MaskPart::Kind;
    switch (kind) {
        case K::subject:
        case K::background:
            if (loading.subject) return "Finding the subject\u2026";
            break;
        case K::people:
            if (loading.people) return "Finding people\u2026";
            break;
        case K::sky:
            if (loading.sky) return "Finding the sky\u2026";
            break;
        default: break;
    }
    return std::nullopt;
}

// Rounding before formatting sends halves away from zero: 2.5 gives "3", where "%.0f" alone would
// usually give "2".
std::string wholeText(double v) { return printf1MaskViewRules("%.0f", wholeMaskViewRules(v)); }
std::string percentText(double v) { return wholeText(v) + "%"; }
std::string evText(double v) { return printf1MaskViewRules("%+.2f EV", v); }
std::string signedDegrees(double v) { return printf1MaskViewRules("%+.0f\u00B0", v); }
std::string spreadDegrees(double v) { return "\u00B1" + wholeText(v) + "\u00B0"; }
std::string spreadOneDecimal(double v) { return printf1MaskViewRules("\u00B1%.1f", v); }
std::string spreadWhole(double v) { return printf1MaskViewRules("\u00B1%.0f", v); }

// Built on the first call and shared afterwards, so callers may keep the reference. Each row sets
// exactly one of the two field pointers, and a reader must test which. The section ids tie rows to
// layerSections and sectionReset: a new slider under masklight, maskcolour or maskdetail also
// needs its field in that reset, or Reset leaves it as it was.
const std::vector<LayerSliderRow>& layerSliders() {
    using L = MaskLayer;
    using A = LayerAdjust;
    const Format wholeMaskViewRules = wholeText, percent = percentText, signedf = signedText;
    const ValueRange full{-100, 100}, half{0, 100};
    static const std::vector<LayerSliderRow> rows{
        {"maskparts", "Feather", &L::feather, nullptr, half, 0, wholeMaskViewRules},
        {"maskparts", "Grow / shrink", &L::expand, nullptr, full, 0, signedf},
        {"maskparts", "Snap to edges", &L::snap, nullptr, half, 0, wholeMaskViewRules},
        {"maskparts", "Opacity", &L::opacity, nullptr, half, 100, percent},
        {"masklight", "Exposure", nullptr, &A::exposure, {-3, 3}, 0, evText},
        {"masklight", "Contrast", nullptr, &A::contrast, full, 0, signedf},
        {"masklight", "Highlights", nullptr, &A::highlights, full, 0, signedf},
        {"masklight", "Shadows", nullptr, &A::shadows, full, 0, signedf},
        {"maskcolour", "Temperature", nullptr, &A::temp, full, 0, signedf},
        {"maskcolour", "Tint", nullptr, &A::tint, full, 0, signedf},
        {"maskcolour", "Saturation", nullptr, &A::saturation, full, 0, signedf},
        {"maskcolour", "Vibrance", nullptr, &A::vibrance, full, 0, signedf},
        {"maskcolour", "Hue", nullptr, &A::hue, {-30, 30}, 0, signedDegrees},
        {"maskcolour", "Wash amount", nullptr, &A::tintAmount, half, 0, wholeMaskViewRules},
        {"maskdetail", "Clarity", nullptr, &A::clarity, full, 0, signedf},
        {"maskdetail", "Sharpness", nullptr, &A::sharpness, full, 0, signedf},
    };
    return rows;
}

const std::vector<LayerSection>& layerSections() {
    static const std::vector<LayerSection> sections = [] {
        std::vector<LayerSection> out;
        // Sections keep the order of inspectorSections. The reset flag depends on the id alone, so
        // a new masks section needs its own branch in sectionReset for its Reset to have an
        // effect.
        for (const InspectorSection& s : inspectorSections())
            if (s.tab == SectionTab::masks) out.push_back({std::string(s.title), std::string(s.id), s.id != "maskparts"});
        return out;
    }();
    return sections;
}

// Returns the edit instead of running it, so it needs no model. The zeros match the default values
// in layerSliders.
std::optional<std::function<void(MaskLayer&)>> sectionReset(std::string_view id) {
    if (id == "masklight")
        return [](MaskLayer& l) { l.adjust.exposure = l.adjust.contrast = l.adjust.highlights = l.adjust.shadows = 0; };
    if (id == "maskcolour")
        return [](MaskLayer& l) {
            LayerAdjust& a = l.adjust;
            a.temp = a.tint = a.saturation = a.vibrance = a.hue = a.tintAmount = 0;  // the wash keeps its hue
        };
    if (id == "maskdetail") return [](MaskLayer& l) { l.adjust.clarity = l.adjust.sharpness = 0; };
    if (id == "maskcurve")
        return [](MaskLayer& l) {
            CurveSet& c = l.adjust.curve;
            // All four curves go back together, the master and the three channels.
            c.master = c.red = c.green = c.blue = CurveSet::line();
        };
    return std::nullopt;
}

void resetSection(ModelState& model, Uuid layer, std::string_view id) {
    auto reset = sectionReset(id);
    if (!reset) return;
    // The true makes this a finished undo step, while setPartValue passes false because a slider
    // writes many times during one drag.
    core_calls::masksModel(model).updateMask(layer, true, *reset);
}

// The result points into the list of `s`, so it must not be used after that list changes or goes
// away.
const MaskLayer* findLayer(const EditSettings& s, const std::optional<Uuid>& id) {
    if (!id) return nullptr;
    for (const MaskLayer& l : s.masks)
        if (l.id == *id) return &l;
    return nullptr;
}

double partValue(const ModelState& model, Uuid part, double MaskPart::*field, double scale) {
    // Only the selected layer is searched: a part of another layer reads as 0, just like a part
    // that is gone.
    const MaskLayer* layer = findLayer(core_calls::settings(model), core_calls::masksModel(model).selectedMaskID());
    if (!layer) return 0;
    for (const MaskPart& p : layer->parts)
        if (p.id == part) return p.*field * scale;
    return 0;
}

void setPartValue(ModelState& model, Uuid part, double MaskPart::*field, double scale, double value) {
    // A zero scale would divide by zero, and an infinite or NaN value would end up in the stored
    // edit, so both are dropped.
    if (scale == 0 || !std::isfinite(value)) return;
    const double stored = value / scale;
    const MaskLayer* layer = findLayer(core_calls::settings(model), core_calls::masksModel(model).selectedMaskID());
    if (!layer) return;
    for (const MaskPart& p : layer->parts)
        if (p.id == part) {
            // An unchanged value causes no model update. With a scale of 100, a slider at 8 is
            // compared and stored as 0.08.
            if (p.*field == stored) return;
            core_calls::masksModel(model).updatePart(part, false, [&](MaskPart& q) { q.*field = stored; });
            // Leaves the loop at once, since the update may have changed the list being walked.
            return;
        }
}

// ---- the part editors ----

double defaultBrushPosition() {
    // The 5 is clamped to the model's brush limits before it is mapped, so the default always
    // stands for an allowed size.
    return BrushScale::position(std::clamp(5.0, MasksModel::brushMin, MasksModel::brushMax));
}

std::vector<PartSliderRow> partSliders(MaskPart::Kind kind) {
    using K = MaskPart::Kind;
    using P = MaskPart;
    const Format wholeMaskViewRules = wholeText;
    // Shared by the brush, colour, luminance and depth editors. Radial has its own row because its
    // default is 60, not 50.
    const PartSliderRow softness{"Softness", &P::feather, 1, {0, 100}, 50, wholeMaskViewRules};
    switch (kind) {
        case K::brush:
            // The value here is a slider position from 0 to 100, not a size; BrushScale turns it
            // into the label. With a null field this row must not go to partValue or setPartValue.
            return {{"Size", nullptr, 1, {0, 100}, defaultBrushPosition(), [](double p) { return BrushScale::label(p); }},
                    softness};
        case K::radial:
            return {{"Softness", &P::feather, 1, {0, 100}, 60, wholeMaskViewRules},
                    {"Angle", &P::angle, 1, {-90, 90}, 0, signedDegrees}};
        case K::colour:
            // Hue width is stored as shown, but the two widths below are stored as fractions: with
            // their scale of 100, a saturation width of 8 is 0.08 in the part.
            return {{"Hue width", &P::hueWidth, 1, {4, 90}, 25, spreadDegrees},
                    {"Saturation width", &P::chromaWidth, 100, {1, 30}, 8, spreadOneDecimal},
                    {"Lightness width", &P::lightWidth, 100, {3, 80}, 35, spreadWhole},
                    softness};
        case K::luminance:
        case K::depth: return {softness};
        default: return {};
    }
}

PartNote subjectNote(bool loading, bool hasMask) {
    // Loading wins over a mask that is already there, so a renewed search shows the waiting text.
    // The people and sky notes follow the same order.
    if (!loading && hasMask) return {"The subject is found automatically, edges refined to hair and fur.", true};
    return {loading ? "Finding the subject\u2026" : "No clear subject found.", false};
}

PartNote peopleNote(bool loading, bool hasMask) {
    if (!loading && hasMask) return {"People, hair included, from Vision's person segmentation.", true};
    return {loading ? "Finding people\u2026" : "No one found in this photo.", false};
}

PartNote skyNote(bool loading, bool hasMask) {
    if (!loading && hasMask)
        return {"The sky, grown to the edges of buildings and trees, with people and objects left out.", true};
    return {loading ? "Finding the sky\u2026" : "No sky found.", false};
}

std::string subjectsFound(std::size_t count) {
    return std::to_string(count) + " subjects found. Click one on the photo to add or remove it.";
}

std::vector<InstanceChip> instanceChips(const std::vector<int>& chosen, std::size_t count) {
    if (count < 2) return {};
    // An empty choice stands for all instances: this chip is on when nothing is chosen, and a
    // click on it writes the empty list.
    std::vector<InstanceChip> chips{{"All", chosen.empty(), {}}};
    for (std::size_t i = 0; i < count; ++i) {
        const int k = int(i);
        const bool on = std::find(chosen.begin(), chosen.end(), k) != chosen.end();
        // Titles count from 1 and indices from 0, so chip "3" toggles index 2. Each chip carries
        // the complete list its click would make, worked out from the current choice.
        chips.push_back({std::to_string(i + 1), on, mask_ops::toggledInstance(chosen, k)});
    }
    return chips;
}

// ---- the range bar ----

std::string rangeText(double low, double high) {
    return printf1MaskViewRules("%.0f", wholeMaskViewRules(low)) + "\u2013" + printf1MaskViewRules("%.0f", wholeMaskViewRules(high));
}

RangeStep rangeDrag(double x, double width, double low, double high, std::optional<int> dragging) {
    // Written so that a NaN width also becomes 1, since every comparison with NaN is false.
    const double w = width >= 1 ? width : 1;
    const double t = std::clamp(std::isfinite(x) ? x / w : 0.0, 0.0, 1.0) * 100;
    // At x 60 on a bar 200 wide, t is 30. With the ends at 20 and 70 the distances are 10 and 40,
    // so the low handle is taken and low becomes 30. The caller passes the handle back on later
    // changes, otherwise it could switch in mid-drag.
    const int handle = dragging ? *dragging : (std::fabs(t - low) <= std::fabs(t - high) ? 0 : 1);
    // Only the held end moves, and it stops 1 short of the other: with high at 70, dragging low to
    // 90 leaves it at 69.
    if (handle == 0) low = std::min(t, high - 1);
    else high = std::max(t, low + 1);
    return {handle, low, high};
}

// ---- the mask overlay ----

Size overlaySourceSize(const std::optional<SourceInfo>& info) {
    // A file that gives no size (0 × 0) would make every ratio below infinite.
    if (!info || !(info->pixelSize.width > 0) || !(info->pixelSize.height > 0)) return {1, 1};
    return info->pixelSize;
}

Point ellipsePoint(const MaskPart& part, double theta, Size source) {
    const double a = part.angle * M_PI / 180;
    // The centre is a fraction of each side, but both radii are fractions of the longer side, so
    // that equal radii make a true circle in pixels. On a 4000 × 3000 source with no rotation, a
    // radius of 0.3 is 1200 pixels either way: 0.3 of the width but 0.4 of the height.
    const double L = std::max(source.width, source.height);
    return {part.center.x + (std::cos(theta) * part.rx * std::cos(a) - std::sin(a) * std::sin(theta) * part.ry) * L /
                                source.width,
            part.center.y + (std::cos(theta) * part.rx * std::sin(a) + std::cos(a) * std::sin(theta) * part.ry) * L /
                                source.height};
}

std::optional<Handle> pickHandle(const MaskPart& part, Point start, bool painting, Size source, const ViewOf& view) {
    // The distance is measured in view points, so the reach stays the same at any zoom. A point
    // the view does not show is never near.
    auto near = [&](Point src) {
        const auto v = view(src);
        return v && std::hypot(v->x - start.x, v->y - start.y) < handleReach;
    };
    using K = MaskPart::Kind;
    switch (part.kind) {
        case K::subject:
        case K::colour: return Handle::pick;
        case K::brush: return painting ? std::optional<Handle>(Handle::paint) : std::nullopt;
        case K::linear:
            // The ends are tested before the move, which takes a drag starting anywhere else. When
            // both ends are in reach, p0 wins.
            if (near(part.p0)) return Handle::p0;
            if (near(part.p1)) return Handle::p1;
            return Handle::move;
        case K::radial:
            // The radius handles sit at angles 0 and π/2 of the rotated ellipse. A start away from
            // both moves the whole shape, even from outside the ellipse.
            if (near(ellipsePoint(part, 0, source))) return Handle::rx;
            if (near(ellipsePoint(part, M_PI / 2, source))) return Handle::ry;
            return Handle::center;
        default: return std::nullopt;
    }
}

std::optional<MaskPart> dragged(Handle handle, const MaskPart& start, Point at, std::optional<Point> from, Size source) {
    // Each result is worked out from the part as it was when the drag began, so repeated calls do
    // not add up rounding errors or offsets.
    MaskPart p = start;
    switch (handle) {
        case Handle::p0: p.p0 = at; return p;
        case Handle::p1: p.p1 = at; return p;
        case Handle::move:
        case Handle::center: {
            if (!from) return std::nullopt;
            const double dx = at.x - from->x, dy = at.y - from->y;
            if (handle == Handle::move) {
                p.p0 = {start.p0.x + dx, start.p0.y + dy};
                p.p1 = {start.p1.x + dx, start.p1.y + dy};
            } else {
                p.center = {start.center.x + dx, start.center.y + dy};
            }
            return p;
        }
        case Handle::rx:
        case Handle::ry: {
            const double L = std::max(source.width, source.height);
            // The reverse of the scaling in ellipsePoint: on a 4000 × 3000 source, a pointer 0.4
            // below the centre gives 0.4 * 3000 / 4000, a radius of 0.3. Only the distance counts,
            // so the angle stays as it is, and the floor of 0.01 keeps the ellipse from collapsing
            // to nothing.
            const double r = std::max(0.01, std::hypot((at.x - start.center.x) * source.width / L,
                                                       (at.y - start.center.y) * source.height / L));
            (handle == Handle::rx ? p.rx : p.ry) = r;
            return p;
        }
        case Handle::paint:
        case Handle::pick: return std::nullopt;
    }
    return std::nullopt;
}

Point linearNormal(Point a, Point b) {
    // From (0, 0) to (3, 4) the length is 5 and the result is (-1600, 1200), a quarter turn scaled
    // to 2000. The floor of 1 avoids a division by zero when both ends coincide; the result is
    // then a zero vector, and ends less than 1 apart give a shorter line.
    const double d = std::max(std::hypot(b.x - a.x, b.y - a.y), 1.0);
    return {-(b.y - a.y) / d * 2000, (b.x - a.x) / d * 2000};
}

}  // namespace k58::mask_view
