/*
 * Turns layer stacks into colour functions and checks the colours that come out. An Evaluator
 * takes a stack and a resolver that finds looks by id, and keeps a node for each layer or group
 * that has an effect, plus a stage for the dials when they aren't neutral. apply() sends one
 * colour through these in order without clamping, while bake() samples the stack over a lattice
 * and clamps to 0 to 1. Most expected values follow from one mix: input + amount / 100 × (layer
 * result − input).
 */
#include "looks/look_stack_evaluator.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace k58;

namespace look_stack_evaluator_test {
namespace {

using Evaluator = LookStack::Evaluator;

// A look whose cube is the identity (or any colour function) on an n-point lattice.
template <class F>
Look cubeLook(const std::string& id, int n, F f, bool mono = false) {
    // Entries run with red fastest, and f receives each lattice point as a colour from 0 to 1. n
    // must be at least 2, as the step is 1 / (n - 1).
    auto cube = std::make_shared<std::vector<float>>();
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                Vec3 out = f(Vec3{double(r) / (n - 1), double(g) / (n - 1), double(b) / (n - 1)});
                cube->insert(cube->end(), {float(out[0]), float(out[1]), float(out[2]), 1.0f});
            }
    Look look;
    look.id = id;
    look.name = id;
    look.cube = ColourCube(n, cube);
    look.isMono = mono;
    return look;
}

Look identityLook(const std::string& id, int n = 5) {
    return cubeLook(id, n, [](const Vec3& c) { return c; });
}

// The lambda owns a copy of the list, so the resolver can outlive the argument it was made from.
// An unknown id gives no look, which is not an error.
LookResolver resolverOf(std::vector<Look> looks) {
    return [looks](const std::string& id) -> std::optional<Look> {
        for (const auto& l : looks)
            if (l.id == id) return l;
        return std::nullopt;
    };
}

// For stacks that need no look from outside.
const LookResolver noLooks = [](const std::string&) -> std::optional<Look> { return std::nullopt; };

// A fill ignores the colour below it, so at amount 100 with normal blending the result is the fill
// itself, which makes expected values easy to work out by hand.
LookLayer fillLayer(Vec3 fill, double amount = 100, LayerBlend blend = LayerBlend::normal) {
    LookLayer l("Fill", LayerKind::colour);
    l.fill = {fill[0], fill[1], fill[2]};
    l.amount = amount;
    l.blend = blend;
    return l;
}

void expectNear(const Vec3& a, const Vec3& b, double tol, const std::string& what = "") {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " channel " << i;
}

// Divides in double and rounds to float last. Tests compare this with bake() for exact equality,
// so dividing in float could break them in the last bit.
std::vector<float> identityCube(int n) {
    std::vector<float> out;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                out.insert(out.end(), {float(double(r) / (n - 1)), float(double(g) / (n - 1)), float(double(b) / (n - 1)), 1.0f});
    return out;
}

const Vec3 samples[] = {{0, 0, 1}, {0.2, 0.5, 0.8}, {1, 1, 1}, {0.9, 0.1, 0.3}};

}  // namespace

TEST(LookStackEvaluator, EmptyOrDisabledStackChangesNothing) {
    LookStack empty("Empty");
    LookLayer off = fillLayer({1, 0, 0});
    off.enabled = false;
    LookLayer zero = fillLayer({1, 0, 0}, 0);
    // Two ways for a layer to have no effect: switched off, or on with amount 0. Neither may leave
    // a node.
    LookStack disabled("Off", {off, zero});
    for (const auto* stack : {&empty, &disabled}) {
        Evaluator e(*stack, noLooks);
        EXPECT_TRUE(e.nodes().empty());
        EXPECT_FALSE(e.dials());
        // Compared exactly, not within a tolerance: with no nodes the colour must pass through
        // untouched.
        for (const auto& c : samples) EXPECT_EQ(e.apply(c), c);
        EXPECT_EQ(stack->bake(5, noLooks), identityCube(5));
    }
}

