// Mask layers in the self-test: the arithmetic of local adjustments on a synthetic picture
// whose every pixel is known, through the real engine; and the mask steps on the open photo's
// window model (gradient, overlay, people, subjects, combined parts, the brush, a colour pick).
#include <cmath>
#include <optional>

#include "colour/color_space.h"
#include "colour/color_stage.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/guided_refine.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_display.h"
#include "model/core_calls_rendering.h"
#include "model/core_calls_tab.h"
#include "model/colour_calls.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/masks_calls.h"
#include "model/match_model.h"
#include "model/render_model.h"
#include "model/snapshots_calls.h"
#include "model/looks_calls.h"
#include "platform/defaults_store.h"
#include "platform/filters.h"
#include "selftest/self_test.h"
#include "tools/history_steps.h"

namespace k58 {

namespace {

using T = SelfTest;
using Kind = MaskPart::Kind;

// a − b in degrees, brought into −180…180.
double hueOffset(double a, double b) {
    // fmod keeps the sign of its first argument, so d starts strictly between −360 and 360 and one
    // correction either way is enough. For 350 and 10 the difference 340 becomes −20; for 10 and
    // 350 it becomes 20.
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// Rows 0–59 a dark band; below, teal on the left half and red on the right.
Image maskPicture() {
    // The band is tested first, so it spans both halves. The sample points in maskMaths depend on
    // these edges at row 60 and column 200; moving an edge means moving the points too.
    return T::picture(400, 300, [](int x, int y) -> std::array<float, 3> {
        if (y < 60) return {0.02f, 0.02f, 0.02f};
        return x < 200 ? std::array<float, 3>{0.03f, 0.25f, 0.25f} : std::array<float, 3>{0.6f, 0.05f, 0.04f};
    });
}

// A render read back for sampling. The row width of 400 is fixed here and must match maskPicture.
struct Rendered {
    T::Readout r;
    Vec3 at(int x, int y) const {
        // The index is that of the pixel's third channel, the last one read: for (300, 150) it is
        // 4 × 60300 + 2 = 241202. A failed render has no pixels, so its samples come back black
        // instead of reading past the end.
        if (std::size_t(4 * (400 * y + x) + 2) >= r.pixels.size()) return {0, 0, 0};
        return {r.at(x, y, 0), r.at(x, y, 1), r.at(x, y, 2)};
    }
    double red(int x, int y) const { return at(x, y)[0]; }
};

// Straight-line distance over the three channels, so a hue change counts whichever channel it
// moves.
double distanceMasks(const Vec3& a, const Vec3& b) { return std::sqrt(std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) + std::pow(a[2] - b[2], 2)); }

// Columns of row 100 whose mask value is strictly between 0.1 and 0.9.
int softWidth(const Image& mask) {
    // 999 is more than a 400-pixel row can give, so a snapped mask that is missing or too short to
    // have row 100 cannot pass as a tight one.
    if (mask.empty() || mask.height() <= 100) return 999;
    const T::Readout r = T::readPixels(mask);
    int n = 0;
    for (int x = 0; x < r.width; ++x) {
        const float v = r.at(x, 100, 0);
        // Both limits are strict and away from 0 and 1, so the solid black and white sides are
        // left out and just the transition is counted.
        if (v > 0.1f && v < 0.9f) ++n;
    }
    return n;
}

// The layer keeps its default opacity, inversion and adjustments; callers change those they test
// afterwards.
MaskLayer layerOf(const char* name, std::vector<MaskPart> parts) {
    MaskLayer l;
    l.name = name;
    l.parts = std::move(parts);
    return l;
}

// The stored choice of the overlay: the stored Boolean, else on.
bool overlayDefault(const ModelState& m) { return core_calls::defaults(m).boolean("showMaskOverlay").value_or(true); }

}  // namespace

// Each rendering block changes one thing, a single mask layer, and compares the result with a
// render of default settings. The checks therefore rest on differences at known pixels, not on
// absolute values that any change to the engine's tone handling would shift. No open photo is
// needed.
void SelfTest::maskMaths(const Engine& engine) {
    const Image picture = maskPicture();
    SourceInfo info;
    info.url = QUrl::fromLocalFile("/synthetic");
    info.asShotKelvin = 5500;
    // Has to agree with the size maskPicture makes.
    info.pixelSize = {400, 300};
    auto render = [&](const EditSettings& s) {
        ProcessOptions o;
        o.stage.raw = RenderStage::all;
        auto out = engine.process(picture, s, engine.cubes(s, nullptr, nullptr), info, std::nullopt, o);
        // A failed render becomes an empty Readout, which Rendered::at reads as black.
        return Rendered{out ? readPixels(*out) : Readout{}};
    };
    // The layer is taken by value, so a caller can go on changing its own copy between renders.
    auto withLayer = [](MaskLayer layer) {
        EditSettings s;
        s.masks = {std::move(layer)};
        return s;
    };
    const Rendered base = render(EditSettings());

    {
        // The range is centred on the very teal maskPicture paints, so the left half sits in the
        // middle of the range and the red lies far from it in hue. If the picture's teal changes,
        // this literal has to follow.
        const Vec3 lch = CS::labToLCh(CS::toOKLab({0.03, 0.25, 0.25}));
        MaskPart p(Kind::colour);
        p.l = lch[0], p.c = lch[1], p.h = lch[2];
        MaskLayer l = layerOf("Teal", {p});
        l.adjust.hue = -30;
        l.adjust.saturation = 50;
        const Rendered r = render(withLayer(l));
        // (100, 150) is teal and (300, 150) is red, both well below the dark band.
        check(distanceMasks(r.at(100, 150), base.at(100, 150)) > 0.05 && distanceMasks(r.at(300, 150), base.at(300, 150)) < 0.01,
              "a colour-range mask changes the teal and leaves the red alone");
    }
    {
        MaskPart p(Kind::linear);
        // On 300 rows the gradient runs from row 75 to row 180. The check samples row 70, before
        // the start where the mask is full, and row 290, past the end where it is zero. Both
        // samples lie in the right half, where red is strong enough to show exposure.
        p.p0 = {0.5, 0.25};
        p.p1 = {0.5, 0.6};
        p.feather = 0;
        MaskLayer l = layerOf("Grad", {p});
        l.adjust.exposure = 1;
        const Rendered r = render(withLayer(l));
        check(r.red(300, 70) - base.red(300, 70) > 0.05 && std::abs(r.red(300, 290) - base.red(300, 290)) < 0.01,
              "a linear gradient is full at its start line and gone past its end");
    }
    {
        MaskPart p(Kind::radial);
        // The centre falls on pixel (300, 150). With the layer inverted, the ellipse is what stays
        // untouched, and the sample near the corner at (390, 290) takes the full adjustment.
        p.center = {0.75, 0.5};
        p.rx = p.ry = 0.08;
        p.feather = 0;
        MaskLayer l = layerOf("Radial", {p});
        l.invert = true;
        l.adjust.exposure = -1;
        const Rendered full = render(withLayer(l));
        // The same layer is rendered again, so opacity is the one difference between the two
        // results.
        l.opacity = 50;
        const Rendered half = render(withLayer(l));
        const double d = base.red(390, 290) - full.red(390, 290), dHalf = base.red(390, 290) - half.red(390, 290);
        // At half opacity the darkening may lie between a quarter and three quarters of the full
        // one: for d = 0.4, between 0.1 and 0.3. The wide margin allows for the response not being
        // linear in the pixels read back. The d > 0.05 test makes sure there is a darkening to
        // halve.
        check(d > 0.05 && std::abs(dHalf - 0.5 * d) < 0.25 * d && std::abs(full.red(300, 150) - base.red(300, 150)) < 0.01,
              format("inverted radial: the centre stays, the corners darken (%.2f; at 50%% opacity %.2f)", d, dHalf));
    }
    {
        // The band reaches 30 %: the dark band's cube-root lightness is 0.27, inside it, so the
        // band's soft edge does not decide the check.
        MaskPart lum(Kind::luminance);
        lum.low = 0;
        lum.high = 30;
        MaskPart grad(Kind::linear);
        // The gradient goes from column 160 to column 240 and is full to the left of it, so
        // subtracting it clears the left of the band and keeps the right.
        grad.p0 = {0.4, 0.5};
        grad.p1 = {0.6, 0.5};
        grad.feather = 0;
        grad.mode = MaskPart::Mode::subtract;
        // The order matters: the luminance part builds the mask first and the gradient then takes
        // away from it.
        MaskLayer l = layerOf("Shadows", {lum, grad});
        l.adjust.exposure = 2;
        const Rendered r = render(withLayer(l));
        // Three samples tell the parts apart: (350, 20) is in the band and kept, (50, 20) is in
        // the band but removed by the gradient, and (350, 200) is outside the luminance range.
        check(r.red(350, 20) - base.red(350, 20) > 0.05 && std::abs(r.red(50, 20) - base.red(50, 20)) < 0.02 &&
                  std::abs(r.red(350, 200) - base.red(350, 200)) < 0.02,
              "luminance range minus a gradient: only the right of the dark band brightens");
    }
    {
        // The guide: the teal and red below the band, 400 × 240; the mask: white on the left
        // half, black on the right, blurred soft.
        const Image guide = crop(picture, RectI{0, 60, 400, 240});
        // The step at column 200 is where the guide's teal meets its red, so the blurred mask has
        // a real edge to snap to.
        const Image hard = T::picture(400, 300, [](int x, int) -> std::array<float, 3> {
            const float v = x < 200 ? 1.f : 0.f;
            return {v, v, v};
        });
        // Clamping keeps the blur from fading at the picture's borders, which softWidth would
        // otherwise count along with the middle edge.
        const Image soft = gaussianBlur(hard, 14, EdgeMode::clamp);
        const Image snapped = snapMask(soft, guide, 0.09);
        const int before = softWidth(soft), after = softWidth(snapped);
        // Integer division rounds the limit down: from 35 soft pixels the snapped mask must have
        // 16 or fewer.
        check(after < before / 2,
              "Snap to edges tightens a soft mask onto the photo's edge (" + std::to_string(before) + " \u2192 " +
                  std::to_string(after) + " px)");
    }
    {
        // The pin sits at hue 50°, and the colour tested below has the same lightness and chroma
        // at 70°, so hue is all there is to gather. The 20° gap lies within the width of 40.
        ColorPin pin = ColorPin::at({0.65, 0.09, 50});
        pin.hueWidth = 40;
        pin.gather = 100;
        ColorEdit edit;
        edit.pins = {pin};
        const double a = 0.09 * std::cos(70 * M_PI / 180), b = 0.09 * std::sin(70 * M_PI / 180);
        Vec3 lab{0.65, a, b};
        // Without a stage the colour stays at 70° and the check fails, 20° away from the pin.
        if (auto stage = ColorStage::make(edit)) lab = stage->apply(lab, true);
        double hue = std::fmod(std::atan2(lab[2], lab[1]) * 180 / M_PI, 360);
        // atan2 gives −180…180; the shift makes the hue printed in the message 0…360.
        if (hue < 0) hue += 360;
        double diff = std::fmod(hue - 50, 360);
        if (diff > 180) diff -= 360;
        if (diff < -180) diff += 360;
        // Passing takes a move of more than 8 of the 20 degrees, to a hue between 38° and 62°.
        check(std::abs(diff) < 12, format("Gather pulls a nearby hue in (70\u00B0 \u2192 %.0f\u00B0)", hue));
    }
}

// Starts from blank settings on the open photo and leaves its mask layers in place. It ends with
// the first layer as the colour target and the Colour tab open, which is the state layerPinSteps
// begins from.
Task SelfTest::maskSteps(ModelState& m) {
    // The commits around the reset keep it apart from edits before and after it in the history.
    core_calls::editModel(m).commit();
    core_calls::setSettings(m, EditSettings());
    core_calls::editModel(m).commit();
    core_calls::setTab(m, PanelTab::masks);
    // The count is read before the change that should cause a render; read afterwards, it could
    // already include that render, and the wait would run out.
    int mark = core_calls::renderCount(m);
    masks_calls::addMask(m, Kind::linear);
    {
        const auto& layers = core_calls::settings(m).masks;
        // The size test comes first so that layers[0] is valid, and the selection is tested before
        // it is dereferenced.
        bool ok = layers.size() == 1 && masks_calls::selectedMaskID(m) && layers[0].id == *masks_calls::selectedMaskID(m) &&
                  !layers[0].parts.empty() && layers[0].parts[0].kind == Kind::linear;
        check(ok, "a linear gradient layer is added and selected");
    }
    bool rendered = co_await waitFor(30, [&m, mark] { return core_calls::renderCount(m) > mark; });
    check(rendered, "the photo re-renders with the layer");
    // Compared with the stored choice rather than with true, so the check holds on a machine where
    // the overlay was switched off.
    check(masks_calls::showMaskOverlay(m) == overlayDefault(m), "the selected mask shows on the photo unless it was switched off");
    masks_calls::setShowMaskOverlay(m, false);
    mark = core_calls::renderCount(m);
    // The result is ignored, because an overlay that was already off may cause no new render. The
    // wait lets a render from switching off finish, so that the fresh mark below counts the one
    // from switching on.
    co_await waitFor(30, [&m, mark] { return core_calls::renderCount(m) > mark; });
    mark = core_calls::renderCount(m);
    masks_calls::setShowMaskOverlay(m, true);
    rendered = co_await waitFor(30, [&m, mark] { return core_calls::renderCount(m) > mark; });
    check(rendered, "the mask shows on the photo");

    masks_calls::setShowMaskOverlay(m, false);
    // The face search comes before the people mask because its answer decides below between a
    // check and a skip.
    masks_calls::ensureFaces(m);
    // No value means the search has not finished, an empty list that it found no face. If time
    // runs out, the people check is skipped unless a people mask turns up anyway.
    co_await waitFor(30, [&m] { return masks_calls::faceShapes(m).has_value(); });
    masks_calls::addMask(m, Kind::people);
    bool done = co_await waitFor(30, [&m] { return !masks_calls::peopleLoading(m); });
    check(done, "people search finishes");
    // People are looked for only where there is a face (the network finds people everywhere
    // otherwise): a photo without one cannot show the search working.
    if (masks_calls::peopleMask(m) || (masks_calls::faceShapes(m) && !masks_calls::faceShapes(m)->empty()))
        check(masks_calls::peopleMask(m) != nullptr, "the person in this photo is found by person segmentation");
    else
        print("SKIP  the person in this photo is found by person segmentation: no face in this photo");

    masks_calls::addMask(m, Kind::subject);
    // Asking for the mask as well as the end of loading makes a search that finishes with nothing
    // a failure.
    done = co_await waitFor(30, [&m] { return !masks_calls::maskLoading(m) && masks_calls::subjectMask(m); });
    check(done, "subject found, " + std::to_string(masks_calls::subjectInstances(m).size()) + " separate subject(s)");
    if (auto part = masks_calls::selectedPartID(m)) {
        // The first part's id is kept so that the selection can return to it once the second part
        // has been added.
        const Uuid kept = *part;
        masks_calls::addPart(m, Kind::luminance, MaskPart::Mode::intersect);
        bool ok = false;
        // The layer is looked up by id, so a part that landed on some other layer does not count;
        // with no match ok stays false.
        for (const MaskLayer& l : core_calls::settings(m).masks)
            if (masks_calls::selectedMaskID(m) && l.id == *masks_calls::selectedMaskID(m))
                ok = l.parts.size() == 2 && l.parts.back().mode == MaskPart::Mode::intersect;
        check(ok, "a second part combines with the first (intersect)");
        masks_calls::setSelectedPartID(m, kept);
    }
    masks_calls::addMask(m, Kind::brush);
    // The flag is true for the first point and false for the next, so the two calls must make one
    // stroke with two points, not two strokes.
    masks_calls::maskPaint(m, {0.3, 0.3}, true);
    masks_calls::maskPaint(m, {0.5, 0.35}, false);
    {
        auto part = masks_calls::selectedPart(m);
        check(part && !part->strokes.empty() && part->strokes[0].points.size() == 2,
              "painting adds a stroke to the brush part");
    }
    masks_calls::addMask(m, Kind::colour);
    std::optional<Vec3> before;
    // The new part's starting colour is the yardstick for the pick below.
    if (auto part = masks_calls::selectedPart(m)) before = Vec3{part->l, part->c, part->h};
    // The pick needs a picture on display to click on, so it waits for one.
    co_await waitFor(30, [&m] { return core_calls::display(m) != nullptr; });
    masks_calls::pickMaskColour(m, {0.66, 0.6});
    std::optional<Vec3> after;
    if (auto part = masks_calls::selectedPart(m)) after = Vec3{part->l, part->c, part->h};
    // A pick that leaves all three numbers as they were fails, and so does having no selected part
    // both times.
    check(before.has_value() != after.has_value() || (before && after && *before != *after),
          "clicking the photo picks the colour range's colour");
    // The first layer becomes the target that layerPinSteps expects its new pin to go to.
    if (!core_calls::settings(m).masks.empty()) colour_calls::setColourTarget(m, core_calls::settings(m).masks.front().id);
    core_calls::setTab(m, PanelTab::colour);
    co_await waitFor(20, [&m] { return colour_calls::hasCloud(m); });
}

// Runs after maskSteps: it needs a first layer that is the colour target and has no pins yet, and
// the history check near the end looks for the mask steps made there.
Task SelfTest::layerPinSteps(ModelState& m) {
    // A new colour pin with a layer as the target belongs to that layer.
    const std::size_t mainPins = core_calls::settings(m).colour.pins.size();
    // The pin must raise the layer's count to one and leave the photo's own count at mainPins,
    // whatever that was.
    colour_calls::addPinAtPicture(m, {0.5, 0.5});
    {
        const auto& masks = core_calls::settings(m).masks;
        check(!masks.empty() && masks.front().adjust.colour.pins.size() == 1 &&
                  core_calls::settings(m).colour.pins.size() == mainPins,
              "with a layer chosen, new pins belong to that layer");
    }
    if (auto id = colour_calls::selectedPin(m)) {
        const Uuid pin = *id;
        // A hue shift gives the pin something to do, so that ColorStage::make coming back empty
        // below is due to the pin being off, not to a pin without effect.
        colour_calls::updatePin(m, pin, [](ColorPin& p) { p.dH = 30; });
        colour_calls::setSoloPin(m, pin);
        {
            // Solo is looked for in the settings handed to the renderer, not in the stored edit.
            const EditSettings shown = core_calls::renderModel(m).renderSettings();
            check(!shown.masks.empty() && !shown.masks.front().adjust.colour.pins.empty() &&
                      shown.masks.front().adjust.colour.pins.front().enabled,
                  "solo keeps the chosen pin");
        }
        // Solo ends before the pin is turned off, so the two states are not mixed.
        colour_calls::setSoloPin(m, std::nullopt);
        colour_calls::updatePin(m, pin, [](ColorPin& p) { p.enabled = false; });
        check(!core_calls::settings(m).masks.empty() && !ColorStage::make(core_calls::settings(m).masks.front().adjust.colour),
              "a pin that's turned off does nothing");
    }
    // The target goes back to the photo itself, because the match and skin checks below read the
    // photo's own colour edit.
    colour_calls::setColourTarget(m, std::nullopt);

    if (auto reference = value("--reference")) {
        core_calls::matchModel(m).matchReference(QUrl::fromLocalFile(QString::fromStdString(*reference)));
        const bool finished = co_await waitFor(30, [&m] { return !looks_calls::matching(m); });
        check(finished, "matching a reference finishes");
        int named = 0;
        // Pins are counted by name, since the photo's colour edit may hold others that do not come
        // from the match.
        for (const ColorPin& p : core_calls::settings(m).colour.pins)
            if (p.name.starts_with("Match ")) ++named;
        check(named > 0 && colour_calls::hasReferenceCloud(m),
              "the match is made of named pins (" + std::to_string(named) + ") with the reference shown in 3-D");
    }

    colour_calls::setSkinEven(m, 70);
    {
        const ColorEdit& c = core_calls::settings(m).colour;
        // Skin hues from 18° to 98° pass. hueOffset handles the wrap: 350° is 68° from 58°, not
        // 292°.
        check(c.skinEven == 70 && std::abs(hueOffset(c.skinHue, 58)) < 40,
              format("Even out skin finds the photo's skin colour (%.0f\u00B0)", c.skinHue));
    }

    // Committing the skin change first makes the exposure change a step of its own, with the exact
    // label searched for below.
    core_calls::editModel(m).commit();
    EditSettings brighter = core_calls::settings(m);
    brighter.exposure += 0.5;
    core_calls::setSettings(m, brighter);
    core_calls::editModel(m).commit();
    std::vector<std::string> names;
    for (const HistoryStep& step : snapshots_calls::historySteps(m)) names.push_back(step.label);
    bool exposure = false, added = false;
    for (const std::string& n : names) {
        exposure = exposure || n == "Exposure +0.50";
        added = added || n.starts_with("Added mask");
    }
    std::string last;
    // Shows the last three labels. The size test also guards the unsigned subtraction, which would
    // wrap round for a list shorter than three.
    for (std::size_t i = names.size() > 3 ? names.size() - 3 : 0; i < names.size(); ++i)
        last += (last.empty() ? "" : " \u00B7 ") + names[i];
    check(exposure && added, "history names its steps (\u2026 " + last + ")");
    const int count = int(names.size());
    // Step 0 is the starting state, so step 1 has one undo behind it. With 8 steps, the redo stack
    // must hold the other 6.
    snapshots_calls::jumpToHistory(m, 1);
    check(core_calls::undoStack(m).size() == 1 && int(core_calls::redoStack(m).size()) == count - 2,
          "clicking a history step goes back to it");
    // The last index is count − 1; reaching it must use up the redo stack.
    snapshots_calls::jumpToHistory(m, count - 1);
    check(core_calls::redoStack(m).empty(), "and forward again");
}

}  // namespace k58
