// Telling which of our colour spaces an embedded profile describes.
#include "platform/icc_match.h"

#include <gtest/gtest.h>

#include <lcms2.h>

using namespace k58;

namespace {

// A profile made elsewhere: the primaries and curve given, saved as version 4.
std::vector<std::uint8_t> madeProfile(const cmsCIExyYTRIPLE& primaries, const cmsCIExyY& white, double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

}  // namespace

TEST(IccMatch, OurSpacesAndOthers) {
    for (ColourSpace space : {ColourSpace::sRGB, ColourSpace::displayP3, ColourSpace::adobeRGB})
        EXPECT_EQ(matchingColourSpace(iccProfile(space)), space);
    const cmsCIExyY d65{0.3127, 0.3290, 1.0}, d50{0.3457, 0.3585, 1.0};
    // Adobe RGB (1998) as another program writes it: gamma 2.2 rather than 563/256.
    EXPECT_EQ(matchingColourSpace(madeProfile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, d65, 2.2)),
              ColourSpace::adobeRGB);
    // ProPhoto RGB.
    EXPECT_EQ(matchingColourSpace(madeProfile({{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}}, d50, 1.8)),
              std::nullopt);
    EXPECT_EQ(matchingColourSpace(iccProfile(ColourSpace::linearSRGB)), std::nullopt);
    EXPECT_EQ(matchingColourSpace({}), std::nullopt);
    EXPECT_EQ(matchingColourSpace(std::vector<std::uint8_t>(400, 7)), std::nullopt);
}
