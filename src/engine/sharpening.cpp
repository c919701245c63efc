#include "engine/sharpening.h"

#include "edit/edit_settings.h"
#include "platform/filters.h"

#include <algorithm>

namespace k58 {

bool sharpeningActive(const EditSettings& s) { return s.sharpening > 0; }

Image sharpened(Image image, const EditSettings& s) {
    const double radius = std::max(image.extent().longEdge() * 1.1 / 4000, 0.6);
    return unsharpMasked(std::move(image), radius, float(s.sharpening / 100 * 0.9), EdgeMode::clamp);
}

}  // namespace k58
