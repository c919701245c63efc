#pragma once
// Which of the colour spaces we write an embedded ICC profile describes.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/icc.h"

namespace k58 {

// sRGB, Display P3 or Adobe RGB (1998) when the profile converts colours to that space's
// own profile unchanged (within a thousandth on every channel, whatever its name or
// version); none for any other profile (ProPhoto RGB, a camera's own) or bytes that are not
// an RGB profile.
std::optional<ColourSpace> matchingColourSpace(const std::vector<std::uint8_t>& profile);

}  // namespace k58
