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

// What a file without a profile says of its colours in chunks of its own (a PNG's gAMA and
// cHRM): the exponent it was encoded with (0.45455 for 1/2.2) and its white point and
// primaries as x, y, each absent when the file does not say. Empty when that is sRGB, within
// what writers round it to; else a profile of it (grey when `grey`), as readers honour it.
struct Chromaticities {
    double white[2], red[2], green[2], blue[2];
};
std::vector<std::uint8_t> profileOfChunks(const double* encodingGamma, const Chromaticities* primaries, bool grey);

}  // namespace k58
