#pragma once
// Retouch spots drawn into a picture (heal, clone, soften), the dust view that makes specks
// stand out, and the search for a source patch for a spot. Spot positions are fractions of
// the picture (y from the top), radii fractions of its long edge, so one spot list serves a
// preview proxy and the full-size source alike.
#include <vector>

#include "edit/retouch.h"
#include "edit/sub_records.h"
#include "platform/image.h"

namespace k58 {

// The per-pixel maths of the spot and dust operations; d is a pixel centre's distance from
// the spot's centre in pixels.
namespace Kernels {
// Hermite step; with e1 ≤ e0 a plain step at e0.
float smoothstep(float e0, float e1, float v);
// Luminance, never below 0.
float lumaOnly(float r, float g, float b);
// A ring rising from 0.92·r0 to r0 and falling from r1 to 1.08·r1.
float spotRing(float d, float r0, float r1);
// The heal gain of one channel: the ring averages round the target over those round the
// source, limited to 0.6…1.6.
float spotHeal(float dest, float src);
// The soften gain: broad luminance over fine luminance, limited to 0.4…2.5.
float spotSoften(float smallBlur, float largeBlur);
// The fill's weight at d: 1 inside `inner`, falling to 0 at r, times the opacity.
float spotBlend(float d, float r, float inner, float opacity);
// How much a grey value stands out from its blurred surroundings, 0…1.
float dust(float grey, float blurred, float gain);
}  // namespace Kernels

// Every spot applied in list order, each one seeing the picture the earlier ones left. Spots
// with no effect (opacity or radius not above 0, under 0.75 pixels, non-finite values, or
// wholly off the picture) are skipped; with none applied the result is `image` itself.
Image retouch(const Image& image, const std::vector<RetouchSpot>& spots);

// Black with white where a pixel's grey differs from its neighbourhood: dust and small
// blemishes. `level` is the sensitivity (0…100, 50 by default).
Image dustView(const Image& image, double level);

// A source centre for a spot at (x, y) with `radius` on `image`, in the same fractions: the
// nearby patch whose surroundings and content best match the spot's. Never fails: without a
// usable candidate, three radii towards the picture's middle at the same height.
Point findSource(const Image& image, double x, double y, double radius);

// findSource on retouch(image, spots), working out only the pixels the search reads: the
// spots whose windows can reach the search window are drawn into that area alone.
Point findSourceAfter(const Image& image, const std::vector<RetouchSpot>& spots, double x, double y,
                      double radius);

}  // namespace k58
