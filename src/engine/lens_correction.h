#pragma once
// The user's own lens profiles in renders: the first geometric stage, and the inverse warp
// that makes distorted test pictures and undistorts points in the distortion fit.
#include <optional>

#include "colour/lens_profile.h"
#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct SourceInfo;

// Vignetting divided out (gain at most 5), then the radial warp with edges repeated; the
// input itself when every coefficient is 0. The extent is kept.
Image lensCorrected(const Image& image, const LensProfile& profile);
// The picture as a lens with these coefficients would have captured it; the extent is kept.
Image lensDistorted(const Image& image, double k1, double k2);

// The undistorted normalised radius of a captured one: the fixed-point inverse of
// r·(1 + k1·r² + k2·r⁴), 8 steps, the divisor floored at 0.2.
double undistortedRadius(double rd, double k1, double k2);

// The profile a render applies: the edit wants profiles, the source is no clip, and the
// profile was measured with the raw decoder's own correction set as the edit sets it (or
// the source is no raw file).
std::optional<LensProfile> renderLensProfile(const EditSettings& settings, const SourceInfo& info,
                                             const LensProfileStore& store);
bool lensProfileApplies(const LensProfile& profile, const EditSettings& settings, const SourceInfo& info);

}  // namespace k58
