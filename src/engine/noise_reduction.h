#pragma once
// Noise reduction of a non-raw photo (raw files are denoised by their decoder).
#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct SourceInfo;

bool noiseReductionActive(const EditSettings& settings, const SourceInfo& info);

// An edge-preserving denoise: a guided filter (He, Sun and Tang) over 7 × 7 windows in a
// perceptual encoding (square roots of the linear values), each colour guided by the
// brightness. Where the brightness varies less than the noise level `level` (in encoded
// units, 0…0.04 from the slider), the window's mean takes over; across edges and detail
// that vary more, the pixel stays. `sharpness` gives a little of the removed texture back.
// Reads the pixels within 6 of each one.
Image noiseReduced(const Image& image, double level, double sharpness);

}  // namespace k58
