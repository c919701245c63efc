#pragma once
// The render's sharpening: an unsharp mask whose radius follows the picture's size.
#include "platform/image.h"

namespace k58 {

struct EditSettings;

bool sharpeningActive(const EditSettings& settings);

// Radius max(long edge × 1.1 / 4000, 0.6), intensity sharpening / 100 × 0.9. A picture
// handed over that nothing else holds is sharpened in its own buffer.
Image sharpened(Image image, const EditSettings& settings);

}  // namespace k58