TEST(LookStackEvaluator, OneIdentityLayerBakesTheIdentityCube) {
    LookLayer look("Identity", LayerKind::look);
    look.lookID = "plain";
    LookStack stack("One", {look});
    auto looks = resolverOf({identityLook("plain", 5)});
    ASSERT_EQ(Evaluator(stack, looks).nodes().size(), 1u);
    // Baking 9 points from a 5-point cube puts every second point halfway between two source
    // points, so interpolation is tested too and a small tolerance is needed.
    auto baked = stack.bake(9, looks);
    auto expected = identityCube(9);
    ASSERT_EQ(baked.size(), expected.size());
    for (size_t i = 0; i < baked.size(); ++i) ASSERT_NEAR(baked[i], expected[i], 1e-6) << i;

    LookLayer neutral("Neutral", LayerKind::adjust);  // no controls, empty recipe: no node
    LookStack adjust("Adjust", {neutral});
    EXPECT_TRUE(Evaluator(adjust, noLooks).nodes().empty());
    EXPECT_EQ(adjust.bake(4, noLooks), identityCube(4));
}

TEST(LookStackEvaluator, AmountsMixAndExtrapolate) {
    const Vec3 f{1, 0, 0};
    // Halfway from (0, 0, 1) to red is (0.5, 0, 0.5).
    expectNear(Evaluator(LookStack("S", {fillLayer(f, 50)}), noLooks).apply({0, 0, 1}), {0.5, 0, 0.5}, 1e-12);
    const Vec3 x{0.2, 0.4, 0.6};
    // At 200 the mix goes as far past the fill as the input lay before it: red is 2 - 0.2 = 1.8
    // and green is -0.4. apply() leaves such values unclamped.
    expectNear(Evaluator(LookStack("S", {fillLayer(f, 200)}), noLooks).apply(x), {2 * f[0] - x[0], -x[1], -x[2]}, 1e-12);
    // A negative amount moves away from the fill: red is 0.4 - 1 = -0.6.
    expectNear(Evaluator(LookStack("S", {fillLayer(f, -100)}), noLooks).apply(x), {2 * x[0] - f[0], 2 * x[1], 2 * x[2]}, 1e-12);
    // A custom dial sets the effective amount.
    LookLayer layer = fillLayer(f, 100);
    LookStack dialled("S", {layer});
    // The dial stands at 50 and its link runs from 0 to 50, so the layer gets 25 in place of its
    // own 100.
    dialled.customDials = {CustomDial{Uuid::random(), "D", 50, {DialLink{layer.id, 0, 50}}}};
    expectNear(Evaluator(dialled, noLooks).apply({0, 0, 1}), {0.25, 0, 0.75}, 1e-12);
}

TEST(LookStackEvaluator, LayersSeeTheResultOfThoseBefore) {
    // Multiplying by white changes nothing, so the grey of the first layer remains. Had the second
    // layer worked on the original input, the result would be (0.9, 0.1, 0.2).
    LookStack s("S", {fillLayer({0.5, 0.5, 0.5}), fillLayer({1, 1, 1}, 100, LayerBlend::multiply)});
    expectNear(Evaluator(s, noLooks).apply({0.9, 0.1, 0.2}), {0.5, 0.5, 0.5}, 1e-12);
    LookLayer ranged = fillLayer({1, 1, 1});
    // Only tones from 0.5 upwards are affected, with a soft edge around that point. At 0.5 the
    // weight is one half, giving 0.5 + 0.5 × 0.5 = 0.75; at 0.2 it is zero.
    ranged.range.tonesLow = 0.5;
    ranged.range.softness = 0.1;
    Evaluator e(LookStack("R", {ranged}), noLooks);
    expectNear(e.apply({0.2, 0.2, 0.2}), {0.2, 0.2, 0.2}, 1e-12);
    expectNear(e.apply({0.5, 0.5, 0.5}), {0.75, 0.75, 0.75}, 1e-12);
}

