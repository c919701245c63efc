// The Lab's check group: its driver and local colour functions, then the maths of layered
// looks, the Lab's editing of a stack, the proof board, saving and versions, Apply to Photo
// and snapshot layers.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include <QColorSpace>

#include "colour/color_pipeline.h"
#include "colour/grade_snapshot.h"
#include "colour/lut_builder.h"
#include "edit/look_recipe.h"
#include "looks/look_builder.h"
#include "looks/look_library.h"
#include "looks/look_stack_evaluator.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/edit_model.h"
#include "model/lab_model.h"
#include "model/snapshots_calls.h"
#include "model/looks_calls.h"
#include "selftest/look_builder_checks.h"
#include "selftest/self_test.h"

namespace k58 {
namespace labcheck {

using T = SelfTest;

// Builds a new evaluator for every colour, which suits a handful of test colours; comparisons of
// whole tables use bake.
Vec3 px(const LookStack& stack, const Vec3& c) { return LookStack::Evaluator(stack).apply(c); }

Vec3 clamped(const Vec3& c) {
    return {std::clamp(c[0], 0.0, 1.0), std::clamp(c[1], 0.0, 1.0), std::clamp(c[2], 0.0, 1.0)};
}

// Clamps first so the conversion to linear light gets values from 0 to 1, then takes the OKLab
// route: matrix to cone responses, cube root, second matrix.
Vec3 oklab(const Vec3& c) {
    const Vec3 lms = CS::okM1 * CS::toLinear(clamped(c));
    return CS::okM2 * Vec3{std::cbrt(lms[0]), std::cbrt(lms[1]), std::cbrt(lms[2])};
}

// Returns lightness, chroma and hue in degrees from 0 up to 360. A negative angle is moved up by a
// full turn, so -30 becomes 330. Near grey the chroma is close to 0 and the hue says nothing
// useful.
Vec3 lch(const Vec3& c) {
    const Vec3 lab = oklab(c);
    double h = std::fmod(std::atan2(lab[2], lab[1]) * 180 / M_PI, 360.0);
    if (h < 0) h += 360;
    return {lab[0], std::hypot(lab[1], lab[2]), h};
}

// The signed shorter way round from a to b. From 350 to 10 the difference is -340, which becomes
// +20, so hues on either side of 0 compare as close.
double hueTurn(double a, double b) {
    double d = std::fmod(b - a, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

double hueDifference(double a, double b) { return std::fabs(hueTurn(a, b)); }

double distance(const Vec3& a, const Vec3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

LookLayer fill(const Vec3& colour, LayerBlend blend) {
    LookLayer l("Fill", LayerKind::colour);
    l.fill = {colour[0], colour[1], colour[2]};
    l.blend = blend;
    return l;
}

// Works on a copy, so a layer can be tried at several strengths without changing the one passed
// in.
LookStack at(const LookLayer& layer, double amount) {
    LookLayer copy = layer;
    copy.amount = amount;
    return LookStack("New Look", {copy});
}

LookLayer adjust(const std::function<void(LookRecipe&)>& recipe) {
    LookLayer l("Adjust", LayerKind::adjust);
    recipe(l.recipe);
    return l;
}

const Ingredient& ing(const std::string& id) {
    const auto& all = Ingredient::all();
    auto it = std::find_if(all.begin(), all.end(), [&](const Ingredient& i) { return i.id == id; });
    // An unknown id gives the first ingredient and no error, so a mistyped id shows up only in
    // what the caller then checks. The list must not be empty.
    return it != all.end() ? *it : all.front();
}

// Draws f over 0 to 1 from left to right as a small sRGB picture. The cast cuts off the fraction,
// so 0.5 is stored as 127.
QImage strip(const std::function<Vec3(double)>& f) {
    QImage image(128, 8, QImage::Format_RGBX8888);
    if (image.isNull()) return {};
    image.fill(Qt::white);
    image.setColorSpace(QColorSpace::SRgb);
    for (int i = 0; i < 128; ++i) {
        const Vec3 c = clamped(f(i / 127.0));
        for (int y = 0; y < 8; ++y) {
            // Rows are fetched through scanLine because an image's rows may be padded. The fourth
            // byte of each pixel keeps the value from the white fill.
            uchar* p = image.scanLine(y) + 4 * i;
            for (int k = 0; k < 3; ++k) p[k] = uchar(255 * c[k]);
        }
    }
    return image;
}

// Compares two stacks through their effect on the shared test colours, so stacks built differently
// can still count as the same.
bool sameOnColours(const LookStack& a, const LookStack& b, double tolerance) {
    return std::all_of(colours.begin(), colours.end(),
                       [&](const Vec3& c) { return distance(px(a, c), px(b, c)) < tolerance; });
}

namespace {

const LookLayer* layerWith(const LookStack& stack, const Uuid& id) {
    for (const LookLayer& l : stack.layers)
        if (l.id == id) return &l;
    return nullptr;
}

std::vector<std::string> names(const LookStack& stack) {
    std::vector<std::string> out;
    for (const LookLayer& l : stack.layers) out.push_back(l.name);
    return out;
}

bool cubesAgree(const std::vector<float>& a, const std::vector<float>& b, float tolerance) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (!(std::fabs(a[i] - b[i]) < tolerance)) return false;
    return true;
}

}  // namespace

Task layerMaths(State&) {
    // 1. The empty stack.
    const auto identity = LUTBuilder::bake(17, [](const Vec3& c) { return c; });
    T::check(cubesAgree(identity, LookStack().bake(17), 1e-5f), "an empty stack changes nothing");

    // 2. Normal at 100 % against the colour pipeline's own grade.
    const LookLayer muted = adjust([](LookRecipe& r) { r.saturation = -50; });
    EditSettings mutedEdit;
    muted.recipe.apply(mutedEdit);
    // The recipe goes into otherwise untouched settings, so the pipeline holds this adjustment
    // alone and can serve as the reference for the layer.
    const ColorPipeline grade(mutedEdit, nullptr, LUTDomain::sRGB, true, false, nullptr);
    const LookStack mutedStack("New Look", {muted});
    T::check(std::all_of(colours.begin(), colours.end(),
                         [&](const Vec3& c) { return distance(px(mutedStack, c), grade.apply(c)) < 1e-9; }),
             "a layer at Normal and 100% is exactly its adjustment");

    // 3–5. Strength scales the change linearly.
    const Vec3 full = px(at(muted, 100), skin);
    const Vec3 change{full[0] - skin[0], full[1] - skin[1], full[2] - skin[2]};
    // The point k times the full change away from skin. If full strength moves red by -0.04, then
    // 50 must give -0.02, 200 must give -0.08 and -100 must give +0.04.
    auto along = [&](double k) { return Vec3{skin[0] + k * change[0], skin[1] + k * change[1], skin[2] + k * change[2]}; };
    // Strength 0 is compared exactly, without a tolerance: the layer has to return the colour it
    // was given.
    T::check(distance(px(at(muted, 50), skin), along(0.5)) < 1e-9 && px(at(muted, 0), skin) == skin,
             "strength 50% goes half way, 0% does nothing");
    const Vec3 neg = px(at(muted, -100), skin);
    T::check(distance(neg, along(-1)) < 1e-9 && lch(neg)[1] > lch(skin)[1] + 0.01,
             T::format("strength \u2212100%% takes the layer's change away: less saturation becomes more (chroma %.3f "
                       "\u2192 %.3f)",
                       lch(skin)[1], lch(neg)[1]));
    T::check(distance(px(at(muted, 200), skin), along(2)) < 1e-9, "strength 200% doubles the change");

    // 6. Blend modes against their neutral fills.
    auto neutral = [](const Vec3& f, LayerBlend mode) {
        const LookStack s("New Look", {fill(f, mode)});
        // Each mode has a fill that cancels out: multiplying by 1 gives c, and Screen with 0 gives
        // 1 - (1 - c) = c. The result is compared with the clamped colour, so a test colour beyond
        // 0 to 1 may be cut.
        return std::all_of(colours.begin(), colours.end(),
                           [&](const Vec3& c) { return distance(px(s, c), clamped(c)) < 1e-9; });
    };
    T::check(neutral({1, 1, 1}, LayerBlend::multiply) && neutral({0, 0, 0}, LayerBlend::screen),
             "Multiply by white and Screen with black change nothing");
    T::check(neutral({0.5, 0.5, 0.5}, LayerBlend::overlay) && neutral({0.5, 0.5, 0.5}, LayerBlend::softLight),
             "Overlay and Soft Light with mid-grey change nothing");

    // 7. Colour and Luminosity.
    const Vec3 tealish{0.1, 0.55, 0.6};
    const Vec3 coloured = px(LookStack("New Look", {fill(tealish, LayerBlend::colour)}), skin);
    // Lightness must stay skin's to within 0.01 while the hue ends within 4 degrees of the fill's.
    // The Luminosity check below turns the roles round.
    T::check(std::fabs(lch(coloured)[0] - lch(skin)[0]) < 0.01 && hueDifference(lch(coloured)[2], lch(tealish)[2]) < 4,
             T::format("Colour takes the layer's hue and keeps the brightness (L %.3f \u2192 %.3f, hue %.0f\u00b0 "
                       "\u2192 %.0f\u00b0)",
                       lch(skin)[0], lch(coloured)[0], lch(skin)[2], lch(coloured)[2]));
    const Vec3 dark{0.3, 0.3, 0.3};
    const Vec3 lum = px(LookStack("New Look", {fill(dark, LayerBlend::luminosity)}), skin);
    T::check(hueDifference(lch(lum)[2], lch(skin)[2]) < 3 && std::fabs(lch(lum)[0] - lch(dark)[0]) < 0.01,
             "Luminosity takes the layer's brightness and keeps the colour");

    // 8. Darken and Lighten.
    const Vec3 green{0.2, 0.9, 0.2};
    // The expected colours are the smaller and larger of each channel, with skin at 0.85, 0.6,
    // 0.48: Darken gives min(0.85, 0.2) = 0.2, min(0.6, 0.9) = 0.6 and min(0.48, 0.2) = 0.2. They
    // must be changed along with skin.
    T::check(distance(px(LookStack("New Look", {fill(green, LayerBlend::darken)}), skin), {0.2, 0.6, 0.2}) < 1e-9 &&
                 distance(px(LookStack("New Look", {fill(green, LayerBlend::lighten)}), skin), {0.85, 0.9, 0.48}) < 1e-9,
             "Darken and Lighten pick channel by channel");

    // 9. Ranges.
    LookLayer shadows = adjust([](LookRecipe& r) { r.warmth = 60; });
    shadows.range.tonesHigh = 0.3;
    shadows.range.softness = 0.05;
    const LookStack shadowStack("New Look", {shadows});
    // Both sides are tested, because a layer that did nothing at all would also leave the
    // highlight alone.
    T::check(distance(px(shadowStack, highlight), highlight) < 1e-6 && distance(px(shadowStack, shadow), shadow) > 0.003,
             "limited to the shadows: the shadows change, the highlights don't");
    LookLayer blues = adjust([](LookRecipe& r) { r.saturation = -80; });
    // The range is centred on the test blue's own measured hue, so the check still holds if that
    // colour is changed, as long as skin stays outside the range.
    blues.range.hue = lch(blue)[2];
    blues.range.hueWidth = 30;
    const LookStack blueStack("New Look", {blues});
    T::check(distance(px(blueStack, skin), skin) < 1e-6 && distance(px(blueStack, blue), blue) > 0.02,
             "limited to blues: blue changes, skin doesn't");
    LookLayer vivid = fill({0.9, 0.2, 0.6}, LayerBlend::colour);
    vivid.range.minChroma = 0.05;
    const LookStack vividStack("New Look", {vivid});
    T::check(distance(px(vividStack, grey), grey) < 1e-6 && distance(px(vividStack, blue), blue) > 0.02,
             "limited to colourful colours: greys stay grey");

    // 10. Groups and solo.
    const LookLayer warm = adjust([](LookRecipe& r) { r.warmth = 50; });
    LayerGroup g;
    g.name = "G";
    g.amount = 50;
    LookStack grouped("New Look", {warm});
    // A layer belongs to a group by carrying its id. The layer's own strength is left as made, so
    // the group's 50 alone must halve the effect.
    grouped.layers[0].group = g.id;
    grouped.groups.push_back(g);
    T::check(sameOnColours(grouped, at(warm, 50), 1e-9), "a group at 50% is its layers at half strength");
    grouped.groups[0].enabled = false;
    // Compared exactly: a bypassed group must be skipped, not mixed in at zero with some rounding.
    T::check(std::all_of(colours.begin(), colours.end(), [&](const Vec3& c) { return px(grouped, c) == c; }),
             "a bypassed group does nothing");
    LookStack soloed("New Look", {warm, muted});
    // Solo names the layer by id, so the copy of warm inside the stack must have kept the id of
    // the original.
    soloed.solo = warm.id;
    T::check(sameOnColours(soloed, LookStack("New Look", {warm}), 1e-9), "solo shows just that layer");
    // Nothing is awaited here; this statement is what makes the function a coroutine and so gives
    // it a Task to return.
    co_return;
}

// Besides its own checks this step fills the shared state: the builder, the photo's edit as it
// was, the matte layer's id and whether the proof board appeared. Later steps read these, so it
// has to run before them.
Task stackEditing(State& s) {
    ModelState& model = s.model;
    LookBuilder& lab = core_calls::labModel(model).builder();
    s.builder = &lab;
    s.editBefore = core_calls::settings(model);
    lab.start(LookStack("Test Look"), std::nullopt);
    // Each new layer lands above the selected one and the next add builds on it, so the list ends
    // up in the order of adding, bottom first.
    for (const char* id : {"matte", "teal-orange", "wash"}) lab.add(ing(id));
    T::check(names(lab.stack()) == std::vector<std::string>{"Matte Blacks", "Teal & Orange", "Colour Wash"},
             "a new layer goes over the one selected");
    // Gives an empty id when the place doesn't exist, so a failed add leads to failed checks and
    // not to a read past the list's end.
    auto idAt = [&](std::size_t i) { return i < lab.stack().layers.size() ? lab.stack().layers[i].id : Uuid(); };
    const Uuid washID = idAt(2), tealID = idAt(1);
    s.matteID = idAt(0);
    const Uuid matteID = s.matteID;
    lab.move(washID, -1);
    T::check(names(lab.stack()) == std::vector<std::string>{"Matte Blacks", "Colour Wash", "Teal & Orange"},
             "layers move down and up the stack");
    lab.duplicate(tealID);
    const bool copied = lab.stack().layers.size() == 4;
    T::check(copied && lab.stack().layers[3].name == "Teal & Orange copy" && lab.stack().layers[3].id != tealID,
             "duplicating makes a copy just above");
    // The copy is taken out again to leave three layers, two to group and one to move in and out.
    // The guard covers a duplicate that wasn't made.
    if (lab.stack().layers.size() > 3) lab.remove(lab.stack().layers[3].id);
    lab.group({washID, tealID});
    const std::optional<Uuid> groupID =
        lab.stack().groups.size() == 1 ? std::optional<Uuid>(lab.stack().groups[0].id) : std::nullopt;
    // groupID is tested first because two empty optionals compare equal; without it, ungrouped
    // layers would be counted as members.
    T::check(groupID && std::count_if(lab.stack().layers.begin(), lab.stack().layers.end(),
                                      [&](const LookLayer& l) { return l.group == groupID; }) == 2,
             "two layers make a group");
    auto groupOf = [&](const Uuid& id) -> std::optional<Uuid> {
        const LookLayer* l = layerWith(lab.stack(), id);
        return l ? l->group : std::nullopt;
    };
    // The matte layer lies just below the group, so one step up must take it inside and not past a
    // member; one step down must clear its group again.
    lab.move(matteID, +1);
    T::check(groupOf(matteID) == groupID, "a layer moved up against a group goes into it");
    lab.move(matteID, -1);
    T::check(!groupOf(matteID), "\u2026and moved back down, out of it");

    const LookStack stackBefore = lab.stack();
    auto bypassed = [&](const Uuid& id) {
        const LookLayer* l = layerWith(lab.stack(), id);
        return l && !l->enabled;
    };
    lab.toggleEnabled(tealID);
    T::check(bypassed(tealID), "a layer can be bypassed");
    lab.undo();
    T::check(lab.stack() == stackBefore, "undo puts it back");
    lab.redo();
    T::check(bypassed(tealID), "\u2026and redo again");
    // Takes back the redone bypass, so the drag below starts from stackBefore and its single undo
    // can be compared with that.
    lab.undo();
    // Thirty changes under the same name stand for one drag. If they were recorded separately, a
    // single undo would take back one point and the comparison would fail.
    for (int i = 0; i < 30; ++i) lab.updateLayer(tealID, "Strength", [](LookLayer& l) { l.amount -= 1; });
    lab.undo();
    T::check(lab.stack() == stackBefore, "a slider drag is one undo step");
    lab.toggleSolo(washID);
    // The undo just above left a step to redo. Recording solo as a new step would have cleared it,
    // so canRedo still being true shows that it wasn't recorded.
    T::check(lab.canRedo() && lab.stack().solo == washID, "solo isn't an undo step");
    lab.toggleSolo(washID);

    std::vector<std::string> idle;
    for (const Ingredient& i : Ingredient::all()) {
        const LookStack one("New Look", {i.make()});
        const LookStack::Evaluator e(one);
        const bool nothing = e.nodes().empty() && !e.dials();
        // An ingredient is idle when its evaluator has neither nodes nor dials, or when no test
        // colour moves by more than 0.003. The names of idle ones go into the message, so a
        // failure says which they are.
        if (nothing || std::all_of(colours.begin(), colours.end(),
                                   [&](const Vec3& c) { return distance(px(one, c), c) <= 0.003; }))
            idle.push_back(i.name);
    }
    std::string sentence = "every ingredient does something (" + std::to_string(Ingredient::all().size()) + ")";
    for (std::size_t i = 0; i < idle.size(); ++i) sentence += (i == 0 ? ": not " : ", ") + idle[i];
    T::check(idle.empty(), sentence);
    T::check(core_calls::settings(model) == s.editBefore, "building a look doesn't touch the photo's edit");

    const bool shown = co_await T::waitFor(30, [&lab] { return !lab.preview().isNull() && !lab.rendering(); });
    T::check(shown, "the builder shows the photo with the look");
    lab.setMode(LookBuilder::Mode::proof);
    lab.render();
    // An empty board is ruled out first, since all_of is true for an empty list. The outcome is
    // kept in the state and checked by the next step.
    s.proofShown = co_await T::waitFor(30, [&lab] {
        return !lab.proof().empty() && !lab.rendering() &&
               std::all_of(lab.proof().begin(), lab.proof().end(), [](const auto& t) { return !t.after.isNull(); });
    });
}

Task savingAndVersions(State& s) {
    ModelState& model = s.model;
    LookBuilder& lab = *s.builder;
    T::check(s.proofShown, "the proof board shows the look on each picture");
    T::check(std::any_of(lab.proof().begin(), lab.proof().end(), [](const auto& t) { return t.id == "chart"; }),
             "\u2026including a test chart");

    lab.setMode(LookBuilder::Mode::photo);
    std::vector<LookLayer> six;
    // Stops early if there are fewer than six ingredients.
    for (std::size_t i = 0; i < 6 && i < Ingredient::all().size(); ++i) six.push_back(Ingredient::all()[i].make());
    const LookStack sixStack("New Look", six);
    const auto started = std::chrono::steady_clock::now();
    (void)sixStack.bake(25);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    T::check(ms < 600, T::format("six layers redraw quickly (%.0f ms)", ms));

    // A copy, because the builder is given another stack further down and the reopened look is
    // then compared with these layers.
    const std::vector<LookLayer> savedLayers = lab.stack().layers;
    const auto saved = lab.save(false);
    if (!saved) {
        T::check(false, "Save to My Looks");
        s.ended = true;
        co_return;
    }
    s.saved = saved;
    const auto& looks = looks_calls::looks(model);
    T::check(std::any_of(looks.begin(), looks.end(), [&](const Look& l) { return l.id == saved->id && l.isMine; }) &&
                 !lab.dirty(),
             "Save puts the look in My Looks");
    const auto entry = LookLibrary::entry(*saved);
    T::check(entry && entry->stack && entry->stack->layers == savedLayers, "\u2026with its layers saved alongside");
    // The table is compared with a new bake of the same size; the tolerance of 1e-4 leaves room
    // for the rounding of stored floats.
    T::check(saved->cube.n == 33 && cubesAgree(*saved->cube.values, lab.stack().bake(33), 1e-4f),
             "\u2026and the colour table is the stack");

    // The builder is given a different stack first, so finding the layers again shows that they
    // came from the saved look and weren't simply still there.
    lab.start(LookStack("Something else"), std::nullopt);
    core_calls::labModel(model).openLookBuilder(*saved);
    T::check(lab.stack().layers == savedLayers && lab.editing() && lab.editing()->id == saved->id,
             "the saved look opens in the builder again, layers and all");
    // One change is made before saving again; the look must keep its id and move on to version
    // 1.1, not appear as a second look.
    lab.updateLayer(s.matteID, "Strength", [](LookLayer& l) { l.amount = 60; });
    const auto again = lab.save(false);
    T::check(again && again->id == saved->id && again->version == "1.1",
             "saving again makes version 1.1 of the same look (" + (again ? again->version : std::string("-")) + ")");
    co_return;
}

Task applyAndSnapshots(State& s) {
    ModelState& model = s.model;
    LookBuilder& lab = *s.builder;
    const EditSettings before = core_calls::settings(model);
    // Exposure is changed first so that the automatic snapshot has something to show: it must hold
    // 0.4 and not the edit from before.
    core_calls::editModel(model).apply([](EditSettings& e) { e.exposure = 0.4; });
    core_calls::editModel(model).commit();
    const EditSettings exposed = core_calls::settings(model);
    lab.applyToPhoto();
    EditSettings expected = before;
    expected.exposure = 0.4;
    expected.lookID = s.saved ? std::optional<std::string>(s.saved->id) : std::nullopt;
    // Whole settings are compared, built from the earlier edit plus exposure and look, so a field
    // changed by accident is caught too.
    T::check(core_calls::settings(model) == expected, "Apply to Photo puts the look on, leaving the rest of the edit as it was");
    const std::string exposedJSON = toJson(exposed).dump();
    const auto& snaps = snapshots_calls::snapshots(model);
    T::check(std::any_of(snaps.begin(), snaps.end(),
                         [&](const GradeSnapshot& g) {
                             // Snapshots taken by hand don't count here, even with the same
                             // settings. The stored text is decoded and written out again, so both
                             // sides have been through the same formatting.
                             if (g.kind != SnapshotKind::automatic) return false;
                             const auto decoded = EditSettings::decode(g.settingsJSON);
                             return decoded && toJson(*decoded).dump() == exposedJSON;
                         }),
             "\u2026after an automatic snapshot of the edit before");

    // Look and strength are set to known values because both parts below depend on them: the
    // snapshot layer is compared with this look, and the look layer must carry the 80.
    core_calls::editModel(model).apply([](EditSettings& e) {
        e.lookID = "golden-hour-400";
        e.strength = 80;
    });
    snapshots_calls::takeSnapshot(model);
    if (snapshots_calls::snapshots(model).empty()) {
        T::check(false, "snapshot");
        s.ended = true;
        co_return;
    }
    // The newest snapshot is last in the list. A copy is kept, since the list belongs to the model
    // and may change.
    const GradeSnapshot taken = snapshots_calls::snapshots(model).back();
    lab.start(LookStack("New Look"), std::nullopt);
    core_calls::labModel(model).openLookBuilder(taken);
    EditSettings reference;
    // The expected result is put together by hand: the snapshot's recipe on blank settings, then
    // the look named on top. If the look isn't found, the pipeline gets none.
    LookRecipe(taken.settings()).apply(reference);
    reference.lookID = "golden-hour-400";
    const auto golden = core_calls::look(model, std::string("golden-hour-400"));
    const ColorPipeline pipeline(reference, golden ? &*golden : nullptr, LUTDomain::sRGB, true, false, nullptr);
    const bool isSnapshot = !lab.stack().layers.empty() && lab.stack().layers.back().kind == LayerKind::snapshot;
    T::check(isSnapshot && std::all_of(colours.begin(), colours.end(),
                                       [&](const Vec3& c) {
                                           return distance(px(lab.stack(), c), pipeline.apply(c, ColourPart::all)) < 1e-6;
                                       }),
             "a snapshot becomes a layer with its look and shaping");

    // The shaping layer comes only when the photo's own recipe changes some colour.
    LookRecipe shaping(core_calls::settings(model));
    // The strength of 80 belongs to the look layer, so it is set to 100 before asking whether the
    // rest of the recipe changes colours.
    shaping.strength = 100;
    EditSettings shaped;
    shaping.apply(shaped);
    std::vector<LayerKind> kinds{LayerKind::look};
    // Without a look the pipeline shows the shaping alone; if that changes nothing, the builder
    // must make just the look layer.
    if (!ColorPipeline(shaped, nullptr, LUTDomain::sRGB, true, false, nullptr).isIdentity())
        kinds.push_back(LayerKind::adjust);
    core_calls::labModel(model).openLookBuilderFromPhoto();
    const auto& layers = lab.stack().layers;
    std::vector<LayerKind> made;
    for (const LookLayer& l : layers) made.push_back(l.kind);
    // The kinds are compared first, and the expected list has at least one entry, so layers[0]
    // exists when its amount is read.
    T::check(made == kinds && layers[0].amount == 80,
             "Build a Look from This Photo starts with its look (at its strength) and its shaping");
    co_return;
}

}  // namespace labcheck

Task SelfTest::lookBuilderTests(ModelState& model) {
    using namespace labcheck;
    // The state lives in this coroutine for the whole run, so the steps can take it by reference
    // across their waits.
    State s{model};
    // Each step starts from what the one before it left; an early end leaves out the rest.
    co_await layerMaths(s);
    co_await stackEditing(s);
    co_await savingAndVersions(s);
    if (s.ended) co_return;
    co_await applyAndSnapshots(s);
    if (s.ended) co_return;
    lookDials(s);
    customDialsAndMix(s);
    if (s.ended) co_return;
    variations(s);
    variants(s);
    if (s.ended) co_return;
    co_await evenOutAndWorkspace(s);
    co_await labWindow(s);
    if (s.ended) co_return;
    co_await colourShiftAndPick(s);
    co_await photoPickAndCurves(s);
    basicControls(s);
    monoAndCalibration(s);
    co_await extras(s);
    myIngredients(s);
    co_await lookChecks(s);
    co_await proofSets(s);
    co_await sideBySideAndExport(s);
    snapshotsArrowsTiles(s);
    co_await histogramAndZoom(s);
    co_await clippingAndEnd(s);
}

}  // namespace k58
