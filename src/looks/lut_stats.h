#pragma once
// What a colour cube does to colours and how evenly it does it, and a smoothed copy of a cube
// that evens out sudden steps (the banding risk) while keeping the look. Pure functions of
// values; the cube layout is the program's (colour/cube_sampler.h), outputs taken as
// sRGB-encoded values.
#include <vector>

namespace k58 {

// The measures the LUT inspector shows, one per row.
enum class LUTMeasure { meanShift, maxShift, greyCast, breaks, roughness, clipped };

struct LUTStats {
    double meanShift = 0;  // mean colour change over the grid points, OKLab × 100
    double maxShift = 0;   // largest colour change at a grid point, OKLab × 100
    double greyCast = 0;   // mean OKLab chroma × 100 of the outputs of the grey inputs
    int breaks = 0;        // steps between neighbouring outputs over 3.5 × the typical step
    double roughness = 0;  // largest step / typical step (1 for an evenly spaced cube)
    double clipped = 0;    // share of grid points (0…1) whose inner output is clipped

    friend bool operator==(const LUTStats&, const LUTStats&) = default;

    // The measures of a cube of n points a side. A cube that is not 4 · n³ floats with n ≥ 2
    // measures as all zeros. Non-finite outputs count as clipped to 0 in the shifts and as
    // infinitely large steps.
    static LUTStats analyse(const std::vector<float>& cube, int n);
    // The measures judged by what the table's kind does: against `reference` (the same n and
    // layout), what such a table does with no look, as the plain conversion of a camera's log
    // signal to the display. The change is from the reference's colours; a step counts in
    // units of the reference's step there (the spacing at least), and not at all to or from a
    // colour the reference clips (beyond the display's gamut or white: what the table does
    // there is its own handling of what cannot be shown); a point is clipped only where the
    // reference keeps the colour. A reference that is not such a cube: analyse.
    static LUTStats analyse(const std::vector<float>& cube, int n, const std::vector<float>& reference);

    // The cube with its change from the identity blurred by a Gaussian of amount/100 × 0.05625
    // colour units, the result clamped to 0…1 and alpha kept. An amount not above 0, or a cube
    // that is not 4 · n³ floats with n ≥ 2, comes back unchanged.
    static std::vector<float> smoothed(const std::vector<float>& cube, int n, double amount);
    // The same with the change from `reference` blurred instead of the change from the identity.
    static std::vector<float> smoothed(const std::vector<float>& cube, int n, double amount,
                                       const std::vector<float>& reference);

    // Whether a measure of an inspected cube passes its warning level.
    bool warns(LUTMeasure measure) const;
};

// The identity cube of n points a side (alpha 1).
std::vector<float> identityCube(int n);

}  // namespace k58
