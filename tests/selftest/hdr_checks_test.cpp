// The HDR checks' reading of an Ultra HDR JPEG, as the export lays it out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/hdr_gain.h"
#include "platform/jpeg_memory.h"
#include "selftest/hdr_checks.h"

namespace k58 {
namespace hdr_checks_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A flat 48 x 32 picture and a 12 x 8 gain map whose pixels are all 90, joined into one file. The
// cases below start from these bytes.
Bytes ultraHDRFile() {
    const auto sdr = jpegData(Image::constant({48, 32}, 0.4f, 0.5f, 0.6f), ColourSpace::sRGB, 0.9);
    const auto gain = greyJpegData(Bytes(12 * 8, 90), {12, 8}, 0.9);
    return HDRGain::ultraHDR(*sdr, *gain, 2);
}

std::uint32_t be32(const Bytes& d, std::size_t at) {
    return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8) | d[at + 3];
}
void putBe32(Bytes& d, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) d[at + std::size_t(k)] = std::uint8_t(v >> (24 - 8 * k));
}

// A comment segment of `n` bytes in all.
Bytes comment(std::size_t n) {
    Bytes c(n, 'c');
    c[0] = 0xFF;
    c[1] = 0xFE;
    // A JPEG segment's length counts its own two bytes but not the marker, hence n - 2: for 2000
    // bytes it is 1998, stored as 07 CE. `n` must lie between 4 and 65537 for this header to fit.
    c[2] = std::uint8_t((n - 2) >> 8);
    c[3] = std::uint8_t(n - 2);
    return c;
}

}  // namespace

TEST(HdrChecks, TheGainMapThroughTheIndexAndTheContainerNearTheStart) {
    const Bytes good = ultraHDRFile();
    // The first segment's length field sits at byte 4, after two markers, and counts from itself,
    // so adding it to 4 lands on the second segment's marker.
    const std::size_t i = 4 + ((std::size_t(good[4]) << 8) | good[5]);
    ASSERT_EQ(good[i + 1], 0xE2);
    // The index's entry for the second image: its size, then its offset. The offset counts from
    // the header behind the "MPF" tag, 8 bytes past the marker, which is why `start` adds i + 8.
    const std::uint32_t size = be32(good, i + 78), offset = be32(good, i + 82);
    const std::size_t start = i + 8 + offset;
    auto edited = [&](const std::function<void(Bytes&)>& change) {
        Bytes b = good;
        change(b);
        return b;
    };
    struct Case { const char* name; Bytes file; bool found, container; };
    const Case cases[] = {
        {"as written", good, true, true},
        {"second image ends a byte early", edited([&](Bytes& b) { putBe32(b, i + 78, size - 1); }), false, true},
        {"second image ends a byte late", edited([&](Bytes& b) { putBe32(b, i + 78, size + 1); }), false, true},
        {"a byte after the map", edited([&](Bytes& b) { b.push_back(0); }), false, true},
        {"offset past the end", edited([&](Bytes& b) { putBe32(b, i + 82, 0xFFFFFFFFu); }), false, true},
        {"no start of image there", edited([&](Bytes& b) { b[start + 1] = 0; }), false, true},
        {"the map's values beyond its first 2000 bytes", edited([&](Bytes& b) {
             // The padding goes in after the map's own start-of-image marker and the size grows by
             // the same 2000, so the entry still ends exactly at the end of the file and only the
             // distance to the values changes.
             const Bytes pad = comment(2000);
             b.insert(b.begin() + std::ptrdiff_t(start + 2), pad.begin(), pad.end());
             putBe32(b, i + 78, size + 2000);
         }), false, true},
        {"the container beyond the first 4000 bytes", edited([&](Bytes& b) {
             // Before the container and the index, so every offset of the index still holds.
             const Bytes pad = comment(4000);
             b.insert(b.begin() + 2, pad.begin(), pad.end());
         }), true, false},
        {"cut inside the index", Bytes(good.begin(), good.begin() + std::ptrdiff_t(i + 80)), false, true},
        {"no index", edited([&](Bytes& b) { b[i + 5] = 'X'; }), false, true},
        {"empty", Bytes{}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hdrcheck::gainMapThroughIndex(c.file), c.found) << c.name;
        EXPECT_EQ(hdrcheck::containerNearStart(c.file), c.container) << c.name;
    }
}

}  // namespace hdr_checks_test
}  // namespace k58
