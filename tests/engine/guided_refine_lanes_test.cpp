// The settled runs of a firmed refinement a vector of pixels at a time, at each width: which
// pixels the kernel sets against the pixel-by-pixel test written out here, on lengths that
// leave remainders past every vector, in buffers no longer than the pixels read; and the firmed
// plane the same at every width.
#include "engine/guided_refine.h"
#include "engine/guided_refine_lanes.h"
#include "platform/plane.h"
#include "support/vector_width.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "synthetic_image.h"

using namespace k58;

namespace guided_refine_lanes_test {
namespace {

const int kLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 31};

}  // namespace

K58_AT_EACH_VECTOR_WIDTH(GuidedRefineLanesAtEachWidth);

TEST_P(GuidedRefineLanesAtEachWidth, SettledRunsStopAtTheFirstVectorWithAPixelOutside) {
    const detail::SettledRun lanes = detail::settledRunLanes();
    ASSERT_EQ(lanes == nullptr, width() == cpu::VectorWidth::scalar);
    if (!lanes) return;
    const int v = width() == cpu::VectorWidth::avx512 ? 4 : 2;  // pixels a vector
    constexpr float kWithin = 0.5f, kValue = 0.75f;
    // The pixel `odd` (-1: none) outside the bound by channel c's value `bad`.
    auto check = [&](int n, int odd, int c, float bad) {
        SCOPED_TRACE(testing::Message() << n << " pixels, " << odd << " outside by channel " << c << " at " << bad);
        std::vector<float> guide(4 * std::size_t(n));
        for (std::size_t i = 0; i < guide.size(); ++i)
            guide[i] = i % 4 == 3 ? 9.0f : kWithin * float((i * 37) % 11) / 10.0f;  // alpha is not read
        if (n > 0) guide[0] = kWithin;                                             // at the bound is within
        if (odd >= 0) guide[4 * std::size_t(odd) + std::size_t(c)] = bad;
        std::vector<float> dst(std::size_t(n), -1.0f);
        const int done = lanes(guide.data(), n, kWithin, kValue, dst.data());
        const int settled = odd < 0 ? n : odd;  // the pixel-by-pixel test's run
        EXPECT_EQ(done, settled / v * v);
        for (int x = 0; x < n; ++x) ASSERT_EQ(dst[std::size_t(x)], x < done ? kValue : -1.0f) << x;
    };
    for (const int n : kLengths) {
        check(n, -1, 0, 0);
        for (int odd = 0; odd < n; ++odd)
            for (int c = 0; c < 3; ++c)
                for (const float bad : {0.6f, std::numeric_limits<float>::quiet_NaN()}) check(n, odd, c, bad);
    }
}

// The plane a firmed refinement gives at each width is the scalar one's to the bit, where the
// guide has settled stretches broken by glints, black and NaN: at the working size, and wider
// than it (a working cell then spans several pixels, and stretches run across cells).
TEST_P(GuidedRefineLanesAtEachWidth, TheFirmedPlaneIsTheScalarOnes) {
    for (const auto [w, h] : {std::pair{301, 203}, std::pair{2300, 160}}) {
        const Image guide = test::imageOf(w, h, [&](int x, int y) {
            float v = x < w / 2 ? 0.1f : 0.9f;
            if (x % 37 == 5 && y % 7 == 1) v = 3;
            if (x % 41 == 9 && y % 5 == 3) v = -0.2f;
            if (x % 43 == 11 && y % 3 == 2) v = std::numeric_limits<float>::quiet_NaN();
            return std::array<float, 3>{v, v * 0.95f, v * 0.9f};
        });
        const Image mask = test::imageOf(w / 4, h / 4, [&](int x, int) {
            const float m = std::clamp(float(x - w / 8) / 3 + 0.5f, 0.0f, 1.0f);
            return std::array<float, 3>{m, m, m};
        });
        const Plane got = guidedRefineFirmedPlane(mask, guide, 0.01, 0.001, 0.3f, 0.4f);
        const Plane scalar =
            test::atWidth(cpu::VectorWidth::scalar, [&] { return guidedRefineFirmedPlane(mask, guide, 0.01, 0.001, 0.3f, 0.4f); });
        ASSERT_EQ(got.extent(), scalar.extent());
        EXPECT_EQ(std::memcmp(got.data(), scalar.data(), sizeof(float) * std::size_t(w) * std::size_t(h)), 0) << w << "x" << h;
    }
}

}  // namespace guided_refine_lanes_test
