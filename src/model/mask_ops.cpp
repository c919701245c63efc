// Mask layers on the app model: adding layers and parts, changing one by id, the list
// operations, and the tools on the photo (brush, colour pick, subject instances).
#include "model/mask_ops.h"

#include "colour/color_cloud.h"
#include "colour/color_space.h"
#include "engine/mask_coords.h"
#include "model/core_calls_edit_derived.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_display.h"
#include "model/core_calls_rendering.h"
#include "model/core_calls_tab.h"
#include "model/edit_model.h"
#include "model/render_model.h"
#include "model/masks_model.h"
#include "model/colour_model.h"
#include "engine/source_info.h"

#include <algorithm>
#include <cmath>

namespace k58 {

namespace mask_ops {

// Each clash moves on to the next number from 2, so gaps are filled: with "Sky" and "Sky 3" taken,
// the result is "Sky 2". The loop ends because the layers are finite and no candidate is tried
// twice.
std::string uniqueName(std::string_view title, const std::vector<MaskLayer>& layers) {
    std::string candidate(title);
    int n = 2;
    for (bool clash = true; clash;) {
        clash = std::any_of(layers.begin(), layers.end(), [&](const MaskLayer& l) { return l.name == candidate; });
        if (clash) candidate = std::string(title) + " " + std::to_string(n++);
    }
    return candidate;
}

// Kinds without a case keep the values a fresh LayerAdjust has, so such a layer starts from the
// plain defaults.
LayerAdjust startingAdjust(MaskPart::Kind kind) {
    using K = MaskPart::Kind;
    LayerAdjust a;
    switch (kind) {
        case K::subject:
        case K::people: a.exposure = 0.3; break;
        case K::background: a.exposure = -0.4; break;
        case K::sky:
            a.exposure = -0.5;
            a.saturation = 15;
            break;
        case K::linear: a.exposure = -0.5; break;
        case K::radial: a.exposure = 0.4; break;
        default: break;
    }
    return a;
}

// The test is a negated "less than", so a distance equal to the limit counts as far enough. With
// radius 0.1 the spacing is 0.015: a step of 0.01 is dropped and one of 0.02 kept.
bool farEnough(Point last, Point next, double radius) {
    // A hair under the spacing, so that a point exactly one spacing away, as the sum of its
    // decimal coordinates rounds, is kept.
    return !(std::hypot(next.x - last.x, next.y - last.y) < 0.15 * radius * (1 - 1e-9));
}

// The list comes in by value, so the caller's own stays as it was. From {0, 2}, toggling 1 gives
// {0, 1, 2} and toggling 2 gives {0}.
std::vector<int> toggledInstance(std::vector<int> instances, int k) {
    auto it = std::find(instances.begin(), instances.end(), k);
    if (it != instances.end()) instances.erase(it);
    else instances.push_back(k);
    std::sort(instances.begin(), instances.end());
    return instances;
}

double hueDegrees(double a, double b) {
    double h = std::fmod(std::atan2(b, a) * 180 / M_PI, 360);
    // atan2 gives angles from -180 to 180, so the negative half is moved up a full turn: a = 0, b
    // = -1 comes out as -90 and becomes 270.
    if (h < 0) h += 360;
    return h;
}

std::optional<int> strongestInstance(const std::vector<std::optional<float>>& values) {
    std::optional<int> best;
    // Starting at the threshold with a strict comparison does two jobs: a value of exactly 0.4 is
    // refused, and a later equal value never replaces an earlier one. {0.5, none, 0.9, 0.9} gives
    // index 2.
    float top = 0.4f;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] && *values[i] > top) {
            top = *values[i];
            best = int(i);
        }
    return best;
}

MaskLayer duplicated(const MaskLayer& layer) {
    MaskLayer copy = layer;
    copy.id = Uuid::random();
    copy.name += " copy";
    // The parts need fresh ids too: updatePart changes the first part that bears an id, so a
    // shared one would send edits of the copy to the original.
    for (MaskPart& p : copy.parts) p.id = Uuid::random();
    return copy;
}

}  // namespace mask_ops

