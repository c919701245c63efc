#include "platform/video_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace k58;

namespace video_fields_test {
namespace {

// A plane of samples with a marker column past each row's end, so that a write beyond the
// row is seen.
template <class Sample>
struct Plane {
    int width, height;
    std::vector<Sample> samples;
    Plane(int w, int h) : width(w), height(h), samples(std::size_t(w + 1) * std::size_t(h), Sample(7)) {}
    std::ptrdiff_t stride() const { return std::ptrdiff_t(width + 1) * std::ptrdiff_t(sizeof(Sample)); }
    Sample& at(int x, int y) { return samples[std::size_t(y) * std::size_t(width + 1) + std::size_t(x)]; }
    Sample at(int x, int y) const { return samples[std::size_t(y) * std::size_t(width + 1) + std::size_t(x)]; }
};

template <class Sample>
Plane<Sample> unwoven(const Plane<Sample>& in, int laterRow, int bits, int y0, int y1) {
    Plane<Sample> out(in.width, in.height);
    if constexpr (sizeof(Sample) == 1)
        videofields::unweave(in.samples.data(), in.stride(), out.samples.data(), out.stride(), in.width, in.height, laterRow,
                             y0, y1);
    else
        videofields::unweave(in.samples.data(), in.stride(), out.samples.data(), out.stride(), in.width, in.height, laterRow,
                             bits, y0, y1);
    return out;
}

struct Case {
    std::string name;
    int bits;
    int laterRow;  // 1: the top field comes first
};

class Unweave : public ::testing::TestWithParam<Case> {};

template <class Sample>
void checkCase(const Case& c) {
    const int scale = 1 << (c.bits - 8);
    const int w = 40, h = 12;
    // A dark ground with a bright block whose left edge is at 10 in the earlier field and at
    // 22 in the later one; a gentle vertical ramp and a faint one-code ripple on the ground
    // that does not move.
    Plane<Sample> in(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool later = (y & 1) == c.laterRow;
            const int ground = (40 + 2 * y + ((x + y) % 2)) * scale;
            in.at(x, y) = Sample(x >= (later ? 22 : 10) ? 200 * scale : ground);
        }
    const Plane<Sample> out = unwoven(in, c.laterRow, c.bits, 0, h);
    for (int y = 0; y < h; ++y) {
        const bool later = (y & 1) == c.laterRow;
        for (int x = 0; x < w; ++x) {
            if (!later || x < 9 || x >= 23) {
                // The earlier field, and the ground and block where nothing moved: as they were.
                EXPECT_EQ(out.at(x, y), in.at(x, y)) << c.name << " at " << x << "," << y;
            } else if (x >= 10) {
                // Where the block stood in the earlier field, it stands in every row.
                EXPECT_EQ(out.at(x, y), Sample(200 * scale)) << c.name << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(out.at(w, y), Sample(7)) << c.name << ": written past row " << y;
    }
}

TEST_P(Unweave, AMovedEdgeTakesTheEarlierFieldsPlaceAndWhatStoodStillIsKept) {
    const Case& c = GetParam();
    if (c.bits == 8) checkCase<std::uint8_t>(c);
    else checkCase<std::uint16_t>(c);
}

INSTANTIATE_TEST_SUITE_P(Fields, Unweave,
                         ::testing::Values(Case{"TopFirst8", 8, 1}, Case{"BottomFirst8", 8, 0}, Case{"TopFirst10", 10, 1},
                                           Case{"BottomFirst16", 16, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(Unweave, NoiseUnderTheLimitAndABandsOtherRowsAreLeft) {
    Plane<std::uint8_t> in(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) in.at(x, y) = std::uint8_t(100 + ((y & 1) ? 9 : 0) + (x % 3));
    // Rows 2 to 5 only: the others keep the destination's marker.
    const Plane<std::uint8_t> out = unwoven(in, 1, 8, 2, 6);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(out.at(x, y), y >= 2 && y < 6 ? in.at(x, y) : 7) << x << "," << y;
}

TEST(Unweave, ALastRowOfTheLaterFieldIsMadeFromTheRowAboveIt) {
    Plane<std::uint8_t> in(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) in.at(x, y) = std::uint8_t((y & 1) ? 250 : 20);
    const Plane<std::uint8_t> out = unwoven(in, 1, 8, 0, 4);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(out.at(x, 1), 20);
        EXPECT_EQ(out.at(x, 3), 20);
    }
}

}  // namespace
}  // namespace video_fields_test
