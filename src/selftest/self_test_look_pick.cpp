// The Lab's checks on Colour Shift, Pick a Colour, Show Where and Colour Curves.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "looks/look_builder.h"
#include "model/core_calls_workspace.h"
#include "model/model_types.h"
#include "selftest/look_builder_checks.h"
#include "selftest/self_test.h"

namespace k58 {
namespace labcheck {

using T = SelfTest;

namespace {

// Only the hue is set; the rest of the layer stays as LookLayer and ColourShift make it, so a
// check on it measures the turn of hue alone. The hue is in degrees.
LookLayer shiftLayer(const char* name, double hue) {
    LookLayer l(name, LayerKind::shift);
    ColourShift shift;
    shift.hue = hue;
    l.shift = shift;
    return l;
}

// The edit runs only if the constructor gave the layer curves; otherwise the layer comes back
// unedited and the pointer or optional is never read while empty.
LookLayer curvesLayer(const std::function<void(ColourCurves&)>& edit) {
    LookLayer l("Curves", LayerKind::curves);
    if (l.curves) edit(*l.curves);
    return l;
}

// With one layer in the stack, px measures that layer and nothing above or below it.
LookStack alone(const LookLayer& l) { return LookStack("New Look", {l}); }

// std::tolower is undefined for negative values other than EOF, so each byte is taken as unsigned
// char. Names may hold bytes above 127.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

// The first checks work on bare stacks through px, the next ones drive the Lab with a made
// picture. The last lines empty the Lab again and wait for its photo; photoPickAndCurves reads the
// result from s.labPhoto, so it has to run after this.
Task colourShiftAndPick(State& s) {
    ModelState& model = s.model;
    LookBuilder& lab = *s.builder;
    core_calls::setPanelMode(model, Workspace::edit);
    // Of what lch returns, [0] is compared as brightness, [1] as strength of colour and [2] as
    // hue. hueTurn takes the hue before and the hue after, so a turn of +40 should come out as
    // about 40.
    const LookStack shifted = alone(shiftLayer("Shift", 40));
    const Vec3 out = px(shifted, blue);
    const double d = hueTurn(lch(blue)[2], lch(out)[2]);
    T::check(std::fabs(d - 40) < 1.5 && std::fabs(lch(out)[0] - lch(blue)[0]) < 0.01,
             T::format("Colour Shift turns a colour's hue (%.1f\u00b0 of 40\u00b0), keeping its brightness", d));
    T::check(distance(px(shifted, grey), grey) < 1e-6, "\u2026and leaves greys alone");

    // The left half is blue and the right half skin. The clicks at 0.2 and 0.8 land well inside a
    // half, away from the edge at 0.5. Without the picture the pick checks are skipped, but the
    // wait at the end still runs.
    const QImage picture = strip([](double t) { return t < 0.5 ? blue : skin; });
    if (picture.isNull()) {
        T::check(false, "pick test picture");
    } else {
        lab.start(LookStack("New Look"), std::nullopt);
        // beginPick has to come before pick, since it says what the click is for: here a new
        // layer, further down the range of an existing one. The click also ends the picking, which
        // the check reads from picking().
        lab.beginPick(LookBuilder::NewLayerPick{});
        const auto picked = lab.pick({0.2, 0.5}, picture);
        T::check(picked && picked->kind == LayerKind::shift && lab.stack().layers.size() == 1 && !lab.picking(),
                 "Pick a Colour: a click on the photo makes a Colour Shift layer");
        if (picked) {
            const double wb = picked->range.weight(blue), ws = picked->range.weight(skin),
                         wg = picked->range.weight(grey);
            T::check(wb > 0.9 && ws < 0.05 && wg < 0.05,
                     T::format("\u2026limited to that colour (blue %.2f in; skin %.2f, grey %.2f out)", wb, ws, wg));
            T::check(lower(picked->name).find("blue") != std::string::npos,
                     "\u2026and named for it (\u201c" + picked->name + "\u201d)");
            // The layer is changed in the stack through its id, and the stack is what px reads
            // next. Half of the 60 degrees is enough here, because the exact turn was measured
            // above on a layer made by hand.
            lab.updateLayer(picked->id, "Colour shift", [](LookLayer& l) {
                if (l.shift) l.shift->hue = 60;
            });
            const double turned = hueTurn(lch(blue)[2], lch(px(lab.stack(), blue))[2]);
            T::check(std::fabs(turned) > 30 && distance(px(lab.stack(), skin), skin) < 0.01,
                     "\u2026so turning it moves the blue and not the skin");
        }
        // The blue layer is still in the stack for this pick. It was just shown to leave skin
        // within 0.01, so it doesn't disturb the colour picked.
        lab.beginPick(LookBuilder::NewLayerPick{});
        const auto skinPick = lab.pick({0.8, 0.5}, picture);
        T::check(skinPick && skinPick->name == "Skin tones",
                 "picking skin names it \u201cSkin tones\u201d (" + (skinPick ? skinPick->name : std::string("nothing")) +
                     ")");

        // A fresh stack: Warm at the bottom turns hues by -90 degrees, and the adjust layer above
        // it is the one whose range gets picked.
        lab.start(LookStack("New Look"), std::nullopt);
        const LookLayer warm = shiftLayer("Warm", -90);
        lab.add(warm);
        lab.addLayer(LayerKind::adjust);
        // back() on an empty vector is undefined, so both reads of the last layer are guarded. The
        // range is read from the stack again after the pick, not from a reference taken before it.
        if (!lab.stack().layers.empty()) {
            lab.beginPick(lab.stack().layers.back().id);
            (void)lab.pick({0.2, 0.5}, picture);
            const LayerRange r = lab.stack().layers.empty() ? LayerRange() : lab.stack().layers.back().range;
            // This is the blue as the upper layer receives it. A range picked from the photo's own
            // colour would weigh plain blue high and the turned blue low, and so fail both halves
            // of the check.
            const Vec3 warmed = px(alone(warm), blue);
            T::check(r.weight(warmed) > 0.9 && r.weight(blue) < 0.5,
                     "\u2026and a layer's range is picked as the colour reaches it, after the layers below");
        }
    }
    lab.start(LookStack("New Look"), std::nullopt);
    s.labPhoto = co_await T::waitFor(30, [&lab] { return !lab.before().isNull(); });
}

// Without the photo the first part gives one failed check, and the curve checks still run, as they
// work on single colours.
Task photoPickAndCurves(State& s) {
    LookBuilder& lab = *s.builder;
    if (!s.labPhoto) {
        T::check(false, "the Lab's photo");
    } else {
        // With no picture passed, pick works on the Lab's own photo. The count of one layer below
        // relies on the empty stack that colourShiftAndPick left.
        lab.beginPick(LookBuilder::NewLayerPick{});
        (void)lab.pick({0.5, 0.5});
        T::check(lab.showRange() && lab.stack().layers.size() == 1,
                 "picking on the photo itself adds the layer and shows where it applies");
        // The range picture comes and goes some time after the switch, so both changes are waited
        // for rather than read at once.
        const bool drawn = co_await T::waitFor(20, [&lab] { return !lab.rangeImage().isNull(); });
        T::check(drawn, "\u2026as a picture: the photo where it applies, grey elsewhere");
        lab.setShowRange(false);
        const bool cleared = co_await T::waitFor(10, [&lab] { return lab.rangeImage().isNull(); });
        T::check(cleared, "\u2026until Show Where is off");
    }

    const LookStack grey0 = alone(curvesLayer([](ColourCurves& c) { c.hueSat.assign(12, -100); }));
    T::check(lch(px(grey0, blue))[1] < 0.01 && lch(px(grey0, skin))[1] < 0.01,
             "Colour Curves: hue \u2192 saturation at \u2212100 everywhere takes the colour out");

    // The twelve samples stand 30 degrees apart, and this finds the one nearest to blue. A hue of
    // 264 gives 8.8, so sample 9; 350 gives 11.7, rounded to 12, which wraps to 0. A negative
    // index would become huge in the cast and fail the size test.
    const double h0 = lch(blue)[2];
    const int sample = int(std::lround(h0 / 30)) % 12;
    const LookLayer hueLayer = curvesLayer([&](ColourCurves& c) {
        if (std::size_t(sample) < c.hueHue.size()) c.hueHue[std::size_t(sample)] = 30;
    });
    // Blue can lie up to 15 degrees from the raised sample, so the check asks for more than 15 of
    // the 30 degrees and not for the full turn.
    const LookStack hues = alone(hueLayer);
    const double d = hueTurn(h0, lch(px(hues, blue))[2]);
    T::check(d > 15 && std::fabs(hueTurn(lch(skin)[2], lch(px(hues, skin))[2])) < 1 && distance(px(hues, grey), grey) < 1e-6,
             T::format("\u2026hue \u2192 hue at the blues turns blue (%.0f\u00b0) and leaves skin and greys alone", d));

    // The first three of the eight samples are at -100 and the rest at 0. The dark blue has to
    // lose over 60% of its colour, while the pale one may change by less than 10%.
    const Vec3 deepBlue{0.05, 0.08, 0.3}, paleBlue{0.62, 0.8, 0.95};
    const LookStack quiet = alone(curvesLayer([](ColourCurves& c) { c.lumSat = {-100, -100, -100, 0, 0, 0, 0, 0}; }));
    T::check(lch(px(quiet, deepBlue))[1] < 0.4 * lch(deepBlue)[1] &&
                 std::fabs(lch(px(quiet, paleBlue))[1] - lch(paleBlue)[1]) < 0.1 * lch(paleBlue)[1],
             "\u2026brightness \u2192 saturation quiets the shadows' colours and not the highlights'");

    // Both layer kinds and an extra go through the text form together. The comparison covers the
    // layers and the extras, not the stack's name. Text that can't be parsed throws, and the catch
    // turns that into a failed check.
    LookStack trip("Round trip", {shiftLayer("Shift", 40), hueLayer});
    trip.extras.grain = 25;
    try {
        const std::string text = toJson(trip).dump();
        const LookStack back = fromJson(nlohmann::json::parse(text), static_cast<LookStack*>(nullptr));
        T::check(back.layers == trip.layers && back.extras == trip.extras,
                 "Colour Shift, Colour Curves and the extras are saved and read back");
    } catch (const std::exception&) {
        T::check(false, "stack round trip");
    }
}

}  // namespace labcheck
}  // namespace k58
