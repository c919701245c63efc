#pragma once
// Picture files of the developer modes, opened side by side in a viewer.
#include <string>
#include <vector>

#include "platform/image.h"

class QImage;

namespace k58::cli {

// Writes the picture as a PNG file at path. A picture with an alpha channel is first laid
// over a dark grey ground (grey 0.1) so transparent parts read well; one without alpha is
// written as it stands. A file that cannot be created ends the run: "error: can't write
// PATH", status 1.
void writePNG(const QImage& image, const std::string& path);

// The pictures laid out left to right in one image, 8 pixels apart, bottoms aligned, over
// a transparent ground.
Image sideBySide(const std::vector<Image>& pictures);

}  // namespace k58::cli
