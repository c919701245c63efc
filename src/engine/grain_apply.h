#pragma once
// What the kernel that lays grain fields on a picture takes, shared by its scalar form
// (film_grain_kernels.cpp) and its lane forms (grain_lanes.h).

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
    // A live frame's display powers (a control held): shorter series with no division, each
    // power within 2e-5 of the exact one (relative), a hundredth of an 8-bit code; plain
    // grain's small steps decoded by a series within 3e-6 (kQuickNear). The field's logarithms
    // handed over are then not used.
    bool quick = false;
};

// The quick powers' series (as GrainMaths and film_grain_kernels.cpp work them): log2(1 + t) / t for
// t in −1/3…1/3 (log2 within 5e-6), and 2^f for f in −1/2…1/2 (within 4e-6, relative).
inline constexpr float kQuickLog2[6] = {1.44270515f, -0.721356392f, 0.479268521f, -0.35924232f, 0.326568902f,
                                        -0.27382341f};
inline constexpr float kQuickExp2[5] = {1.0f, 0.693121016f, 0.240223497f, 0.0559219755f, 0.00966636837f};
// A live frame's decode of plain grain, e + s back to light where e is the pixel's own quick
// encoding of v and |s| < kNearStep · e: v · (1 + x)^2.2 for x = s / e, the power a short
// series in x (1 + x · (c0 + x · (c1 + …)), within 3e-6 relative for |x| ≤ 1/2), instead of a
// logarithm and an exponential.
inline constexpr float kNearStep = 0.5f;
inline constexpr float kQuickNear[5] = {2.20002627f, 1.32006824f, 0.0874972120f, -0.0186262093f, 0.00846399739f};

// What a live frame's glow and film vignette do to a span of a row, for the kernel that lays
// them on with the grain in one go (withHalation's and filmVignette's, the same
// operations): each glow plane's row there, or the two rows its read blends and their weight
// (hi null: the row itself), each channel's share of the planes, and the vignette's terms.
struct FilmSpan {
    bool glow = false;
    const float* lo[3] = {nullptr, nullptr, nullptr};
    const float* hi[3] = {nullptr, nullptr, nullptr};
    float t[3] = {0, 0, 0};
    float w[3][3] = {};  // red, green and blue: the tight, mid and wide planes' shares
    bool vignette = false;
    float x0 = 0;  // the span's first column
    float cx = 0, radius = 0, band = 0, intensity = 0, dyy = 0;
};

// Grey grain of one field with no dissolve, density or dye layers: the kernel's mixes
// towards those all have weight 0 and leave their first term as it is, bit for bit (for
// finite pixels), so the kernel may skip them.
inline bool plainGrain(const GrainApply& p) {
    return p.dissolve == 0 && p.density == 0 && !p.layers && p.color <= 0;
}

}  // namespace k58
