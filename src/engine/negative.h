#pragma once
// Film negative conversion: scans of orange-masked colour (or black-and-white) negatives
// turned into positives at the very start of the render, so everything after works on a
// positive.
#include <array>
#include <optional>

#include "edit/negative_settings.h"
#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct StageContext;

// The inversion itself (always converts; the caller decides whether conversion is on):
// transmission against the film base, density in stops normalised by dmax, then
// 2^(contrast · (n − 1)), so clear film is 2^−contrast and a density of dmax is 1.
// Clamps keep every value finite whatever the settings hold.
Image negative(const Image& image, const NegativeSettings& settings);

// Whether the image looks like an orange-masked colour negative: red strongest, blue
// weakest, and almost no black pixels (a 64-pixel read-back).
bool looksLikeNegative(const Image& image);

// Film base and density ranges measured from a 500-pixel read-back: the base is the
// clearest film in view (99.5th percentile per channel) unless one is given, which is then
// kept exactly; dmax the 99.7th percentile of the densities. Always turned on; a failed
// read-back gives the default settings turned on.
NegativeSettings analyseNegative(const Image& image, const std::optional<std::array<double, 3>>& base, bool mono);

// The render stage: on while the recipe converts a negative; never for video frames.
bool negativeActive(const EditSettings& settings);
Image negativeStage(const Image& image, const EditSettings& settings, const StageContext& context);

}  // namespace k58