TEST(LookStackEvaluator, GroupsBlendAsOneLayer) {
    LayerGroup g{Uuid::random(), "G", LayerBlend::normal, 50};
    LookLayer a = fillLayer({1, 0, 0});
    a.group = g.id;
    LookLayer b = fillLayer({0, 0, 1}, 50);
    b.group = g.id;
    LookStack s("S", {a, b});
    s.groups = {g};
    Evaluator e(s, noLooks);
    ASSERT_EQ(e.nodes().size(), 1u);
    // Inside the group: red, then half blue over it → (0.5, 0, 0.5); the group lays that over x at half.
    expectNear(e.apply({0, 1, 0}), {0.25, 0.5, 0.25}, 1e-12);

    // The plus turns each lambda into a plain function pointer, so that both have one type and can
    // share a list.
    for (auto change : {+[](LayerGroup& gr) { gr.amount = 0; }, +[](LayerGroup& gr) { gr.enabled = false; }}) {
        LookStack off = s;
        change(off.groups[0]);
        EXPECT_TRUE(Evaluator(off, noLooks).nodes().empty());
    }
    // The green layer stands between two members of the group. Order matters more than membership,
    // so the group becomes two nodes, one on each side of it.
    LookStack split("Split", {a, fillLayer({0, 1, 0}), b});
    split.groups = {g};
    Evaluator splitEvaluator(split, noLooks);
    // Refers into the evaluator, which is therefore a named variable and not a temporary.
    const auto& nodes = splitEvaluator.nodes();
    EXPECT_EQ(nodes.size(), 3u);
    EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(),
                            [](const Evaluator::Node& n) { return std::holds_alternative<Evaluator::Group>(n); }),
              2);
    LookLayer emptyMember("Nothing", LayerKind::shift);  // neutral shift: no result
    emptyMember.group = g.id;
    LookStack hollow("Hollow", {emptyMember});
    hollow.groups = {g};
    EXPECT_TRUE(Evaluator(hollow, noLooks).nodes().empty());
}

TEST(LookStackEvaluator, SoloShowsOnlyItsLayerOrGroup) {
    // The blend and amount are chosen to show up if used: with multiply at 50, red over (0, 0, 1)
    // would give (0, 0, 0.5) and not (1, 0, 0).
    LayerGroup g{Uuid::random(), "G", LayerBlend::multiply, 50};
    LookLayer inGroup = fillLayer({1, 0, 0});
    inGroup.group = g.id;
    LookLayer outside = fillLayer({0, 1, 0});
    LookStack s("S", {inGroup, outside});
    s.groups = {g};
    s.dials.warmth = 30;
    ASSERT_TRUE(Evaluator(s, noLooks).dials());

    LookStack soloLayer = s;
    soloLayer.solo = inGroup.id;
    Evaluator e1(soloLayer, noLooks);
    // Solo shows a layer's bare effect, so the dials of the whole stack are left out as well.
    EXPECT_FALSE(e1.dials());
    expectNear(e1.apply({0, 0, 1}), {1, 0, 0}, 1e-12, "layer alone, without the group's blend");

    LookStack soloGroup = s;
    soloGroup.solo = g.id;
    Evaluator e2(soloGroup, noLooks);
    ASSERT_EQ(e2.nodes().size(), 1u);
    // A solo group stays a group node, while a solo layer is taken out of its group.
    EXPECT_TRUE(std::holds_alternative<Evaluator::Group>(e2.nodes()[0]));
    EXPECT_FALSE(e2.dials());

    LookStack soloNothing = s;
    // An id that matches neither a layer nor a group hides everything; it doesn't fall back to the
    // full stack.
    soloNothing.solo = Uuid::random();
    Evaluator e3(soloNothing, noLooks);
    EXPECT_TRUE(e3.nodes().empty());
    for (const auto& c : samples) EXPECT_EQ(e3.apply(c), c);
}

TEST(LookStackEvaluator, DialStageOnlyWhenNotNeutral) {
    LookStack s("S", {fillLayer({0.3, 0.3, 0.3})});
    EXPECT_FALSE(Evaluator(s, noLooks).dials());
    s.dials.warmth = 1;
    EXPECT_TRUE(Evaluator(s, noLooks).dials());
    s.dials.warmth = 0;
    // An amount of 0 isn't neutral for the dials: the stage runs and brings back the original
    // colour, where the fill alone would give 0.3 in each channel.
    s.dials.amount = 0;
    expectNear(Evaluator(s, noLooks).apply({0.2, 0.5, 0.8}), {0.2, 0.5, 0.8}, 1e-9);
}

