// The Lab's checks on the basic controls of an Adjustments layer, black and white, the
// calibration controls and the shadows tint, and on where the Lab is shown.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "looks/look_builder.h"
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

// Builds a stack of one Adjustments layer with nothing but the given basic controls changed, so a
// colour put through it shows those controls alone.
LookStack basic(const std::function<void(BasicAdjust&)>& change) {
    LookLayer l("Adjustments", LayerKind::adjust);
    change(l.basic);
    return LookStack("New Look", {l});
}

Vec3 greyLookBasic(double v) { return {v, v, v}; }
// Reads red alone, which is enough for tone controls on a grey. Checks on tint and colour go
// through px to see all three channels.
double redLookBasic(const LookStack& s, double v) { return px(s, greyLookBasic(v))[0]; }

LookLayer monoLayer(const std::function<void(MonoMix&)>& change) {
    LookLayer l("Black & White", LayerKind::mono);
    // The mix is present only on some layers. Without it the change is skipped, and the checks
    // comparing the result with the plain layer then fail.
    if (l.mono) change(*l.mono);
    return l;
}

}  // namespace

// Takes the builder through docked, own window and docked again, with each move starting from the
// place the last one left. It needs s.builder, which stackEditing sets.
Task labWindow(State& s) {
    ModelState& model = s.model;
    LookBuilder& lab = *s.builder;
    T::check(s.onPhoto, "\u2026on the photo, ready to build");
    core_calls::setPanelMode(model, Workspace::edit);
    const auto& looks = looks_calls::looks(model);
    const auto builtIn = std::find_if(looks.begin(), looks.end(), [](const Look& l) { return !l.isMine; });
    if (builtIn == looks.end()) {
        T::check(false, "a built-in look");
        // Tells the driver to leave out the steps after this one; returning alone would end just
        // this step.
        s.ended = true;
        co_return;
    }
    const std::string id = builtIn->id;
    core_calls::labModel(model).openLookBuilder(*builtIn);
    T::check(core_calls::panelMode(model) == Workspace::looks && !lab.stack().layers.empty() &&
                 lab.stack().layers[0].lookID == id,
             "Open in the Look Builder (a look's menu in the Looks column) goes to the workspace with that look as a "
             "layer");
    core_calls::setPanelMode(model, Workspace::edit);
    // The keys may be handed back a little after the workspace changes, so this is waited for and
    // not read at once.
    const bool handed = co_await T::waitFor(3, [&lab] { return !lab.isKey(); });
    T::check(handed, "leaving the workspace gives undo and the keys back to the photo");
    // The request count is compared with its value here, since earlier steps may have raised it.
    // Popping out must add one and presenting again another.
    const int request = looks_calls::builderRequest(model);
    core_calls::setPanelMode(model, Workspace::looks);
    core_calls::labModel(model).popOutLookBuilder();
    T::check(core_calls::panelMode(model) == Workspace::edit && looks_calls::builderRequest(model) == request + 1,
             "it can move to a window of its own (the main window goes back to Edit)");
    if (!co_await T::waitFor(5, [] { return LabModel::lookBuilderWindow() != nullptr; })) co_return;
    core_calls::labModel(model).presentLookBuilder();
    T::check(core_calls::panelMode(model) == Workspace::edit && looks_calls::builderRequest(model) == request + 2,
             "\u2026and while that window is open, the builder opens there");
    core_calls::labModel(model).dockLookBuilder();
    const bool gone = co_await T::waitFor(5, [] { return LabModel::lookBuilderWindow() == nullptr; });
    T::check(gone && core_calls::panelMode(model) == Workspace::looks, "\u2026and back into the main window");
}

