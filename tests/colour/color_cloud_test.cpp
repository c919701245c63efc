// The colour cloud's colour maths and grid lookups.
#include "colour/color_cloud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace k58;

namespace color_cloud_test {
namespace {

// Each sample carries its own index as its first value, so a mean over some samples tells which
// ones were read.
ColorCloud grid(int w, int h) {
    ColorCloud c;
    c.width = w, c.height = h;
    for (int i = 0; i < w * h; ++i) c.input.push_back({double(i), 0, 1});
    return c;
}

}  // namespace

TEST(ColorCloud, LabOfEncodedP3) {
    struct Case {
        Vec3 p3;
        Vec3 lab;
    };
    // Greys must come out with no a or b. Encoded 0.5 is about 0.214 in linear light, and its cube
    // root is about 0.598.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{1, 1, 1}, {1, 0, 0}},
        {{0.5, 0.5, 0.5}, {0.5981, 0, 0}},
    };
    for (const auto& k : cases) {
        Vec3 lab = ColorCloud::lab(k.p3);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(lab[i], k.lab[i], 2e-4) << k.p3[0];
    }
    // P3 red lies outside sRGB: its sRGB green is negative, and the colour keeps it.
    Vec3 red = ColorCloud::lab({1, 0, 0});
    EXPECT_GT(std::hypot(red[1], red[2]), ColorCloud::lab({0.9, 0.1, 0.1})[1]);
    Vec3 negative = ColorCloud::lab({-0.2, 0.5, 0.5});
    EXPECT_TRUE(std::isfinite(negative[0]) && std::isfinite(negative[1]));
    EXPECT_LT(negative[1], 0);
}

// The cloud's many samples take the quicker power and cube root: the same colours to within
// a couple of units in the last place, negative, tiny and out-of-range values included.
TEST(ColorCloud, QuickLabAgreesWithLab) {
    // Several values lie close to 0.04045, where the encoding curve changes from its straight part
    // to the power, so both versions must switch at the same place.
    const Vec3 cases[] = {{0, 0, 0},          {1, 1, 1},       {0.5, 0.25, 0.75}, {1, 0, 0},
                          {-0.2, 0.5, 0.5},   {1.3, -0.4, 0.9}, {1e-6, 0.04, 0.0405}, {0.04045, 0.04046, 2},
                          {1e-300, 0.9, 0.1}, {0.3, 0.3, 0.3}};
    for (const Vec3& p3 : cases) {
        const Vec3 exact = ColorCloud::lab(p3), quick = ColorCloud::labFast(p3);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(quick[i], exact[i], 1e-13) << p3[0] << " " << p3[1] << " " << p3[2];
    }
}

TEST(ColorCloud, PackClampsAndRounds) {
    // The bytes from the top are alpha, blue, green, red. 1.2 clamps to FF, -0.1 to 00, and 0.5 *
    // 255 = 127.5 rounds up to 80 hex.
    EXPECT_EQ(ColorCloud::pack({1.2, -0.1, 0.5}), 0xFF8000FFu);
    // NaN packs as 0; a plain clamp would let it through, and converting it to an integer is
    // undefined.
    EXPECT_EQ(ColorCloud::pack({NAN, 1, 0}), 0xFF00FF00u);
    EXPECT_EQ(ColorCloud::pack({0, 0, 1}), 0xFFFF0000u);
}

