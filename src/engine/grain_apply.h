#pragma once
// What the kernel that lays grain fields on a picture takes, shared by its scalar form
// (film_grain.cpp) and its lane forms (grain_lanes.h).

namespace k58 {

// The display encoding the kernel works in: the light to the power 1/2.2, and back.
inline constexpr float kEncodePower = float(1 / 2.2), kDecodePower = 2.2f;

// The darkest and brightest smoothed display luminance of a picture; `lo` and `hi` of a
// flat picture are equal.
struct ToneRange {
    float lo = 0;
    float hi = 1;
};
// The kernel that lays grain fields on the picture.
struct GrainApply {
    float amount = 0;      // grain strength
    float color = 0;       // colour of the grain, 0…1
    float tone = 0;        // 0 even over all tones, 1 as film responds
    float dissolve = 0;    // 0…1
    float density = 0;     // coarse grain where the film is thin, 0…1
    bool slide = false;    // thin in the highlights instead of the shadows
    bool layers = false;   // each dye layer its own grain
    float coarseGain = 1;  // the coarse field's spread relative to the fine one
    // Pixels worked on at once: 0 for the widest this processor runs, or 1, 8 or 16 to ask
    // for a narrower one (the pixels are the same whichever runs).
    int lanes = 0;
};

// Grey grain of one field with no dissolve, density or dye layers: the kernel's mixes
// towards those all have weight 0 and leave their first term as it is, bit for bit (for
// finite pixels), so the kernel may skip them.
inline bool plainGrain(const GrainApply& p) {
    return p.dissolve == 0 && p.density == 0 && !p.layers && p.color <= 0;
}

}  // namespace k58
