#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace k58 {

// The colour spaces files are written in, and the working space.
enum class ColourSpace {
    sRGB,         // IEC 61966-2-1
    displayP3,    // Display P3 primaries, D65, sRGB transfer curve
    adobeRGB,     // Adobe RGB (1998): its primaries, D65, gamma 563/256
    linearSRGB,   // the working space: sRGB primaries, linear light
};

// The ICC profile (version 2.1 matrix-shaper) of a colour space, made once and shared.
const std::vector<std::uint8_t>& iccProfile(ColourSpace space);

// The profile's description text ("sRGB IEC61966-2.1", "Display P3", "Adobe RGB (1998)",
// "Linear sRGB"); empty when the bytes are not a readable profile.
std::string iccDescription(const std::vector<std::uint8_t>& profile);
// Whether the bytes are a grey (one-channel) profile by its header, which describes grey
// pixels only: a decoder drops one that comes with colour pixels.
bool isGreyProfile(const std::vector<std::uint8_t>& profile);

}  // namespace k58
