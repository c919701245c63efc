#pragma once
// "Even out": a picture's colour cast taken away and its levels stretched, so that a look is
// built for photos in general rather than for one photo's cast or exposure.
#include <array>

#include <QImage>

#include "colour/color_space.h"

namespace k58 {

struct InputNormaliser {
    std::array<double, 3> gain{1, 1, 1};  // on linear RGB
    double black = 0;                     // levels on the encoded Rec. 709 luma scale
    double white = 1;
    double mid = 0.45;

    // Measured on a 96-pixel-wide copy; the default for a picture that cannot be drawn.
    static InputNormaliser analyse(const QImage& picture);
    // An encoded colour evened out; always within 0.02…0.98.
    Vec3 apply(const Vec3& encoded) const;

    friend bool operator==(const InputNormaliser&, const InputNormaliser&) = default;
};

}  // namespace k58
