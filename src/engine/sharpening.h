#pragma once
// The render's sharpening: an unsharp mask whose radius follows the picture's size.
#include <functional>
#include <optional>

#include "platform/image.h"

namespace k58 {

struct EditSettings;

bool sharpeningActive(const EditSettings& settings);

// Radius max(long edge × 1.1 / 4000, 0.6), intensity sharpening / 100 × 0.9. A picture
// handed over that nothing else holds is sharpened in its own buffer. `longEdge` is that of
// the whole picture the image belongs to (its own unless it is a band of rows). With `shown`,
// every finished row (width × 4 floats, rows one after another) is shown to it once as it is
// made, from any thread, when the result has nothing pending; a result with work pending
// showed none. With `pixelsLater` as well, a picture others hold may come back deferred, its
// pixels made only once read (the same bits): for a caller that seldom reads them.
using ShownRows = std::function<void(int y0, int y1, const float* rgba)>;
Image sharpened(Image image, const EditSettings& settings, int longEdge, const ShownRows& shown = {},
                bool pixelsLater = false);

// The rows each side of a band of a picture of extent `frame` that its sharpening reads, so
// that a band rendered with that many more rows each side matches the whole picture; none
// when the picture's blur is made on a reduced copy, which no band reproduces.
std::optional<int> sharpeningReach(Extent frame);

}  // namespace k58
