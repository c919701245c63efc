// The Lab's checks on extras drawn on its photo and saved with a look, My Ingredients and
// the look checks for banding, skin and clipping.
#include <algorithm>
#include <cmath>

#include "looks/lab_store.h"
#include "looks/look_builder.h"
#include "looks/look_checks.h"
#include "looks/look_library.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_workspace.h"
#include "model/model_types.h"
#include "model/lab_model.h"
#include "model/looks_calls.h"
#include "selftest/look_builder_checks.h"
#include "selftest/self_test.h"

namespace k58 {
namespace labcheck {

using T = SelfTest;

namespace {

// The mean colour round (0.03, 0.03); black without a picture.
Vec3 corner(const QImage& picture) {
    if (picture.isNull()) return {0, 0, 0};
    // Black also stands in when averageColour returns nothing, so callers can compare the result
    // without testing it.
    return LookBuilder::averageColour(picture, {0.03, 0.03}, 6).value_or(Vec3{0, 0, 0});
}
// The three channels added up, not their mean, so the 0.05 margin in extras is about 0.017 per
// channel; the messages there divide by 3.
double sum(const Vec3& c) { return c[0] + c[1] + c[2]; }

// Runs the checks on a look made of this one layer and picks out the wanted kind. Callers must
// test the result before using it, as a kind that isn't reported gives nullopt.
std::optional<ProofCheck> checkOf(const LookLayer& layer, ProofCheck::Kind kind) {
    for (const ProofCheck& c : LookChecks::lookChecks(LookStack("New Look", {layer})))
        if (c.kind == kind) return c;
    return std::nullopt;
}

}  // namespace

// Follows one look's extras from the builder's preview to the saved look, on to the photo's
// settings and back into the builder. The later stages need the saved look, so a failed save ends
// it.
Task extras(State& s) {
    ModelState& model = s.model;
    LookBuilder& lab = *s.builder;
    lab.start(LookStack("Extras test"), std::nullopt);
    lab.add(ing("matte"));
    const bool shown = co_await T::waitFor(30, [&lab] { return !lab.preview().isNull() && !lab.rendering(); });
    T::check(shown, "the Lab shows the look before its extras");
    const Vec3 before = corner(lab.preview());
    // The key of the picture without extras; a newly rendered picture has another key, which is
    // how the wait below tells it from the old one.
    const qint64 first = lab.preview().isNull() ? 0 : lab.preview().cacheKey();
    lab.change("Grain", [](LookStack& st) { st.extras.grain = 40; });
    lab.change("Vignette", [](LookStack& st) { st.extras.vignette = 80; });
    const bool drawn = co_await T::waitFor(30, [&lab, first] {
        return !lab.preview().isNull() && lab.preview().cacheKey() != first && !lab.rendering();
    });
    T::check(drawn, "\u2026and draws them");
    const Vec3 after = corner(lab.preview());
    T::check(sum(after) < sum(before) - 0.05,
             T::format("\u2026on the photo in the Lab: a vignette darkens the corners (%.2f \u2192 %.2f)", sum(before) / 3,
                       sum(after) / 3));
    const auto saved = lab.save(false);
    if (!saved) {
        T::check(false, "save with extras");
        co_return;
    }
    T::check(saved->film && saved->film->grain == 40 && saved->film->vignette == 80 && saved->film->halation == 0,
             "\u2026are saved with the look, as its film character");
    // Deselecting first makes the next call a real change of look, so the settings checked after
    // it come from choosing the saved one.
    looks_calls::selectLook(model, std::nullopt);
    looks_calls::selectLook(model, saved->id);
    const EditSettings& e = core_calls::settings(model);
    T::check(e.grain == 40 && e.vignette == 80 && e.halation == 0 && e.filmOn,
             "\u2026and choosing the look puts them on the photo (in Film)");
    lab.start(LookStack("New Look"), std::nullopt);
    core_calls::labModel(model).openLookBuilder(*saved);
    T::check(lab.stack().extras.grain == 40 && lab.stack().extras.vignette == 80,
             "\u2026and they open in the Lab with the look");
    looks_calls::selectLook(model, std::nullopt);
}

// Counts are compared with count0 and not with fixed numbers, since ingredients may already be
// kept on this machine; what the test adds is deleted at the end.
void myIngredients(State& s) {
    ModelState& model = s.model;
    LookBuilder& lab = *s.builder;
    core_calls::setPanelMode(model, Workspace::edit);
    lab.start(LookStack("New Look"), std::nullopt);
    lab.add(ing("teal-orange"));
    const LookRecipe recipe0 = lab.stack().layers.at(0).recipe;
    const std::size_t count0 = lab.myIngredients().size();
    // Returns the newly kept ingredient, as a copy, only if the list grew by exactly one. No id,
    // or a save that adds nothing, gives nullopt.
    auto keep = [&](const std::optional<Uuid>& id) -> std::optional<SavedIngredient> {
        const std::size_t n = lab.myIngredients().size();
        if (id) lab.saveIngredient(*id);
        if (lab.myIngredients().size() != n + 1) return std::nullopt;
        return lab.myIngredients().back();
    };
    const auto saved = keep(lab.stack().layers.at(0).id);
    const auto onDisk = LabStore::loadIngredients(LookLibrary::supportDirectory());
    T::check(saved && lab.myIngredients().size() == count0 + 1 && onDisk.size() == lab.myIngredients().size(),
             "My Ingredients: a layer is kept (on disk, for every look)");
    lab.start(LookStack("New Look"), std::nullopt);
    if (saved) lab.add(*saved);
    // The recipe must match but the id must differ, so that the added layer can be told apart from
    // the kept one.
    T::check(lab.stack().layers.size() == 1 && lab.stack().layers[0].recipe == recipe0 &&
                 (!saved || saved->layers.empty() || lab.stack().layers[0].id != saved->layers[0].id),
             "\u2026and adds back as a fresh copy");

    lab.start(LookStack("New Look"), std::nullopt);
    lab.add(ing("matte"));
    lab.add(ing("wash"));
    std::vector<Uuid> ids;
    for (const LookLayer& l : lab.stack().layers) ids.push_back(l.id);
    lab.group(ids);
    // Counts on group() leaving the new group selected, as the selection's id decides what is
    // kept.
    const auto savedGroup = keep(lab.selection());
    lab.start(LookStack("New Look"), std::nullopt);
    if (savedGroup) lab.add(*savedGroup);
    const auto& st = lab.stack();
    // The size test comes first, so groups[0] isn't read when there is no group.
    T::check(st.groups.size() == 1 && st.layers.size() == 2 &&
                 std::all_of(st.layers.begin(), st.layers.end(),
                             [&](const LookLayer& l) { return l.group == st.groups[0].id; }),
             "\u2026a group is kept with its layers, and adds back as a group");
    if (saved) lab.deleteIngredient(saved->id);
    if (savedGroup) lab.deleteIngredient(savedGroup->id);
    T::check(lab.myIngredients().size() == count0, "\u2026and they can be deleted");
}

Task lookChecks(State& s) {
    LookBuilder& lab = *s.builder;
    LookLayer steep("Steep", LayerKind::adjust);
    // From 0.45 to 0.55 the output climbs from 0.04 to 0.96, about nine times as fast as the
    // input, which pulls neighbouring tones of a gradient apart.
    steep.recipe.curve.master = Ingredient::pts({{0, 0}, {0.45, 0.04}, {0.55, 0.96}, {1, 1}});
    const auto steepBanding = checkOf(steep, ProofCheck::Kind::banding);
    const auto matteBanding = checkOf(ing("matte").make(), ProofCheck::Kind::banding);
    T::check(steepBanding && !steepBanding->ok && matteBanding && matteBanding->ok,
             "Banding: a look that stretches gradients is flagged (" +
                 (steepBanding ? steepBanding->title : std::string("\u2013")) + "), a gentle one isn't");
    LookLayer greenSkin("Green skin", LayerKind::shift);
    ColourShift shift;
    shift.hue = 45;
    greenSkin.shift = shift;
    const auto green = checkOf(greenSkin, ProofCheck::Kind::skin);
    const auto warm = checkOf(ing("warm").make(), ProofCheck::Kind::skin);
    const auto mono = checkOf(ing("mono").make(), ProofCheck::Kind::skin);
    T::check(green && !green->ok && warm && warm->ok && mono && mono->ok,
             "Skin: drifting toward green is flagged (" + (green ? green->title : std::string("\u2013")) +
                 "); a warm cast and black and white aren't");
    const QImage plain = strip([](double t) { return Vec3{0.3 + 0.5 * t, 0.3 + 0.5 * t, 0.3 + 0.5 * t}; });
    const QImage pushed = strip([](double t) {
        // The plain strip runs from 0.3 to 0.8, so times 1.6 it passes 1 once t is above 0.65.
        // About 35 % of it ends up white, well over the 20 % asked for below.
        const double v = std::min(1.6 * (0.3 + 0.5 * t), 1.0);
        return Vec3{v, v, v};
    });
    if (plain.isNull() || pushed.isNull()) {
        T::check(false, "clipping strips");
    } else {
        // Comparing plain with itself is the counter-check: nothing was pushed, so both counts
        // must be exactly 0.
        const auto clip1 = LookChecks::clipping(plain, pushed), clip2 = LookChecks::clipping(plain, plain);
        T::check(clip1.high > 0.2 && !clip1.overlay.isNull() && clip2.high == 0 && clip2.low == 0,
                 T::format("Clipping: what a look pushes to white is counted (%.0f%%) and marked; nothing, when it "
                           "doesn't",
                           clip1.high * 100));
    }
    lab.start(LookStack("Proof"), std::nullopt);
    lab.add(steep);
    lab.setMode(LookBuilder::Mode::proof);
    lab.render();
    // The board's checks of this look, not those an earlier look left on it. The board renders
    // every proof photo first: on a busy machine, or a sanitized build, that takes a while.
    const std::vector<ProofCheck> expected = LookChecks::lookChecks(lab.stack());
    // The lambda's reference to expected holds because the coroutine keeps it alive while waiting.
    // Checks are matched whole and in any order, and the size test rules out leftovers beyond the
    // three.
    s.proofChecks = co_await T::waitFor(120, [&lab, &expected] {
        const auto& c = lab.checks();
        return c.size() == 3 && !lab.rendering() &&
               std::all_of(expected.begin(), expected.end(),
                           [&c](const ProofCheck& e) { return std::find(c.begin(), c.end(), e) != c.end(); });
    });
}

}  // namespace labcheck
}  // namespace k58
