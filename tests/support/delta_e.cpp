/*
 * Takes linear sRGB to XYZ with a fixed matrix, then lets Little CMS compute CIELAB and the
 * CIEDE2000 difference.
 */
#include "delta_e.h"

#include <lcms2.h>

namespace k58::test {

std::array<double, 3> labOfLinearSrgb(const Rgb& c) {
    const cmsCIEXYZ xyz{0.4123908 * c[0] + 0.3575843 * c[1] + 0.1804808 * c[2],
                        0.2126390 * c[0] + 0.7151687 * c[1] + 0.0721923 * c[2],
                        0.0193308 * c[0] + 0.1191948 * c[1] + 0.9505322 * c[2]};
    // Passed explicitly because Little CMS otherwise assumes D50. The matrix rows add up to about
    // this white, so (1, 1, 1) comes out near L 100, a 0, b 0.
    const cmsCIEXYZ d65{0.95047, 1.0, 1.08883};
    cmsCIELab lab;
    cmsXYZ2Lab(&d65, &lab, &xyz);
    return {lab.L, lab.a, lab.b};
}

double deltaE00(const Rgb& a, const Rgb& b) {
    const auto la = labOfLinearSrgb(a), lb = labOfLinearSrgb(b);
    const cmsCIELab x{la[0], la[1], la[2]}, y{lb[0], lb[1], lb[2]};
    return cmsCIE2000DeltaE(&x, &y, 1, 1, 1);
}

}  // namespace k58::test
