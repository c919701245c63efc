/*
 * Finds which known space an RGB profile amounts to by converting a grid of colours from it to
 * each space's own profile in turn; the first that leaves the grid unchanged wins, and a profile
 * that cannot be opened matches nothing.
 */
#include "platform/icc_match.h"

#include <cmath>
#include <memory>

#include "platform/lcms_handles.h"

namespace k58 {

namespace {

using Profile = LcmsProfile;
using TransformIccMatch = LcmsTransform;

Profile open(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 132) return nullptr;
    Profile p(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    if (p && cmsGetColorSpace(p.get()) != cmsSigRgbData) return nullptr;
    return p;
}

bool converts(void* from, void* to) {
    TransformIccMatch t(cmsCreateTransform(from, TYPE_RGB_FLT, to, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    if (!t) return false;
    constexpr int steps = 5;
    float in[steps * steps * steps * 3], out[steps * steps * steps * 3];
    // Each channel takes 0, 0.25, 0.5, 0.75 and 1, giving 125 colours; k ends at 375, the floats
    // to compare.
    int k = 0;
    for (int r = 0; r < steps; ++r)
        for (int g = 0; g < steps; ++g)
            for (int b = 0; b < steps; ++b) {
                in[k++] = float(r) / (steps - 1);
                in[k++] = float(g) / (steps - 1);
                in[k++] = float(b) / (steps - 1);
            }
    cmsDoTransform(t.get(), in, out, steps * steps * steps);
    // The test is a negated <=, so a NaN from the transform counts as a mismatch.
    for (int i = 0; i < k; ++i)
        if (!(std::fabs(out[i] - in[i]) <= 1e-3f)) return false;
    return true;
}

}  // namespace

std::optional<ColourSpace> matchingColourSpace(const std::vector<std::uint8_t>& profile) {
    const Profile embedded = open(profile);
    if (!embedded) return std::nullopt;
    for (ColourSpace space : {ColourSpace::sRGB, ColourSpace::displayP3, ColourSpace::adobeRGB}) {
        // lcms copies the bytes it opens, so `ours` does not depend on the vector outliving this
        // line.
        const Profile ours = open(iccProfile(space));
        if (ours && converts(embedded.get(), ours.get())) return space;
    }
    return std::nullopt;
}

}  // namespace k58