// ---- adding and changing ----

void MasksModel::addMask(MaskPart::Kind kind) {
    MaskPart part(kind);
    // A colour part starts from a colour pin: the selected one when it is found among the target
    // colour's pins, otherwise the last pin in the settings. With no pin at all it keeps the
    // values its constructor gave it.
    if (kind == MaskPart::Kind::colour) {
        const ColorPin* pin = nullptr;
        if (core_calls::colourModel(m_).selectedPinID())
            for (const ColorPin& p : core_calls::colourModel(m_).targetColour().pins)
                if (p.id == *core_calls::colourModel(m_).selectedPinID()) {
                    pin = &p;
                    break;
                }
        if (!pin && !core_calls::settings(m_).colour.pins.empty()) pin = &core_calls::settings(m_).colour.pins.back();
        if (pin) {
            part.l = pin->l;
            part.c = pin->c;
            part.h = pin->h;
        }
    }
    MaskLayer layer;
    layer.name = mask_ops::uniqueName(title(kind), core_calls::settings(m_).masks);
    layer.parts = {part};
    layer.adjust = mask_ops::startingAdjust(kind);
    // The commits on either side set the new layer apart from edits made before and after it. The
    // settings are copied only after the first commit, then changed and written back whole.
    core_calls::editModel(m_).commit();
    EditSettings edit = core_calls::settings(m_);
    edit.masks.push_back(layer);
    core_calls::setSettings(m_, std::move(edit));
    core_calls::editModel(m_).commit();
    // The selection follows the write, so the ids it names are already in the settings. Painting
    // is switched on for a brush and off for every other kind, which ends painting on a brush
    // selected before.
    setSelectedMaskID(layer.id);
    setSelectedPartID(part.id);
    setMaskPainting(kind == MaskPart::Kind::brush);
    if (core_calls::tab(m_) != PanelTab::masks) core_calls::setTab(m_, PanelTab::masks);
    ensureLayerMasks();
}

void MasksModel::addPart(MaskPart::Kind kind, MaskPart::Mode mode) {
    // With no layer selected the part becomes a new layer of its own, and the mode is not passed
    // on. A part added to an existing layer leaves that layer's adjustments alone; only addMask
    // applies the starting ones.
    if (!selectedMaskID()) {
        addMask(kind);
        return;
    }
    MaskPart part(kind);
    part.mode = mode;
    const Uuid layer = *selectedMaskID();
    const bool exists = std::any_of(core_calls::settings(m_).masks.begin(), core_calls::settings(m_).masks.end(),
                                    [&](const MaskLayer& l) { return l.id == layer; });
    // The selected id may name a layer that is no longer in the settings. updateMask would then do
    // nothing, and the selection below would name a part that is in no layer.
    if (!exists) return;
    updateMask(layer, true, [&](MaskLayer& l) { l.parts.push_back(part); });
    setSelectedPartID(part.id);
    setMaskPainting(kind == MaskPart::Kind::brush);
    ensureLayerMasks();
}

// Runs the change on a copy of the settings and writes that back; an unknown id does nothing and
// makes no commit. Pass commitNow as false for changes that come in a stream, where the commit is
// left to the caller.
void MasksModel::updateMask(Uuid id, bool commitNow, const std::function<void(MaskLayer&)>& change) {
    const auto& layers = core_calls::settings(m_).masks;
    auto it = std::find_if(layers.begin(), layers.end(), [&](const MaskLayer& l) { return l.id == id; });
    if (it == layers.end()) return;
    // The position is kept as an index because the change is made in a separate copy of the
    // settings, where an iterator into the current list would be of no use.
    const std::size_t index = std::size_t(it - layers.begin());
    if (commitNow) core_calls::editModel(m_).commit();
    EditSettings edit = core_calls::settings(m_);
    change(edit.masks[index]);
    core_calls::setSettings(m_, std::move(edit));
    if (commitNow) core_calls::editModel(m_).commit();
}

