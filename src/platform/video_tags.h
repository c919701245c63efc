#pragma once
// Values that movie files carry and that reading and writing them share: exact rates and
// time bases as fractions, and the colour tags of a picture track.
#include <cstdint>

namespace k58 {

// A frame rate or a time base, exactly: 24000/1001 is 23.976 frames a second.
struct Rational {
    std::int64_t num = 0;
    std::int64_t den = 1;
    bool valid() const { return num > 0 && den > 0; }
    double value() const { return valid() ? double(num) / double(den) : 0; }
    Rational inverse() const { return {den, num}; }
    bool operator==(const Rational&) const = default;
};

// The colour description of a picture track, as ITU-T H.273 numbers it (and FFmpeg with it):
// primaries 1 = BT.709, 9 = BT.2020; transfer 1 = BT.709, 13 = sRGB, 16 = PQ, 18 = HLG;
// matrix 1 = BT.709, 6 = BT.601, 9 = BT.2020; 2 everywhere means unspecified. Range 1 is
// limited (studio swing), 2 full; 0 unspecified.
struct ColourTags {
    int primaries = 1;
    int transfer = 1;
    int matrix = 1;
    int range = 1;
    bool operator==(const ColourTags&) const = default;
};

}  // namespace k58
