#pragma once
// Edge-aware refinement of a grey mask (red = selection) against a photo: a colour guided
// filter worked out at a long edge of at most 1024 pixels (or fewer, where a caller asks)
// and applied at the guide's size, and the snapping of a mask, which firms it first so the
// filter moves its edge onto the photo's own edges.
#include "platform/image.h"

namespace k58 {

class Plane;

struct GuidedFilterPlan {
    double scale = 1;        // working size ÷ guide size
    int width = 0;           // working size
    int height = 0;
    double boxRadius = 1;    // in working pixels, at least 1
};

inline constexpr int guidedWorkingEdge = 1024;
inline constexpr double snapEps = 0.0008;

// The working size and box radius for a guide of `guide` and a radius given as a fraction of
// its long edge, the working size at most `workingEdge` long.
GuidedFilterPlan guidedFilterPlan(Extent guide, double radius, int workingEdge = guidedWorkingEdge);

// The mask refined against the guide's colours, at the guide's extent (a mask of another
// size is first stretched onto it). A guide 4 px or less on a side, or an empty mask, gives
// the mask back unchanged. `eps` is in units of the gamma-encoded colour squared.
Image guidedRefine(const Image& mask, const Image& guide, double radius, double eps);

// The same refined mask firmed: each value v becomes t²(3 − 2t), t = (v − low) / width within
// 0…1, to the bit as firming guidedRefine's result would. Only pixels near the mask's edge,
// where the filter's coefficients let the value reach the ramp, go through the filter at the
// guide's size; the rest are set from the working size's coefficients.
Image guidedRefineFirmed(const Image& mask, const Image& guide, double radius, double eps, float low, float width,
                         int workingEdge = guidedWorkingEdge);
// The same values alone, one a pixel (at the mask's own extent when the guide is too small to refine against).
// `shrunk`, when given, is the guide already reduced by resampleArea to the plan's working size;
// the filter is worked out at most `workingEdge` long.
Plane guidedRefineFirmedPlane(const Image& mask, const Image& guide, double radius, double eps, float low, float width,
                              const Image* shrunk = nullptr, int workingEdge = guidedWorkingEdge);

// smoothstep(0.38, 0.62, value): a hesitant mask made nearly two-valued.
float firmMaskValue(float value);

// The mask firmed, then refined with eps 0.0008.
Image snapMask(const Image& mask, const Image& guide, double radius);

}  // namespace k58
