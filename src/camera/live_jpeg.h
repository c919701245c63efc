#pragma once
// A live-view JPEG decoded into the working space, for a picture that is not a file.
#include <optional>

#include "camera/ptp.h"
#include "platform/image.h"

namespace k58 {

// The picture of a baseline or progressive JPEG (sRGB, 8-bit; grey or colour), upright as
// stored, in linear light with alpha 1. None when it does not decode, is cut short, or is
// larger than `limit` either way.
std::optional<Image> decodeLiveJpeg(PtpView jpeg, Extent limit = {8192, 8192});

}  // namespace k58