void MasksModel::updatePart(Uuid id, bool commitNow, const std::function<void(MaskPart&)>& change) {
    const auto& layers = core_calls::settings(m_).masks;
    for (std::size_t i = 0; i < layers.size(); ++i)
        for (std::size_t j = 0; j < layers[i].parts.size(); ++j)
            if (layers[i].parts[j].id == id) {
                if (commitNow) core_calls::editModel(m_).commit();
                EditSettings edit = core_calls::settings(m_);
                change(edit.masks[i].parts[j]);
                core_calls::setSettings(m_, std::move(edit));
                if (commitNow) core_calls::editModel(m_).commit();
                // Ids are unique, so the first match is the only one. Returning at once also keeps
                // the loops from running on over a list that has just been written.
                return;
            }
}

// ---- list operations ----

namespace {

// Gives none in three cases: no layer asked for, an id not in the list, and a layer without parts.
// The result can therefore go straight to setSelectedPartID.
std::optional<Uuid> firstPartOf(const std::vector<MaskLayer>& layers, const std::optional<Uuid>& layer) {
    if (!layer) return std::nullopt;
    for (const MaskLayer& l : layers)
        if (l.id == *layer) return l.parts.empty() ? std::nullopt : std::optional<Uuid>(l.parts.front().id);
    return std::nullopt;
}

std::optional<std::size_t> indexOf(const std::vector<MaskLayer>& layers, const Uuid& id) {
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i].id == id) return i;
    return std::nullopt;
}

}  // namespace

// The id is taken by value because removePart passes the id of the very layer that is erased here.
void MasksModel::removeMask(Uuid id) {
    core_calls::editModel(m_).apply([&](EditSettings& s) { std::erase_if(s.masks, [&](const MaskLayer& l) { return l.id == id; }); });
    // Only removing the selected layer moves the selection, and it goes to the last layer left:
    // with A, B and C, removing a selected A selects C. The list is read after the removal, so the
    // removed layer cannot be chosen.
    if (selectedMaskID() && *selectedMaskID() == id) {
        const auto& layers = core_calls::settings(m_).masks;
        setSelectedMaskID(layers.empty() ? std::nullopt : std::optional<Uuid>(layers.back().id));
        setSelectedPartID(firstPartOf(layers, selectedMaskID()));
    }
    setMaskPainting(false);
}

void MasksModel::removePart(Uuid id) {
    const auto& layers = core_calls::settings(m_).masks;
    auto it = std::find_if(layers.begin(), layers.end(), [&](const MaskLayer& l) {
        return std::any_of(l.parts.begin(), l.parts.end(), [&](const MaskPart& p) { return p.id == id; });
    });
    if (it == layers.end()) return;
    // A layer's last part takes the whole layer with it, so no layer is left without parts.
    if (it->parts.size() == 1) {
        removeMask(it->id);
        return;
    }
    updateMask(it->id, true, [&](MaskLayer& l) { std::erase_if(l.parts, [&](const MaskPart& p) { return p.id == id; }); });
    // The settings are read afresh here, since updateMask has written them and the part must be
    // chosen from those that remain.
    if (selectedPartID() && *selectedPartID() == id) setSelectedPartID(firstPartOf(core_calls::settings(m_).masks, selectedMaskID()));
    setMaskPainting(false);
}

void MasksModel::duplicateMask(Uuid id) {
    auto i = indexOf(core_calls::settings(m_).masks, id);
    if (!i) return;
    // The copy is made once, before the edit, so that the ids inserted into the settings are the
    // same ones selected below. It goes right after its original: a copy of index 1 lands at index
    // 2.
    const MaskLayer copy = mask_ops::duplicated(core_calls::settings(m_).masks[*i]);
    core_calls::editModel(m_).apply([&](EditSettings& s) { s.masks.insert(s.masks.begin() + std::ptrdiff_t(*i + 1), copy); });
    setSelectedMaskID(copy.id);
    setSelectedPartID(copy.parts.empty() ? std::nullopt : std::optional<Uuid>(copy.parts.front().id));
}

