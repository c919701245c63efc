#include "looks/look_dials.h"
#include "looks/look_extras.h"

#include "platform/json_read.h"
#include "support/oklab_checks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace k58;
using nlohmann::json;

namespace look_dials_test {
namespace {

using test::labOf;
using test::chromaOf;
void expectNear(const Vec3& a, const Vec3& b, double tol, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " channel " << i;
}

}  // namespace

TEST(LookDials, NeutralDialsGiveTheStackColourClamped) {
    LookDials dials;
    EXPECT_TRUE(dials.isNeutral());
    expectNear(dials.apply({0.2, 0.3, 0.4}, {0.7, 0.1, 0.5}), {0.7, 0.1, 0.5}, 1e-9, "in range");
    expectNear(dials.apply({0.2, 0.3, 0.4}, {1.2, 0.5, -0.2}), {1.0, 0.5, 0.0}, 1e-9, "clamped");
    LookDials warm;
    warm.warmth = 1;
    EXPECT_FALSE(warm.isNeutral());
}

TEST(LookDials, AmountToneAndColourScaleTheChange) {
    const Vec3 before{0.3, 0.4, 0.5}, after{0.8, 0.5, 0.2};
    LookDials none;
    none.amount = 0;
    expectNear(none.apply(before, after), before, 1e-9, "amount 0");

    LookDials half;
    half.amount = 50;
    auto mid = labOf(half.apply(before, after));
    EXPECT_NEAR(mid[0], (labOf(before)[0] + labOf(after)[0]) / 2, 1e-9);

    LookDials colourOnly;
    colourOnly.tone = 0;
    auto result = labOf(colourOnly.apply(before, after));
    EXPECT_NEAR(result[0], labOf(before)[0], 1e-9);
    EXPECT_NEAR(result[1], labOf(after)[1], 1e-9);
    EXPECT_NEAR(result[2], labOf(after)[2], 1e-9);
}

TEST(LookDials, SaturationSparesGreysAndScalesColours) {
    const Vec3 grey{0.5, 0.5, 0.5}, orange{0.9, 0.5, 0.2};
    ASSERT_GE(chromaOf(orange), 0.04);
    struct Case {
        double saturation;
        double chromaFactor;
    };
    for (Case c : {Case{100, 2.0}, Case{-100, 0.0}, Case{-200, 0.0}}) {
        LookDials d;
        d.saturation = c.saturation;
        expectNear(d.apply(grey, grey), grey, 1e-9, "grey");
        EXPECT_NEAR(chromaOf(d.apply(orange, orange)), chromaOf(orange) * c.chromaFactor, 1e-6) << c.saturation;
    }
}

TEST(LookDials, WarmthKeepsTheLuminanceOfWhite) {
    LookDials d;
    d.warmth = 80;
    auto out = CS::toLinear(d.apply({1, 1, 1}, {1, 1, 1}));
    EXPECT_NEAR(out[0], 1.08477, 1e-4);
    EXPECT_NEAR(out[1], 0.98615, 1e-4);
    EXPECT_NEAR(out[2], 0.88754, 1e-4);
    EXPECT_NEAR(0.2126 * out[0] + 0.7152 * out[1] + 0.0722 * out[2], 1.0, 1e-4);
    d.warmth = 1600;  // blue gain below zero: encoded negative, not clamped
    EXPECT_LT(d.apply({1, 1, 1}, {1, 1, 1})[2], 0);
}

TEST(LookDials, StrictJson) {
    CustomDial dial;
    dial.name = "Mood";
    dial.value = 40;
    dial.links = {DialLink{Uuid::random(), 20, 60}, DialLink{Uuid::random(), 0, 100}};
    EXPECT_EQ(fromJson(toJson(dial), static_cast<CustomDial*>(nullptr)), dial);
    LookDials dials{80, 90, 70, 10, -5};
    EXPECT_EQ(fromJson(toJson(dials), static_cast<LookDials*>(nullptr)), dials);

    json noLinks = toJson(dial);
    noLinks.erase("links");
    EXPECT_THROW(fromJson(noLinks, static_cast<CustomDial*>(nullptr)), jsonread::JsonDecodeError);
    json noWarmth = toJson(dials);
    noWarmth.erase("warmth");
    EXPECT_THROW(fromJson(noWarmth, static_cast<LookDials*>(nullptr)), jsonread::JsonDecodeError);
    json nullFrom = toJson(dial);
    nullFrom["links"][0]["from"] = nullptr;
    EXPECT_THROW(fromJson(nullFrom, static_cast<CustomDial*>(nullptr)), jsonread::JsonDecodeError);
}

TEST(LookExtras, ForgivingPerKeyAndWrittenWhole) {
    auto read = [](const json& j) { return fromJson(j, static_cast<LookExtras*>(nullptr)); };
    EXPECT_EQ(read(json::object()), LookExtras{});
    auto partial = read(json{{"grain", 20}, {"grainSize", "big"}, {"bloom", nullptr}});
    EXPECT_EQ(partial.grain, 20);
    EXPECT_EQ(partial.grainSize, 35);
    EXPECT_EQ(partial.bloom, 0);
    auto written = toJson(read(json{{"vignette", 12}}));
    EXPECT_EQ(written.size(), 7u);
    EXPECT_EQ(written["vignette"], 12);
    EXPECT_EQ(written["halationSize"], 40);
    EXPECT_THROW(read(json::array()), jsonread::JsonDecodeError);
}
}  // namespace look_dials_test
