#include "colour/lut_builder.h"

#include "colour/color_bands.h"
#include "colour/cube_sampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

// Counts every allocation in this test binary, so a bake can show it allocates nothing per
// lattice point.
namespace {
std::atomic<long> allocationCount{0};
// Allocations made by this thread: pool workers finishing earlier work elsewhere in the
// process cannot disturb it.
thread_local long threadAllocationCount = 0;
}

// Both forms of new are replaced, so every block the standard library takes (std::stable_sort
// asks with nothrow) comes from malloc and goes back to free: no mismatch for AddressSanitizer.
void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocationCount;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocationCount;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace k58 {
namespace lut_builder_test {
namespace {

Vec3 identity(const Vec3& c) { return c; }

// A grade heavy enough to exercise the conversions: P3 → OKLCh, chroma and hue moves by band,
// skin kept, back to P3.
Vec3 heavyGrade(const Vec3& c) {
    Vec3 lch = encodedToLCh(c, CS::p3ToSRGB);
    const BandWeights w = bandWeights(lch[2]);
    const double k = skinLikeness(lch);
    lch[1] *= 1.0 + 0.4 * (w[0] + w[5]) * (1 - k);
    lch[2] = std::fmod(lch[2] + 12 * w[3] + 360, 360.0);
    lch[0] = lch[0] + 0.05 * std::sin(6.28 * lch[0]);
    return lchToEncoded(lch, CS::srgbToP3);
}

const float* entry(const std::vector<float>& cube, int n, int r, int g, int b) {
    return cube.data() + cubeIndex(n, r, g, b);
}

TEST(LUTBuilder, IdentityBakeHoldsTheLattice) {
    for (int n : {2, 5, 17}) {
        const std::vector<float> cube = LUTBuilder::bake(n, identity);
        ASSERT_EQ(cube.size(), std::size_t(4 * n * n * n));
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r) {
                    const float* e = entry(cube, n, r, g, b);
                    EXPECT_EQ(e[0], float(double(r) / (n - 1)));
                    EXPECT_EQ(e[1], float(double(g) / (n - 1)));
                    EXPECT_EQ(e[2], float(double(b) / (n - 1)));
                    EXPECT_EQ(e[3], 1.0f);
                }
        const ColourCube sampler{n, cube};
        const Vec3 s = sampler.sample({0.31, -0.2, 1.7});
        EXPECT_NEAR(s[0], 0.31, 1e-6);
        EXPECT_EQ(s[1], 0.0);
        EXPECT_EQ(s[2], 1.0);
    }
}

TEST(LUTBuilder, EntryOrderIsRedFastest) {
    const int n = 6;
    auto f = [](const Vec3& c) { return Vec3{c[0] * 10 + c[1], c[1] * c[2] - 3, c[2] + 0.5}; };
    const std::vector<float> cube = LUTBuilder::bake(n, f);
    const Vec3 want = f({1.0 / (n - 1), 2.0 / (n - 1), 3.0 / (n - 1)});
    const float* e = cube.data() + 4 * (1 + n * (2 + n * 3));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(e[c], float(want[c]));
}

TEST(LUTBuilder, BakeStoresValuesAsReturned) {
    const std::vector<float> cube = LUTBuilder::bake(3, [](const Vec3& c) { return Vec3{c[0] * 4 - 2, std::nan(""), 7}; });
    EXPECT_EQ(entry(cube, 3, 0, 0, 0)[0], -2.0f);
    EXPECT_EQ(entry(cube, 3, 2, 0, 0)[0], 2.0f);
    EXPECT_TRUE(std::isnan(entry(cube, 3, 1, 1, 1)[1]));
    EXPECT_EQ(entry(cube, 3, 1, 1, 1)[2], 7.0f);
}

TEST(LUTBuilder, RejectsUnusableSizes) {
    for (int n : {-1, 0, 1, LUTBuilder::maxSize + 1}) EXPECT_THROW(LUTBuilder::bake(n, identity), std::invalid_argument);
    EXPECT_THROW(LUTBuilder::adobeTable(LUTBuilder::bake(2, identity), 2, false, 1), std::invalid_argument);
}

TEST(LUTBuilder, OneThreadAndAllCoresGiveTheSameBits) {
    for (int n : {17, 33}) {
        const std::vector<float> one = LUTBuilder::bake(n, heavyGrade, 1);
        const std::vector<float> all = LUTBuilder::bake(n, heavyGrade);
        const std::vector<float> two = LUTBuilder::bake(n, heavyGrade, 2);
        ASSERT_EQ(one.size(), all.size());
        EXPECT_EQ(std::memcmp(one.data(), all.data(), one.size() * sizeof(float)), 0) << n;
        EXPECT_EQ(std::memcmp(one.data(), two.data(), one.size() * sizeof(float)), 0) << n;
    }
    const std::vector<Vec3> tableOne = LUTBuilder::adobeTable(LUTBuilder::bake(9, heavyGrade), 9, false, 32, 1);
    const std::vector<Vec3> tableAll = LUTBuilder::adobeTable(LUTBuilder::bake(9, heavyGrade), 9, false, 32);
    EXPECT_TRUE(tableOne == tableAll);
}

TEST(LUTBuilder, BakeAllocatesNothingPerLatticePoint) {
    auto allocationsOf = [](int n, int threads) {
        const long before = allocationCount.load();
        const std::vector<float> cube = LUTBuilder::bake(n, heavyGrade, threads);
        return allocationCount.load() - before;
    };
    auto ownAllocationsOf = [](int n) {
        const long before = threadAllocationCount;
        const std::vector<float> cube = LUTBuilder::bake(n, heavyGrade, 1);
        return threadAllocationCount - before;
    };
    allocationsOf(9, 0);  // let the pool start its workers
    // On one thread the count is the same for 9³ and 33³ points: the buffer and the slice task.
    const long small = ownAllocationsOf(9), large = ownAllocationsOf(33);
    EXPECT_EQ(small, large);
    EXPECT_LE(large, 4);
    // On all cores the pool's own bookkeeping may add a little, never one per point or row.
    EXPECT_LT(allocationsOf(33, 0), 33);
}

TEST(LUTBuilder, SmoothBelowThresholdChangesNothing) {
    std::vector<float> cube = LUTBuilder::bake(5, heavyGrade);
    const std::vector<float> before = cube;
    for (double sigma : {0.0, 0.03, 0.05, -1.0, std::nan("")}) {
        LUTBuilder::smooth(cube, 5, sigma);
        EXPECT_EQ(cube, before) << sigma;
    }
}

TEST(LUTBuilder, SmoothUsesSevenTapsAtSigmaOneWithEdgeRepeat) {
    // One bright entry in the red row of an otherwise black cube: the blur spreads it three
    // entries either way along each axis and no further.
    const int n = 9;
    std::vector<float> cube = LUTBuilder::bake(n, [](const Vec3&) { return Vec3{0, 0, 0}; });
    float* spot = cube.data() + cubeIndex(n, 4, 4, 4);
    spot[0] = 1;
    LUTBuilder::smooth(cube, n, 1.0);
    EXPECT_GT(entry(cube, n, 7, 4, 4)[0], 0.0f);
    EXPECT_EQ(entry(cube, n, 8, 4, 4)[0], 0.0f);
    EXPECT_GT(entry(cube, n, 4, 1, 7)[0], 0.0f);
    EXPECT_EQ(entry(cube, n, 4, 0, 4)[0], 0.0f);
    EXPECT_EQ(entry(cube, n, 4, 4, 4)[1], 0.0f);
    for (std::size_t i = 3; i < cube.size(); i += 4) EXPECT_EQ(cube[i], 1.0f);

    // A linear ramp along red stays a ramp inside and flattens at the faces (edge repeated).
    std::vector<float> ramp = LUTBuilder::bake(n, identity);
    LUTBuilder::smooth(ramp, n, 1.0);
    EXPECT_NEAR(entry(ramp, n, 4, 4, 4)[0], 0.5f, 1e-6);
    EXPECT_GT(entry(ramp, n, 0, 4, 4)[0], 0.0f);
    EXPECT_LT(entry(ramp, n, 8, 4, 4)[0], 1.0f);

    // The kernel weights: centre against the neighbour three away.
    std::vector<float> one = LUTBuilder::bake(n, [](const Vec3&) { return Vec3{0, 0, 0}; });
    one[cubeIndex(n, 4, 4, 4)] = 1;
    LUTBuilder::smooth(one, n, 1.0);
    const double ratio = entry(one, n, 7, 4, 4)[0] / entry(one, n, 4, 4, 4)[0];
    EXPECT_NEAR(ratio, std::exp(-4.5), 1e-5);
}

TEST(LUTBuilder, SmoothedBakeClampsAndKeepsUntouchedColours) {
    const int n = 17;
    // The "Colour tab" moves only colours with a strong red channel; the base grade runs past 1.
    auto base = [](const Vec3& c) { return Vec3{c[0] * 1.2, c[1], c[2] - 0.1}; };
    auto all = [&](const Vec3& c) {
        Vec3 v = base(c);
        if (c[0] > 0.75) v[1] += 0.3;
        return v;
    };
    const std::vector<float> plain = LUTBuilder::bakeSmoothed(n, all, base, 0.0);
    EXPECT_EQ(plain, LUTBuilder::bake(n, all));
    EXPECT_GT(*std::max_element(plain.begin(), plain.end()), 1.0f);

    const std::vector<float> smoothed = LUTBuilder::bakeSmoothed(n, all, base, 1.0);
    for (float v : smoothed) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    // Largest step along red in the green channel shrinks.
    auto largestStep = [&](const std::vector<float>& cube) {
        float step = 0;
        for (int r = 1; r < n; ++r) step = std::max(step, std::fabs(entry(cube, n, r, 5, 5)[1] - entry(cube, n, r - 1, 5, 5)[1]));
        return step;
    };
    EXPECT_LT(largestStep(smoothed), largestStep(plain));
    // Far from any change (σ = 2.4 at n = 17 is 1.2 steps, radius 3) the base grade stays.
    const float* far = entry(smoothed, n, 2, 8, 8);
    const Vec3 want = base({2.0 / 16, 0.5, 0.5});
    EXPECT_FLOAT_EQ(far[0], float(want[0]));
    EXPECT_FLOAT_EQ(far[1], float(want[1]));
    EXPECT_FLOAT_EQ(far[2], float(want[2]));
}

TEST(LUTBuilder, ExportSanitisingClampsAndReplacesNonFinite) {
    const int n = 3;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<float> cube = LUTBuilder::bake(n, [&](const Vec3& c) {
        if (c[0] == 0.5 && c[1] == 0.5) return Vec3{std::nan(""), inf, -inf};
        return Vec3{c[0] * 2 - 0.5, c[1], c[2]};
    });
    LUTBuilder::sanitiseForExport(cube, n);
    for (float v : cube) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    const float* bad = entry(cube, n, 1, 1, 2);
    EXPECT_EQ(bad[0], 0.5f);  // NaN takes the lattice value
    EXPECT_EQ(bad[1], 1.0f);
    EXPECT_EQ(bad[2], 0.0f);
    EXPECT_EQ(entry(cube, n, 0, 0, 0)[0], 0.0f);
    EXPECT_EQ(entry(cube, n, 2, 0, 0)[0], 1.0f);
    EXPECT_EQ(entry(cube, n, 1, 0, 0)[0], 0.5f);
}

TEST(LUTBuilder, AdobeTableOfTheIdentityCube) {
    const int n = 33, size = 32;
    const std::vector<float> cube = LUTBuilder::bake(n, identity);
    const std::vector<Vec3> open = LUTBuilder::adobeTable(cube, n, false, size);
    const std::vector<Vec3> mono = LUTBuilder::adobeTable(cube, n, true, size);
    ASSERT_EQ(open.size(), std::size_t(size * size * size));
    int outside = 0, clipped = 0;
    for (int a = 0; a < size; ++a)
        for (int g = 0; g < size; ++g)
            for (int b = 0; b < size; ++b) {
                const Vec3 lattice = {a / 31.0, g / 31.0, b / 31.0};
                const Vec3& got = open[std::size_t((a * size + g) * size + b)];
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], lattice[c], 2e-6) << a << " " << g << " " << b;
                const Vec3 srgb = CS::toEncoded(CS::adobeToSRGB *
                                                Vec3{std::pow(lattice[0], 2.2), std::pow(lattice[1], 2.2), std::pow(lattice[2], 2.2)});
                double excess = 0;
                for (double v : srgb) excess = std::max({excess, -v, v - 1});
                if (excess < 0.01) continue;
                ++outside;
                const Vec3& m = mono[std::size_t((a * size + g) * size + b)];
                if (std::fabs(m[0] - lattice[0]) + std::fabs(m[1] - lattice[1]) + std::fabs(m[2] - lattice[2]) > 1e-4) ++clipped;
            }
    EXPECT_GT(outside, 1000);  // Adobe RGB reaches well past sRGB
    EXPECT_EQ(clipped, outside);
}

TEST(LUTBuilder, AdobeTableNeverPassesNaNOn) {
    const int n = 5;
    std::vector<float> cube = LUTBuilder::bake(n, identity);
    for (std::size_t i = 0; i < cube.size(); i += 12) cube[i] = std::nanf("");
    for (bool mono : {false, true}) {
        for (const Vec3& t : LUTBuilder::adobeTable(cube, n, mono, 8))
            for (double v : t) {
                EXPECT_FALSE(std::isnan(v));
                EXPECT_GE(v, 0.0);
                EXPECT_LE(v, 1.0);
            }
    }
}

}  // namespace
}  // namespace lut_builder_test
}  // namespace k58
