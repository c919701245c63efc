// A block's words put in an order many at a time, at each width: against a word-at-a-time
// loop written out here, to the bit, on orders that cross every vector and words whose zeros
// fall anywhere, in buffers holding only the 64 words read and written.
#include "platform/zigzag_lanes.h"
#include "support/vector_width.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace zigzag_lanes_test {
namespace {

using Words = std::vector<std::int16_t>;
using Order = std::vector<std::uint16_t>;

struct Expected {
    Words out;
    std::uint64_t nonzero = 0;
};

Expected inOrder(const Words& words, const Order& order) {
    Expected e;
    e.out.resize(64);
    for (std::size_t k = 0; k < 64; ++k) {
        e.out[k] = words[order[k]];
        if (e.out[k] != 0) e.nonzero |= std::uint64_t(1) << k;
    }
    return e;
}

Order identity() {
    Order o(64);
    std::iota(o.begin(), o.end(), std::uint16_t(0));
    return o;
}

// JPEG's zigzag: each vector's words come from all over the block.
Order zigzag() {
    Order o;
    for (int s = 0; s < 15; ++s)
        for (int i = 0; i <= s; ++i) {
            const int y = s % 2 ? i : s - i, x = s - y;
            if (x < 8 && y < 8) o.push_back(std::uint16_t(y * 8 + x));
        }
    return o;
}

Order reversed() {
    Order o = identity();
    std::reverse(o.begin(), o.end());
    return o;
}

// Repeats and far picks: every entry from one word, then from a stride across both halves.
Order strided(int step) {
    Order o(64);
    for (std::size_t k = 0; k < 64; ++k) o[k] = std::uint16_t(int(k) * step % 64);
    return o;
}

Words seeded(std::uint32_t seed, int zeroEvery) {
    Words w(64);
    for (std::size_t k = 0; k < 64; ++k) {
        seed = seed * 1664525u + 1013904223u;
        w[k] = zeroEvery && seed % unsigned(zeroEvery) == 0 ? 0 : std::int16_t(seed >> 16);
    }
    return w;
}

}  // namespace

K58_AT_EACH_VECTOR_WIDTH(ZigzagLanesAtEachWidth);

TEST_P(ZigzagLanesAtEachWidth, TheKernelOfTheWidthIsTaken) {
    const detail::WordsInOrder expected = width() == cpu::VectorWidth::avx512 ? detail::wordsInOrder32
                                          : width() == cpu::VectorWidth::avx2 ? detail::wordsInOrder16
                                                                              : detail::wordsInOrderOneByOne;
    EXPECT_EQ(detail::wordsInOrderLanes(), expected);
}

TEST_P(ZigzagLanesAtEachWidth, WordsInOrderAreTheWordAtATimeOnesWithTheirNonzeroBits) {
    const detail::WordsInOrder lanes = detail::wordsInOrderLanes();
    // Words a sign test or a byte test would take for zero, the extremes, and runs of zeros.
    Words edges(64, 0);
    const std::int16_t awkward[] = {1, -1, 0x100, -0x100, std::int16_t(0x8000), 0x7FFF, 0x00FF, 0x0080};
    for (std::size_t k = 0; k < 64; k += 3) edges[k] = awkward[k / 3 % 8];
    struct Case {
        const char* name;
        Words words;
    };
    const Case words[] = {{"all zero", Words(64, 0)},   {"none zero", Words(64, -3)}, {"awkward words", edges},
                          {"a few zeros", seeded(7, 5)}, {"mostly zeros", seeded(9, 2)}, {"no zeros", seeded(11, 0)}};
    const std::pair<const char*, Order> orders[] = {{"identity", identity()}, {"zigzag", zigzag()},
                                                    {"reversed", reversed()}, {"one word", Order(64, 37)},
                                                    {"stride 7", strided(7)}, {"stride 33", strided(33)}};
    for (const auto& [orderName, order] : orders)
        for (const Case& c : words) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << orderName);
            ASSERT_EQ(order.size(), 64u);
            const Expected e = inOrder(c.words, order);
            Words out(64, 0x5A5A);
            const std::uint64_t nonzero = lanes(c.words.data(), order.data(), out.data());
            EXPECT_EQ(out, e.out);
            EXPECT_EQ(nonzero, e.nonzero);
        }
}

TEST_P(ZigzagLanesAtEachWidth, EachWordAloneSetsItsOwnBit) {
    const detail::WordsInOrder lanes = detail::wordsInOrderLanes();
    const Order order = zigzag();
    for (std::size_t at = 0; at < 64; ++at) {
        Words words(64, 0);
        words[at] = std::int16_t(0x100);
        Words out(64);
        const std::uint64_t nonzero = lanes(words.data(), order.data(), out.data());
        const Expected e = inOrder(words, order);
        ASSERT_EQ(nonzero, e.nonzero) << "word " << at;
        ASSERT_EQ(out, e.out) << "word " << at;
    }
}

}  // namespace zigzag_lanes_test
