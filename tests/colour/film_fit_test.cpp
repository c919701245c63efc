#include "colour/film_fit.h"

#include "colour/cube_sampler.h"
#include "support/cube_checks.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace k58;
using namespace k58::FilmCalibration;

namespace {

// Digital colours spread over the cube, each paired with the film colour `film` gives.
template <class F>
std::vector<ColourPair> pairsOf(std::size_t count, const F& film, std::uint32_t seed = 1) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.02, 0.98);
    std::vector<ColourPair> out;
    for (std::size_t i = 0; i < count; ++i) {
        const Vec3 d{unit(random), unit(random), unit(random)};
        out.push_back({d, film(d)});
    }
    return out;
}

// The mean and the largest channel error of the model over the pairs.
std::pair<double, double> errors(const GlobalModel& model, const std::vector<ColourPair>& pairs) {
    double worst = 0, sum = 0;
    for (const ColourPair& p : pairs) {
        const Vec3 m = model.apply(p.digital);
        for (int c = 0; c < 3; ++c) {
            worst = std::max(worst, std::fabs(m[c] - p.film[c]));
            sum += std::fabs(m[c] - p.film[c]);
        }
    }
    return {sum / double(3 * pairs.size()), worst};
}

}  // namespace

TEST(FilmFit, Solve4EliminatesWithPivoting) {
    using M = std::array<std::array<double, 4>, 4>;
    struct Case {
        const char* what;
        M matrix;
        std::array<double, 4> rhs;
        std::optional<std::array<double, 4>> solution;
    };
    const Case cases[] = {
        {"identity", M{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {1, 2, 3, 4}, {{1, 2, 3, 4}}},
        {"a zero on the diagonal needs a row swap", M{{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 4}}},
         {5, 6, 2, 8}, {{6, 5, 1, 2}}},
        {"a full system", M{{{4, 1, 0, 1}, {1, 3, 1, 0}, {0, 1, 2, 1}, {1, 0, 1, 5}}}, {9, 9, 9, 18}, {{1, 2, 2, 3}}},
        {"singular", M{{{1, 2, 0, 0}, {2, 4, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {1, 2, 3, 4}, std::nullopt},
        {"all zero", M{}, {0, 0, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto x = GlobalModel::solve4(c.matrix, c.rhs);
        ASSERT_EQ(x.has_value(), c.solution.has_value()) << c.what;
        for (int i = 0; x && i < 4; ++i) EXPECT_NEAR((*x)[i], (*c.solution)[i], 1e-12) << c.what << " x" << i;
    }
}

TEST(FilmFit, IsotonicPoolsAdjacentViolators) {
    struct Case {
        std::vector<double> values, weights, expected;
    };
    const Case cases[] = {
        {{0.2, 0.1, 0.3}, {1, 1, 1}, {0.15, 0.15, 0.3}},
        {{0.2, 0.1}, {3, 1}, {0.175, 0.175}},
        {{0.1, 0.2, 0.3}, {1, 1, 1}, {0.1, 0.2, 0.3}},
        {{0.3, 0.2, 0.1}, {1, 1, 1}, {0.2, 0.2, 0.2}},
        {{0.1, 0.5, 0.2, 0.2, 0.6}, {1, 1, 1, 1, 1}, {0.1, 0.3, 0.3, 0.3, 0.6}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        const auto out = GlobalModel::isotonic(c.values, c.weights);
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-12) << i;
    }
}

TEST(FilmFit, GlobalModelCapturesTheResponse) {
    struct Case {
        const char* what;
        std::function<Vec3(const Vec3&)> film;
        double tolerance;  // of the mean error
    };
    const Mat3 mix = Mat3::fromRows({0.8, 0.15, 0.05}, {0.1, 0.75, 0.15}, {0.05, 0.1, 0.85});
    const Case cases[] = {
        {"the same colours", [](const Vec3& d) { return d; }, 0.003},
        {"a curve per channel",
         [](const Vec3& d) { return Vec3{std::pow(d[0], 0.7), std::pow(d[1], 1.0), std::pow(d[2], 1.5)}; }, 0.004},
        {"mixed channels with an offset",
         [&](const Vec3& d) {
             const Vec3 v = mix * d;
             return Vec3{v[0] + 0.03, v[1] + 0.02, v[2] + 0.01};
         },
         0.003},
    };
    for (const Case& c : cases) {
        const auto pairs = pairsOf(3000, c.film);
        const GlobalModel model = GlobalModel::fit(pairs);
        // Within a fraction of a bin (1/24) everywhere, far closer on the whole.
        const auto [mean, worst] = errors(model, pairs);
        EXPECT_LT(mean, c.tolerance) << c.what;
        EXPECT_LT(worst, 0.04) << c.what;
        for (int ch = 0; ch < 3; ++ch) EXPECT_TRUE(model.curves[ch].has_value()) << c.what << " channel " << ch;
    }
    // Mixing is the matrix's work: the curves are then nearly straight.
    const GlobalModel mixed = GlobalModel::fit(pairsOf(3000, [&](const Vec3& d) { return mix * d; }));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(mixed.matrix(r, c), mix(r, c), 0.01) << r << "," << c;
    // The same colours: a matrix close to the identity and diagonal curves.
    const GlobalModel same = GlobalModel::fit(pairsOf(3000, [](const Vec3& d) { return d; }));
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(same.matrix(r, c), r == c ? 1 : 0, 0.005);
        EXPECT_NEAR(same.offset[r], 0, 0.005);
        for (double x : {0.1, 0.5, 0.9}) EXPECT_NEAR(same.curves[r]->value(x), x, 0.01);
    }
}

TEST(FilmFit, ChannelsWithoutEnoughBinsOrSolutionPassThrough) {
    // Film blue is constant: every prediction falls in one bin, so blue has no curve.
    const auto flatBlue = pairsOf(500, [](const Vec3& d) { return Vec3{d[0], d[1], 0.5}; });
    const GlobalModel model = GlobalModel::fit(flatBlue);
    EXPECT_TRUE(model.curves[0].has_value());
    EXPECT_FALSE(model.curves[2].has_value());
    EXPECT_NEAR(model.apply({0.2, 0.3, 0.9})[2], 0.5, 0.01);

    // No pairs: no bin is filled, so no channel has a curve.
    const GlobalModel none = GlobalModel::fit({});
    for (int ch = 0; ch < 3; ++ch) EXPECT_FALSE(none.curves[ch].has_value());

    // Beyond 0…1 a channel without a curve keeps its value.
    GlobalModel straight;
    straight.offset = {0.3, 0, -0.2};
    const Vec3 out = straight.apply({0.9, 0.5, 0.1});
    EXPECT_NEAR(out[0], 1.2, 1e-12);
    EXPECT_NEAR(out[2], -0.1, 1e-12);
}

TEST(FilmFit, ResidualGridSmoothsWhatTheModelMisses) {
    const GlobalModel identity;
    // One pair at lattice point (8, 8, 8) off by +0.05 in red: Σw·r / (Σw + 3) with w = 1.
    const std::vector<ColourPair> one{{{0.5, 0.5, 0.5}, {0.55, 0.5, 0.5}}};
    const Residual r1 = residualGrid(one, identity);
    ASSERT_EQ(r1.grid.size(), 4u * 17 * 17 * 17);
    EXPECT_NEAR(r1.grid[cubeIndex(17, 8, 8, 8)], 0.05 / 4, 1e-7);
    EXPECT_EQ(r1.grid[cubeIndex(17, 8, 8, 8) + 1], 0);
    // A lattice point 0.25 away still gets a little, one 0.3 away nothing.
    EXPECT_GT(r1.grid[cubeIndex(17, 12, 8, 8)], 0);
    EXPECT_EQ(r1.grid[cubeIndex(17, 13, 8, 8)], 0);
    EXPECT_EQ(r1.grid[cubeIndex(17, 0, 0, 0)], 0);
    for (std::size_t i = 3; i < r1.grid.size(); i += 4) ASSERT_EQ(r1.grid[i], 0);

    // Many pairs there outweigh the prior: the correction nears the whole residual.
    const std::vector<ColourPair> many(400, one[0]);
    EXPECT_NEAR(residualGrid(many, identity).sample({0.5, 0.5, 0.5})[0], 0.05 * 400 / 403, 1e-6);
    // Pairs the model already explains leave nothing.
    const auto same = pairsOf(1000, [](const Vec3& d) { return d; });
    const Residual none = residualGrid(same, identity);
    for (std::size_t i = 0; i < none.grid.size(); ++i) ASSERT_EQ(none.grid[i], 0);
}

TEST(FilmFit, LookCubeIsClampedAndOpaque) {
    GlobalModel bright;
    bright.matrix = Mat3::fromRows({1.6, 0, 0}, {0, 1.6, 0}, {0, 0, 1.6});
    bright.offset = {-0.2, -0.2, -0.2};
    ASSERT_NO_FATAL_FAILURE(test::expectCubeInRange(lookCube(bright, residualGrid({}, bright)), 33));
}

TEST(FilmFit, ErrorMeasureAndMedianLuma) {
    struct Case {
        const char* what;
        Vec3 predicted, film;
        double error;
    };
    const Case cases[] = {
        {"equal", {0.3, 0.6, 0.2}, {0.3, 0.6, 0.2}, 0},
        {"black for white", {0, 0, 0}, {1, 1, 1}, 100},
        {"mid grey for white", {0.5, 0.5, 0.5}, {1, 1, 1}, 100 * (1 - std::cbrt(CS::toLinear(0.5)))},
    };
    for (const Case& c : cases) EXPECT_NEAR(colourError({{{0, 0, 0}, c.film}}, {c.predicted}), c.error, 1e-6) << c.what;
    // The mean over the pairs.
    EXPECT_NEAR(colourError({{{}, {1, 1, 1}}, {{}, {1, 1, 1}}}, {{0, 0, 0}, {1, 1, 1}}), 50, 1e-6);
    EXPECT_EQ(colourError({}, {}), 0);

    // The element at count / 2 of the ascending lumas.
    EXPECT_NEAR(medianLuma({{1, 1, 1}, {0, 0, 0}}), 1, 1e-9);
    EXPECT_NEAR(medianLuma({{0, 0, 0}, {0.5, 0.5, 0.5}, {1, 1, 1}}), CS::toLinear(0.5), 1e-9);
    EXPECT_NEAR(medianLuma({{0, 1, 0}}), CS::lumaSRGB[1], 1e-9);
    EXPECT_EQ(medianLuma({}), 0);

    // Exposure in light, clamped when encoded again.
    const Vec3 twice = exposed({0.5, 0.8, 0.1}, 2);
    EXPECT_NEAR(twice[0], CS::toEncoded(2 * CS::toLinear(0.5)), 1e-12);
    EXPECT_EQ(twice[1], 1);
}