void MasksModel::moveMask(Uuid id, int by) {
    auto i = indexOf(core_calls::settings(m_).masks, id);
    if (!i) return;
    const long n = long(core_calls::settings(m_).masks.size());
    // The target is held within the list: in a list of three, moving index 2 by 1 gives 2 again.
    // Such a move returns before apply, so nothing is edited.
    const long t = std::min(n - 1, std::max(0L, long(*i) + by));
    if (t == long(*i)) return;
    core_calls::editModel(m_).apply([&](EditSettings& s) { std::swap(s.masks[*i], s.masks[std::size_t(t)]); });
}

void MasksModel::invertMask(Uuid id) {
    auto i = indexOf(core_calls::settings(m_).masks, id);
    if (!i) return;
    core_calls::editModel(m_).apply([&](EditSettings& s) { s.masks[*i].invert = !s.masks[*i].invert; });
}

// ---- tools on the photo ----

void MasksModel::brushKey() {
    if (core_calls::info(m_) && core_calls::info(m_)->isVideo) return;
    // From another tab the key starts a new brush layer even if a brush part is already selected.
    // On the masks tab it turns painting on or off for a selected brush part, and adds a layer
    // only when there is none.
    if (core_calls::tab(m_) != PanelTab::masks) {
        addMask(MaskPart::Kind::brush);
        return;
    }
    auto part = selectedPart();
    if (!part || part->kind != MaskPart::Kind::brush) {
        addMask(MaskPart::Kind::brush);
        return;
    }
    setMaskPainting(!maskPainting());
}

void MasksModel::maskPaint(Point at, bool newStroke) {
    auto part = selectedPart();
    if (!selectedPartID() || !part || part->kind != MaskPart::Kind::brush) return;
    const double r = maskBrushSize() / 100;
    const bool erase = maskErase();
    if (!newStroke) {
        // Without a stroke there is nothing to continue, and the back() in the change below would
        // be undefined on an empty list.
        if (part->strokes.empty()) return;
        const auto& last = part->strokes.back();
        const Point q = last.points.empty() ? at : last.points.back();
        if (!mask_ops::farEnough(q, at, r)) return;
    }
    // Left uncommitted, since this runs for every point of a drag. Radius and erase are stored
    // when a stroke begins; later points add only their position.
    updatePart(*selectedPartID(), false, [&](MaskPart& p) {
        if (newStroke) p.strokes.push_back({{at}, r, erase});
        else p.strokes.back().points.push_back(at);
    });
}

// The brush radius in view units: a share of the photo's long side, scaled by view width over
// cropped width. For 6000 × 4000 pixels, size 10, a crop 3000 wide and a view 900 wide it is 6000
// × 0.1 × 900 / 3000 = 180. Without photo info it is 10.
double MasksModel::maskBrushRadius(double viewWidth) const {
    if (!core_calls::info(m_)) return 10;
    const double L = std::max(core_calls::info(m_)->pixelSize.width, core_calls::info(m_)->pixelSize.height);
    const double W = std::max(1.0, core_calls::frameSize(m_).width * core_calls::settings(m_).crop.rect.size.width);
    return L * (maskBrushSize() / 100) * viewWidth / W;
}

