// The numbers behind the Colour tab, without a photo: pins, hue curves, harmony, smoothing
// of a baked table and three properties of the recipe.
#include <algorithm>
#include <cmath>

#include "colour/color_bands.h"
#include "colour/color_pipeline.h"
#include "colour/color_space.h"
#include "colour/color_stage.h"
#include "colour/edit_blend.h"
#include "colour/palette_extractor.h"
#include "edit/color_edit.h"
#include "edit/edit_settings.h"
#include "selftest/self_test.h"

namespace k58 {

namespace {

constexpr double pi = 3.141592653589793;

// Decodes sRGB to linear light, goes through cone-like values and their cube roots, and returns
// lightness in [0] and the two colour axes in [1] and [2], which chroma and hue read. The decoding
// works on the absolute value and puts the sign back, so a channel below zero from an out-of-range
// result mirrors its positive twin instead of giving pow a negative base.
Vec3 lab(const Vec3& srgb) {
    Vec3 lin;
    for (int i = 0; i < 3; ++i) {
        double x = std::abs(srgb[std::size_t(i)]);
        double v = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        lin[std::size_t(i)] = srgb[std::size_t(i)] < 0 ? -v : v;
    }
    Vec3 lms = CS::okM1 * lin;
    return CS::okM2 * Vec3{std::cbrt(lms[0]), std::cbrt(lms[1]), std::cbrt(lms[2])};
}
double chroma(const Vec3& x) {
    Vec3 l = lab(x);
    return std::hypot(l[1], l[2]);
}
// Degrees from 0 up to 360: atan2 gives −180 to 180, and negative angles get a full turn added, so
// −30 becomes 330.
double hue(const Vec3& x) {
    Vec3 l = lab(x);
    double h = std::fmod(std::atan2(l[2], l[1]) * 180 / pi, 360);
    return h < 0 ? h + 360 : h;
}
Vec3 lch(const Vec3& x) { return {lab(x)[0], chroma(x), hue(x)}; }
// The signed short way round from y to x, within ±180. For 10 and 350 the raw difference of −340
// becomes 20; a plain subtraction would make two neighbouring reds look far apart.
double wrapped(double x, double y) {
    double d = std::fmod(x - y, 360);
    return d > 180 ? d - 360 : (d < -180 ? d + 360 : d);
}
double distanceColour(const Vec3& a, const Vec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

EditSettings withColour(const ColorEdit& edit) {
    EditSettings s;
    s.colour = edit;
    return s;
}
ColorPipeline pipeline(const EditSettings& s) { return ColorPipeline(s, nullptr, LUTDomain::sRGB, false, true, nullptr); }
// Builds a new pipeline on each call and evaluates the one colour directly, without the rounding
// of a baked table; jump is the helper that measures the table.
Vec3 out(const ColorEdit& e, const Vec3& x) { return pipeline(withColour(e)).apply(x, ColourPart::all); }
ColorPin pinAt(const Vec3& x) { return ColorPin::at(lch(x)); }
ColorEdit pinned(const ColorPin& pin) {
    ColorEdit e;
    e.pins = {pin};
    return e;
}

// Band hues are in degrees while the x of a hue curve runs from 0 to 1, hence the division;
// sorting means the result doesn't rely on the order bandHues uses.
std::vector<double> hueAnchors() {
    std::vector<double> a;
    for (double h : bandHues()) a.push_back(h / 360);
    std::sort(a.begin(), a.end());
    return a;
}

const Vec3 skin{0.82, 0.6, 0.48}, blue{0.2, 0.35, 0.8}, red{0.8, 0.2, 0.2}, grey{0.5, 0.5, 0.5},
    strongRed{0.85, 0.25, 0.2}, shadowBrown{0.25, 0.08, 0.06}, green{0.2, 0.6, 0.3}, orange{0.9, 0.5, 0.1};

// Bakes a table from a pin that is narrow, hard-edged and turns hue by 60°, so neighbouring cells
// differ sharply, and returns the largest step found. Only the smoothing differs between calls, so
// two results can be compared directly.
float jump(double smoothing) {
    ColorPin narrow = pinAt(orange);
    narrow.dH = 60;
    narrow.softness = 0;
    narrow.hueWidth = 8;
    narrow.chromaWidth = 0.03;
    narrow.lightWidth = 0.08;
    EditSettings s;
    s.colour.pins = {narrow};
    s.colour.smoothing = smoothing;
    std::vector<float> cube = LUTBuilder::bake(pipeline(s), 33);
    float largest = 0;
    // Four floats per cell, with red running fastest, then green, then blue: r 1, g 2, b 3 starts
    // at ((3 * 33 + 2) * 33 + 1) * 4 = 13336.
    auto cell = [&](int r, int g, int b) { return &cube[std::size_t(((b * 33 + g) * 33 + r) * 4)]; };
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 32; ++r) {
                // Steps are measured along red only, as the sum of the three channel differences;
                // r ends at 31 because cell r + 1 is read too.
                const float* p = cell(r, g, b);
                const float* q = cell(r + 1, g, b);
                largest = std::max(largest, std::fabs(q[0] - p[0]) + std::fabs(q[1] - p[1]) + std::fabs(q[2] - p[2]));
            }
    return largest;
}

}  // namespace

void SelfTest::colourMaths() {
    ColorPin skinPin = pinAt(skin);
    skinPin.dL = -0.05;
    skinPin.dC = 0.02;
    skinPin.dH = 25;
    const ColorEdit skinEdit = pinned(skinPin);
    // 1
    {
        Vec3 o = lab(out(skinEdit, skin));
        // The pin's target is lightness, chroma and hue, so it is turned into the rectangular form
        // of lab before the distance is taken. A chroma below zero counts as 0, since it would
        // otherwise point to the opposite hue.
        auto t = skinPin.target();
        double c = t[1] > 0 ? t[1] : 0;
        Vec3 target{t[0], c * std::cos(t[2] * pi / 180), c * std::sin(t[2] * pi / 180)};
        double dE = distanceColour(o, target);
        check(dE < 0.004, format("a pin moves its colour to the target (ΔE %.4f)", dE));
    }
    // 2
    check(distanceColour(out(skinEdit, blue), blue) < 0.0001, "colours outside the pin's range don't move");
    // 3, 4
    {
        ColorPin twist = pinAt(red);
        twist.range = PinRange::all;
        twist.dH = 90;
        ColorEdit e = pinned(twist);
        check(distanceColour(out(e, grey), grey) < 0.001, "an All-range twist keeps greys grey");
        double d = wrapped(hue(out(e, red)), hue(red));
        check(std::abs(d - 90) < 4, format("…and turns red by 90° (%.1f°)", d));
    }
    // 5
    {
        ColorPin g = pinAt(grey);
        g.dC = 0.05;
        // A grey's hue is only what rounding leaves, so the shift is worked out from it to land on
        // 70° whatever it is: a hue of 90 gives −20.
        g.dH = 70 - hue(grey);
        double c = chroma(out(pinned(g), grey));
        check(c > 0.04, format("a pin on a grey tints it (chroma %.3f)", c));
    }
    // 6
    {
        ColorPin push = pinAt(strongRed);
        push.dC = 0.25;
        double d = wrapped(hue(out(pinned(push), strongRed)), hue(strongRed));
        check(std::abs(d) < 3, format("pushing saturation past the gamut keeps the hue (%.1f° off)", d));
    }
    // 7
    {
        ColorEdit e;
        // Zero points at the band hues pin the curve down around the single dip at blue; without
        // them one point would be the whole curve and red could be muted as well.
        for (double a : hueAnchors()) e.curves.hueSat.push_back({a, 0});
        e.curves.hueSat.push_back({hue(blue) / 360, -1});
        // Blue's point was appended last, so the list is put back in order of x; the stable sort
        // keeps a band point ahead of it if both share an x.
        std::stable_sort(e.curves.hueSat.begin(), e.curves.hueSat.end(),
                         [](const Point& a, const Point& b) { return a.x < b.x; });
        double before = chroma(blue), after = chroma(out(e, blue));
        double redBefore = chroma(red), redAfter = chroma(out(e, red));
        check(after < 0.35 * before && std::abs(redAfter - redBefore) < 0.01,
              format("Hue vs saturation mutes blue (%.2f → %.2f) and leaves red", before, after));
    }
    // 8
    {
        ColorEdit e;
        e.curves.lumSat = {{0, -1}, {0.5, 0}, {1, 0}};
        check(chroma(out(e, shadowBrown)) < 0.7 * chroma(shadowBrown), "Lightness vs saturation mutes the shadows");
    }
    // 9
    {
        double h = hue(green);
        PaletteColor colour;
        colour.id = 0;
        colour.lab = lab(green);
        colour.lch = lch(green);
        colour.share = 0.4;
        colour.spread = {0.1, 0.03, 12};
        ColorEdit e;
        e.harmony.scheme = HarmonyScheme::complementary;
        e.harmony.keyHue = 50;
        e.harmony.amount = 100;
        e.harmony.protectSkin = false;
        // Scheme, key hue and skin protection have to match the harmony fields set just above,
        // because the shifts are computed here from separate arguments.
        e.harmony.shifts = harmonyShifts({colour}, HarmonyScheme::complementary, 50, false);
        double after = hue(out(e, green));
        auto hues = targets(HarmonyScheme::complementary, 50);
        double nearest = hues.empty() ? h : hues.front();
        for (double t : hues)
            if (std::abs(wrapped(t, h)) < std::abs(wrapped(nearest, h))) nearest = t;
        // The expected turn is the short way to the nearest target, held to 70° either way. A hue
        // of 150 with its nearest target at 230 is 80° away, so 220 is expected. The sum may leave
        // 0 to 360, which the wrapped comparison below absorbs.
        double expected = h + std::clamp(wrapped(nearest, h), -70.0, 70.0);
        check(std::abs(wrapped(after, expected)) < 4,
              format("harmonise moves a colour family toward the scheme (%.0f° → %.0f°)", h, after));
    }
    // 10
    {
        float s0 = jump(0), s80 = jump(80);
        check(s80 < 0.8f * s0, format("Smoothing evens out the table (largest step %.3f → %.3f)", s0, s80));
    }
    // 11
    {
        EditSettings a, b;
        a.lookID = "x";
        a.exposure = 0;
        b.lookID = "y";
        b.exposure = 1;
        b.grainType = GrainType::coarse;
        EditSettings m = blend(a, b, 0.5);
        // Halfway, the second look is expected as the first layer with the strength at 50, while
        // exposure is the plain mean of 0 and 1.
        check(std::abs(m.exposure - 0.5) < 1e-9 && !m.colour.layers.empty() && m.colour.layers.front().lookID == "y" &&
                  std::abs(m.strength - 50) < 1e-9,
              "blending two grades mixes numbers and cross-fades looks");
    }
    // 12
    {
        EditSettings s;
        s.colour.pins = {skinPin};
        auto r = EditSettings::decode(s.json(true));
        check(r && *r == s, "pins save and load");
    }
    // 13
    {
        // The JSON has no colour entry, so decoding has to fill in a default ColorEdit rather than
        // fail.
        auto r = EditSettings::decode(R"({"exposure": 0.5})");
        check(r && r->colour == ColorEdit(), "edits saved before the Colour tab still load");
    }
}

}  // namespace k58
