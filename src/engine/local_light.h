#pragma once
// Local light: the subject and background gains through the subject mask, and the sky's
// light and saturation through the sky mask.
#include "platform/image.h"

namespace k58 {

struct EditSettings;

bool subjectLightActive(const EditSettings& settings);
bool skyLightActive(const EditSettings& settings);

// Each pixel's colour times a gain between the background's (mask 0) and the subject's
// (mask 1): 2^(light / 100 × 1.5) each.
Image subjectLight(const Image& image, const Image& subjectMask, const EditSettings& settings);
// A copy with the sky's light and saturation, blended in through the sky mask.
Image skyLight(const Image& image, const Image& skyMask, const EditSettings& settings);

// Saturation as a colour-controls filter gives it: each channel mixed away from (or
// towards) the Rec. 709 luma by `amount` (1 changes nothing, 0 is grey).
Image saturated(const Image& image, double amount);

}  // namespace k58
