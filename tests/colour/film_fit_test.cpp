#include "colour/film_fit.h"

#include "colour/cube_sampler.h"
#include "platform/pixel_maths.h"
#include "support/cube_checks.h"

#include <algorithm>
#include <cmath>
#include <functional>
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

TEST(FilmFit, CurvePointsSitAtTheirBinsMedianInput) {
    // The same colours, every channel's values clumped just above a bin's lower edge: the
    // curve still follows the diagonal there (a point at the bin's centre would put it
    // half a bin, about 0.02, too low).
    std::mt19937 random(5);
    std::uniform_int_distribution<int> bin(2, 21);
    std::vector<ColourPair> pairs;
    for (int i = 0; i < 3000; ++i) {
        Vec3 d;
        for (double& v : d) v = bin(random) / 24.0 + 0.002;
        pairs.push_back({d, d});
    }
    const GlobalModel model = GlobalModel::fit(pairs);
    for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(model.curves[c].has_value()) << c;
        for (int j = 2; j <= 21; ++j) {
            const double x = j / 24.0 + 0.002;
            EXPECT_NEAR(model.apply({x, x, x})[c], x, 0.004) << "channel " << c << " bin " << j;
        }
    }
}

namespace {

Vec3 encodedOfLab(const Vec3& lab) { return CS::toEncoded(CS::fromOKLab(lab)); }
Vec3 labOfEncoded(const Vec3& e) { return CS::toOKLab(CS::toLinear(e)); }

// Pairs of colours within hues h0…h1 (degrees, OKLab), a fifth of them greys, each paired
// with what `camera` makes of it.
template <class F>
std::vector<ColourPair> huePairs(double h0, double h1, const F& camera, std::uint32_t seed = 2) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<ColourPair> out;
    while (out.size() < 1500) {
        const bool grey = out.size() % 5 == 0;
        const double L = 0.3 + 0.55 * u(random), C = grey ? 0.01 * u(random) : 0.03 + 0.09 * u(random);
        const double h = (h0 + (h1 - h0) * u(random)) * M_PI / 180;
        const Vec3 d = encodedOfLab({L, C * std::cos(h), C * std::sin(h)});
        if (*std::min_element(d.begin(), d.end()) < 0.02 || *std::max_element(d.begin(), d.end()) > 0.98) continue;
        out.push_back({d, camera(d)});
    }
    return out;
}

// Warm hues pushed in chroma and turned toward yellow; every other hue left as it is.
Vec3 warmTwist(const Vec3& encoded) {
    const Vec3 lab = labOfEncoded(encoded);
    const double C = std::hypot(lab[1], lab[2]), h = std::atan2(lab[2], lab[1]);
    const double warm = std::exp(-std::pow((h - 0.9) / 0.4, 2));
    const double C2 = C * (1 + 0.3 * warm), h2 = h + 0.15 * warm;
    return encodedOfLab({lab[0], C2 * std::cos(h2), C2 * std::sin(h2)});
}

Vec3 predicted(const GlobalModel& model, const Residual& residual, const Vec3& c) {
    const Vec3 m = model.apply(c), r = residual.sample(c);
    return {clamp01(m[0] + r[0]), clamp01(m[1] + r[1]), clamp01(m[2] + r[2])};
}

double okDistance(const Vec3& a, const Vec3& b) {
    const Vec3 x = labOfEncoded(a), y = labOfEncoded(b);
    return std::hypot(x[0] - y[0], x[1] - y[1], x[2] - y[2]);
}

}  // namespace

TEST(FilmFit, ACameraFitKeepsWhatCarriesOverBetweenHues) {
    const Mat3 mix = Mat3::fromRows({0.9, 0.12, -0.02}, {0.04, 0.9, 0.06}, {0.0, 0.1, 0.9});
    const auto mixed = [&](const Vec3& d) { return CS::toEncoded(mix * CS::toLinear(d)); };
    // Colours the pairs of the warm cases never held: blues, greens, a purple.
    const Vec3 far[] = {encodedOfLab({0.6, -0.03, -0.09}), encodedOfLab({0.55, -0.09, 0.05}),
                        encodedOfLab({0.5, 0.06, -0.08})};
    struct Case {
        const char* what;
        std::vector<ColourPair> pairs;
        std::function<Vec3(const Vec3&)> truth;  // what a far colour should become
        double matrixAtLeast, matrixAtMost;
        double tolerance;  // of the OKLab distance at the far colours
    };
    const auto same = [](const Vec3& c) { return c; };
    const Case cases[] = {
        {"a matrix difference learnt on every hue", huePairs(0, 360, mixed), mixed, 0.5, 1, 0.012},
        {"a matrix difference learnt on warm hues", huePairs(20, 100, mixed), mixed, 0.5, 1, 0.02},
        {"a twist of warm hues learnt on warm hues", huePairs(20, 100, warmTwist), same, 0, 0.25, 0.006},
        {"one hue range: nothing to check it against", huePairs(35, 55, mixed), same, 0, 0, 0.002},
    };
    for (const Case& c : cases) {
        const CameraFit fit = fitCamera(c.pairs);
        EXPECT_GE(fit.matrixShare, c.matrixAtLeast) << c.what;
        EXPECT_LE(fit.matrixShare, c.matrixAtMost) << c.what;
        for (const Vec3& colour : far)
            EXPECT_LT(okDistance(predicted(fit.model, fit.residual, colour), c.truth(colour)), c.tolerance) << c.what;
        // On the colours it was learnt from it stays close.
        std::vector<Vec3> looked, plain;
        for (const ColourPair& p : c.pairs) {
            looked.push_back(predicted(fit.model, fit.residual, p.digital));
            plain.push_back(p.digital);
        }
        EXPECT_LT(colourError(c.pairs, looked), 0.5 * colourError(c.pairs, plain)) << c.what;
    }
    // The single global fit carries the warm twist into the far hues.
    const auto warm = huePairs(20, 100, warmTwist);
    const GlobalModel global = GlobalModel::fit(warm);
    const Residual residual = residualGrid(warm, global);
    double moved = 0;
    for (const Vec3& colour : far) moved = std::max(moved, okDistance(predicted(global, residual, colour), colour));
    EXPECT_GT(moved, 0.006);
}
