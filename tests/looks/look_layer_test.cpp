#include "looks/look_layer.h"

#include "platform/json_read.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <numbers>
#include <set>

using namespace k58;
using nlohmann::json;

namespace look_layer_test {
namespace {

LookLayer readLayer(const json& j) { return fromJson(j, static_cast<LookLayer*>(nullptr)); }

// An encoded colour of the given OKLCh values; the tests pick values inside sRGB.
Vec3 fromLCh(double L, double C, double h) {
    double r = h * std::numbers::pi / 180;
    Vec3 c = CS::toEncoded(CS::fromOKLab({L, C * std::cos(r), C * std::sin(r)}));
    for (double v : c) EXPECT_TRUE(v >= 0 && v <= 1) << "test colour outside sRGB";
    return c;
}

}  // namespace

TEST(LookLayer, EmptyObjectReadsAsTheStartingLayer) {
    LookLayer l = readLayer(json::object());
    LookLayer fresh("Layer", LayerKind::adjust);
    fresh.id = l.id;
    EXPECT_EQ(l, fresh);
    EXPECT_EQ(l.name, "Layer");
    EXPECT_EQ(l.kind, LayerKind::adjust);
    EXPECT_EQ(l.amount, 100);
    EXPECT_EQ(l.fill, (std::vector<double>{0.85, 0.55, 0.3}));
    EXPECT_FALSE(l.mix || l.shift || l.curves || l.mono || l.lookID || l.group);
    EXPECT_NE(readLayer(json::object()).id, l.id);
}

TEST(LookLayer, ForgivingKeysFallBackOneByOne) {
    EXPECT_EQ(readLayer(json{{"kind", "sparkle"}}).kind, LayerKind::adjust);
    EXPECT_EQ(readLayer(json{{"kind", "Mono"}}).kind, LayerKind::adjust);  // names are case-sensitive
    auto mono = readLayer(json{{"kind", "mono"}});
    ASSERT_TRUE(mono.mono);
    EXPECT_EQ(mono.mono->mix, std::vector<double>(8, 0.0));
    EXPECT_TRUE(readLayer(json{{"kind", "shift"}, {"shift", {{"hue", 3}}}}).shift == ColourShift{});
    EXPECT_TRUE(readLayer(json{{"kind", "curves"}}).curves == ColourCurves{});
    EXPECT_FALSE(readLayer(json{{"kind", "adjust"}, {"shift", {{"hue", 3}}}}).shift);

    auto l = readLayer(json{{"amount", "50"},
                            {"enabled", nullptr},
                            {"range", {{"tonesLow", 0.3}, {"tonesHigh", 0.7}, {"softness", 0.1}, {"hue", 10}, {"hueWidth", 5}}},
                            {"blend", "sparkle"},
                            {"group", "not-a-uuid"},
                            {"name", 7}});
    EXPECT_EQ(l.amount, 100);
    EXPECT_TRUE(l.enabled);
    EXPECT_EQ(l.range, LayerRange{});
    EXPECT_EQ(l.blend, LayerBlend::normal);
    EXPECT_FALSE(l.group);
    EXPECT_EQ(l.name, "Layer");
    EXPECT_THROW(readLayer(json::array()), jsonread::JsonDecodeError);
}

TEST(LookLayer, WritesOptionalKeysOnlyWhenPresent) {
    LookLayer plain("Plain", LayerKind::colour);
    json j = toJson(plain);
    EXPECT_EQ(j.size(), 12u);
    for (const char* key : {"lookID", "group", "mix", "shift", "curves", "mono"}) EXPECT_FALSE(j.contains(key)) << key;
    EXPECT_EQ(j["id"].get<std::string>(), plain.id.text());

    LookLayer full("Full", LayerKind::curves);
    full.lookID = "film-a";
    full.group = Uuid::random();
    full.blend = LayerBlend::softLight;
    full.amount = 65;
    full.range.hueWidth = 30;
    full.note = "a note";
    full.basic.exposure = 0.5;
    full.shift = ColourShift{5, 6, 7};
    full.mono = MonoMix{};
    full.mix = LookMix{{LookStack("Corner")}, 0.25, 0.75};
    full.curves->hueSat[2] = 9;
    EXPECT_EQ(readLayer(toJson(full)), full);
}

TEST(LookLayer, GradientStopsKeepOnlyTriples) {
    LookLayer l("Map", LayerKind::gradient);
    l.gradient = {{0, 0, 0}, {1, 1}, {1, 1, 1, 1}, {1, 1, 1}};
    EXPECT_EQ(l.gradientStops(), (std::vector<Vec3>{{0, 0, 0}, {1, 1, 1}}));
}

TEST(LookLayer, KindsAndBlendsByName) {
    EXPECT_EQ(layerKindFromRaw("snapshot"), LayerKind::snapshot);
    EXPECT_EQ(layerKindFromRaw("Look"), std::nullopt);
    EXPECT_EQ(addableLayerKinds.size(), 7u);
    EXPECT_EQ(addableLayerKinds[2], LayerKind::mono);
    for (auto b : allLayerBlends) EXPECT_EQ(layerBlendFromRaw(rawValue(b)), b);
    EXPECT_EQ(layerBlendFromRaw("SoftLight"), std::nullopt);
    std::multiset<LayerBlend> listed;
    for (const auto& section : layerBlendMenuOrder()) listed.insert(section.begin(), section.end());
    EXPECT_EQ(listed, std::multiset<LayerBlend>(allLayerBlends.begin(), allLayerBlends.end()));
    EXPECT_EQ(layerBlendMenuOrder().size(), 5u);
    EXPECT_STREQ(title(LayerBlend::softLight), "Soft Light");
    EXPECT_STREQ(help(LayerBlend::colour), "Only the layer's colour (hue and saturation); the brightness stays");
}

TEST(LayerRange, StartingRangeWeighsEverythingFully) {
    LayerRange r;
    EXPECT_TRUE(r.coversEverything());
    for (Vec3 c : {Vec3{0, 0, 0}, Vec3{1, 1, 1}, Vec3{1.5, -0.2, 0.3}, Vec3{0.2, 0.8, 0.1}})
        EXPECT_EQ(r.weight(c), 1.0);
}

TEST(LayerRange, TonalWindowEdges) {
    LayerRange r;
    r.tonesLow = 0.5;
    r.softness = 0.1;
    EXPECT_FALSE(r.coversEverything());
    struct Case {
        double luma, weight;
    };
    for (Case c : {Case{0.4, 0}, Case{0.5, 0.5}, Case{0.6, 1}, Case{0.9, 1}})
        EXPECT_NEAR(r.weight({c.luma, c.luma, c.luma}), c.weight, 1e-9) << c.luma;
    r.softness = 0;  // a 0.002-wide edge
    EXPECT_NEAR(r.weight({0.4989, 0.4989, 0.4989}), 0, 1e-12);
    EXPECT_NEAR(r.weight({0.5011, 0.5011, 0.5011}), 1, 1e-12);
    LayerRange high;
    high.tonesHigh = 0.5;
    high.softness = 0.1;
    EXPECT_NEAR(high.weight({0.4, 0.4, 0.4}), 1, 1e-9);
    EXPECT_NEAR(high.weight({0.6, 0.6, 0.6}), 0, 1e-9);
}

TEST(LayerRange, HueWindowAndChromaGate) {
    LayerRange r;
    r.hue = 30;
    r.hueWidth = 40;
    EXPECT_NEAR(r.weight(fromLCh(0.7, 0.1, 30)), 1, 1e-9);
    EXPECT_NEAR(r.weight(fromLCh(0.7, 0.1, 53.9)), 1, 1e-9);
    EXPECT_NEAR(r.weight(fromLCh(0.7, 0.1, 70.1)), 0, 1e-9);
    EXPECT_NEAR(r.weight(fromLCh(0.7, 0.1, 200)), 0, 1e-9);
    EXPECT_NEAR(r.weight({0.5, 0.5, 0.5}), 0, 1e-9);
    LayerRange wrap;
    wrap.hue = 350;
    wrap.hueWidth = 40;
    EXPECT_NEAR(wrap.weight(fromLCh(0.7, 0.1, 10)), 1, 1e-9);

    LayerRange chroma;
    chroma.minChroma = 0.1;
    EXPECT_NEAR(chroma.weight(fromLCh(0.7, 0.059, 140)), 0, 1e-9);
    EXPECT_NEAR(chroma.weight(fromLCh(0.7, 0.101, 140)), 1, 1e-9);
}

TEST(LayerRange, StrictJson) {
    LayerRange r{0.1, 0.9, 0.2, 45, 30, 0.05};
    EXPECT_EQ(fromJson(toJson(r), static_cast<LayerRange*>(nullptr)), r);
    json missing = toJson(r);
    missing.erase("minChroma");
    EXPECT_THROW(fromJson(missing, static_cast<LayerRange*>(nullptr)), jsonread::JsonDecodeError);
}
}  // namespace look_layer_test
