// The film light kernels a vector of pixels at a time, at each width: every kernel of the
// table against the one-by-one forms written out here, to the bit, on lengths that leave
// remainders past every vector, in buffers no longer than the pixels read.
#include "engine/film_blur_views.h"
#include "engine/film_light_lanes.h"
#include "support/vector_width.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace film_light_lanes_test {
namespace {

// Noise from lo to hi, past 1 and below 0 where asked.
std::vector<float> noise(std::size_t n, std::uint32_t seed, float lo = 0, float hi = 1) {
    std::vector<float> v(n);
    for (float& x : v) x = lo + (hi - lo) * float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24);
    return v;
}

float blend(float a, float b, float t) { return a + (b - a) * t; }

// The pixels a kernel did, a whole number of vectors and all but less than one of `n`.
void expectDone(std::size_t done, std::size_t n, std::size_t step) {
    EXPECT_EQ(done % step, 0u);
    EXPECT_LE(done, n);
    EXPECT_GT(done + step, n);
}

// The kernels of the width under test; none at the scalar width, where the one-by-one forms run.
const detail::FilmLightLanes* kernelsOf(cpu::VectorWidth width) {
    const detail::FilmLightLanes* lanes = film_light::lightLanes();
    EXPECT_EQ(lanes == nullptr, width == cpu::VectorWidth::scalar);
    return lanes;
}

std::size_t lanesOf(cpu::VectorWidth width) { return width == cpu::VectorWidth::avx512 ? 16 : 8; }

const std::size_t kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 33, 64, 101};

}  // namespace

K58_AT_EACH_VECTOR_WIDTH(FilmLightLanesAtEachWidth);

TEST_P(FilmLightLanesAtEachWidth, BlendsAndMeansAreTheOneByOneSums) {
    const detail::FilmLightLanes* lanes = kernelsOf(width());
    if (!lanes) return;
    const std::size_t v = lanesOf(width());
    for (const std::size_t n : kLengths) {
        SCOPED_TRACE(testing::Message() << n << " values");
        const std::vector<float> a = noise(n, 1, -0.5f, 2), b = noise(n, 2, -0.5f, 2);
        std::vector<float> out(n, -7);
        const std::size_t done = lanes->blendRows(a.data(), b.data(), 0.37f, n, out.data());
        expectDone(done, n, v);
        for (std::size_t i = 0; i < done; ++i) ASSERT_EQ(out[i], blend(a[i], b[i], 0.37f)) << i;
        for (std::size_t i = done; i < n; ++i) ASSERT_EQ(out[i], -7) << "past what it did, at " << i;

        // Block means from their sums, each division and rounding as alone.
        std::vector<double> sums(n);
        for (std::size_t i = 0; i < n; ++i) sums[i] = double(a[i]) * 1e3 + double(b[i]) * 1e-6;
        std::vector<float> means(n, -7);
        const std::size_t meant = lanes->means(sums.data(), n, 9.0 * 7, means.data());
        expectDone(meant, n, v);
        for (std::size_t i = 0; i < meant; ++i) ASSERT_EQ(means[i], float(sums[i] / (9.0 * 7))) << i;

        // 2 × 2 means of RGBA rows, with and without the row below; and of grey rows.
        const int w = int(n);
        const std::vector<float> top = noise(n * 4, 3, 0, 3), bottom = noise(n * 4, 4, 0, 3);
        for (const bool two : {true, false}) {
            std::vector<float> halves(n * 2 + 4, -7);
            const int x = lanes->halfMeans(top.data(), two ? bottom.data() : nullptr, w, halves.data());
            expectDone(std::size_t(x), n, v / 2);
            for (int m = 0; m < x / 2; ++m)
                for (int c = 0; c < 4; ++c) {
                    const std::size_t at = std::size_t(8 * m + c);
                    const float s = top[at] + top[at + 4];
                    ASSERT_EQ(halves[std::size_t(4 * m + c)], two ? (s + (bottom[at] + bottom[at + 4])) * 0.25f : s * 0.5f)
                        << m << "," << c << (two ? "" : ", one row");
                }
        }
        std::vector<float> grey(n / 2 + 1, -7);
        const int gx = lanes->greyHalfMeans(top.data(), bottom.data(), w, grey.data());
        expectDone(std::size_t(gx), n, 2 * v);
        for (int m = 0; m < gx / 2; ++m)
            ASSERT_EQ(grey[std::size_t(m)], (top[std::size_t(2 * m)] + top[std::size_t(2 * m + 1)] +
                                             (bottom[std::size_t(2 * m)] + bottom[std::size_t(2 * m + 1)])) *
                                                0.25f)
                << m;
    }
}