TEST(LookStackEvaluator, LookLayersSampleTheirCube) {
    // Both functions are linear, so interpolation in a 9-point cube gives their exact values apart
    // from float rounding.
    auto darker = cubeLook("darker", 9, [](const Vec3& c) { return Vec3{c[0] * 0.5, c[1] * 0.5, c[2] * 0.5}; });
    auto grey = cubeLook("grey", 9, [](const Vec3& c) { double y = (c[0] + c[1] + c[2]) / 3; return Vec3{y, y, y}; }, true);
    auto looks = resolverOf({darker, grey});
    auto layerFor = [](const char* id) {
        LookLayer l("L", LayerKind::look);
        l.lookID = id;
        return l;
    };
    Evaluator colour(LookStack("C", {layerFor("darker")}), looks);
    expectNear(colour.apply({0.5, 0.25, 1.0}), {0.25, 0.125, 0.5}, 1e-6);
    // Beyond 0…1 the excess passes through, shifted like the clamped value.
    expectNear(colour.apply({1.4, -0.2, 0.5}), {0.5 + 0.4, 0 - 0.2, 0.25}, 1e-6);
    Evaluator mono(LookStack("M", {layerFor("grey")}), looks);
    // A mono look gets no excess added, since that would tint the grey: 1.4 counts as 1, and (1 +
    // 0.2 + 0.5) / 3 goes to all three channels.
    expectNear(mono.apply({1.4, 0.2, 0.5}), {(1 + 0.2 + 0.5) / 3, (1 + 0.2 + 0.5) / 3, (1 + 0.2 + 0.5) / 3}, 1e-6);

    // An unknown look, a missing id or a broken cube leaves the layer out; the rest applies.
    Look broken = darker;
    broken.id = "broken";
    // The size now claims 40 points a side while the values still hold 9, so the cube can't be
    // sampled.
    broken.cube.n = 40;
    LookLayer noID("No id", LayerKind::look);
    LookStack rest("R", {layerFor("gone"), noID, layerFor("broken"), fillLayer({0.1, 0.2, 0.3})});
    Evaluator e(rest, resolverOf({broken}));
    EXPECT_EQ(e.nodes().size(), 1u);
    expectNear(e.apply({0.9, 0.9, 0.9}), {0.1, 0.2, 0.3}, 1e-12);
}

TEST(LookStackEvaluator, OtherKindsBecomeTheirFunctions) {
    LookLayer gradient("Map", LayerKind::gradient);
    // Three stops sit at 0, 0.5 and 1. A grey of 0.25 is halfway between the first two, giving
    // (0.5, 0, 0); above 1 the last stop holds.
    gradient.gradient = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}};
    Evaluator g(LookStack("G", {gradient}), noLooks);
    expectNear(g.apply({0.25, 0.25, 0.25}), {0.5, 0, 0}, 1e-12);
    expectNear(g.apply({1.5, 1.5, 1.5}), {1, 1, 1}, 1e-12);
    // One stop with two numbers instead of three makes the whole map unusable, so the layer leaves
    // no node.
    gradient.gradient = {{0, 0, 0}, {1, 1}};
    EXPECT_TRUE(Evaluator(LookStack("G", {gradient}), noLooks).nodes().empty());

    LookLayer bad = fillLayer({1, 0, 0});
    // Unlike a broken gradient, a fill of the wrong length keeps its layer and counts as mid grey.
    bad.fill = {1, 0};
    expectNear(Evaluator(LookStack("B", {bad}), noLooks).apply({0, 0, 0}), {0.5, 0.5, 0.5}, 1e-12);

    LookLayer shift("Shift", LayerKind::shift);
    shift.shift = ColourShift{0, -100, 0};
    const Vec3 c{0.8, 0.4, 0.2};
    EXPECT_EQ(Evaluator(LookStack("S", {shift}), noLooks).apply(c), shift.shift->apply(c));
    LookLayer mono("Mono", LayerKind::mono);
    // A mono layer without a mix of its own uses the default one.
    mono.mono.reset();
    EXPECT_EQ(Evaluator(LookStack("M", {mono}), noLooks).apply(c), MonoMix{}.apply(c));
    LookLayer curves("Curves", LayerKind::curves);
    EXPECT_TRUE(Evaluator(LookStack("C", {curves}), noLooks).nodes().empty());
    LookLayer basic("Basic", LayerKind::adjust);
    basic.basic.shadowTint = 100;
    // On black the tint shows by itself: green falls by twice what red and blue each gain, so the
    // three changes add up to zero.
    expectNear(Evaluator(LookStack("A", {basic}), noLooks).apply({0, 0, 0}), {0.025, -0.05, 0.025}, 1e-12);
}

