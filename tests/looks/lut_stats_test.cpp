#include "looks/lut_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "colour/cube_sampler.h"
#include "colour/lut_builder.h"
#include "looks/cube_file.h"

namespace k58 {
namespace lut_stats_test {
namespace {

using Fn = std::function<Vec3(const Vec3&)>;

std::vector<float> bakeOf(int n, const Fn& f) { return LUTBuilder::bake(n, f, 1); }

// The jump cube: the identity with red raised by 0.25 for red inputs inside (0.5, 0.6).
Vec3 jump(const Vec3& c) { return {c[0] > 0.5 && c[0] < 0.6 ? c[0] + 0.25 : c[0], c[1], c[2]}; }

double largestStep(const std::vector<float>& cube, int n) {
    double largest = 0;
    const auto at = [&](int r, int g, int b) { return &cube[cubeIndex(n, r, g, b)]; };
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r + 1 < n; ++r) {
                const float* p = at(r, g, b);
                const float* q = at(r + 1, g, b);
                largest = std::max(largest, std::hypot(double(q[0]) - p[0], double(q[1]) - p[1], double(q[2]) - p[2]));
            }
    return largest;
}

TEST(LUTStats, IdentityCubesChangeNothingAtAnySize) {
    for (int n : {2, 17, 33, 65}) {
        SCOPED_TRACE(n);
        const auto s = LUTStats::analyse(identityCube(n), n);
        EXPECT_LT(s.meanShift, 0.01);
        EXPECT_LT(s.maxShift, 0.01);
        EXPECT_LT(s.greyCast, 0.01);
        EXPECT_EQ(s.breaks, 0);
        EXPECT_NEAR(s.roughness, 1.0, 1e-5);
        EXPECT_EQ(s.clipped, 0);
    }
}

TEST(LUTStats, AStepInRedIsAJumpAndSmoothingLowersTheRoughness) {
    const auto cube = bakeOf(17, jump);
    const auto before = LUTStats::analyse(cube, 17);
    EXPECT_GT(before.breaks, 0);
    EXPECT_TRUE(before.warns(LUTMeasure::breaks));
    const auto smooth = LUTStats::smoothed(cube, 17, 80);
    const auto after = LUTStats::analyse(smooth, 17);
    EXPECT_LT(after.roughness, before.roughness);
    EXPECT_LT(largestStep(smooth, 17), largestStep(cube, 17));
}

TEST(LUTStats, AllBlackCountsOnlyTheInnerGridAsClipped) {
    const auto black = bakeOf(33, [](const Vec3&) { return Vec3{0, 0, 0}; });
    const auto s = LUTStats::analyse(black, 33);
    EXPECT_DOUBLE_EQ(s.clipped, std::pow(31.0, 3) / std::pow(33.0, 3));
    EXPECT_TRUE(s.warns(LUTMeasure::clipped));
}

TEST(LUTStats, EvenDarkeningIsJudgedAgainstTheIdentitySpacing) {
    const auto dark = bakeOf(33, [](const Vec3& c) { return Vec3{c[0] * 0.5, c[1] * 0.5, c[2] * 0.5}; });
    const auto s = LUTStats::analyse(dark, 33);
    EXPECT_EQ(s.breaks, 0);
    EXPECT_LT(s.roughness, 1.0);
    EXPECT_NEAR(s.roughness, 0.5, 1e-5);  // largest step 0.5/32 against the typical 1/32
}

TEST(LUTStats, OutputsBeyondTheRangeCountInStepsAndClippingButShiftClamped) {
    // Red pushed to 1.2 everywhere: the shifts see it as 1, the steps see the raw values.
    const auto over = bakeOf(9, [](const Vec3& c) { return Vec3{1.2, c[1], c[2]}; });
    const auto clamped = bakeOf(9, [](const Vec3& c) { return Vec3{1.0, c[1], c[2]}; });
    const auto a = LUTStats::analyse(over, 9), b = LUTStats::analyse(clamped, 9);
    EXPECT_DOUBLE_EQ(a.meanShift, b.meanShift);
    EXPECT_DOUBLE_EQ(a.greyCast, b.greyCast);
    EXPECT_EQ(a.clipped, b.clipped);
    EXPECT_GT(a.clipped, 0);
}

TEST(LUTStats, AGreyCastIsMeasuredOnTheNeutrals) {
    const auto warm = bakeOf(17, [](const Vec3& c) { return Vec3{c[0] * 0.9 + 0.08, c[1], c[2] * 0.85}; });
    const auto s = LUTStats::analyse(warm, 17);
    EXPECT_GT(s.greyCast, 3.0);
    EXPECT_TRUE(s.warns(LUTMeasure::greyCast));
    EXPECT_FALSE(s.warns(LUTMeasure::meanShift));
}

TEST(LUTStats, BadCubesMeasureAsNothingAndNaNsAreJumps) {
    EXPECT_EQ(LUTStats::analyse(std::vector<float>(10, 0.5f), 17), LUTStats{});
    EXPECT_EQ(LUTStats::analyse(identityCube(2), 1), LUTStats{});
    auto cube = identityCube(9);
    cube[cubeIndex(9, 4, 4, 4)] = std::numeric_limits<float>::quiet_NaN();
    const auto s = LUTStats::analyse(cube, 9);
    EXPECT_TRUE(std::isfinite(s.meanShift));
    EXPECT_GT(s.breaks, 0);
    EXPECT_GT(s.clipped, 0);
}

TEST(LUTStatsSmoothing, KeepsTheIdentityAndAlphaAndLeavesTheInputAlone) {
    const auto id = identityCube(17);
    for (double amount : {1.0, 50.0, 100.0}) {
        const auto out = LUTStats::smoothed(id, 17, amount);
        ASSERT_EQ(out.size(), id.size());
        for (std::size_t i = 0; i < id.size(); ++i) ASSERT_NEAR(out[i], id[i], 1e-6) << amount;
    }
    auto cube = bakeOf(17, jump);
    for (std::size_t i = 3; i < cube.size(); i += 4) cube[i] = 0.5f;
    const auto copy = cube;
    const auto out = LUTStats::smoothed(cube, 17, 60);
    EXPECT_EQ(cube, copy);
    for (std::size_t i = 3; i < out.size(); i += 4) ASSERT_EQ(out[i], 0.5f);
}

TEST(LUTStatsSmoothing, NoAmountReturnsTheValuesAndATinyOneOnlyClamps) {
    const auto over = bakeOf(17, [](const Vec3& c) { return Vec3{c[0] * 1.3 - 0.1, c[1], c[2]}; });
    EXPECT_EQ(LUTStats::smoothed(over, 17, 0), over);
    EXPECT_EQ(LUTStats::smoothed(over, 17, -5), over);
    // σ = 0.01 × 1.8 × 16 / 32 = 0.009 grid steps: below the blur's threshold.
    const auto tiny = LUTStats::smoothed(over, 17, 1);
    for (std::size_t i = 0; i < over.size(); ++i) {
        const float want = i % 4 == 3 ? over[i] : std::clamp(over[i], 0.0f, 1.0f);
        ASSERT_NEAR(tiny[i], want, 1e-6) << i;
    }
}

// Judged against a reference, a table is measured by how it differs from that: against the
// identity exactly as on its own; against itself it changes nothing and clips nothing.
TEST(LUTStats, AgainstAReferenceTheTableIsJudgedByItsDifference) {
    const std::vector<std::pair<const char*, Fn>> cubes{
        {"jump", jump},
        {"warm", [](const Vec3& c) { return Vec3{c[0] * 0.9 + 0.08, c[1], c[2] * 0.85}; }},
        {"black", [](const Vec3&) { return Vec3{0, 0, 0}; }},
        {"over", [](const Vec3& c) { return Vec3{c[0] * 1.3 - 0.1, c[1], c[2]}; }},
    };
    for (const auto& [name, f] : cubes) {
        SCOPED_TRACE(name);
        const auto cube = bakeOf(17, f);
        const LUTStats alone = LUTStats::analyse(cube, 17), withIdentity = LUTStats::analyse(cube, 17, identityCube(17));
        EXPECT_NEAR(withIdentity.meanShift, alone.meanShift, 1e-6);
        EXPECT_NEAR(withIdentity.greyCast, alone.greyCast, 1e-9);
        EXPECT_EQ(withIdentity.breaks, alone.breaks);
        EXPECT_NEAR(withIdentity.roughness, alone.roughness, 1e-4);
        EXPECT_EQ(withIdentity.clipped, alone.clipped);
        EXPECT_EQ(LUTStats::analyse(cube, 17, {}), alone) << "no reference is the identity";
        const LUTStats self = LUTStats::analyse(cube, 17, cube);
        EXPECT_LT(self.meanShift, 1e-9);
        EXPECT_EQ(self.clipped, 0);
        const auto smoothSelf = LUTStats::smoothed(cube, 17, 80, cube);
        for (std::size_t i = 0; i < cube.size(); ++i) ASSERT_NEAR(smoothSelf[i], std::clamp(cube[i], 0.0f, 1.0f), 1e-6);
    }
    // A steep curve that is the reference's own makes no jump; a step on top of it does, where
    // the reference shows the colour.
    auto steep = [](const Vec3& c) {
        auto s = [](double v) { return std::clamp((v - 0.35) * 4.5, 0.0, 1.0); };
        return Vec3{s(c[0]), s(c[1]), s(c[2])};
    };
    const auto reference = bakeOf(33, steep);
    EXPECT_GT(LUTStats::analyse(reference, 33).breaks, 0) << "as a display table it would be banding";
    const LUTStats judged = LUTStats::analyse(reference, 33, reference);
    EXPECT_EQ(judged.breaks, 0);
    EXPECT_FALSE(judged.warns(LUTMeasure::clipped));
    const auto stepped = bakeOf(33, [&](const Vec3& c) {
        Vec3 v = steep(c);
        if (c[0] > 0.40 && c[0] < 0.44) v[0] += 0.5;  // where the reference shows the colour
        return v;
    });
    EXPECT_GT(LUTStats::analyse(stepped, 33, reference).breaks, 0);
}

// A cube written by another tool reads and measures: OpenColorIO's baker, where installed.
TEST(LUTStats, ACubeBakedByOpenColorIO) {
    const QString baker = QStandardPaths::findExecutable("ociobakelut");
    if (baker.isEmpty()) GTEST_SKIP() << "ociobakelut is not installed";
    QTemporaryDir dir;
    const auto jumpCube = bakeOf(17, jump);
    LookLibrary::writeCube(jumpCube, 17, "jump", dir.filePath("in.cube").toStdString());
    const QString file = dir.filePath("baked.cube");
    QProcess p;
    p.start(baker, {"--lut", dir.filePath("in.cube"), "--format", "resolve_cube", "--cubesize", "17", file});
    ASSERT_TRUE(p.waitForFinished(30000));
    if (p.exitCode() != 0) GTEST_SKIP() << "ociobakelut could not bake: " << p.readAllStandardError().toStdString();
    const auto data = LookLibrary::parseCube(file.toStdString());
    ASSERT_EQ(data.size, 17);
    const auto s = LUTStats::analyse(data.values, data.size);
    EXPECT_GT(s.breaks, 0);
    EXPECT_LT(LUTStats::analyse(LUTStats::smoothed(data.values, 17, 80), 17).roughness, s.roughness);
}

}  // namespace
}  // namespace lut_stats_test
}  // namespace k58
