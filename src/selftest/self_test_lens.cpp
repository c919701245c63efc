// Lens profiles from the user's own shots: barrel distortion measured from a bent grid of
// straight lines, vignetting measured from a plain wall and evened out.
#include "engine/lens_correction.h"
#include "engine/render_ops.h"
#include "selftest/self_test.h"
#include "tools/lens_fit.h"

#include <algorithm>
#include <cmath>

namespace k58 {

void SelfTest::lensTests(const Engine&) {
    Image grid;
    try {
        grid = Offscreen::bake(lensDistorted(picture(1800, 1200, [](int x, int y) -> std::array<float, 3> {
                                                 const float v = (y % 120 < 3 || x % 120 < 3) ? 0.02f : 0.9f;
                                                 return {v, v, v};
                                             }),
                                             -0.12, 0.02));
    } catch (const std::exception&) {
        print("FAIL  lens profile: test grid");
        ++failures;
        return;
    }
    const auto traced = LensFit::edges(grid);
    int straight = 0;
    std::size_t longest = 0;
    for (const auto& s : traced.segments) {
        // With both coefficients at 0 the edge is measured as it lies in the picture. The count
        // goes into the info line and decides nothing.
        if (LensFit::curvature({s}, traced.size, 0, 0) < 0.004) ++straight;
        longest = std::max(longest, s.size());
    }
    print("info  lens profile: " + std::to_string(traced.segments.size()) + " edges followed, " +
          std::to_string(straight) + " nearly straight; longest " + std::to_string(longest) + " points");
    const auto fit = LensFit::distortion(grid);
    if (!fit) {
        print("FAIL  lens profile: distortion fit");
        ++failures;
        return;
    }
    const auto again = LensFit::edges(grid);
    // The same edges are measured twice, uncorrected and with the fitted coefficients, so the two
    // figures differ only through the fit.
    const double before = LensFit::curvature(again.segments, again.size, 0, 0);
    const double after = LensFit::curvature(again.segments, again.size, fit->k1, fit->k2);
    // Accepts a k1 between -0.15 and -0.09, and the correction must leave less than 35% of the
    // curvature. The floor under before keeps the message from dividing by zero.
    check(std::abs(fit->k1 + 0.12) < 0.03 && after < 0.35 * before,
          format("lens profile: barrel distortion found from straight lines (k1 %.3f, made with \u22120.120; %d edges; "
                 "curvature down to %.0f%%)",
                 fit->k1, fit->lines, after / std::max(before, 0.000000001) * 100));

    const Image wall = picture(600, 400, [](int x, int y) -> std::array<float, 3> {
        // 130000 is 300² + 200², the squared distance from centre to corner, so r2 is 1 there and
        // v is 0.5 × (1 - 0.3 - 0.1) = 0.3, or 60% of the centre.
        const float r2 = float(((y - 200) * (y - 200) + (x - 300) * (x - 300))) / 130000.0f;
        const float v = 0.5f * (1 - 0.3f * r2 - 0.1f * r2 * r2);
        return {v, v, v};
    });
    const auto v = LensFit::vignette(wall);
    if (!v) {
        print("FAIL  lens profile: vignetting fit");
        ++failures;
        return;
    }
    LensProfile p;
    p.camera = "T";
    p.lens = "T";
    p.v1 = (*v)[0];
    p.v2 = (*v)[1];
    p.v3 = (*v)[2];
    const Image even = lensCorrected(wall, p);
    // Sampled two pixels in from the corner, where the wall was darkened to about 60%; the
    // corrected picture must bring that above 95%.
    const float centre = even.pixel(300, 200)[0], corner = even.pixel(2, 2)[0];
    check(std::abs(p.v1 + 0.3) < 0.06 && corner / centre > 0.95,
          format("lens profile: vignetting measured from a plain wall (v1 %.2f, made with \u22120.30) and evened out "
                 "(corner %.0f%% of the centre)",
                 p.v1, corner / centre * 100));
}

}  // namespace k58