TEST(LookStackEvaluator, LookMixWeighsItsCorners) {
    LookStack red("Red", {fillLayer({1, 0, 0})});
    LookStack blue("Blue", {fillLayer({0, 0, 1})});
    auto mixLayer = [](std::vector<LookStack> corners, double x, double y) {
        LookLayer l("Mix", LayerKind::mix);
        l.mix = LookMix{std::move(corners), x, y};
        return l;
    };
    const Vec3 c{0.2, 0.6, 0.4};
    // x runs from the first corner to the second, so (0, 0) is red alone and (1, 0) is blue alone.
    expectNear(Evaluator(LookStack("M", {mixLayer({red, blue}, 0, 0)}), noLooks).apply(c), {1, 0, 0}, 1e-12);
    expectNear(Evaluator(LookStack("M", {mixLayer({red, blue}, 1, 0)}), noLooks).apply(c), {0, 0, 1}, 1e-12);
    // Two corners at the centre: half of the result is the colour itself.
    expectNear(Evaluator(LookStack("M", {mixLayer({red, blue}, 0.5, 0.5)}), noLooks).apply(c),
               {0.25 + 0.5 * c[0], 0.5 * c[1], 0.25 + 0.5 * c[2]}, 1e-12);
    // Mixing no corners leaves the colour as it was, whatever the position; a layer with no mix at
    // all, below, doesn't even make a node.
    expectNear(Evaluator(LookStack("M", {mixLayer({}, 0.3, 0.7)}), noLooks).apply(c), c, 1e-12);
    LookLayer absent("Mix", LayerKind::mix);
    EXPECT_TRUE(Evaluator(LookStack("M", {absent}), noLooks).nodes().empty());
}

TEST(LookStackEvaluator, BakeClampsAndUsesTheCubeLayout) {
    LookStack s("S", {fillLayer({1.5, -0.5, 0.25}, 100)});
    auto cube = s.bake(2, noLooks);
    // Two points a side make 8 entries of 4 floats. The fill ignores its input, so the loop can
    // expect the same numbers in each of them.
    ASSERT_EQ(cube.size(), 32u);
    for (size_t e = 0; e < 8; ++e) {
        EXPECT_EQ(cube[e * 4 + 0], 1.0f);
        EXPECT_EQ(cube[e * 4 + 1], 0.0f);
        EXPECT_EQ(cube[e * 4 + 2], 0.25f);
        EXPECT_EQ(cube[e * 4 + 3], 1.0f);
    }
    LookStack gradient("G", {});
    LookLayer g("Map", LayerKind::gradient);
    g.gradient = {{0, 0, 0}, {1, 1, 1}};
    gradient.layers = {g};
    auto baked = gradient.bake(3, noLooks);
    // Entry (i, j, k) sits at ((k·n + j)·n + i)·4: check red index fastest.
    const double luma = 0.2126 * 1.0 + 0.7152 * 0.5;  // colour (1, 0.5, 0)
    // Index 20 is red 2, green 1, blue 0, with a luma of 0.5702. If blue ran fastest, the colour
    // there would be (0, 0.5, 1) with a luma of 0.4298, so a swapped order can't pass.
    EXPECT_NEAR(baked[((0 * 3 + 1) * 3 + 2) * 4], luma, 1e-6);
    // One point a side has no step between points, so the result is empty.
    EXPECT_TRUE(s.bake(1, noLooks).empty());
}
}  // namespace look_stack_evaluator_test