TEST_P(FilmLightLanesAtEachWidth, StretchesAreTheTapsBlends) {
    const detail::FilmLightLanes* lanes = kernelsOf(width());
    if (!lanes) return;
    const std::size_t pixels = lanesOf(width()) / 4;
    // Reductions by 2 (whose halves have their own kernel), 3 and 4, from source rows of odd widths.
    for (const int factor : {2, 3, 4}) {
        for (const int sw : {1, 2, 5, 9, 26}) {
            SCOPED_TRACE(testing::Message() << "factor " << factor << ", " << sw << " source pixels");
            const std::vector<float> src = noise(std::size_t(sw) * 4, 5 + std::uint32_t(sw), -1, 4);
            std::vector<int> lo, hi;
            std::vector<float> f;
            for (int x = 0; x < sw * factor; ++x) {
                const float at = std::max(0.0f, (float(x) + 0.5f) / float(factor) - 0.5f);
                const int l = std::min(int(at), sw - 1);
                lo.push_back(l), hi.push_back(std::min(l + 1, sw - 1)), f.push_back(at - float(l));
            }
            const std::size_t n = lo.size();
            std::vector<float> out(n * 4, -7);
            const std::size_t done = lanes->stretchPixels(src.data(), lo.data(), hi.data(), f.data(), n, sw, out.data());
            EXPECT_EQ(done % pixels, 0u);
            // Only near the row's end do a vector's sources leave the window.
            if (sw >= 9) { EXPECT_GE(2 * done, n); }
            for (std::size_t i = 0; i < done; ++i)
                for (std::size_t c = 0; c < 4; ++c)
                    ASSERT_EQ(out[i * 4 + c], blend(src[std::size_t(lo[i]) * 4 + c], src[std::size_t(hi[i]) * 4 + c], f[i]))
                        << i << "," << c;
        }
    }
    // Halves: target pair j from source pixels j, j + 1 and j + 1, j + 2; the source holds the
    // pixels read and no more.
    for (const std::size_t count : {0, 2, 4, 6, 8, 10, 30, 64}) {
        SCOPED_TRACE(testing::Message() << count << " halves");
        const std::vector<float> src = noise((count / 2 + 2) * 4, 11, -1, 4);
        std::vector<float> out(count * 4, -7);
        const std::size_t done = lanes->halves(src.data(), count, out.data());
        expectDone(done, count, pixels);
        for (std::size_t t = 0; t < done; ++t) {
            const std::size_t p = t / 2 + t % 2;
            for (std::size_t c = 0; c < 4; ++c)
                ASSERT_EQ(out[t * 4 + c], blend(src[p * 4 + c], src[p * 4 + 4 + c], t % 2 ? 0.25f : 0.75f)) << t << "," << c;
        }
    }
}

TEST_P(FilmLightLanesAtEachWidth, GlowsAreTheOneByOneAdditions) {
    const detail::FilmLightLanes* lanes = kernelsOf(width());
    if (!lanes) return;
    const std::size_t v = lanesOf(width());
    const auto room = [](float a) { return 1 - std::min(1.0f, std::max(0.0f, a)); };
    for (const std::size_t n : kLengths) {
        SCOPED_TRACE(testing::Message() << n << " pixels");
        // Pixels below 0, within and past 1, alpha its own noise, which the kernels keep.
        const std::vector<float> px = noise(n * 4, 21, -0.3f, 1.6f), soft = noise(n * 4, 22, 0, 2);
        const std::vector<float> lo = noise(n * 4, 23, -0.2f, 1), hi = noise(n * 4, 24, -0.2f, 1);
        for (const bool softened : {false, true}) {
            std::vector<float> out = px;
            const auto kernel = softened ? lanes->softenedGlow : lanes->bloomGlow;
            const std::size_t done = kernel(out.data(), soft.data(), lo.data(), hi.data(), 0.3f, 1.7f, 0.6f, n);
            expectDone(done, n, v / 4);
            for (std::size_t i = 0; i < n * 4; ++i) {
                float want = px[i];
                if (i / 4 < done && i % 4 != 3) {
                    const float p = softened ? blend(px[i], soft[i], 0.6f) : px[i];
                    want = p + std::max(0.0f, blend(lo[i], hi[i], 0.3f) * 1.7f) * room(p);
                }
                ASSERT_EQ(out[i], want) << i / 4 << "," << i % 4 << (softened ? ", softened" : "");
            }
        }
        // Halation: three grey rows, the first blended as it is read.
        const std::vector<float> t0 = noise(n, 31, 0, 2), t1 = noise(n, 32, 0, 2), m = noise(n, 33, 0, 2), w = noise(n, 34, 0, 2);
        const detail::GreyRow rows[3] = {{t0.data(), t1.data(), 0.4f}, {m.data(), nullptr, 0}, {w.data(), nullptr, 0}};
        const float wr[3] = {0.5f, -0.2f, 0.3f}, wg[3] = {0.1f, 0.25f, 0.05f}, wb[3] = {-0.4f, 0.1f, 0.2f};
        std::vector<float> out = px;
        const std::size_t done = lanes->halationGlow(out.data(), n, rows, wr, wg, wb);
        expectDone(done, n, v);
        for (std::size_t i = 0; i < n * 4; ++i) {
            float want = px[i];
            const std::size_t p = i / 4;
            if (p < done && i % 4 != 3) {
                const float* wc = i % 4 == 0 ? wr : i % 4 == 1 ? wg : wb;
                const float g = std::max(0.0f, blend(t0[p], t1[p], 0.4f) * wc[0] + m[p] * wc[1] + w[p] * wc[2]);
                want = px[i] + g * (room(px[i]) * room(px[i]));
            }
            ASSERT_EQ(out[i], want) << p << "," << i % 4 << ", halation";
        }
    }
}

}  // namespace film_light_lanes_test
