#include <gtest/gtest.h>

#include "lab_fixture.h"

using namespace k58;
using k58::test::LabFixture;

namespace look_builder_variations_test {
namespace {

LookStack colourful() {
    LookStack s("Look");
    LookLayer adjust("Adjust", LayerKind::adjust);
    adjust.recipe.gradeShadows.hue = 355;
    adjust.recipe.gradeHighlights.hue = 2;
    adjust.amount = 190;
    LookLayer fill("Fill", LayerKind::colour);
    LookLayer map("Map", LayerKind::gradient);
    LookLayer off("Off", LayerKind::adjust);
    off.enabled = false;
    s.layers = {adjust, fill, map, off};
    s.dials.tone = 145;
    s.dials.saturation = -98;
    return s;
}

double distance(const LookStack& a, const LookStack& b) {
    double d = std::fabs(a.dials.tone - b.dials.tone) + std::fabs(a.dials.colour - b.dials.colour) +
               std::fabs(a.dials.saturation - b.dials.saturation) + std::fabs(a.dials.warmth - b.dials.warmth);
    for (std::size_t i = 0; i < a.layers.size(); ++i) d += std::fabs(a.layers[i].amount - b.layers[i].amount);
    return d;
}

}  // namespace

TEST(LabVariations, TheGeneratorIsSplitMix64) {
    SeededRandom rng{0};
    EXPECT_EQ(rng.next(), 0xE220A8397B1DCDAFULL);  // the published first output for seed 0
    SeededRandom a{42}, b{42};
    for (int i = 0; i < 100; ++i) {
        const double r = a.signedUnit();
        EXPECT_EQ(r, b.signedUnit());
        EXPECT_GE(r, -1);
        EXPECT_LT(r, 1);
    }
}

TEST(LabVariations, SameSeedSameSetAndShuffleGivesANewOne) {
    LabFixture f;
    f.lab->start(colourful(), std::nullopt);
    f.lab->makeVariations(false);
    const auto first = f.lab->variations();
    ASSERT_EQ(first.size(), 8u);
    f.lab->makeVariations(false);
    EXPECT_EQ(f.lab->variations(), first);
    for (const LookStack& v : first) EXPECT_NE(v, f.lab->stack());
    f.lab->makeVariations(true);
    EXPECT_NE(f.lab->variations(), first);
    EXPECT_EQ(f.lab->variationSeed(), 1u + 0x9E3779B9ULL);
    EXPECT_EQ(f.lab->variationImages().size(), 8u);
    for (const QImage& i : f.lab->variationImages()) EXPECT_TRUE(i.isNull()) << "no base: no thumbnails";
}

TEST(LabVariations, VariationsStayInRangeAndBoldStraysFurther) {
    const LookStack base = colourful();
    double subtle = 0, bold = 0;
    SeededRandom a{7}, b{7};
    for (int i = 0; i < 200; ++i) {
        const LookStack s = LookBuilder::vary(base, 0.15, a);
        const LookStack v = LookBuilder::vary(base, 1.0, b);
        subtle += distance(base, s);
        bold += distance(base, v);
        for (const LookStack* x : {&s, &v}) {
            EXPECT_GE(x->dials.tone, 0);
            EXPECT_LE(x->dials.tone, 150);
            EXPECT_GE(x->dials.saturation, -100);
            EXPECT_LE(x->dials.saturation, 100);
            for (const LookLayer& l : x->layers) {
                EXPECT_GE(l.amount, -100);
                EXPECT_LE(l.amount, 200);
                for (double h : {l.recipe.gradeShadows.hue, l.recipe.gradeMidtones.hue, l.recipe.gradeHighlights.hue}) {
                    EXPECT_GE(h, 0);
                    EXPECT_LT(h, 360);
                }
            }
            EXPECT_EQ(x->layers[3], base.layers[3]) << "a bypassed layer is left alone";
            EXPECT_EQ(x->dials.amount, base.dials.amount);
        }
    }
    EXPECT_GT(bold, 3 * subtle);
}

TEST(LabVariations, AStackWithoutEnabledLayersVariesOnlyItsDials) {
    LookStack s("x");
    LookLayer off("Off", LayerKind::colour);
    off.enabled = false;
    s.layers = {off};
    SeededRandom rng{3};
    const LookStack v = LookBuilder::vary(s, 0.5, rng);
    EXPECT_EQ(v.layers, s.layers);
    EXPECT_NE(v.dials, s.dials);
}

TEST(LabVariations, TakingAVariationIsOneStepAndGrowsANewSet) {
    LabFixture f;
    f.lab->start(colourful(), std::nullopt);
    f.lab->makeVariations(false);
    const LookStack taken = f.lab->variations()[3];
    const auto before = f.lab->variations();
    f.lab->useVariation(3);
    EXPECT_EQ(f.lab->stack().layers, taken.layers);
    EXPECT_EQ(f.lab->stack().dials, taken.dials);
    EXPECT_EQ(f.lab->undoStack().size(), 1u);
    EXPECT_EQ(f.lab->undoStack().back().name, "Variation");
    EXPECT_NE(f.lab->variations(), before);
    f.lab->useVariation(8);
    EXPECT_EQ(f.lab->undoStack().size(), 1u);
}

TEST(LabMix, BlendingTheVariantsMakesAPadOnAVariantOfItsOwn) {
    struct Case {
        int variants;
        std::size_t expectedCorners;
    };
    for (const Case& c : {Case{2, 2}, Case{5, 4}, Case{6, 4}}) {
        LabFixture f;
        f.startWith({"one"});
        for (int i = 1; i < c.variants; ++i) f.lab->addVariant(true);
        f.lab->makeMix();
        const std::size_t count = std::size_t(std::min(c.variants + 1, LookBuilder::variantLimit + 1));
        ASSERT_EQ(f.lab->variants().size(), count);
        EXPECT_EQ(f.lab->variant(), int(count) - 1);
        ASSERT_EQ(f.lab->stack().layers.size(), 1u);
        const LookLayer& pad = f.at(0);
        EXPECT_EQ(pad.name, "Blend Pad");
        ASSERT_TRUE(pad.mix);
        EXPECT_EQ(pad.mix->corners.size(), c.expectedCorners);
        EXPECT_EQ(pad.mix->x, 0.5);
        EXPECT_EQ(pad.mix->y, 0.5);
        EXPECT_EQ(f.lab->selection(), pad.id);
        EXPECT_EQ(f.lab->cornerName(pad.mix->corners[0]), "Variant A");
    }
    LabFixture one;
    one.startWith({"one"});
    one.lab->addLayer(LayerKind::mix);
    EXPECT_EQ(one.lab->variants().size(), 1u);
    EXPECT_EQ(one.names(), (std::vector<std::string>{"one", "Blend Pad"}));
    EXPECT_EQ(one.lab->undoStack().back().name, "Add Blend Pad");
}

TEST(LabMix, CornerNames) {
    LabFixture f;
    Look warm;
    warm.id = "warm", warm.name = "Warm";
    f.host.list = {warm};
    f.startWith({"Wash"});
    LookStack lookOnly("x");
    lookOnly.layers = {LookLayer("layer", LayerKind::look)};
    lookOnly.layers[0].lookID = "warm";
    LookStack missing = lookOnly;
    missing.layers[0].lookID = "gone";
    LookStack two("x", {LookLayer("Wash", LayerKind::colour), LookLayer("Matte", LayerKind::adjust)});
    LookStack one("x", {LookLayer("Wash", LayerKind::colour)});
    EXPECT_EQ(f.lab->cornerName(LookStack("x")), "Empty");
    EXPECT_EQ(f.lab->cornerName(lookOnly), "Warm");
    EXPECT_EQ(f.lab->cornerName(missing), "Look");
    EXPECT_EQ(f.lab->cornerName(f.lab->stack()), "Variant A");
    EXPECT_EQ(f.lab->cornerName(two), "Wash + Matte");
    EXPECT_EQ(f.lab->cornerName(one), "Wash");
}
}  // namespace look_builder_variations_test
