#pragma once
// An encoded colour seen in OKLab, for checks on lightness, chroma and hue.
#include <cmath>

#include "colour/color_space.h"

namespace k58::test {

inline Vec3 labOf(const Vec3& encoded) { return CS::toOKLab(CS::toLinear(encoded)); }

inline double chromaOf(const Vec3& encoded) {
    const Vec3 lab = labOf(encoded);
    return std::hypot(lab[1], lab[2]);
}

}  // namespace k58::test
