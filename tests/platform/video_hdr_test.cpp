// The last step of an HDR frame's decode: HLG's system gamma and BT.2020's primaries.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/video_hdr.h"

namespace k58 {
namespace {

std::array<float, 4> worked(std::array<float, 4> p, videohdr::Signal s) {
    videohdr::toWorking(p.data(), 1, s);
    return p;
}

TEST(VideoHdr, TheGreyScaleStaysGreyAndThePrimariesBecomeTheWorkingSpaces) {
    using videohdr::Signal;
    // BT.2020's own primaries, in linear sRGB (D65 both): outside sRGB, so negative parts.
    struct Case {
        std::array<float, 4> in, want;
    };
    const Case pq[] = {{{1, 1, 1, 1}, {1, 1, 1, 1}},
                       {{1, 0, 0, 0.5f}, {1.6605f, -0.1246f, -0.0182f, 0.5f}},
                       {{0, 1, 0, 1}, {-0.5876f, 1.1329f, -0.1006f, 1}},
                       {{0, 0, 1, 1}, {-0.0728f, -0.0083f, 1.1187f, 1}}};
    for (const Case& c : pq) {
        const auto got = worked(c.in, Signal::pq);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[std::size_t(k)], c.want[std::size_t(k)], 2e-4) << k;
    }
    EXPECT_EQ(worked({0.3f, 0.2f, 0.1f, 1}, Signal::none), (std::array<float, 4>{0.3f, 0.2f, 0.1f, 1}));
}

// BT.2100's OOTF scales a pixel by its own luminance: a colour keeps its proportions (its hue and
// saturation) and only its light rises as the grey's of the same luminance does.
TEST(VideoHdr, HlgSystemGammaActsOnLuminanceNotEachChannel) {
    using videohdr::Signal;
    const std::array<float, 4> grey{0.2f, 0.2f, 0.2f, 1}, colour{0.45f, 0.12f, 0.05f, 1};
    const float ys = 0.2627f * colour[0] + 0.6780f * colour[1] + 0.0593f * colour[2];
    // Back to BT.2020 from linear sRGB, to read the light the OOTF gave.
    const auto to2020 = [](const std::array<float, 4>& p) {
        return std::array<float, 3>{0.6274f * p[0] + 0.3293f * p[1] + 0.0433f * p[2],
                                    0.0691f * p[0] + 0.9195f * p[1] + 0.0114f * p[2],
                                    0.0164f * p[0] + 0.0880f * p[1] + 0.8956f * p[2]};
    };
    const auto g = to2020(worked(grey, Signal::hlg));
    EXPECT_NEAR(g[0], 1000 * std::pow(0.2, 1.2) / 203, 1e-3) << "the grey's light: peak · Ys^1.2";
    const auto c = to2020(worked(colour, Signal::hlg));
    const double gain = 1000 * std::pow(double(ys), 0.2) / 203;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[std::size_t(k)], colour[std::size_t(k)] * gain, 2e-3 * gain) << k;
}

}  // namespace
}  // namespace k58
