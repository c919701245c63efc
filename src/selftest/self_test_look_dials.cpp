// The Lab's checks on its dials, custom dials and mix pad, variations, variants, Even out,
// the history list and the Lab as a workspace of the main window.
#include <algorithm>
#include <cmath>

#include "looks/input_normaliser.h"
#include "looks/look_builder.h"
#include "model/core_calls_workspace.h"
#include "model/model_types.h"
#include "model/lab_model.h"
#include "model/library_model_calls.h"
#include "selftest/look_builder_checks.h"
#include "selftest/self_test.h"

namespace k58 {
namespace labcheck {

using T = SelfTest;

namespace {

const Vec3 tealish{0.1, 0.55, 0.6};

// The soft-light teal fill at 80 % that several steps build on.
LookLayer softTeal() {
    LookLayer l = fill(tealish, LayerBlend::softLight);
    // customDialsAndMix counts on this 80: a dial at 50 must bring the layer to 40.
    l.amount = 80;
    return l;
}

// The fill comes first and the adjustment second; customDialsAndMix links its dial to layer 0 and
// expects the fill's strength there.
LookStack theLook() { return LookStack("New Look", {softTeal(), adjust([](LookRecipe& r) { r.saturation = 20; })}); }

// Takes the stack by value, so the look passed in stays unchanged and the result differs from it
// only in the dials that set touches.
LookStack withDials(LookStack s, const std::function<void(LookDials&)>& set) {
    set(s.dials);
    return s;
}

// Chroma is the length of the a and b part of an OKLab colour; lightness at index 0 is left out.
// With a = 0.03 and b = 0.04 it gives 0.05, and a pure grey gives 0.
double chromaLookDials(const Vec3& lab) { return std::hypot(lab[1], lab[2]); }

}  // namespace

// Works on stacks alone, without the builder: each dial is set on a copy of a look, and the
// resulting colours are compared with the input or with the look before the dial was turned.
void lookDials(State&) {
    const LookStack look = theLook();
    const LookStack off = withDials(look, [](LookDials& d) { d.amount = 0; });
    T::check(std::all_of(colours.begin(), colours.end(),
                         [&](const Vec3& c) { return distance(px(off, c), clamped(c)) < 1e-6; }),
             "Amount at 0 takes the whole look off");

    const LookStack toneOff = withDials(look, [](LookDials& d) { d.tone = 0; });
    double m = 0;
    bool moved = false;
    // m holds the largest lightness change over the colours, while moved needs just one colour to
    // shift by more than 0.02. Without moved, a dial that took off the whole look would pass as
    // well.
    for (const Vec3& c : colours) {
        const Vec3 r = px(toneOff, c);
        m = std::max(m, std::fabs(oklab(r)[0] - oklab(c)[0]));
        moved = moved || distance(r, c) > 0.02;
    }
    T::check(m < 0.002 && moved,
             T::format("Tone at 0 keeps each colour's brightness, and the look's colour stays (L moves at most %.4f, "
                       "where colours clip)",
                       m));

    const LookStack colourOff = withDials(look, [](LookDials& d) { d.colour = 0; });
    bool kept = true, lighter = false;
    for (const Vec3& c : colours) {
        const Vec3 a = oklab(px(colourOff, c)), b = oklab(c);
        // The a and b values are compared as a distance, because a hue angle jumps about for
        // colours close to grey.
        kept = kept && std::hypot(a[1] - b[1], a[2] - b[2]) < 1e-4;
        lighter = lighter || std::fabs(a[0] - b[0]) > 0.01;
    }
    T::check(kept && lighter, "Colour at 0 keeps each colour's hue and tint, and the look's brightness stays");

    // Only a fade here, since the teal fill would tint the grey and hide whether the saturation
    // dial leaves greys alone.
    const LookStack plain("New Look", {adjust([](LookRecipe& r) { r.fade = 20; })});
    const LookStack saturated = withDials(plain, [](LookDials& d) { d.saturation = 60; });
    T::check(chromaLookDials(oklab(px(saturated, grey))) < 0.002 && lch(px(saturated, skin))[1] > lch(px(plain, skin))[1] + 0.01,
             "Saturation makes colours richer and leaves greys grey");

    const LookStack warm = withDials(look, [](LookDials& d) { d.warmth = 60; });
    // The look itself tints grey, so warmth is read as the growth of red minus blue: from -0.05 in
    // the look it would have to rise above -0.02.
    const Vec3 g0 = px(look, grey), g1 = px(warm, grey);
    T::check((g1[0] - g1[2]) - (g0[0] - g0[2]) > 0.03 && std::fabs(oklab(g1)[0] - oklab(g0)[0]) < 0.02,
             "Warmth warms without brightening");
}

void customDialsAndMix(State& s) {
    LookBuilder& lab = *s.builder;
    lab.start(theLook(), std::nullopt);
    const LookStack before = lab.stack();
    const Uuid first = before.layers.at(0).id;
    lab.addDial({first});
    T::check(lab.stack().customDials.size() == 1 && sameOnColours(lab.stack(), before, 1e-9),
             "a new dial changes nothing until it's turned");
    // The code below reads customDials[0], so without a dial the function stops here and sets
    // s.ended.
    if (lab.stack().customDials.empty()) {
        s.ended = true;
        return;
    }
    const Uuid dialID = lab.stack().customDials[0].id;
    auto turnDial = [&](double value) {
        lab.change("Dial", [&](LookStack& st) {
            for (CustomDial& d : st.customDials)
                if (d.id == dialID) d.value = value;
        });
    };
    turnDial(0);
    LookStack expected = before;
    expected.layers[0].amount = 0;
    T::check(sameOnColours(lab.stack(), expected, 1e-9), "at 0 it turns its layer off");
    turnDial(50);
    // amount(layer) gives the strength with the dial counted in, 80 × 50 / 100 = 40. After the
    // unlink below, the layer's own amount must hold that 40, as its dial no longer scales it.
    T::check(std::fabs(lab.stack().amount(lab.stack().layers.at(0)) - 40) < 1e-9,
             "half way, its layer is at half its strength (80% \u2192 40%)");
    lab.unlink(first);
    T::check(!lab.dial(first) && std::fabs(lab.stack().layers.at(0).amount - 40) < 1e-9,
             "unlinking keeps the strength the dial had set");

    const LookStack warmCorner("New Look", {adjust([](LookRecipe& r) { r.warmth = 50; })});
    const LookStack coolCorner("New Look", {adjust([](LookRecipe& r) { r.warmth = -50; })});
    // Corner 0 sits at (0, 0) and corner 1 at (1, 0). The other two are both empty looks, so the
    // check at (1, 1) doesn't depend on which of them is there.
    const std::vector<LookStack> corners{warmCorner, coolCorner, LookStack("New Look"), LookStack("New Look")};
    auto pad = [&](double x, double y) {
        LookLayer l("Mix", LayerKind::mix);
        LookMix mix;
        mix.corners = corners;
        mix.x = x;
        mix.y = y;
        l.mix = mix;
        return LookStack("New Look", {l});
    };
    T::check(sameOnColours(pad(0, 0), warmCorner, 1e-9) && sameOnColours(pad(1, 0), coolCorner, 1e-9),
             "the puck in a corner is that corner's look");
    T::check(std::all_of(colours.begin(), colours.end(), [&](const Vec3& c) { return distance(px(pad(1, 1), c), c) < 1e-9; }),
             "an empty corner is the picture as it comes in");
    T::check(std::all_of(colours.begin(), colours.end(),
                         [&](const Vec3& c) {
                             // The blend is an average of finished colours, channel by channel:
                             // red at 0.6 in one corner and 0.4 in the other must give 0.5.
                             const Vec3 w = px(warmCorner, c), k = px(coolCorner, c);
                             return distance(px(pad(0.5, 0), c), {(w[0] + k[0]) / 2, (w[1] + k[1]) / 2, (w[2] + k[2]) / 2}) <
                                    1e-9;
                         }),
             "between two corners, half of each");

    lab.start(warmCorner, std::nullopt);
    lab.addVariant(false);
    lab.add(adjust([](LookRecipe& r) { r.warmth = -50; }));
    lab.makeMix();
    // Read after makeMix, which has to leave the builder on the new variant: the two that were
    // there are 0 and 1, the mix is 2.
    const auto& layers = lab.stack().layers;
    const auto mixLayer = std::find_if(layers.begin(), layers.end(), [](const LookLayer& l) { return l.kind == LayerKind::mix; });
    T::check(lab.variants().size() == 3 && lab.variant() == 2 && mixLayer != layers.end() && mixLayer->mix &&
                 mixLayer->mix->corners.size() == 2,
             "Blend the Variants puts each variant at a corner, on a variant of its own");
}

void variations(State& s) {
    LookBuilder& lab = *s.builder;
    LookStack stack = theLook();
    stack.layers.push_back(fill({0.9, 0.6, 0.3}, LayerBlend::softLight));
    lab.start(stack, std::nullopt);
    lab.makeVariations(false);
    // Copied, because makeVariations is called again below and its results are compared with
    // these.
    const std::vector<LookStack> first = lab.variations();
    lab.makeVariations(false);
    T::check(first.size() == 8 && lab.variations() == first, "eight variations, the same each time until you shuffle");
    // all_of is true for an empty list, hence the separate test for emptiness.
    T::check(!first.empty() && std::all_of(first.begin(), first.end(),
                                           [&](const LookStack& v) {
                                               return std::any_of(colours.begin(), colours.end(), [&](const Vec3& c) {
                                                   return distance(px(v, c), px(lab.stack(), c)) > 0.004;
                                               });
                                           }),
             "each variation looks different from the look");
    // Average distance from the current look, first over the colours, then over the variations;
    // two variations at 0.02 and 0.04 give 0.03. It reads the builder's list when called, so the
    // spread has to be set and makeVariations run before it. An empty list gives 0 and avoids
    // dividing by zero.
    auto spread = [&] {
        double total = 0;
        for (const LookStack& v : lab.variations()) {
            double sum = 0;
            for (const Vec3& c : colours) sum += distance(px(v, c), px(lab.stack(), c));
            total += sum / colours.size();
        }
        return lab.variations().empty() ? 0.0 : total / lab.variations().size();
    };
    lab.setVariationSpread(15);
    lab.makeVariations(false);
    const double subtle = spread();
    lab.setVariationSpread(100);
    lab.makeVariations(false);
    const double bold = spread();
    T::check(bold > 2 * subtle, T::format("Bold goes further than Subtle (%.3f vs %.3f)", bold, subtle));
    lab.makeVariations(true);
    T::check(lab.variations() != first, "Shuffle makes new ones");
    if (lab.variations().size() < 4) {
        T::check(false, "taking a variation makes it the look, in one undo step");
        return;
    }
    // The variation and the undo count are both taken before useVariation, which changes the stack
    // and the undo list they are compared with.
    const LookStack fourth = lab.variations()[3];
    const std::size_t steps = lab.undoStack().size();
    lab.useVariation(3);
    T::check(lab.stack().layers == fourth.layers && lab.stack().dials == fourth.dials &&
                 lab.undoStack().size() == steps + 1,
             "taking a variation makes it the look, in one undo step");
}

void variants(State& s) {
    ModelState& model = s.model;
    LookBuilder& lab = *s.builder;
    const LookStack a("Variants", {softTeal()});
    lab.start(a, std::nullopt);
    lab.addVariant(true);
    lab.add(ing("matte"));
    // A copy, because lab.stack() shows variant 0 after the next switch.
    const std::vector<LookLayer> b = lab.stack().layers;
    lab.switchVariant(0);
    T::check(lab.stack().layers == a.layers && lab.variant() == 0, "each variant keeps its own layers");
    lab.switchVariant(1);
    T::check(lab.stack().layers == b && lab.canUndo(), "\u2026and its own undo");
    lab.switchVariant(0);
    const auto saved = lab.save(false);
    if (!saved) {
        T::check(false, "save with variants");
        s.ended = true;
        return;
    }
    // A blank look replaces the builder's variants first, so what the next check finds must come
    // from the saved look.
    lab.start(LookStack("New Look"), std::nullopt);
    core_calls::labModel(model).openLookBuilder(*saved);
    T::check(lab.variants().size() == 2 && lab.variants()[0].layers == a.layers && lab.variants()[1].layers == b,
             "the variants are saved with the look and open again with it");
    // This time variant 1 is current when saving, so reopening must bring back which variant was
    // open as well as their order.
    lab.switchVariant(1);
    const auto again = lab.save(false);
    if (!again) {
        T::check(false, "save on variant B");
        s.ended = true;
        return;
    }
    lab.start(LookStack("New Look"), std::nullopt);
    core_calls::labModel(model).openLookBuilder(*again);
    T::check(lab.variant() == 1 && !lab.variants().empty() && lab.variants()[0].layers == a.layers &&
                 lab.stack().layers == b,
             "saved on variant B, it opens on B with A still first");
}

// A coroutine that keeps s by reference, so the State has to live until the wait at the end is
// over.
Task evenOutAndWorkspace(State& s) {
    ModelState& model = s.model;
    LookBuilder& lab = *s.builder;
    const QImage flatBlue = strip([](double t) { return Vec3{0.12 + 0.5 * t, 0.14 + 0.55 * t, 0.2 + 0.62 * t}; });
    if (flatBlue.isNull()) {
        T::check(false, "test strip");
    } else {
        const InputNormaliser n = InputNormaliser::analyse(flatBlue);
        // The strip's colour at t = 0.5: 0.12 + 0.25, 0.14 + 0.275 and 0.2 + 0.31. The low and
        // high colours below are its two ends.
        const Vec3 cast{0.37, 0.415, 0.51};
        const double before = chromaLookDials(oklab(cast)), after = chromaLookDials(oklab(n.apply(cast)));
        T::check(after < 0.012, T::format("Even out takes a blue cast away (chroma %.3f \u2192 %.3f)", before, after));
        const Vec3 low = n.apply({0.12, 0.14, 0.2}), high = n.apply({0.62, 0.69, 0.82});
        T::check(high[1] > 0.9 && low[1] < 0.06,
                 T::format("\u2026and stretches a flat picture's tones (%.2f\u2026%.2f; black %.2f white %.2f mid %.2f)",
                           low[1], high[1], n.black, n.white, n.mid));
    }
    const QImage ramp = strip([](double t) { return Vec3{0.02 + 0.96 * t, 0.02 + 0.96 * t, 0.02 + 0.96 * t}; });
    const QImage halves = strip([](double t) { return t < 0.5 ? Vec3{0.85, 0.3, 0.2} : Vec3{0.2, 0.4, 0.85}; });
    if (!ramp.isNull() && !halves.isNull()) {
        const InputNormaliser even = InputNormaliser::analyse(ramp), colourful = InputNormaliser::analyse(halves);
        T::check(distance(even.gain, {1, 1, 1}) < 0.02 && std::fabs(even.apply({0.5, 0.5, 0.5})[0] - 0.5) < 0.08,
                 "\u2026leaves a neutral, evenly exposed picture much as it is");
        // The two halves average 0.525, 0.35 and 0.525, which isn't neutral; a gain that evened
        // out that average would differ from 1. The exact comparison asks for no correction at
        // all.
        T::check(colourful.gain == std::array<double, 3>{1, 1, 1},
                 "\u2026and doesn't take a colourful picture's colours for a cast");
    }

    lab.start(LookStack("New Look"), std::nullopt);
    for (const char* id : {"matte", "teal-orange", "wash"}) lab.add(ing(id));
    const std::vector<LookLayer> firstOnly{lab.stack().layers.at(0)};
    // Three adds make three undo steps; going back to 1 keeps one and moves the other two to redo.
    lab.goBack(1);
    T::check(lab.undoStack().size() == 1 && lab.stack().layers == firstOnly && lab.redoStack().size() == 2,
             "History: clicking a step goes back to it, and the later steps can be redone");

    core_calls::setPanelMode(model, Workspace::edit);
    lab.start(LookStack("New Look"), std::nullopt);
    // Clears the old picture, so the wait at the end needs one that arrives after this point.
    lab.clearPreview();
    const auto& titles = EnumNames<Workspace>::label;
    T::check(std::find(titles.begin(), titles.end(), std::string_view("Lab")) != titles.end() &&
                 EnumNames<Workspace>::raw[2] == std::string_view("looks") && std::size_t(Workspace::looks) == 2,
             "the header has the Lab (the look builder) as a workspace, after Edit");
    core_calls::setPanelMode(model, Workspace::looks);
    T::check(core_calls::panelMode(model) == Workspace::looks && !library_model_calls::gridMode(model),
             "choosing it shows the Look Builder in the main window");
    s.onPhoto = co_await T::waitFor(30, [&lab] { return !lab.preview().isNull() && !lab.rendering(); });
}

}  // namespace labcheck
}  // namespace k58
