// The colour volume's building blocks without a photo: gamut walls, the fixed views, the
// lasso's shape test and range cube, and the drawing that marks colours outside a wall.
#include "selftest/self_test.h"

#include <cmath>

#include "colour/color_cloud.h"
#include "colour/gamut_hull.h"
#include "colour/lasso_geometry.h"
#include "colour/volume_renderer.h"

namespace k58 {

void SelfTest::gamutAndViewTests() {
    const GamutHull srgb = GamutHull::rgb(Mat3::identity());
    const GamutHull p3 = GamutHull::rgb(CS::srgbToP3);
    const Vec3 red = CS::toOKLab({1, 0, 0});
    const Vec3 p3Red = CS::toOKLab(CS::p3ToSRGB * Vec3{1, 0, 0});
    const Vec3 adobeGreen = CS::toOKLab(CS::adobeToSRGB * Vec3{0, 1, 0});
    check(!srgb.isOutside(red) && srgb.isOutside(p3Red) && !p3.isOutside(p3Red) && srgb.isOutside(adobeGreen),
          "gamut walls: sRGB red inside sRGB; Display P3 red outside sRGB and inside P3; Adobe RGB green outside sRGB");
    check(srgb.chroma(0.6, 140) < p3.chroma(0.6, 140), "gamut walls: Display P3 reaches further than sRGB");

    // The slice through hue 30 and 210: a colour of hue 30 lands right of the axis, one of
    // 210 left of it, and one of hue 120 (across the plane) is not drawn.
    VolumeCamera slice;
    slice.mode = VolumeMode::slice;
    slice.sliceHue = 30;
    const VolumeProjection sp(slice, {300, 300});
    const Projected right = sp.project(volumeLab({0.6, 0.1, 30})), left = sp.project(volumeLab({0.6, 0.1, 210}));
    const Projected across = sp.project(volumeLab({0.6, 0.1, 120}));
    check(right.x > 150 && left.x < 150 && sp.keeps(right) && sp.keeps(left) && !sp.keeps(across),
          "fixed views: the slice shows its hue on the right, the opposite hue on the left, nothing else");
    VolumeCamera top;
    top.mode = VolumeMode::top;
    const VolumeProjection tp(top, {300, 300});
    const Projected low = tp.project(volumeLab({0.2, 0.1, 70})), high = tp.project(volumeLab({0.8, 0.1, 70}));
    check(tp.ortho && std::hypot(high.x - low.x, high.y - low.y) < 1,
          "fixed views: from above, lightness doesn't move a colour (flat, no perspective)");

    const std::vector<Point> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    check(LassoGeometry::contains(square, {5, 5}) && !LassoGeometry::contains(square, {15, 5}),
          "lasso: inside and outside a drawn shape");
    const auto cube = LassoGeometry::rangeCube({{0.8, 0.3, 0.2}}, 33);
    check(cube.size() == 143748 && cube[27560] > 0.9f && cube[134652] < 0.01f, "lasso: the photo shows only the chosen colours");

    // Without a graphics card the CPU drawing marks the colours outside the wall: two white
    // dots, one of sRGB red and one of Display P3 red, seen from the side.
    ColorCloud cloud;
    cloud.after = {red, p3Red};
    cloud.afterRGB = {0xFFFFFFFFu, 0xFFFFFFFFu};
    VolumeCamera side;
    side.mode = VolumeMode::side;
    const auto pic = VolumeRenderer::render(cloud, side, false, 300, 300, nullptr, &srgb);
    const VolumeProjection vp(side, {300, 300});
    const auto green = [&](const Vec3& lab) {
        const Projected p = vp.project(lab);
        return (pic->at(int(p.x), int(p.y)) >> 8) & 0xFF;
    };
    check(pic && green(red) > 150 && green(p3Red) < 120,
          "colour space drawing: points laid out, colours outside the wall marked");
}

}  // namespace k58
