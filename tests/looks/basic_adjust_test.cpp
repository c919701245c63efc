#include "looks/basic_adjust.h"

#include "platform/json_read.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace k58;
using nlohmann::json;

namespace basic_adjust_test {
namespace {

Vec3 run(const BasicAdjust& b, const Vec3& c) { return (*b.function())(c); }
void expectNear(const Vec3& a, const Vec3& b, double tol, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " channel " << i;
}

}  // namespace

TEST(BasicAdjust, NeutralGivesNoFunctionAnyControlGivesOne) {
    BasicAdjust none;
    EXPECT_TRUE(none.isNeutral());
    EXPECT_FALSE(none.function());
    double BasicAdjust::*fields[] = {&BasicAdjust::exposure, &BasicAdjust::contrast, &BasicAdjust::highlights,
                                     &BasicAdjust::shadows,  &BasicAdjust::whites,   &BasicAdjust::blacks,
                                     &BasicAdjust::tint,     &BasicAdjust::redHue,   &BasicAdjust::redSat,
                                     &BasicAdjust::greenHue, &BasicAdjust::greenSat, &BasicAdjust::blueHue,
                                     &BasicAdjust::blueSat,  &BasicAdjust::shadowTint};
    for (auto field : fields) {
        BasicAdjust b;
        b.*field = 10;
        EXPECT_FALSE(b.isNeutral());
        EXPECT_TRUE(b.function());
    }
}

TEST(BasicAdjust, ExposureShoulder) {
    EXPECT_DOUBLE_EQ(BasicAdjust::expose(0.25, 2), 0.5);
    EXPECT_NEAR(BasicAdjust::expose(0.5, 2), 0.75 + 0.25 * (1 - std::pow(1 - 0.25 / 1.25, 5)), 1e-12);
    EXPECT_NEAR(BasicAdjust::expose(0.5, 2), 0.9181, 1e-4);
    EXPECT_DOUBLE_EQ(BasicAdjust::expose(1, 2), 1);
    EXPECT_DOUBLE_EQ(BasicAdjust::expose(1.5, 2), 1.5);
    EXPECT_DOUBLE_EQ(BasicAdjust::expose(1, 0.5), 0.5);
}

TEST(BasicAdjust, ExposureOnEncodedValues) {
    struct Case {
        double stops, in, out;
    };
    for (Case c : {Case{1, 0.5, 0.6858}, Case{1, 0.9, 0.9995}, Case{1, 1, 1}, Case{-1, 0.5, 0.3608},
                   Case{-1, 1, 0.7354}}) {
        BasicAdjust b;
        b.exposure = c.stops;
        EXPECT_NEAR(run(b, {c.in, c.in, c.in})[0], c.out, 1e-4) << c.stops << " at " << c.in;
    }
    BasicAdjust five, three;
    five.exposure = 5;
    three.exposure = 3;
    EXPECT_EQ(run(five, {0.3, 0.5, 0.2}), run(three, {0.3, 0.5, 0.2}));
    EXPECT_EQ(five.function()->gain, 8);
    five.exposure = -5;
    EXPECT_EQ(five.function()->gain, 0.125);
}

TEST(BasicAdjust, TintAndShadowTint) {
    BasicAdjust tint;
    tint.tint = 100;
    auto gains = *tint.function()->tintGains;
    EXPECT_NEAR(gains[0], 1.3130, 1e-4);
    EXPECT_NEAR(gains[1], 0.8754, 1e-4);
    EXPECT_NEAR(gains[2], 1.3130, 1e-4);
    auto grey = CS::toLinear(run(tint, {0.5, 0.5, 0.5}));
    EXPECT_NEAR(0.2126 * grey[0] + 0.7152 * grey[1] + 0.0722 * grey[2], CS::toLinear(0.5), 1e-9);

    BasicAdjust shadows;
    shadows.shadowTint = 100;
    expectNear(run(shadows, {0, 0, 0}), {0.025, -0.05, 0.025}, 1e-12, "black");
    expectNear(run(shadows, {1, 1, 1}), {1, 1, 1}, 1e-12, "white");
}

TEST(BasicAdjust, HighlightsCurveMovesOnlyTheHighPoints) {
    auto curve = BasicAdjust::highlightsShadows(1, 0);
    EXPECT_NEAR(curve.value(0.8), 0.9, 1e-5);
    EXPECT_NEAR(curve.value(0.92), 0.98, 1e-3);
    EXPECT_NEAR(curve.value(0.22), 0.22, 1e-3);
    EXPECT_NEAR(curve.value(0.37), 0.37, 1e-3);
    for (double h : {-1.0, 1.0})
        for (double s : {-1.0, 1.0}) {
            auto c = BasicAdjust::highlightsShadows(h, s);
            EXPECT_DOUBLE_EQ(c.table.front(), 0);
            EXPECT_DOUBLE_EQ(c.table.back(), 1);
            for (size_t i = 1; i < c.table.size(); ++i) ASSERT_GE(c.table[i], c.table[i - 1]) << h << s << i;
        }
}

TEST(BasicAdjust, PrimariesKeepWhiteAndGreys) {
    auto m = BasicAdjust::primaries({100, 0, 0}, {0, 0, 0});
    ASSERT_TRUE(m);
    for (int r = 0; r < 3; ++r) EXPECT_NEAR((*m)(r, 0) + (*m)(r, 1) + (*m)(r, 2), 1.0, 1e-12);
    auto moved = *m * Vec3{1, 0.2, 0.1};
    EXPECT_GT(std::fabs(moved[1] - 0.2), 1e-3);
    EXPECT_FALSE(BasicAdjust::primaries({0, 0, 0}, {0, 0, 0}));

    BasicAdjust dull;
    dull.redSat = dull.greenSat = dull.blueSat = -100;
    expectNear(run(dull, {1, 1, 1}), {1, 1, 1}, 1e-9, "white");
    auto grey = run(dull, {0.4, 0.4, 0.4});
    EXPECT_NEAR(grey[0], grey[1], 1e-9);
    EXPECT_NEAR(grey[1], grey[2], 1e-9);
}

TEST(BasicAdjust, ToneCurveCarriesValuesBeyondOne) {
    BasicAdjust b;
    b.contrast = 40;
    auto f = *b.function();
    ASSERT_TRUE(f.tone);
    EXPECT_NEAR(f({1.3, 0.5, -0.2})[0], f.tone->value(1) + 0.3, 1e-12);
    EXPECT_NEAR(f({1.3, 0.5, -0.2})[2], f.tone->value(0) - 0.2, 1e-12);
}

TEST(BasicAdjust, ForgivingJson) {
    auto read = [](const json& j) { return fromJson(j, static_cast<BasicAdjust*>(nullptr)); };
    EXPECT_EQ(read(json::object()), BasicAdjust{});
    auto b = read(json{{"exposure", 1.5}, {"tint", "pink"}, {"blueSat", nullptr}});
    EXPECT_EQ(b.exposure, 1.5);
    EXPECT_EQ(b.tint, 0);
    BasicAdjust all;
    all.shadowTint = 3;
    all.redHue = -4;
    EXPECT_EQ(read(toJson(all)), all);
    EXPECT_EQ(toJson(all).size(), 14u);
    EXPECT_THROW(read(json(3)), jsonread::JsonDecodeError);
}
}  // namespace basic_adjust_test
