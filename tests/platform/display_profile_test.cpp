// Turning 8-bit pictures into another profile's colours: long runs of clear pixels take the
// answer for one clear pixel, and the result is the same as converting pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display_profile.h"
#include "platform/icc.h"

using namespace k58;

namespace display_profile_test {
namespace {

// One row of RGBA words: `pattern` gives each pixel, '.' clear (all bytes 0), 'a' clear colour
// with alpha 0 but colour bytes set, any other letter a colour of its own.
std::vector<std::uint8_t> row(const std::string& pattern) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char k = pattern[i];
        if (k == '.') out.insert(out.end(), {0, 0, 0, 0});
        else if (k == 'a') out.insert(out.end(), {200, 10, 30, 0});
        else out.insert(out.end(), {std::uint8_t(40 + 7 * i), std::uint8_t(k), std::uint8_t(255 - 3 * i), 255});
    }
    return out;
}

std::vector<std::uint8_t> eachPixel(const std::vector<std::uint8_t>& in, bool bgra) {
    std::vector<std::uint8_t> out(in.size());
    const auto& p3 = iccProfile(ColourSpace::displayP3);
    const auto& srgb = iccProfile(ColourSpace::sRGB);
    for (std::size_t i = 0; i < in.size(); i += 4) {
        std::uint8_t px[4];
        std::memcpy(px, in.data() + i, 4);
        if (bgra) EXPECT_TRUE(convertRgba8ToBgra8(p3, srgb, px, 4, out.data() + i, 4, 1, 1));
        else {
            EXPECT_TRUE(convertRgba8(p3, srgb, px, 1, 1, 4));
            std::memcpy(out.data() + i, px, 4);
        }
    }
    return out;
}

}  // namespace

TEST(DisplayProfile, ClearRunsConvertAsEveryPixelDoes) {
    const char* patterns[] = {
        "................................",                      // all clear
        "x..............................y",                      // one long run inside
        "xy.z.w..v...u....t",                                    // short gaps only
        "................xyz",                                   // a long run first
        "xyz................",                                   // a long run last
        "x................y.................................z",  // runs of 16 and more
        "x...............y",                                     // a gap of 15
        "xaaaaaaaaaaaaaaaaaaaaaaaaaaay",                         // clear but coloured bytes
    };
    const auto& p3 = iccProfile(ColourSpace::displayP3);
    const auto& srgb = iccProfile(ColourSpace::sRGB);
    for (const char* pattern : patterns) {
        const std::vector<std::uint8_t> in = row(pattern);
        const int width = int(in.size() / 4);
        std::vector<std::uint8_t> out(in.size(), 0xAB);
        ASSERT_TRUE(convertRgba8ToBgra8(p3, srgb, in.data(), in.size(), out.data(), out.size(), width, 1));
        EXPECT_EQ(out, eachPixel(in, true)) << pattern;
        std::vector<std::uint8_t> inPlace = in;
        ASSERT_TRUE(convertRgba8(p3, srgb, inPlace.data(), width, 1, inPlace.size()));
        EXPECT_EQ(inPlace, eachPixel(in, false)) << pattern;
    }
}

}  // namespace display_profile_test
