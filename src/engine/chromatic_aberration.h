#pragma once
// Lateral chromatic aberration: the red and blue images of a lens come out slightly larger
// or smaller than the green one. Measured from the photo itself and cancelled by rescaling
// red and blue about the centre.
#include <optional>

#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct StageContext;

// Scale errors × 10000 as an edit stores them: a channel with error k is the green image
// scaled by (1 + k) about the centre.
struct CAMeasurement {
    double red = 0;
    double blue = 0;
    bool operator==(const CAMeasurement&) const = default;
};

// The two scale errors, from the strongest unclipped edges away from the centre of a
// 2400-pixel read-back, clamped to −40…40 and rounded to one decimal; 0 for a channel that
// lines up already. None when the photo has too few usable edges to tell.
std::optional<CAMeasurement> measureCA(const Image& image);

// Red and blue resampled about the centre so their scale errors (plain fractions, such as
// 0.0012) cancel; the input itself when both are 0.
Image lateralCA(const Image& image, double red, double blue);

// The render stage: on when the correction is switched on with a non-zero error; never for
// video frames.
bool lateralCAActive(const EditSettings& settings);
Image lateralCAStage(const Image& image, const EditSettings& settings, const StageContext& context);

}  // namespace k58