void basicControls(State&) {
    const Vec3 untouched = px(basic([](BasicAdjust&) {}), greyLookBasic(0.37));
    // The comparison is exact: even the rounding of a trip through another colour space would fail
    // it, so neutral controls must leave the value untouched.
    T::check(untouched[0] == 0.37 && untouched[1] == 0.37 && untouched[2] == 0.37,
             "Basic controls: an untouched Adjustments layer changes nothing");

    const LookStack up = basic([](BasicAdjust& b) { b.exposure = 1; }), down = basic([](BasicAdjust& b) { b.exposure = -1; });
    const double a = redLookBasic(up, 0.46), w = redLookBasic(up, 1), n = redLookBasic(up, 0.9);
    // White has to stay at 1 and 0.9 has to end below 1, so the brightening must ease off towards
    // white; a plain gain that lifts 0.46 past 0.58 would push 0.9 over 1.
    T::check(a > 0.58 && std::fabs(w - 1) < 1e-6 && n < 1 && redLookBasic(down, 0.46) < 0.36,
             T::format("\u2026Exposure +1 brightens middle grey (%.2f \u2192 %.2f) and keeps white at white without "
                       "blowing out near-whites (0.9 \u2192 %.4f); \u22121 darkens",
                       0.46, a, n));

    const LookStack highs = basic([](BasicAdjust& b) { b.highlights = -100; });
    const LookStack shads = basic([](BasicAdjust& b) { b.shadows = 100; });
    // Each control is probed at its own end and at the opposite one: Highlights must move 0.85 and
    // leave 0.12 within 0.01, Shadows must move 0.12 and leave 0.85 within 0.015.
    const double ha = redLookBasic(highs, 0.85), hb = redLookBasic(highs, 0.12), sc = redLookBasic(shads, 0.12), se = redLookBasic(shads, 0.85);
    T::check(ha < 0.81 && std::fabs(hb - 0.12) < 0.01 && sc > 0.15 && std::fabs(se - 0.85) < 0.015 &&
                 std::fabs(redLookBasic(highs, 1) - 1) < 0.001 && std::fabs(redLookBasic(shads, 0)) < 0.001,
             T::format("\u2026Highlights \u2212100 brings bright tones down (0.85 \u2192 %.3f), Shadows +100 opens dark "
                       "ones (0.12 \u2192 %.3f), each leaving the other end, black and white alone",
                       ha, sc));

    const std::vector<LookStack> extremes{
        basic([](BasicAdjust& b) { b.highlights = -100, b.shadows = 100; }),
        basic([](BasicAdjust& b) { b.highlights = 100, b.shadows = -100; }),
        basic([](BasicAdjust& b) { b.exposure = 3, b.contrast = 100; }),
        basic([](BasicAdjust& b) { b.whites = 100, b.blacks = -100, b.contrast = -100; }),
    };
    const bool monotone = std::all_of(extremes.begin(), extremes.end(), [](const LookStack& st) {
        // Compares 101 evenly spaced greys with their neighbours. Equal neighbours pass, so tones
        // may flatten at the ends but not turn back; the 1e-9 absorbs rounding.
        for (int i = 0; i < 100; ++i)
            if (redLookBasic(st, i / 100.0) - 1e-9 > redLookBasic(st, (i + 1) / 100.0)) return false;
        return true;
    });
    T::check(monotone, "\u2026tones never reverse, even with the controls at their ends");

    const LookStack soft = basic([](BasicAdjust& b) { b.whites = -100, b.blacks = 100; });
    const LookStack contrast = basic([](BasicAdjust& b) { b.contrast = 60; });
    T::check(redLookBasic(soft, 1) < 0.95 && redLookBasic(soft, 0) > 0.05 && redLookBasic(contrast, 0.25) < 0.24 && redLookBasic(contrast, 0.75) > 0.76,
             "\u2026Whites \u2212100 softens white, Blacks +100 lifts black, Contrast deepens the darks and brightens the "
             "lights");
    const Vec3 tinted = px(basic([](BasicAdjust& b) { b.tint = 60; }), greyLookBasic(0.5));
    // Red and blue must stay equal to within 1e-6 while green drops at least 0.02 below red; a
    // plain darkening would move all three together and fail.
    T::check(tinted[1] < tinted[0] - 0.02 && std::fabs(tinted[0] - tinted[2]) < 1e-6,
             "\u2026Tint + turns grey magenta (less green)");
    const Vec3 brown{0.3, 0.18, 0.12}, lightSkin{0.85, 0.62, 0.5};
    const Vec3 lifted = px(shads, brown), eased = px(highs, lightSkin);
    // In lch, index 1 is chroma and index 2 the hue in degrees. The lifted brown must keep over
    // 95% of its chroma, and both hues may turn by less than 4 degrees.
    T::check(lch(lifted)[1] > 0.95 * lch(brown)[1] && std::fabs(hueTurn(lch(brown)[2], lch(lifted)[2])) < 4 &&
                 std::fabs(hueTurn(lch(lightSkin)[2], lch(eased)[2])) < 4,
             "\u2026Shadows and Highlights keep colours' hue and don't grey out lifted shadows");

    // Values are set in both basic and recipe so that the second load below can tell a missing
    // basic part, which must be neutral, from a lost layer, which would also lose the saturation
    // of 20.
    LookLayer made("Adjustments", LayerKind::adjust);
    made.basic.exposure = 0.5;
    made.basic.shadows = 30;
    made.recipe.saturation = 20;
    const LookStack stack("New Look", {made});
    try {
        nlohmann::json data = toJson(stack);
        // Going through text and back also tests how the numbers are written out. The typed null
        // pointer carries no data; its type selects the fromJson meant for a LookStack.
        const LookStack back = fromJson(nlohmann::json::parse(data.dump()), static_cast<LookStack*>(nullptr));
        // The shape is tested before the layer is indexed; a wrong one is thrown to the outer
        // catch and ends as a failed check.
        if (!data.is_object() || !data.contains("layers") || !data["layers"].is_array() || data["layers"].empty() ||
            !data["layers"][0].is_object())
            throw std::runtime_error("no layers");
        // Removing the key gives the data the form of a look stored before these controls existed.
        data["layers"][0].erase("basic");
        std::optional<LookStack> older;
        // A load that throws leaves older empty, which the check below counts as a failure, so
        // nothing is reported here.
        try {
            older = fromJson(nlohmann::json::parse(data.dump()), static_cast<LookStack*>(nullptr));
        } catch (const std::exception&) {
        }
        T::check(!back.layers.empty() && back.layers[0].basic == made.basic && older && !older->layers.empty() &&
                     older->layers[0].basic.isNeutral() && older->layers[0].recipe.saturation == 20,
                 "\u2026are saved with the look, and looks saved before them open unchanged");
    } catch (const std::exception&) {
        T::check(false, "\u2026are saved with the look");
    }
}