std::optional<Vec3> MasksModel::displayLab(Point picture) const {
    if (!core_calls::display(m_)) return std::nullopt;
    const Image& shown = *core_calls::display(m_);
    const Size size{double(shown.width()), double(shown.height())};
    const Rect f = core_calls::renderModel(m_).pictureFrame(size);
    // Where the picture lies inside the render (a letterboxed crop), then a 5 × 5 patch round it.
    const int x0 = int(std::floor(f.origin.x + f.size.width * picture.x)) - 2;
    const int y0 = int(std::floor(f.origin.y + f.size.height * picture.y)) - 2;
    double sum[3] = {0, 0, 0};
    int count = 0;
    // The patch is cut off at the image's edges, so a corner averages fewer pixels, and count
    // holds how many. A patch wholly outside leaves it at zero, and the result is none.
    for (int y = std::max(y0, 0); y < std::min(y0 + 5, shown.height()); ++y)
        for (int x = std::max(x0, 0); x < std::min(x0 + 5, shown.width()); ++x) {
            const auto p = shown.pixel(x, y);
            // Colour is divided by alpha to undo premultiplication; a fully transparent pixel
            // divides by 1 instead of zero.
            const float a = p[3] > 0 ? p[3] : 1;
            const Vec3 p3 = CS::toEncoded(CS::srgbToP3 * Vec3{p[0] / a, p[1] / a, p[2] / a});
            for (int c = 0; c < 3; ++c) sum[c] += p3[std::size_t(c)];
            ++count;
        }
    if (count == 0) return std::nullopt;
    Vec3 mean;
    // Single pixels may lie outside 0 to 1 after the conversion to P3; only their mean is clamped.
    for (int c = 0; c < 3; ++c) mean[std::size_t(c)] = std::clamp(sum[c] / count, 0.0, 1.0);
    return ColorCloud::lab(mean);
}

void MasksModel::pickMaskColour(Point picture) {
    auto part = selectedPart();
    if (!selectedPartID() || !part || part->kind != MaskPart::Kind::colour) return;
    auto lab = displayLab(picture);
    if (!lab) return;
    const double C = std::hypot((*lab)[1], (*lab)[2]);
    const double h = mask_ops::hueDegrees((*lab)[1], (*lab)[2]);
    updatePart(*selectedPartID(), true, [&](MaskPart& p) {
        p.l = (*lab)[0];
        p.c = C;
        p.h = h;
        // Near grey the hue says little: (0.01, 0) gives 0 degrees and (0, 0.01) gives 90, though
        // the colours hardly differ. The chroma width is set for such picks only; others leave it
        // as it was.
        if (C < 0.03) p.chromaWidth = 0.04;
    });
}

std::optional<int> MasksModel::subjectInstance(Point picture) const {
    if (!core_calls::displayBase(m_) || core_calls::displayBase(m_)->instances.empty() || !core_calls::displayBase(m_)->image) return std::nullopt;
    auto s = sourcePoint(picture);
    if (!s) return std::nullopt;
    // Each mask is read at the point in its own grid (they may be smaller than the base).
    std::vector<std::optional<float>> values;
    for (const ImageRef& mask : core_calls::displayBase(m_)->instances) {
        if (!mask || mask->empty()) {
            // An unusable mask still takes its place in the list, because the index returned must
            // match the mask's position among the instances.
            values.push_back(std::nullopt);
            continue;
        }
        const Point px = unitToPixel(*s, {double(mask->width()), double(mask->height())});
        const int x = int(std::floor(px.x)), y = int(std::floor(px.y));
        // A point on the far edge can fall one past the last pixel, so it is checked before the
        // read.
        if (x < 0 || y < 0 || x >= mask->width() || y >= mask->height()) values.push_back(std::nullopt);
        else values.push_back(mask->pixel(x, y)[0]);
    }
    return mask_ops::strongestInstance(values);
}

void MasksModel::toggleInstance(Point picture) {
    auto part = selectedPart();
    if (!selectedPartID() || !part || part->kind != MaskPart::Kind::subject) return;
    auto k = subjectInstance(picture);
    // This also covers a photo whose instance masks are not there, not just a click beside the
    // subjects.
    if (!k) {
        core_calls::showToast(m_, "No subject there.");
        return;
    }
    updatePart(*selectedPartID(), true, [&](MaskPart& p) { p.instances = mask_ops::toggledInstance(p.instances, *k); });
}

MasksModel::MasksModel(ModelState& model) : m_(model) {}

MasksModel::~MasksModel() = default;

}  // namespace k58
