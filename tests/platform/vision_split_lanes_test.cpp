// The networks' row check and column split a vector at a time, at each width: against the
// one-by-one forms, to the bit, on lengths that leave remainders past every vector, in buffers
// holding only the values read and written; and where each stops.
#include "platform/vision_split_lanes.h"
#include "support/vector_width.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace vision_split_lanes_test {
namespace {

std::uint32_t bitsOf(float v) { return std::bit_cast<std::uint32_t>(v); }

int lanesOf(cpu::VectorWidth width) { return width == cpu::VectorWidth::avx512 ? 16 : 8; }

}  // namespace

K58_AT_EACH_WIDER_VECTOR_WIDTH(VisionSplitLanesAtEachWidth);

// A row of one value but at one place, whose value differs from it by its bits alone where it
// can (a zero's sign, another NaN): the check stops at the vector holding it.
TEST_P(VisionSplitLanesAtEachWidth, ARowIsOneValueToTheBitUpToItsFirstOther) {
    const detail::VisionSplitLanes* lanes = detail::visionSplitLanes();
    ASSERT_NE(lanes, nullptr);
    const int k = lanesOf(width());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Pair {
        float value, other;
    };
    const Pair pairs[] = {{0.0f, -0.0f}, {nan, std::bit_cast<float>(bitsOf(nan) | 1u)}, {0.25f, std::nextafter(0.25f, 1.0f)},
                          {-3.0f, 3.0f}};
    for (const Pair& pair : pairs)
        for (const int count : {1, 7, 8, 9, 15, 16, 17, 31, 33, 64, 100})
            for (int at = -1; at < count; at += at < 20 ? 1 : 13) {
                SCOPED_TRACE(testing::Message() << count << " values, the other at " << at << ", " << pair.value);
                std::vector<float> values(std::size_t(count), pair.value);
                if (at >= 0) values[std::size_t(at)] = pair.other;
                const int whole = count / k * k, want = at < 0 ? whole : std::min(at / k * k, whole);
                ASSERT_EQ(lanes->sameUpTo(values.data(), count), want);
            }
}

// Columns from an even one to an end, to the even and odd halves at their column / 2, and
// nothing past what it did written.
TEST_P(VisionSplitLanesAtEachWidth, TheColumnsPartAsOneByOne) {
    const detail::VisionSplitLanes* lanes = detail::visionSplitLanes();
    ASSERT_NE(lanes, nullptr);
    const int k = lanesOf(width());
    for (const int from : {0, 2, 6})
        for (const int to : {0, 1, 15, 16, 17, 31, 32, 33, 47, 64, 65, 100, 129}) {
            if (to < from) continue;
            SCOPED_TRACE(testing::Message() << "columns " << from << " to " << to);
            const std::vector<float> row = test::noise(std::size_t(to), std::uint32_t(to) + 5, -4, 4);
            std::vector<float> even(std::size_t(to + 1) / 2, -7.0f), odd(std::size_t(to) / 2, -7.0f);
            const int done = lanes->split(row.data(), from, to, even.data(), odd.data());
            ASSERT_EQ(done, from + (to - from) / (2 * k) * (2 * k));
            for (int x = 0; x < to; ++x) {
                const float got = (x & 1 ? odd : even)[std::size_t(x >> 1)];
                ASSERT_EQ(bitsOf(got), bitsOf(x >= from && x < done ? row[std::size_t(x)] : -7.0f)) << "column " << x;
            }
        }
}

}  // namespace vision_split_lanes_test
