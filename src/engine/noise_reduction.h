#pragma once
// Noise reduction of a non-raw photo (raw files are denoised by their decoder).
#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct SourceInfo;

bool noiseReductionActive(const EditSettings& settings, const SourceInfo& info);

// Each pixel averaged with those of its 5×5 neighbourhood whose brightness lies within
// the noise level, so grain-sized wobbles smooth out while edges stay; `sharpness` gives a
// little of the lost detail back.
Image noiseReduced(const Image& image, double level, double sharpness);

}  // namespace k58