TEST(ColorCloud, GridLookups) {
    ColorCloud big = grid(420, 280);
    // 0.5 * 419 = 209.5 rounds to column 210 and 0.5 * 279 = 139.5 to row 140, so the index is 140
    // * 420 + 210 = 59010.
    EXPECT_EQ(big.index({0.5, 0.5}), 59010);
    EXPECT_EQ(big.index({0, 1}), 117180);
    EXPECT_EQ(big.index({-3, 9}), 117180);
    // NaN has no nearest sample, so there is no index, while points outside the grid are clamped
    // to its edge as above.
    EXPECT_FALSE(big.index({NAN, 0.5}));
    // A grid one sample wide or high gives no index at all, even for a point within it.
    EXPECT_FALSE(grid(1, 5).index({0.5, 0.5}));
    EXPECT_FALSE(grid(5, 1).index({0.5, 0.5}));
    for (int i : {0, 419, 59010, 117599}) EXPECT_EQ(big.index(big.point(i)), i);
    EXPECT_EQ(grid(1, 4).point(3).y, 1);

    // The mean of 4 samples at a corner, 6 on an edge and 9 inside.
    ColorCloud small = grid(4, 3);
    struct Case {
        Point at;
        double mean;
    };
    // The third point: 0.34 * 3 = 1.02 gives column 1 and 0.5 * 2 = 1 gives row 1, so columns 0 to
    // 2 of all three rows are averaged. At the border the neighbours outside the grid are left out
    // of the count.
    for (const auto& k : {Case{{0, 0}, (0 + 1 + 4 + 5) / 4.0}, Case{{0.5, 0}, (1 + 2 + 3 + 5 + 6 + 7) / 6.0},
                          Case{{0.34, 0.5}, (0 + 1 + 2 + 4 + 5 + 6 + 8 + 9 + 10) / 9.0}}) {
        auto m = small.inputAround(k.at);
        ASSERT_TRUE(m);
        EXPECT_DOUBLE_EQ((*m)[0], k.mean);
        EXPECT_DOUBLE_EQ((*m)[2], 1);
    }
    EXPECT_FALSE(ColorCloud{}.inputAround({0.5, 0.5}));
}

TEST(ColorCloud, Histograms) {
    auto empty = ColorCloud::histograms({});
    ASSERT_EQ(empty.size(), 3u);
    EXPECT_EQ(empty[0].size(), 72u);
    EXPECT_EQ(empty[1].size(), 40u);
    EXPECT_EQ(empty[2].size(), 40u);
    EXPECT_EQ(empty[0][0], 0);

    // Just short of a full turn: with 72 bins of 5 degrees, 359.9 falls in the last one, 71.
    const double r = 359.9 * M_PI / 180;
    // Bins hold the square root of their share of the fullest bin. Lightness 0.5 occurs twice and
    // 1 once, hence sqrt(1/2) for the latter. The NaN sample must be skipped: counted as chroma 0,
    // it would make that bin hold two and bring h[2][39] down from 1.
    auto h = ColorCloud::histograms({{1, 0, 0}, {0.5, 0.4 * std::cos(r), 0.4 * std::sin(r)}, {0.5, 0.02, 0}, {NAN, 0, 0}});
    EXPECT_DOUBLE_EQ(h[0][71], 1);               // chroma 0.4 counts fully
    EXPECT_NEAR(h[0][0], std::sqrt(0.2), 1e-12);  // the grey hardly counts
    EXPECT_DOUBLE_EQ(h[1][39], std::sqrt(0.5));   // L = 1 lands in the last bin
    EXPECT_DOUBLE_EQ(h[1][20], 1);
    EXPECT_DOUBLE_EQ(h[2][39], 1);  // chroma above 0.3 in the last bin, as full as the grey bins
}

TEST(ColorCloud, TableLookup) {
    const int n = 33;
    std::vector<float> identity(4 * n * n * n);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Red is the fastest index and blue the slowest, four floats to a node. Green is
                // halved so that a lookup which ignored the table would show: 0.8 has to come back
                // as 0.4.
                float* p = &identity[4 * ((b * n + g) * n + r)];
                p[0] = float(r) / (n - 1), p[1] = float(g) / (n - 1) * 0.5f, p[2] = float(b) / (n - 1), p[3] = 1;
            }
    Vec3 out = ColorCloud::lookup({0.3, 0.8, 1.4}, &identity);
    EXPECT_NEAR(out[0], 0.3, 1e-6);
    EXPECT_NEAR(out[1], 0.4, 1e-6);
    EXPECT_NEAR(out[2], 1, 1e-6);
    // Without a table the colour is only clamped to 0 to 1.
    Vec3 bare = ColorCloud::lookup({-0.2, 0.5, 1.5}, nullptr);
    EXPECT_EQ(bare, (Vec3{0, 0.5, 1}));
}