void monoAndCalibration(State&) {
    const Vec3 sky{0.35, 0.55, 0.85}, lightSkin{0.85, 0.62, 0.5};
    const LookStack plain("New Look", {LookLayer("Black & White", LayerKind::mono)});
    const Vec3 s = px(plain, sky), k = px(plain, lightSkin);
    // The three channels must be exactly equal, so the grey has to be one value copied to all of
    // them. The grey's level may be off by rounding.
    T::check(s[0] == s[1] && s[1] == s[2] && k[0] == k[1] && k[1] == k[2] && std::fabs(px(plain, greyLookBasic(0.37))[0] - 0.37) < 1e-6,
             "Black & White: every colour comes out grey, and greys stay as they were");

    const LookLayer redFilter = monoLayer([](MonoMix& m) { m.mix = {45, 35, 10, -25, -40, -60, -30, 15}; });
    // Entry 5 is the one the check calls Blue. It is changed alone to show that skin, a warm
    // colour, keeps its grey to within 0.005.
    const LookLayer darkBlue = monoLayer([](MonoMix& m) { m.mix[5] = -80; });
    const LookStack redStack("New Look", {redFilter}), blueStack("New Look", {darkBlue});
    const double s0 = px(plain, sky)[0], s1 = px(redStack, sky)[0], s2 = px(blueStack, sky)[0];
    const double k0 = px(plain, lightSkin)[0], k1 = px(redStack, lightSkin)[0], k2 = px(blueStack, lightSkin)[0];
    T::check(s1 < s0 - 0.08 && k0 + 0.02 < k1 && s2 < s0 - 0.08 && std::fabs(k2 - k0) < 0.005,
             T::format("\u2026a red filter darkens the sky (%.2f \u2192 %.2f) and lightens skin; darkening Blue alone "
                       "leaves skin's grey alone",
                       s0, s1));
    // The full red mix must be recognised by name, while a lone -80 matches no named filter and
    // must give an empty result.
    T::check(ing("mono").make().kind == LayerKind::mono && redFilter.mono && redFilter.mono->filter() == MonoMix::Filter::red &&
                 (!darkBlue.mono || !darkBlue.mono->filter()),
             "\u2026the Black & White ingredient is such a layer, and the filter it matches is named");

    const Vec3 calBlue{0.2, 0.35, 0.7}, brick{0.7, 0.25, 0.2};
    const LookStack blueSat = basic([](BasicAdjust& b) { b.blueSat = 60; });
    const LookStack redHue = basic([](BasicAdjust& b) { b.redHue = 60; });
    const double c0 = lch(calBlue)[1], c1 = lch(px(blueSat, calBlue))[1];
    // Greys must stay within 1e-6 under both controls. The blue needs over 8% more chroma, for
    // example from 0.150 to above 0.162, and the brick red must turn by more than 4 degrees either
    // way.
    T::check(distance(px(blueSat, greyLookBasic(0.5)), greyLookBasic(0.5)) < 1e-6 && distance(px(redHue, greyLookBasic(0.2)), greyLookBasic(0.2)) < 1e-6 && c1 > 1.08 * c0 &&
                 std::fabs(hueTurn(lch(brick)[2], lch(px(redHue, brick))[2])) > 4,
             T::format("Calibration: greys stay grey; the blue primary's saturation enriches blues (%.3f \u2192 %.3f), "
                       "the red primary's hue turns reds",
                       c0, c1));
    const LookStack tint = basic([](BasicAdjust& b) { b.shadowTint = 80; });
    const Vec3 dark = px(tint, greyLookBasic(0.12)), light = px(tint, greyLookBasic(0.9));
    // At 0.12 green must fall at least 0.02 below red; at 0.9 the two must stay within 0.004.
    T::check(dark[1] < dark[0] - 0.02 && std::fabs(light[1] - light[0]) < 0.004,
             "\u2026the shadows tint turns the shadows magenta and leaves the highlights alone");
}

}  // namespace labcheck
}  // namespace k58
