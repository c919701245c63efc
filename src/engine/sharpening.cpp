/*
 * Turns the sharpening setting into an unsharp mask, with blur width and band margin both taken
 * from one sigma so that they agree.
 */
#include "engine/sharpening.h"

#include "edit/edit_settings.h"
#include "platform/blur_plan.h"
#include "platform/filters.h"

#include <algorithm>
#include <cmath>

namespace k58 {

bool sharpeningActive(const EditSettings& s) { return s.sharpening > 0; }

namespace {

// A long edge of 6000 gives 1.65; the 0.6 floor holds up to 2181 pixels.
double sharpeningSigma(int longEdge) { return std::max(longEdge * 1.1 / 4000, 0.6); }

}  // namespace

Image sharpened(Image image, const EditSettings& s, int longEdge, const ShownRows& shown, bool pixelsLater) {
    return unsharpMaskedShown(std::move(image), sharpeningSigma(longEdge), float(s.sharpening / 100 * 0.9),
                              EdgeMode::clamp, shown, pixelsLater);
}

std::optional<int> sharpeningReach(Extent frame) {
    const double sigma = sharpeningSigma(frame.longEdge());
    if (blurReduction(frame, sigma) != 0) return std::nullopt;
    // Sigma 1.65 reaches ceil(4.95) = 5 rows, the 0.6 floor 2.
    return std::max(1, int(std::ceil(sigma * 3.0)));  // the exact blur's kernel radius
}

}  // namespace k58
