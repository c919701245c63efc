/*
 * Marks pixels of a picture for the preview, either by blending towards a darkened grey copy or by
 * overwriting them with warning colours.
 */
#include "engine/overlays.h"

#include "engine/local_light.h"
#include "engine/white_balance.h"
#include "platform/filters.h"
#include "platform/pixel_maths.h"

#include <algorithm>

namespace k58 {

Image rangeShown(const Image& img, const Image& preLook, const ColourCube& selection) {
    const Image weight = applyColourCube(preLook, selection, CubeSpace::displayP3);
    const Image dark = gained(saturated(img, 0), {0.22, 0.22, 0.22});
    return blendWithMask(img, dark, weight);
}

Image clippingShown(const Image& img) {
    return img.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            // One channel above 0.992 is enough for red. Both measures are taken before painting,
            // since the red's own luma would never pass the shadow test.
            const float hi = std::max({px[0], px[1], px[2]});
            const float y = luma(px[0], px[1], px[2]);
            if (hi > 0.992f) px[0] = 1.0f, px[1] = 0.1f, px[2] = 0.15f;
            if (y < 0.0012f) px[0] = 0.1f, px[1] = 0.35f, px[2] = 1.0f;
        }
    });
}

}  // namespace k58
