/*
 * Turns the subject, background and sky settings into colour changes steered by a mask. The
 * subject stage scales the pixels in one pass with a gain picked by the mask, while the sky stage
 * changes a whole copy and lets the mask mix it with the input. A stage counts as active when one
 * of its two settings is not 0.
 */
#include "engine/local_light.h"

#include "edit/edit_settings.h"
#include "engine/white_balance.h"
#include "platform/filters.h"

#include <algorithm>
#include <cmath>

namespace k58 {

bool subjectLightActive(const EditSettings& s) { return s.subjectLight != 0 || s.backgroundLight != 0; }

bool skyLightActive(const EditSettings& s) { return s.skyLight != 0 || s.skySaturation != 0; }

Image subjectLight(const Image& img, const Image& mask, const EditSettings& s) {
    const float subject = float(std::exp2(s.subjectLight / 100 * 1.5));
    const float background = float(std::exp2(s.backgroundLight / 100 * 1.5));
    return img.combined(mask, [subject, background](float* px, const float* m, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4, m += 4) {
            const float w = std::clamp(m[0], 0.0f, 1.0f);
            // The mix is linear in the gains, not in stops: subject 100 and background 0 give 2.83
            // and 1, so a mask of 0.5 gives 1.91.
            const float g = background + (subject - background) * w;
            px[0] *= g;
            px[1] *= g;
            px[2] *= g;
        }
    });
}

Image skyLight(const Image& img, const Image& sky, const EditSettings& s) {
    Image copy = img;
    if (s.skyLight != 0) {
        const double g = std::exp2(s.skyLight / 100 * 1.5);
        copy = gained(copy, {g, g, g});
    }
    // −100 becomes 0, which is grey, and 100 becomes 2, which doubles each channel's distance from
    // the luma.
    if (s.skySaturation != 0) copy = saturated(copy, 1 + s.skySaturation / 100);
    return blendWithMask(copy, img, sky);
}

Image saturated(const Image& image, double amount) {
    const float s = float(amount);
    return image.applied([s](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            const float y = 0.2125f * px[0] + 0.7154f * px[1] + 0.0721f * px[2];
            for (int k = 0; k < 3; ++k) px[k] = y + (px[k] - y) * s;
        }
    });
}

}  // namespace k58