TEST(ColorCloud, ParallelMapKeepsOrder) {
    // A short list, a power of two, and an odd count that can't be split into an even number of
    // equal parts, so a lost or misplaced remainder would show.
    for (std::size_t n : {std::size_t(10), std::size_t(4096), std::size_t(10001)}) {
        std::vector<Vec3> items(n);
        for (std::size_t i = 0; i < n; ++i) items[i] = {double(i), 0, 0};
        auto out = parallelMap(items, [](const Vec3& v) { return int(v[0]) * 2; });
        ASSERT_EQ(out.size(), n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], int(i) * 2);
    }
}

// A cloud's copies share their colours until one writes: every way of writing leaves the
// other holders' colours as they were.
TEST(ColorCloud, CopiesShareColoursUntilOneWrites) {
    const std::vector<Vec3> start{{0.1, 0, 0}, {0.2, 0, 0}, {0.3, 0, 0}};
    struct Case {
        const char* name;
        std::function<void(CloudColumn<Vec3>&)> write;
        std::vector<Vec3> expect;
    };
    const std::vector<Case> cases{
        {"one colour", [](CloudColumn<Vec3>& c) { c[1] = {0.9, 0, 0}; }, {{0.1, 0, 0}, {0.9, 0, 0}, {0.3, 0, 0}}},
        {"a colour added", [](CloudColumn<Vec3>& c) { c.push_back({0.4, 0, 0}); },
         {{0.1, 0, 0}, {0.2, 0, 0}, {0.3, 0, 0}, {0.4, 0, 0}}},
        {"fewer colours", [](CloudColumn<Vec3>& c) { c.resize(1); }, {{0.1, 0, 0}}},
        {"all colours alike", [](CloudColumn<Vec3>& c) { c.assign(2, Vec3{0.5, 0, 0}); }, {{0.5, 0, 0}, {0.5, 0, 0}}},
        {"each colour in a loop",
         [](CloudColumn<Vec3>& c) {
             // Taking elements by reference from a non-const column counts as writing, so the
             // column must have its own colours before the loop starts.
             for (Vec3& v : c) v[1] = 1;
         },
         {{0.1, 1, 0}, {0.2, 1, 0}, {0.3, 1, 0}}},
        {"through edit", [](CloudColumn<Vec3>& c) { c.edit().pop_back(); }, {{0.1, 0, 0}, {0.2, 0, 0}}},
        {"new colours", [](CloudColumn<Vec3>& c) { c = {{0.7, 0, 0}}; }, {{0.7, 0, 0}}},
        {"none", [](CloudColumn<Vec3>& c) { c.clear(); }, {}},
    };
    for (const Case& t : cases) {
        const CloudColumn<Vec3> original(start);
        // Two copies, because a write through one has to leave both the original and the other
        // copy alone, with those two still sharing.
        CloudColumn<Vec3> copy = original, untouched = original;
        EXPECT_TRUE(copy.sameAs(original)) << t.name;
        t.write(copy);
        EXPECT_EQ(original.values(), start) << t.name;
        EXPECT_EQ(copy.values(), t.expect) << t.name;
        EXPECT_FALSE(copy.sameAs(original)) << t.name;
        EXPECT_TRUE(untouched.sameAs(original)) << t.name;
        // Equality goes by the colours, whereas sameAs asks whether the storage is shared.
        EXPECT_EQ(copy == original, t.expect == start) << t.name;
    }
    // Equal colours held apart are equal, not the same.
    const CloudColumn<Vec3> a(start), b(start);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.sameAs(b));
    EXPECT_TRUE(CloudColumn<Vec3>{}.empty());
    // A column that never had storage equals one built from an empty list.
    EXPECT_TRUE(CloudColumn<Vec3>{} == CloudColumn<Vec3>(std::vector<Vec3>{}));
}
}  // namespace color_cloud_test
