#include "colour/color_space.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/mask_coords.h"
#include "engine/mask_layers.h"
#include "engine/synthetic_image.h"
#include "platform/filters.h"
#include "platform/pixel_maths.h"
#include "support/temp_dir.h"
#include "support/vector_width.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <gtest/gtest.h>

#include <QImage>

using namespace k58;
using Kind = MaskPart::Kind;
using Mode = MaskPart::Mode;

namespace mask_layers_test {
namespace {

float at(const Image& m, int x, int y) { return m.pixel(x, y)[0]; }

Image flat(int w, int h, float v) { return test::imageOf(w, h, [v](int, int) { return std::array<float, 3>{v, v, v}; }); }
// White on the left half, black on the right.
Image halves(int w, int h) {
    return test::imageOf(w, h, [w](int x, int) {
        const float v = x < w / 2 ? 1.f : 0.f;
        return std::array<float, 3>{v, v, v};
    });
}

LayerContext contextOf(int w, int h) {
    LayerContext c;
    c.size = {double(w), double(h)};
    c.extent = {w, h};
    c.unit = std::max(w, h) / 1600.0;
    return c;
}

MaskPart part(Kind kind, Mode mode = Mode::add) {
    MaskPart p(kind);
    p.mode = mode;
    return p;
}

MaskLayer layerOf(std::vector<MaskPart> parts) {
    MaskLayer l;
    l.parts = std::move(parts);
    return l;
}

}  // namespace

TEST(MaskCoords, EveryConventionMeetsTheSamePlace) {
    const PointFrame f{{200, 100}, {{10, 20}, {400, 200}}};
    struct Row {
        PointSpace space;
        Point p;
    };
    // One place, 0.25 across and 0.2 down the picture, in each convention.
    const Row rows[] = {{PointSpace::unit, {0.25, 0.2}},
                        {PointSpace::pixel, {50, 20}},
                        {PointSpace::rowsUp, {50, 80}},
                        {PointSpace::face, {0.25, 0.8}},
                        {PointSpace::view, {110, 60}}};
    for (const Row& a : rows)
        for (const Row& b : rows) {
            const Point q = convertPoint(a.p, a.space, b.space, f);
            EXPECT_NEAR(q.x, b.p.x, 1e-9) << int(a.space) << "->" << int(b.space);
            EXPECT_NEAR(q.y, b.p.y, 1e-9) << int(a.space) << "->" << int(b.space);
        }
    // A frame without area passes points through rather than dividing by zero.
    const Point z = convertPoint({3, 4}, PointSpace::pixel, PointSpace::unit, {});
    EXPECT_TRUE(std::isfinite(z.x) && std::isfinite(z.y));
}

TEST(MaskConstants, RadiiAndSoftnessFollowTheirSettings) {
    EXPECT_NEAR(Masks::bandSoftness(0), 0.0015, 1e-12);
    EXPECT_NEAR(Masks::bandSoftness(50), 0.075, 1e-12);
    EXPECT_NEAR(Masks::radialInner(100, 0), 100, 1e-12);
    EXPECT_NEAR(Masks::radialInner(100, 100), 5, 1e-9);
    EXPECT_NEAR(Masks::radialInner(100, 300), 5, 1e-9);
    EXPECT_NEAR(Masks::expandRadius(1, 1), 0.24, 1e-12);
    EXPECT_NEAR(Masks::expandRadius(3, 1), 0.72, 1e-12);
    EXPECT_NEAR(Masks::expandRadius(-50, 2), 24, 1e-12);
    EXPECT_NEAR(Masks::snapRadius(0), 0.003, 1e-12);
    EXPECT_NEAR(Masks::snapRadius(100), 0.028, 1e-12);
}

TEST(MaskKernels, CombineFirmAndInvertReadRedClamped) {
    const Image a = flat(2, 1, 0.6f), b = flat(2, 1, 0.5f);
    EXPECT_NEAR(at(Masks::combinedMasks(a, b, Mode::add), 0, 0), 0.6, 1e-6);
    EXPECT_NEAR(at(Masks::combinedMasks(a, b, Mode::subtract), 0, 0), 0.3, 1e-6);
    EXPECT_NEAR(at(Masks::combinedMasks(a, b, Mode::intersect), 0, 0), 0.3, 1e-6);
    EXPECT_NEAR(at(Masks::inverted(flat(1, 1, 1.7f)), 0, 0), 0, 1e-6);
    for (auto [in, out] : {std::pair{0.3f, 0.f}, {0.7f, 1.f}, {0.5f, 0.5f}})
        EXPECT_NEAR(at(Masks::firmed(flat(1, 1, in)), 0, 0), out, 1e-6) << in;
}

TEST(PartMask, GradientsFollowTheirHandles) {
    const Image pic = flat(100, 80, 0.5f);
    const LayerContext ctx = contextOf(100, 80);
    MaskPart lin = part(Kind::linear);
    lin.p0 = {0.5, 0.1};
    lin.p1 = {0.5, 0.6};
    auto m = Masks::partMask(lin, pic, ctx);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->extent(), (Extent{100, 80}));
    EXPECT_NEAR(at(*m, 50, 2), 1, 1e-6);   // beyond p0: full
    EXPECT_NEAR(at(*m, 50, 70), 0, 1e-6);  // beyond p1: none
    EXPECT_NEAR(at(*m, 50, 28), 0.5, 0.05);

    // A hard edge at feather 0; an inner radius of 5 % at feather 100.
    MaskPart rad = part(Kind::radial);
    rad.center = {0.5, 0.5};
    rad.rx = rad.ry = 0.2;  // 20 px of the long edge of 100
    rad.feather = 0;
    m = Masks::partMask(rad, pic, ctx);
    EXPECT_NEAR(at(*m, 50 + 18, 40), 1, 1e-6);
    EXPECT_NEAR(at(*m, 50 + 22, 40), 0, 1e-6);
    rad.feather = 100;
    m = Masks::partMask(rad, pic, ctx);
    EXPECT_NEAR(at(*m, 50, 40), 1, 0.02);
    EXPECT_LT(at(*m, 50 + 10, 40), 0.6);
    EXPECT_NEAR(at(*m, 50 + 21, 40), 0, 1e-6);

    // Turned 90° with rx twice ry: upright, twice as tall as wide.
    rad.feather = 0;
    rad.rx = 0.3;
    rad.ry = 0.15;
    rad.angle = 90;
    m = Masks::partMask(rad, pic, ctx);
    EXPECT_NEAR(at(*m, 50, 40 + 27), 1, 1e-6);  // 30 px up and down
    EXPECT_NEAR(at(*m, 50 + 18, 40), 0, 1e-6);  // 15 px across
    EXPECT_NEAR(at(*m, 50 + 13, 40), 1, 1e-6);
}

TEST(PartMask, DrawnPartsFollowTheEditsGeometry) {
    // A linear part full at the top of the source shows full on the right after a quarter
    // turn clockwise.
    const Image pic = flat(80, 100, 0.5f);
    LayerContext ctx = contextOf(80, 100);
    ctx.size = {100, 80};
    ctx.crop.quarterTurns = 1;
    MaskPart lin = part(Kind::linear);
    lin.p0 = {0.5, 0.0};
    lin.p1 = {0.5, 0.5};
    auto m = Masks::partMask(lin, pic, ctx);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->extent(), (Extent{80, 100}));
    EXPECT_GT(at(*m, 78, 50), 0.9);
    EXPECT_LT(at(*m, 2, 50), 0.1);
}

K58_AT_EACH_VECTOR_WIDTH(ColourRangeAtEachWidth);

TEST_P(ColourRangeAtEachWidth, EveryPixelIsWithinAMillionthOfTheExactForm) {
    struct Pick {
        double l, c, h, inner, hueWidth, chromaWidth, lightWidth;
        const char* what;
    };
    const Pick picks[] = {
        {0.6, 0.1, 40, 0.95, 30, 0.1, 0.3, "a skin tone"},
        {0.63, 0.26, 29, 0.95, 1, 0.005, 0.01, "red, each width and the feather at their least"},
        {0.5, 0.12, 359.6, 0, 20, 0.05, 0.2, "a hue just short of 360, the whole feather"},
        {0.5, 0.12, 0.3, 0.95, 20, 0.05, 0.2, "a hue just past 0"},
        {0.45, 0.3, 264, 0.5, 1, 0.005, 0.01, "blue, the least widths"},
        {0.7, 0, 200, 0.95, 20, 0.02, 0.05, "a grey"},
        {0.5, 0.03, 140, 0.95, 10, 0.02, 0.05, "a colour of little chroma"},
        {1.6, 0.1, 90, 0.95, 10, 0.05, 0.2, "lighter than white"},
    };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::array<float, 3> fixed[] = {
        {0, 0, 0},        {0.18f, 0.18f, 0.18f}, {1, 1, 1},         {4, 4, 4},       {1, 0, 0},      {0, 1, 0},
        {0, 0, 1},        {1, 0, 1},             {-0.1f, 0.5f, 0.2f}, {-1, -1, -1},  {3, 1.5f, 0.2f}, {nan, 0.5f, 0.5f},
        {0.5f, inf, 0.5f}, {0.5f, 0.5f, -inf},   {1e-30f, 0, 0},    {1e-38f, 1e-38f, 1e-38f}, {1e30f, 0, 0},
        {3e38f, 3e38f, 3e38f}, {-0.0f, 0, 0.4f}};
    for (const Pick& pick : picks) {
        // Colours about the pick, past its widths both ways (some out of gamut, below 0), then the
        // table above; an odd count, so that the last few pixels take the kernel's short block.
        std::vector<float> rgba;
        auto add = [&](std::array<float, 3> c) { rgba.insert(rgba.end(), {c[0], c[1], c[2], 1}); };
        for (int i = -12; i <= 12; ++i)
            for (int j = -12; j <= 12; ++j)
                for (int k = -12; k <= 12; ++k) {
                    const double C = std::max(0.0, pick.c) + pick.chromaWidth * j / 9.7,
                                 h = (pick.h + pick.hueWidth * k / 9.7) * M_PI / 180;
                    const Vec3 rgb = CS::fromOKLab({pick.l + pick.lightWidth * i / 9.7, C * std::cos(h), C * std::sin(h)});
                    add({float(rgb[0]), float(rgb[1]), float(rgb[2])});
                }
        for (const auto& c : fixed) add(c);
        const int n = int(rgba.size() / 4);
        const Image picture = Image::fromPixels({n, 1}, rgba);
        const Image m = Masks::colourRange(picture, pick.l, pick.c, pick.h, pick.inner, pick.hueWidth, pick.chromaWidth,
                                           pick.lightWidth)
                            .flattened();
        int between = 0;
        for (int x = 0; x < n; ++x) {
            const float want = Masks::colourRangeExact(rgba.data() + 4 * x, pick.l, pick.c, pick.h, pick.inner,
                                                       pick.hueWidth, pick.chromaWidth, pick.lightWidth);
            ASSERT_NEAR(at(m, x, 0), want, 1e-6) << pick.what << ": pixel " << x << " (" << rgba[4 * x] << ", "
                                                  << rgba[4 * x + 1] << ", " << rgba[4 * x + 2] << ")";
            between += want > 0 && want < 1;
        }
        // The band's soft edge is crossed, not only its inside and outside.
        EXPECT_GT(between, 20) << pick.what;
    }
}

K58_AT_EACH_VECTOR_WIDTH(GradientPartsAtEachWidth);

TEST_P(GradientPartsAtEachWidth, EveryPixelIsThePixelByPixelFormsBits) {
    // Radial and linear parts, drawn a row at a time, against each pixel worked out alone in
    // double: feathers at their least, their whole and between, turned, stretched and flat
    // ellipses, gradients along, across and against the frame and of no length, on rasters of
    // widths with and without a remainder past a vector.
    auto smooth = [](float lo, float hi, float x) {
        if (!(hi > lo)) return x < lo ? 0.0f : 1.0f;
        const float t = std::isnan(x) ? 0.0f : std::clamp((x - lo) / (hi - lo), 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    };
    struct Radial {
        double cx, cy, rx, ry, angle, feather;
    };
    const Radial radials[] = {{0.5, 0.5, 0.22, 0.22, 0, 60}, {0.3, 0.6, 0.4, 0.15, 30, 0},   {0.7, 0.2, 0.1, 0.3, -75, 100},
                              {0.5, 0.5, 0, 0.2, 0, 50},     {0.1, 0.9, 0.3, 0.01, 90, 1}, {0.5, 0.5, 0.2, 0, 10, 60}};
    struct Linear {
        double x0, y0, x1, y1;
    };
    const Linear linears[] = {{0.5, 0.08, 0.5, 0.45}, {0.1, 0.2, 0.9, 0.7}, {0.8, 0.9, 0.2, 0.1}, {0.4, 0.4, 0.4, 0.4}, {0, 0.5, 1, 0.5}};
    for (const Extent e : {Extent{61, 23}, Extent{64, 9}, Extent{5, 40}}) {
        const LayerContext ctx = contextOf(e.width, e.height);
        const Image pic = flat(e.width, e.height, 0.5f);
        const double L = std::max(e.width, e.height);
        auto check = [&](const MaskPart& p, const std::function<float(double, double)>& want, const std::string& what) {
            const auto m = Masks::partMask(p, pic, ctx);
            ASSERT_TRUE(m) << what;
            ASSERT_EQ(m->extent(), e);
            const std::vector<float> got = m->readBack();
            for (int y = 0; y < e.height; ++y)
                for (int x = 0; x < e.width; ++x) {
                    const float v = want(x + 0.5, y + 0.5);
                    const float* px = got.data() + 4 * (std::size_t(y) * std::size_t(e.width) + std::size_t(x));
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(px[0]), std::bit_cast<std::uint32_t>(v))
                        << what << " " << e.width << "x" << e.height << " at " << x << ", " << y;
                    ASSERT_TRUE(px[1] == px[0] && px[2] == px[0] && px[3] == 1.0f) << what;
                }
        };
        for (const Radial& r : radials) {
            MaskPart p(Kind::radial);
            p.center = {r.cx, r.cy}, p.rx = r.rx, p.ry = r.ry, p.angle = r.angle, p.feather = r.feather;
            const double R = L * r.ry, inner = Masks::radialInner(R, r.feather), sx = L * r.rx / std::max(R, 1.0);
            const double th = r.angle * M_PI / 180, co = std::cos(th), si = std::sin(th);
            const double cx = r.cx * e.width, cy = r.cy * e.height;
            check(p, [&](double x, double y) {
                const double dx = x - cx, dy = y - cy;
                const double u = (dx * co + dy * si) / (sx > 0 ? sx : 1), v = -dx * si + dy * co;
                const double d = std::sqrt(u * u + v * v);
                if (R <= inner) return d <= R ? 1.0f : 0.0f;
                return 1 - smooth(float(inner), float(R), float(d));
            }, "radial feather " + std::to_string(r.feather) + " angle " + std::to_string(r.angle));
        }
        for (const Linear& l : linears) {
            MaskPart p(Kind::linear);
            p.p0 = {l.x0, l.y0}, p.p1 = {l.x1, l.y1};
            const double ax = l.x0 * e.width, ay = l.y0 * e.height, dx = l.x1 * e.width - ax, dy = l.y1 * e.height - ay;
            const double len2 = dx * dx + dy * dy;
            check(p, [&](double x, double y) {
                if (!(len2 > 0)) return (x - ax) * dx + (y - ay) * dy <= 0 ? 1.0f : 0.0f;
                return 1 - smooth(0, 1, float(((x - ax) * dx + (y - ay) * dy) / len2));
            }, "linear " + std::to_string(l.x0) + "," + std::to_string(l.y0) + " to " + std::to_string(l.x1) + "," + std::to_string(l.y1));
        }
    }
}

TEST(PartMask, ColourAndBandsSelectWhatTheyName) {
    // Left half saturated red, right half a grey of the same OKLab lightness.
    const Vec3 redLab = CS::toOKLab({0.6, 0.02, 0.02});
    const Vec3 grey = CS::fromOKLab({redLab[0], 0, 0});
    const Image pic = test::imageOf(10, 2, [&](int x, int) {
        return x < 5 ? std::array<float, 3>{0.6f, 0.02f, 0.02f}
                     : std::array<float, 3>{float(grey[0]), float(grey[1]), float(grey[2])};
    });
    const LayerContext ctx = contextOf(10, 2);
    const Vec3 lch = CS::labToLCh(redLab);
    MaskPart col = part(Kind::colour);
    col.l = lch[0];
    col.c = lch[1];
    col.h = lch[2];
    col.chromaWidth = 0.08;
    auto m = Masks::partMask(col, pic, ctx);
    EXPECT_NEAR(at(*m, 0, 0), 1, 1e-6);
    EXPECT_NEAR(at(*m, 9, 0), 0, 1e-6);
    // A grey pick ignores hue: it finds the grey and not the red.
    col.c = 0;
    col.h = 200;
    m = Masks::partMask(col, pic, ctx);
    EXPECT_NEAR(at(*m, 9, 0), 1, 1e-6);
    EXPECT_NEAR(at(*m, 0, 0), 0, 1e-6);

    // Luminance 0…30 % on the cube root of luma: 0.2³ in, 0.5³ out.
    const Image ramp = test::imageOf(3, 1, [](int x, int) {
        const float v = x == 0 ? 0.008f : x == 1 ? 0.027f : 0.125f;
        return std::array<float, 3>{v, v, v};
    });
    MaskPart lum = part(Kind::luminance);
    lum.low = 0;
    lum.high = 30;
    lum.feather = 0;
    m = Masks::partMask(lum, ramp, contextOf(3, 1));
    EXPECT_NEAR(at(*m, 0, 0), 1, 1e-5);
    EXPECT_NEAR(at(*m, 1, 0), 1, 1e-3);
    EXPECT_NEAR(at(*m, 2, 0), 0, 1e-6);

    // Depth reads the map itself; none without one.
    MaskPart dep = part(Kind::depth);
    dep.near = 0;
    dep.far = 40;
    LayerContext dctx = contextOf(3, 1);
    EXPECT_FALSE(Masks::partMask(dep, ramp, dctx));
    dctx.depth = test::imageOf(3, 1, [](int x, int) {
        const float v = x == 0 ? 0.1f : x == 1 ? 0.4f : 0.9f;
        return std::array<float, 3>{v, v, v};
    });
    m = Masks::partMask(dep, ramp, dctx);
    EXPECT_NEAR(at(*m, 0, 0), 1, 1e-6);
    EXPECT_NEAR(at(*m, 2, 0), 0, 1e-6);
}

TEST(PartMask, FoundPartsAreAbsentNotEmpty) {
    const Image pic = flat(4, 1, 0.5f);
    LayerContext ctx = contextOf(4, 1);
    for (Kind k : {Kind::subject, Kind::people, Kind::background, Kind::sky, Kind::depth, Kind::brush})
        EXPECT_FALSE(Masks::partMask(part(k), pic, ctx)) << int(k);
    auto instance = [](int lit) {
        return test::imageOf(4, 1, [lit](int x, int) {
            const float v = x == lit ? 1.f : 0.f;
            return std::array<float, 3>{v, v, v};
        });
    };
    ctx.subject = flat(4, 1, 0.25f);
    ctx.instances = {instance(0), instance(1), instance(2)};
    MaskPart subject = part(Kind::subject);
    subject.instances = {7};  // none valid: the whole subject
    EXPECT_NEAR(at(*Masks::partMask(subject, pic, ctx), 3, 0), 0.25, 1e-6);
    subject.instances = {0, 2};
    auto m = Masks::partMask(subject, pic, ctx);
    EXPECT_EQ(at(*m, 0, 0), 1);
    EXPECT_EQ(at(*m, 1, 0), 0);
    EXPECT_EQ(at(*m, 2, 0), 1);
    EXPECT_NEAR(at(*Masks::partMask(part(Kind::background), pic, ctx), 3, 0), 0.75, 1e-6);
    MaskPart inv = part(Kind::background);
    inv.invert = true;
    EXPECT_NEAR(at(*Masks::partMask(inv, pic, ctx), 3, 0), 0.25, 1e-6);

    // On video only the gradients and ranges are made.
    ctx.isVideo = true;
    ctx.people = flat(4, 1, 1);
    for (Kind k : {Kind::subject, Kind::people, Kind::background, Kind::sky}) EXPECT_FALSE(Masks::partMask(part(k), pic, ctx));
    for (Kind k : {Kind::linear, Kind::radial, Kind::colour, Kind::luminance}) EXPECT_TRUE(Masks::partMask(part(k), pic, ctx));
}

TEST(LayerMask, PartsCombineInOrderThenTheLayerShapesThem) {
    const Image pic = flat(40, 20, 0.5f);
    LayerContext ctx = contextOf(40, 20);
    ctx.sky = halves(40, 20);
    // Subtract with nothing before it takes nothing away; alone it leaves no mask.
    EXPECT_FALSE(Masks::layerMask(layerOf({part(Kind::sky, Mode::subtract)}), pic, ctx));
    auto m = Masks::layerMask(layerOf({part(Kind::sky, Mode::subtract), part(Kind::sky)}), pic, ctx);
    EXPECT_EQ(at(*m, 0, 0), 1);
    // An intersect with a part that found nothing empties the layer, but it keeps a mask.
    m = Masks::layerMask(layerOf({part(Kind::sky), part(Kind::people, Mode::intersect)}), pic, ctx);
    ASSERT_TRUE(m);
    EXPECT_EQ(at(*m, 0, 0), 0);

    MaskLayer l = layerOf({part(Kind::sky)});
    l.opacity = 40;
    EXPECT_NEAR(at(*Masks::layerMask(l, pic, ctx), 0, 0), 0.4, 1e-6);
    l.opacity = 100;
    l.invert = true;
    EXPECT_EQ(at(*Masks::layerMask(l, pic, ctx), 0, 0), 0);
    l.invert = false;
    // The expand radius in pixels: below half a pixel nothing moves; grow and shrink by it.
    ctx.unit = 1;
    l.expand = 1;
    EXPECT_EQ(at(*Masks::layerMask(l, pic, ctx), 20, 5), 0);
    l.expand = 10;  // 2.4 px
    EXPECT_EQ(at(*Masks::layerMask(l, pic, ctx), 21, 5), 1);
    l.expand = -10;
    EXPECT_EQ(at(*Masks::layerMask(l, pic, ctx), 18, 5), 0);
    l.expand = 0;
    l.feather = 10;  // sigma 3 px
    m = Masks::layerMask(l, pic, ctx);
    EXPECT_GT(at(*m, 20, 5), 0.2);
    EXPECT_LT(at(*m, 19, 5), 0.8);
}

TEST(LayerMask, SnappingMovesASoftEdgeTowardsThePhotosEdge) {
    // The photo's edge is at x = 128; the mask fades out from 124 to 148.
    const Image pic = halves(256, 32);
    LayerContext ctx = contextOf(256, 32);
    ctx.sky = test::imageOf(256, 32, [](int x, int) {
        const float v = std::clamp((148 - x) / 24.0f, 0.f, 1.f);
        return std::array<float, 3>{v, v, v};
    });
    MaskLayer l = layerOf({part(Kind::sky)});
    const Image plain = *Masks::layerMask(l, pic, ctx);
    l.snap = 100;
    auto m = Masks::layerMask(l, pic, ctx);
    ASSERT_TRUE(m);
    EXPECT_GT(at(*m, 120, 16), 0.9);
    EXPECT_LT(at(*m, 150, 16), 0.1);
    // Firming alone leaves the mask flat across the photo's edge; the refinement puts a step there.
    const Image firm = Masks::firmed(plain);
    EXPECT_NEAR(at(firm, 126, 16) - at(firm, 130, 16), 0, 1e-6);
    EXPECT_GT(at(*m, 126, 16) - at(*m, 130, 16), 0.1);
}

TEST(ApplyLayers, LayersApplyInOrderThroughTheirMasks) {
    const Image pic = flat(8, 4, 0.1f);
    const LayerContext ctx = contextOf(8, 4);
    EditSettings edit;
    auto [same, none] = Masks::applyLayers(pic, edit, ctx, std::nullopt);
    EXPECT_TRUE(test::untouched(pic, same));
    EXPECT_FALSE(none);

    // The first layer brightens everything; the second selects what is now bright.
    MaskLayer first = layerOf({part(Kind::luminance)});
    first.parts[0].low = 0;
    first.parts[0].high = 100;
    first.adjust.exposure = 2;
    MaskLayer second = layerOf({part(Kind::luminance)});
    second.parts[0].low = 60;
    second.parts[0].high = 100;
    second.parts[0].feather = 0;
    second.adjust.exposure = 1;
    edit.masks = {first, second};
    auto [out, shown] = Masks::applyLayers(pic, edit, ctx, std::nullopt);
    EXPECT_NEAR(out.pixel(0, 0)[0], 0.8, 1e-4);  // 0.1 · 4 · 2: the second saw 0.4 (cube root 0.74)
    EXPECT_FALSE(shown);

    // Neutral, disabled, transparent and empty layers change nothing; a neutral selected
    // layer still shows its mask, carrying its opacity.
    MaskLayer neutral = layerOf({part(Kind::luminance)});
    neutral.parts[0].high = 100;
    neutral.opacity = 50;
    MaskLayer off = first;
    off.enabled = false;
    MaskLayer clear = first;
    clear.opacity = 0;
    MaskLayer empty = first;
    empty.parts.clear();
    for (MaskLayer* l : {&off, &clear, &empty}) l->id = Uuid::random();
    edit.masks = {neutral, off, clear, empty};
    auto [kept, tint] = Masks::applyLayers(pic, edit, ctx, neutral.id);
    EXPECT_NEAR(kept.pixel(0, 0)[0], 0.1f, 1e-6);
    ASSERT_TRUE(tint);
    EXPECT_NEAR(at(*tint, 0, 0), 0.5, 1e-6);
    EXPECT_FALSE(Masks::applyLayers(pic, edit, ctx, off.id).second);
    const Image red = Masks::overlaid(pic, *tint);
    EXPECT_NEAR(red.pixel(0, 0)[0], 0.1 + 0.9 * 0.25, 1e-5);
}

TEST(ApplyLayers, ABandLayerJudgedPixelByPixelGivesThePictureItsMaskWould) {
    // A layer of one luminance or colour band is mixed in without a mask made; shown, the same
    // layer is mixed in through its mask. Both must give the same bits, with the band judged on
    // the picture as the layers before it left it, at each opacity, over a picture whose band is
    // broken into short and long runs (gaps the mask's runs bridge and gaps they do not).
    const int w = 301, h = 7;
    const std::vector<float> noise = test::noise(std::size_t(w) * h, 5, 0, 1);
    const Image pic = test::imageOf(w, h, [&](int x, int y) {
        const float v = noise[std::size_t(y) * w + std::size_t(x)], ramp = float(x) / w;
        const float g = (x / 13) % 3 == 0 ? v * v : ramp * ramp;
        return std::array<float, 3>{g * 1.3f + 0.02f * float(y), g, g * 0.6f};
    });
    const LayerContext ctx = contextOf(w, h);
    MaskLayer dark = layerOf({part(Kind::luminance)});
    dark.parts[0].low = 10, dark.parts[0].high = 60;
    dark.adjust.exposure = 0.6, dark.adjust.saturation = -20;
    MaskLayer narrow = dark;
    narrow.id = Uuid::random();
    narrow.parts[0].low = 40, narrow.parts[0].high = 45, narrow.parts[0].feather = 0;
    narrow.adjust.exposure = -0.3;
    narrow.opacity = 60;
    MaskLayer colour = layerOf({part(Kind::colour)});
    colour.parts[0].l = 0.6, colour.parts[0].c = 0.05, colour.parts[0].h = 40;
    colour.adjust.temp = 20, colour.adjust.contrast = 15;
    colour.opacity = 35;
    const std::vector<std::vector<MaskLayer>> cases = {{dark}, {narrow}, {colour}, {dark, narrow, colour}, {colour, dark}};
    for (const auto& layers : cases) {
        EditSettings edit;
        edit.masks = layers;
        MaskCubeCache cubes;
        LayerMaskCache kept;
        const MaskCaches caches{&cubes, &kept, nullptr, {}};
        const std::vector<float> banded = Masks::applyLayers(pic, edit, ctx, std::nullopt, caches).first.readBack();
        EXPECT_FALSE(test::untouched(pic, Image::fromPixels(pic.extent(), banded))) << layers.size() << " layers";
        for (const MaskLayer& shownLayer : layers) {
            const auto [out, shown] = Masks::applyLayers(pic, edit, ctx, shownLayer.id, caches);
            ASSERT_TRUE(shown);
            const std::vector<float> masked = out.readBack();
            for (std::size_t i = 0; i < masked.size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(banded[i]), std::bit_cast<std::uint32_t>(masked[i]))
                    << layers.size() << " layers, " << rawValue(shownLayer.parts[0].kind) << " shown: pixel " << i / 4 % w << ", "
                    << i / 4 / w << " channel " << i % 4;
        }
    }
}

TEST(ApplyLayers, AColourLayerMixesItsWholePictureAdjustmentThroughItsMask) {
    // A gradient with a radial layer that selects only part of it, softly: the layer is
    // worked out only where it selects, and must equal the whole picture adjusted and mixed.
    const int w = 96, h = 64;
    const Image pic = test::imageOf(w, h, [](int x, int y) {
        return std::array<float, 3>{0.05f + 0.009f * float(x), 0.4f, 0.02f + 0.01f * float(y)};
    });
    const LayerContext ctx = contextOf(w, h);
    MaskLayer layer = layerOf({part(Kind::radial)});
    layer.parts[0].center = {0.35, 0.5};
    layer.parts[0].rx = 0.2;
    layer.parts[0].ry = 0.25;
    layer.adjust.exposure = 0.7;
    layer.adjust.contrast = 25;
    layer.adjust.saturation = -30;
    EditSettings edit;
    edit.masks = {layer};
    const auto mask = Masks::layerMask(layer, pic, ctx);
    ASSERT_TRUE(mask);
    const Image whole = Masks::adjustLayer(pic, layer.adjust, ctx.unit).flattened();
    const Image out = Masks::applyLayers(pic, edit, ctx, std::nullopt).first;
    int selected = 0, outside = 0;
    double worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float t = std::clamp(at(*mask, x, y), 0.0f, 1.0f);
            (t > 0 ? selected : outside)++;
            for (int c = 0; c < 4; ++c) {
                const float o = pic.pixel(x, y)[std::size_t(c)];
                const float want = o + (whole.pixel(x, y)[std::size_t(c)] - o) * t;
                worst = std::max(worst, double(std::fabs(out.pixel(x, y)[std::size_t(c)] - want)));
            }
        }
    EXPECT_GT(selected, 0);
    EXPECT_GT(outside, 0) << "the mask should leave some of the picture alone";
    EXPECT_LT(worst, 1e-5);
}

TEST(AdjustLayer, LightAndDetailFollowTheirStrengths) {
    const Image pic = flat(4, 4, 0.2f);
    LayerAdjust a;
    a.exposure = 1;
    EXPECT_NEAR(Masks::adjustLayer(pic, a, 1).pixel(1, 1)[0], 0.4, 1e-6);
    a.exposure = 0;
    a.temp = 30;
    const auto warm = Masks::adjustLayer(pic, a, 1).pixel(1, 1);
    EXPECT_GT(warm[0], warm[2]);
    // Negative clarity mixes in 70 % of a blur: a step's edge moves 70 % of the way.
    const Image step = halves(64, 8);
    LayerAdjust soft;
    soft.clarity = -100;
    const Image blurred = gaussianBlur(step, 10 * (64 / 1600.0));
    const Image got = Masks::adjustLayer(step, soft, 64 / 1600.0);
    EXPECT_NEAR(got.pixel(31, 4)[0], 1 + 0.7 * (blurred.pixel(31, 4)[0] - 1), 1e-5);
    EXPECT_EQ(got.extent(), step.extent());
}

TEST(LayerCube, ColourRecipesAreBakedOnceAndDroppedInOrderOfFirstStore) {
    MaskCubeCache cache;
    LayerAdjust light;
    light.exposure = 1;
    EXPECT_FALSE(Masks::layerCube(light, &cache, nullptr));
    LayerAdjust darker = light;
    darker.exposure = -1;
    EXPECT_FALSE(Masks::layerCube(darker, &cache, nullptr));
    EXPECT_EQ(cache.size(), 1u);  // light sliders share the key of no cube

    LayerAdjust contrast;
    contrast.contrast = 20;
    auto cube = Masks::layerCube(contrast, &cache, nullptr);
    ASSERT_TRUE(cube && cube->valid());
    EXPECT_EQ(cube->n, 33);
    EXPECT_EQ(Masks::layerCube(contrast, &cache, nullptr), cube);  // found, not baked again
    const std::string first = contrast.colourSettings().json(true);
    for (int i = 1; i <= 24; ++i) {
        LayerAdjust other;
        other.saturation = i;
        cache.set(other.colourSettings().json(true), nullptr);
        if (i < 20) (void)Masks::layerCube(contrast, &cache, nullptr);  // reading does not make it younger
    }
    EXPECT_EQ(cache.size(), 24u);
    EXPECT_FALSE(cache.contains(first));
    auto again = Masks::layerCube(contrast, &cache, nullptr);
    EXPECT_NE(again, cube);  // baked anew
    EXPECT_TRUE(cache.contains(first));
}

TEST(MaskDebug, PartMasksAreWrittenBeforeTheirInvert) {
    test::TempDir dir;
    const Image pic = flat(32, 16, 0.5f);
    LayerContext ctx = contextOf(32, 16);
    MaskPart brush = part(Kind::brush);
    brush.strokes = {{{{0.25, 0.5}}, 0.1, false}};
    brush.invert = true;
    MaskPart lin = part(Kind::linear);
    ::setenv("QUILLFERN_DEBUG_MASKS", dir.path().c_str(), 1);
    (void)Masks::layerMask(layerOf({brush, lin}), pic, ctx);
    ::unsetenv("QUILLFERN_DEBUG_MASKS");
    EXPECT_EQ(test::folderNames(dir.path()), (std::vector<std::string>{"part-brush.png", "part-linear.png"}));
    QImage shot(QString::fromStdString((dir / "part-brush.png").string()));
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(qRed(shot.pixel(8, 8)), 200);  // the stroke, white before the invert
}

TEST(MaskRuns, RunsCoverEverySelectedPixelAndBridgeOnlyShortGaps) {
    // One row of a 40-pixel mask each: the values above 0 (NaN selects nothing), and the runs.
    using Runs = std::vector<std::pair<int, int>>;
    struct Row {
        std::vector<std::pair<int, float>> set;  // pixels and their values; the rest 0
        Runs want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        {{}, {}},
        {{{0, 1.f}}, {{0, 1}}},
        {{{39, 0.2f}}, {{39, 40}}},
        {{{3, 1.f}, {12, 1.f}}, {{3, 13}}},            // 8 pixels between: bridged
        {{{3, 1.f}, {13, 1.f}}, {{3, 4}, {13, 14}}},   // 9 between: two runs
        {{{5, nan}, {6, -1.f}}, {}},
        {{{10, 1e-30f}, {11, 1.f}, {30, 0.5f}}, {{10, 12}, {30, 31}}},
    };
    const int w = 40, h = int(std::size(rows));
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4, 0.f);
    for (int y = 0; y < h; ++y)
        for (auto [x, v] : rows[y].set)
            for (int c = 0; c < 3; ++c) px[(std::size_t(y) * w + std::size_t(x)) * 4 + std::size_t(c)] = v;
    const Image mask = Image::fromPixels({w, h}, px);
    const auto runs = Masks::maskRuns(mask);
    ASSERT_EQ(runs->rowStart.size(), std::size_t(h) + 1);
    ASSERT_EQ(runs->weightStart.size(), runs->runs.size());
    for (int y = 0; y < h; ++y) {
        const Runs got(runs->runs.begin() + runs->rowStart[std::size_t(y)],
                       runs->runs.begin() + runs->rowStart[std::size_t(y) + 1]);
        EXPECT_EQ(got, rows[y].want) << "row " << y;
        // Each run's weights are its pixels' red clamped to 0…1, a bridged gap's 0 included.
        for (std::uint32_t k = runs->rowStart[std::size_t(y)]; k < runs->rowStart[std::size_t(y) + 1]; ++k)
            for (int x = runs->runs[k].first; x < runs->runs[k].second; ++x) {
                const float want = std::clamp(at(mask, x, y), 0.0f, 1.0f);
                EXPECT_EQ(runs->weights[runs->weightStart[k] + std::size_t(x - runs->runs[k].first)], want) << x << "," << y;
            }
    }
    EXPECT_EQ(runs->area, (RectI{0, 1, 40, 6}));
    EXPECT_EQ(Masks::maskRuns(flat(8, 4, 0))->area.width, 0);
}

TEST(ApplyLayers, PixelsInABridgedGapOfTheMaskStayAsTheyWere) {
    // The mask selects pixels 2 and 6 of each row; an infinite pixel between them must not
    // become NaN through a mix at weight 0.
    const int w = 12, h = 2;
    Image pic = flat(w, h, 0.3f);
    const float inf = std::numeric_limits<float>::infinity();
    for (int c = 0; c < 3; ++c) pic.mutableData()[4 * 4 + c] = inf;
    LayerContext ctx = contextOf(w, h);
    ctx.people = test::imageOf(w, h, [](int x, int) {
        const float v = x == 2 || x == 6 ? 1.f : 0.f;
        return std::array<float, 3>{v, v, v};
    });
    MaskLayer layer = layerOf({part(Kind::people)});
    layer.adjust.exposure = 1;
    layer.adjust.contrast = 20;
    EditSettings edit;
    edit.masks = {layer};
    const Image out = Masks::applyLayers(pic, edit, ctx, std::nullopt).first;
    EXPECT_EQ(out.pixel(4, 0)[0], inf);
    EXPECT_EQ(out.pixel(3, 1)[0], 0.3f);
    EXPECT_GT(out.pixel(2, 1)[0], 0.4f);
}

TEST(PictureDigest, AnyOneValueAndTheShapeChangeIt) {
    // Widths with and without a remainder past the digest's steps of eight pixels.
    for (const Extent e : {Extent{1, 1}, Extent{2, 1}, Extent{3, 2}, Extent{5, 3}, Extent{8, 1}, Extent{9, 2}, Extent{17, 2}}) {
        const Image base = test::imageOf(e.width, e.height, [](int x, int y) {
            const float v = 0.1f + 0.01f * float(x + 7 * y);
            return std::array<float, 3>{v, v * 0.5f, v * 0.25f};
        });
        const std::uint64_t d = Masks::pictureDigest(base);
        EXPECT_EQ(Masks::pictureDigest(Image::fromPixels(e, base.readBack())), d);
        // The same pixels still pending on a kernel digest as the flattened ones.
        EXPECT_EQ(Masks::pictureDigest(base.applied([](float*, std::size_t) {})), d);
        for (std::size_t i = 0; i < e.pixelCount() * 4; ++i) {
            std::vector<float> px = base.readBack();
            px[i] = std::nextafter(px[i], 2.f);
            EXPECT_NE(Masks::pictureDigest(Image::fromPixels(e, std::move(px))), d) << e.width << "x" << e.height << " value " << i;
        }
        if (e.width != e.height) {
            EXPECT_NE(Masks::pictureDigest(Image::fromPixels({e.height, e.width}, base.readBack())), d);
        }
    }
    // Two pixels swapped.
    std::vector<float> px = flat(4, 1, 0.2f).readBack();
    px[0] = 0.7f;
    const std::uint64_t before = Masks::pictureDigest(Image::fromPixels({4, 1}, px));
    std::swap(px[0], px[12]);
    EXPECT_NE(Masks::pictureDigest(Image::fromPixels({4, 1}, px)), before);
}

TEST(LayerMaskCache, TheRenderFindsAMaskKeptForTheSamePicture) {
    // The render digests the picture while it runs its pending colour work: the digest must
    // be the one a mask made on the finished picture was kept under.
    const Image pic = test::imageOf(24, 9, [](int x, int y) {
        const float v = 0.02f + 0.035f * float(x) + 0.01f * float(y);
        return std::array<float, 3>{v, v, v};
    });
    const Image pending = flat(24, 9, 0.5f).combined(pic, [](float* px, const float* o, std::size_t n) {
        std::memcpy(px, o, n * 4 * sizeof(float));
    });
    ASSERT_TRUE(pending.hasPendingKernels());
    const LayerContext ctx = contextOf(24, 9);
    LayerMaskCache cache;
    MaskLayer lum = layerOf({part(Kind::luminance)});
    lum.parts[0].low = 40;
    lum.parts[0].high = 100;
    lum.feather = 5;  // shaped, so that its mask is made and kept (a bare band is judged as it is mixed in)
    lum.adjust.exposure = 0.5;
    (void)Masks::layerMask(lum, pic, ctx, &cache);
    EditSettings edit;
    edit.masks = {lum};
    const Image out = Masks::applyLayers(pending, edit, ctx, std::nullopt, MaskCaches{nullptr, &cache, nullptr}).first;
    EXPECT_EQ(cache.hits(), 1u);
    EXPECT_EQ(out.readBack(), Masks::applyLayers(pic, edit, ctx, std::nullopt).first.readBack());
}

TEST(LayerMaskCache, MasksThatReadOnlyTheirSettingsAreKept) {
    const Image pic = flat(32, 16, 0.5f);
    const LayerContext ctx = contextOf(32, 16);
    LayerMaskCache cache;
    MaskLayer l = layerOf({part(Kind::radial)});
    l.feather = 30;
    auto a = Masks::layerMask(l, pic, ctx, &cache);
    l.adjust.exposure = 1;  // the adjustments take no part in the mask
    auto b = Masks::layerMask(l, pic, ctx, &cache);
    EXPECT_EQ(cache.hits(), 1u);
    EXPECT_EQ(a->data(), b->data());
    l.parts[0].rx = 0.3;
    (void)Masks::layerMask(l, pic, ctx, &cache);
    EXPECT_EQ(cache.hits(), 1u);
    // A range reads the picture: kept by its pixels, so another picture is a miss.
    MaskLayer lum = layerOf({part(Kind::luminance)});
    (void)Masks::layerMask(lum, pic, ctx, &cache);
    (void)Masks::layerMask(lum, flat(32, 16, 0.5f), ctx, &cache);
    EXPECT_EQ(cache.hits(), 2u);
    Image darker = flat(32, 16, 0.5f);
    for (int k = 0; k < 3; ++k) darker.mutableData()[4 * 37 + k] = 0.001f;  // pixel (5, 1) goes dark
    const auto other = Masks::layerMask(lum, darker, ctx, &cache);
    EXPECT_EQ(cache.hits(), 2u);
    EXPECT_NE(at(*other, 5, 1), at(*Masks::layerMask(lum, pic, ctx), 5, 1));
    // A found part is kept only with its masks' identities known, and a new mask is a miss.
    LayerContext found = ctx;
    found.sky = halves(32, 16);
    MaskLayer sky = layerOf({part(Kind::sky)});
    (void)Masks::layerMask(sky, pic, found, &cache);
    (void)Masks::layerMask(sky, pic, found, &cache);
    EXPECT_EQ(cache.hits(), 2u);
    found.foundInputs = {*found.sky};
    (void)Masks::layerMask(sky, pic, found, &cache);
    (void)Masks::layerMask(sky, pic, found, &cache);
    EXPECT_EQ(cache.hits(), 3u);
    found.foundInputs = {halves(32, 16)};
    (void)Masks::layerMask(sky, pic, found, &cache);
    EXPECT_EQ(cache.hits(), 3u);
}

TEST(LayerMaskCache, KeptMasksStayWithinTheirBytes) {
    // Full-size masks are four floats a pixel: the cache holds as many as its bytes allow.
    const Image pic = flat(32, 16, 0.5f);
    const LayerContext ctx = contextOf(32, 16);
    // Each layer made once: a layer's ids are part of what its mask is kept by.
    std::map<double, MaskLayer> layers;
    auto radial = [&layers](double rx) -> const MaskLayer& {
        auto [at, made] = layers.try_emplace(rx, layerOf({part(Kind::radial)}));
        if (made) at->second.parts[0].rx = rx;
        return at->second;
    };
    LayerMaskCache probe;
    (void)Masks::layerMask(radial(0.2), pic, ctx, &probe);
    const std::size_t one = probe.bytes();
    ASSERT_GT(one, std::size_t(32 * 16 * 4) * sizeof(float));
    (void)Masks::layerMask(radial(0.2), pic, ctx, &probe);  // found, not kept twice
    EXPECT_EQ(probe.bytes(), one);

    LayerMaskCache cache(2 * one + one / 2);
    for (double rx : {0.2, 0.25, 0.3}) (void)Masks::layerMask(radial(rx), pic, ctx, &cache);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_LE(cache.bytes(), 2 * one + one / 2);
    for (double rx : {0.3, 0.25}) (void)Masks::layerMask(radial(rx), pic, ctx, &cache);
    EXPECT_EQ(cache.hits(), 2u);  // the two newest
    (void)Masks::layerMask(radial(0.2), pic, ctx, &cache);
    EXPECT_EQ(cache.hits(), 2u);  // the oldest went

    // A mask larger than the whole allowance is made, not kept, and drives nothing out.
    const std::size_t before = cache.bytes();
    const Image big = flat(64, 64, 0.5f);
    ASSERT_TRUE(Masks::layerMask(radial(0.2), big, contextOf(64, 64), &cache));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.bytes(), before);
}

TEST(LayerMask, ARangeTakingAwayOrNarrowingIsWorkedOutWhereThePartsBeforeSelect) {
    // A tone ramp with a dark corner of exact zeros and colour across it; the radial part leaves
    // most of it unselected, so the range is skipped there and must give what its whole mask does.
    const Image pic = test::imageOf(40, 24, [](int x, int y) {
        if (x < 4 && y < 4) return std::array<float, 3>{0.f, 0.f, 0.f};
        return std::array<float, 3>{0.02f * float(x), 0.03f * float(y), 0.5f - 0.01f * float(x)};
    });
    const LayerContext ctx = contextOf(40, 24);
    MaskPart radial = part(Kind::radial);
    radial.rx = radial.ry = 0.3;
    for (Kind kind : {Kind::luminance, Kind::colour})
        for (Mode mode : {Mode::subtract, Mode::intersect})
            for (bool invert : {false, true}) {
                MaskPart range = part(kind, mode);
                range.invert = invert;
                range.low = 10, range.high = 45;
                const Image whole = Masks::combinedMasks(*Masks::partMask(radial, pic, ctx),
                                                         *Masks::partMask(range, pic, ctx), mode).flattened();
                LayerMaskCache cache;
                const MaskLayer layer = layerOf({radial, range});
                for (LayerMaskCache* kept : {static_cast<LayerMaskCache*>(nullptr), &cache})
                    EXPECT_EQ(Masks::layerMask(layer, pic, ctx, kept)->readBack(), whole.readBack())
                        << rawValue(kind) << " " << rawValue(mode) << (invert ? " inverted" : "") << (kept ? " kept" : "");
            }
}

std::vector<std::uint32_t> bitsOf(const std::vector<float>& values) {
    std::vector<std::uint32_t> bits(values.size());
    std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
    return bits;
}

TEST(LayerMask, ExpandAndFeatherGiveTheImageFiltersBits) {
    // A grey mask is grown or shrunk and feathered on its one channel: each row must give the
    // bits the image filters give all four channels, alpha included, on either side of the
    // feather the image blur makes on a reduced copy, and a mask that is not grey goes that way.
    const Image pic = flat(160, 90, 0.5f);
    MaskPart radial = part(Kind::radial), brush = part(Kind::brush);
    radial.center = {0.4, 0.5}, radial.rx = radial.ry = 0.2, radial.feather = 30;
    brush.strokes = {{{{0.7, 0.3}, {0.8, 0.6}}, 0.05, false}};
    struct Row {
        double expand, feather, unit;
    };
    const Row rows[] = {{30, 0, 0.1},  {-30, 0, 0.1},  {100, 0, 0.1}, {0, 20, 0.1},  {0, 100, 0.1},
                        {30, 100, 0.1}, {-100, 60, 0.1}, {0, 20, 1},    {30, 40, 1},   {-30, 15, 1},
                        // a preview a few pixels past 1,600 wide: its feather just past the full-size blur's
                        {10, 20, 1.0075}, {-10, 20, 1.0075}};
    for (const Row& row : rows) {
        LayerContext ctx = contextOf(160, 90);
        ctx.unit = row.unit;
        MaskLayer layer = layerOf({radial, brush});
        layer.expand = row.expand, layer.feather = row.feather;
        Image want = Masks::combinedMasks(*Masks::partMask(radial, pic, ctx), *Masks::partMask(brush, pic, ctx),
                                          Mode::add);
        const double grow = Masks::expandRadius(row.expand, row.unit);
        if (grow >= 0.5) {
            const int r = std::max(1, int(std::lround(grow)));
            want = row.expand > 0 ? morphologyMaximum(want, r) : morphologyMinimum(want, r);
        }
        if (row.feather > 0) want = gaussianBlur(want, row.feather / 100 * 30 * row.unit, EdgeMode::clamp);
        // Bit for bit: a −0 for a 0 changes the picture's digest.
        EXPECT_EQ(bitsOf(Masks::layerMask(layer, pic, ctx)->readBack()), bitsOf(want.flattened().readBack()))
            << "expand " << row.expand << ", feather " << row.feather << ", unit " << row.unit;
    }
    // A found mask whose alpha is not 1 is no grey of the kind: the image filters make it.
    LayerContext ctx = contextOf(160, 90);
    ctx.people = test::imageOf(160, 90, [](int x, int) {
        const float v = x < 80 ? 0.9f : 0.1f;
        return std::array<float, 3>{v, v, v};
    }).applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) px[4 * i + 3] = 0.5f;
    });
    MaskLayer people = layerOf({part(Kind::people)});
    people.feather = 50;
    EXPECT_EQ(Masks::layerMask(people, pic, ctx)->readBack(),
              gaussianBlur(*ctx.people, 0.5 * 30 * ctx.unit, EdgeMode::clamp).flattened().readBack());
}

TEST(LayerMaskCache, ThePartsBeforeARangeAreKeptWhileThePictureChanges) {
    // An exposure dragged before the layer: each frame's picture is new, so the layer's mask is
    // made again, but its gradient and brush parts select what they did and are found kept. The
    // mask must be the one made afresh, and the kept parts let go of when what they read changes.
    const Image base = test::imageOf(48, 32, [](int x, int y) {
        const float v = 0.01f + 0.02f * float(x) * (0.5f + 0.03f * float(y));
        return std::array<float, 3>{v, 0.8f * v, 0.6f * v};
    });
    auto exposed = [&base](float gain) {
        return base.applied([gain](float* px, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i, px += 4) px[0] *= gain, px[1] *= gain, px[2] *= gain;
        }).flattened();
    };
    LayerContext ctx = contextOf(48, 32);
    MaskPart linear = part(Kind::linear), radial = part(Kind::radial, Mode::intersect), brush = part(Kind::brush);
    radial.rx = 0.4, radial.ry = 0.3;
    brush.strokes = {{{{0.7, 0.7}, {0.9, 0.8}}, 0.08, false}};
    MaskPart dark = part(Kind::luminance, Mode::subtract);
    dark.high = 25;
    MaskLayer layer = layerOf({linear, radial, brush, dark});
    layer.feather = 20, layer.expand = 10;
    layer.adjust.shadows = 15;
    // Room for two masks of this size: the heads and masks of one layer in turn stay within it.
    LayerMaskCache probe;
    (void)Masks::layerMask(layerOf({part(Kind::radial)}), base, ctx, &probe);
    ASSERT_GT(probe.bytes(), 0u);
    LayerMaskCache cache(2 * probe.bytes() + probe.bytes() / 2);

    struct Step {
        const char* what;
        std::function<void()> change;
        bool headKept;  // the parts before the range found kept
    };
    float gain = 1;
    const Step steps[] = {
        {"first frame", [] {}, false},
        {"the exposure a step on", [&] { gain = 1.1f; }, true},
        {"and another", [&] { gain = 0.85f; }, true},
        {"the layer's adjustments", [&] { layer.adjust.shadows = 40; }, true},
        {"the layer's feather", [&] { layer.feather = 35; }, true},
        {"the range's band", [&] { layer.parts[3].high = 40; }, true},
        {"the radial part moved", [&] { layer.parts[1].center = {0.3, 0.4}; }, false},
        {"a brush stroke added", [&] { layer.parts[2].strokes.push_back({{{0.2, 0.2}}, 0.05, false}); }, false},
        {"another photo's size", [&] { ctx = contextOf(48, 30); }, false},
    };
    for (const Step& step : steps) {
        step.change();
        Image pic = exposed(gain);
        if (pic.extent() != ctx.extent) pic = crop(pic, RectI{0, 0, ctx.extent.width, ctx.extent.height});
        const std::size_t hits = cache.hits();
        const auto got = Masks::layerMask(layer, pic, ctx, &cache);
        ASSERT_TRUE(got) << step.what;
        EXPECT_EQ(got->readBack(), Masks::layerMask(layer, pic, ctx)->readBack()) << step.what;
        EXPECT_EQ(cache.hits(), hits + (step.headKept ? 1 : 0)) << step.what;
        EXPECT_LE(cache.bytes(), 2 * probe.bytes() + probe.bytes() / 2) << step.what;
    }
    // Room to spare: still the kept parts and one mask, the mask of the newest picture.
    LayerMaskCache roomy;
    for (float g : {1.0f, 1.1f, 1.2f, 1.3f}) {
        Image pic = exposed(g);
        pic = crop(pic, RectI{0, 0, ctx.extent.width, ctx.extent.height});
        (void)Masks::layerMask(layer, pic, ctx, &roomy);
        EXPECT_EQ(roomy.size(), 2u) << g;
    }
}

TEST(LayerMaskCache, AMaskMadeOnALayeredPictureFollowsTheLayersBeforeIt) {
    // The first layer brightens what the people mask selects; the second selects what is now
    // bright. A render with the kept masks must equal one that works every mask out afresh.
    const Image pic = test::imageOf(32, 16, [](int x, int y) {
        const float v = 0.05f + 0.012f * float(x + y);
        return std::array<float, 3>{v, v, v};
    });
    LayerContext ctx = contextOf(32, 16);
    ctx.people = halves(32, 16);
    ctx.foundInputs = {*ctx.people};
    MaskLayer first = layerOf({part(Kind::people)});
    first.adjust.exposure = 1;
    MaskLayer second = layerOf({part(Kind::luminance)});
    second.parts[0].low = 55;
    second.parts[0].high = 100;
    second.feather = 5;  // shaped, so that its mask is made and kept
    second.adjust.exposure = -0.5;
    EditSettings edit;
    edit.masks = {first, second};
    LayerMaskCache cache;
    const MaskCaches kept{nullptr, &cache, nullptr};

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first render", [] {}},
        {"the same again", [] {}},
        {"the first layer's adjustment", [&] { edit.masks[0].adjust.exposure = 2; }},
        {"a new people mask", [&] {
             ctx.people = test::imageOf(32, 16, [](int x, int) {
                 const float v = x >= 16 ? 1.f : 0.f;
                 return std::array<float, 3>{v, v, v};
             });
             ctx.foundInputs = {*ctx.people};
         }},
        {"the first layer off", [&] { edit.masks[0].enabled = false; }},
        {"the first layer on again", [&] { edit.masks[0].enabled = true; }},
    };
    std::vector<float> last;
    for (const Step& step : steps) {
        step.change();
        const std::size_t hits = cache.hits();
        const std::vector<float> fresh = Masks::applyLayers(pic, edit, ctx, std::nullopt).first.readBack();
        const std::vector<float> got = Masks::applyLayers(pic, edit, ctx, std::nullopt, kept).first.readBack();
        EXPECT_EQ(got, fresh) << step.what;
        if (std::string(step.what) == "the same again") {
            EXPECT_EQ(cache.hits(), hits + 2) << step.what;
        } else {
            EXPECT_NE(fresh, last) << step.what;
        }
        last = fresh;
    }
    EXPECT_GT(cache.hits(), 2u) << "the layer turned on again should find both its masks";
}

TEST(MaskLayersInTheRender, ALayerBrightensInsideItsMaskAndTheOverlayTintsIt) {
    Engine engine;
    const Image photo = flat(64, 48, 0.2f);
    EditSettings s;
    MaskLayer l = layerOf({part(Kind::radial)});
    l.parts[0].rx = l.parts[0].ry = 0.15;
    l.parts[0].feather = 0;
    l.adjust.exposure = 1;
    s.masks = {l};
    auto out = engine.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt);
    ASSERT_TRUE(out);
    EXPECT_NEAR(out->pixel(32, 24)[0], 0.4, 1e-4);
    EXPECT_NEAR(out->pixel(2, 2)[0], 0.2, 1e-6);
    ProcessOptions o;
    o.maskOverlay = l.id;
    out = engine.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt, o);
    EXPECT_NEAR(out->pixel(32, 24)[0], 0.4 + 0.6 * 0.5, 1e-4);
    EXPECT_NEAR(out->pixel(32, 24)[1], 0.4 + (0.12 - 0.4) * 0.5, 1e-4);
    // On a clip, a people layer changes nothing while a gradient layer still applies.
    SourceInfo clip;
    clip.isVideo = true;
    EditSettings people = s;
    people.masks[0].parts = {part(Kind::people)};
    o = {};
    o.aux.people = flat(64, 48, 1);
    EXPECT_NEAR(engine.process(photo, people, Cubes{}, clip, std::nullopt, o)->pixel(32, 24)[0], 0.2, 1e-6);
    EXPECT_NEAR(engine.process(photo, s, Cubes{}, clip, std::nullopt, o)->pixel(32, 24)[0], 0.4, 1e-4);
    EXPECT_NEAR(engine.process(photo, people, Cubes{}, SourceInfo{}, std::nullopt, o)->pixel(32, 24)[0], 0.4, 1e-4);
}

TEST(MaskLayersInTheRender, AFoundMaskIsFittedWhenItsLayerMaskIsMadeAndAKeptOneGivesTheSamePicture) {
    // The people mask comes at half the photo's size, selecting its left half: it must be
    // fitted to the picture for the mask that is made, and the next render, which finds the
    // layer mask kept and fits nothing, must give the same picture.
    Engine engine;
    const Image photo = flat(64, 48, 0.2f);
    EditSettings s;
    MaskLayer l = layerOf({part(Kind::people)});
    l.adjust.exposure = 1;
    l.adjust.contrast = 15;
    s.masks = {l};
    ProcessOptions o;
    o.aux.people = test::imageOf(32, 24, [](int x, int) {
        const float v = x < 16 ? 1.f : 0.f;
        return std::array<float, 3>{v, v, v};
    });
    const auto first = engine.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt, o);
    const auto again = engine.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt, o);
    ASSERT_TRUE(first && again);
    EXPECT_GT(first->pixel(8, 24)[0], 0.3f);
    EXPECT_EQ(first->pixel(56, 24)[0], 0.2f);
    EXPECT_EQ(first->readBack(), again->readBack());
}

// A layer that takes everything the masks do at once: a gradient cut by an ellipse, the dark
// tones taken out, grown and feathered, adjusting with neighbours read (clarity).
MaskLayer shapedLayer() {
    MaskPart linear = part(Kind::linear), radial = part(Kind::radial, Mode::intersect);
    linear.p0 = {0.5, 0.1}, linear.p1 = {0.5, 0.8};
    radial.center = {0.4, 0.5}, radial.rx = 0.35, radial.ry = 0.3, radial.feather = 60;
    MaskPart dark = part(Kind::luminance, Mode::subtract);
    dark.high = 20;
    MaskLayer l = layerOf({linear, radial, dark});
    l.feather = 20, l.expand = 10;
    l.adjust.exposure = 0.3;
    l.adjust.clarity = 20;
    return l;
}

Image shadedPhoto(int w, int h) {
    return test::imageOf(w, h, [w, h](int x, int y) {
        const float v = 0.02f + 0.6f * float(x) / float(w) * float(y + 1) / float(h) + 0.1f * float((x / 5 + y / 3) % 2);
        return std::array<float, 3>{v * 1.1f, v, v * 0.8f};
    });
}

TEST(MaskLayersInTheRender, AnExportKeepsNoLayerMaskForLaterRendersAndGivesTheSameBits) {
    Engine engine;
    EditSettings s;
    s.masks = {shapedLayer()};
    ProcessOptions exporting;
    exporting.oneOff = true;
    const Image photo = shadedPhoto(96, 64);
    const auto exported = engine.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt, exporting);
    ASSERT_TRUE(exported);
    EXPECT_EQ(engine.keptLayerMaskBytes(), 0u);
    // The window's render keeps its masks, and the same picture.
    const auto shown = engine.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->readBack(), exported->readBack());
    const std::size_t windows = engine.keptLayerMaskBytes();
    EXPECT_GT(windows, 0u);
    // An export of a larger copy drives none of them out.
    ASSERT_TRUE(engine.process(shadedPhoto(192, 128), s, Cubes{}, SourceInfo{}, std::nullopt, exporting));
    EXPECT_EQ(engine.keptLayerMaskBytes(), windows);
    EXPECT_EQ(engine.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt)->readBack(), shown->readBack());
}

TEST(ApplyLayers, APictureHandedOverIsWorkedInItsOwnBufferAndOneHeldElsewhereIsLeftAsItWas) {
    const LayerContext ctx = contextOf(96, 64);
    EditSettings edit;
    edit.masks = {shapedLayer()};
    const std::vector<float> pixels = shadedPhoto(96, 64).readBack();
    const auto unchanged = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < 4 * n; ++i) px[i] *= 1.0f;
    };
    std::optional<std::vector<float>> first;
    // The picture as a stage hands it on (flat, or with colour work pending), held by the
    // caller or handed over, with and without kept masks (a digest taken or not).
    for (const bool pending : {false, true})
        for (const bool handedOver : {false, true})
            for (const bool kept : {false, true}) {
                SCOPED_TRACE(testing::Message() << "pending " << pending << ", handed over " << handedOver
                                                << ", kept " << kept);
                LayerMaskCache cache;
                const MaskCaches caches{nullptr, kept ? &cache : nullptr, nullptr};
                Image picture = Image::fromPixels({96, 64}, pixels);
                const float* own = picture.data();
                if (pending) picture = picture.applied(unchanged);
                Image out;
                if (handedOver) {
                    out = Masks::applyLayers(std::move(picture), edit, ctx, std::nullopt, caches).first.flattened();
                    // No second picture: the layers were mixed into the one handed over.
                    EXPECT_EQ(out.data(), own);
                } else {
                    out = Masks::applyLayers(picture, edit, ctx, std::nullopt, caches).first.flattened();
                    EXPECT_EQ(picture.readBack(), pixels);
                }
                if (!first) first = out.readBack();
                EXPECT_EQ(out.readBack(), *first);
            }
    EXPECT_NE(*first, pixels);
}
}  // namespace mask_layers_test

namespace mask_layers_live_test {
namespace {

using mask_layers_test::part;

// A photo with smooth light, hard edges between deep shadow and light, and fine detail.
Image texturedPhoto(int w, int h) {
    return test::imageOf(w, h, [w, h](int x, int y) {
        const double u = double(x) / w, v = double(y) / h;
        double l = 0.02 + 0.5 * u * (0.4 + 0.6 * v);
        if ((x / 37 + y / 29) % 3 == 0) l *= 0.08;  // dark tiles with hard edges
        l *= 1 + 0.15 * std::sin(x * 0.9) * std::sin(y * 0.7);
        return std::array<float, 3>{float(l * 1.1), float(l), float(l * (0.7 + 0.5 * v))};
    });
}

// Layers as heavy local edits make them: a gradient cut by an ellipse with dark tones taken out,
// lifting shadows with clarity and sharpness.
MaskLayer heavyLayer(int i) {
    MaskPart linear = part(Kind::linear), radial = part(Kind::radial, Mode::intersect);
    linear.p0 = {0.5, 0.05}, linear.p1 = {0.5, 0.9};
    radial.center = {0.25 + 0.25 * i, 0.3 + 0.2 * (i % 2)};
    radial.rx = 0.35, radial.ry = 0.3, radial.feather = 60;
    MaskPart dark = part(Kind::luminance, Mode::subtract);
    dark.high = 20;
    MaskLayer l = mask_layers_test::layerOf({linear, radial, dark});
    l.feather = 20, l.expand = 10;
    l.adjust.exposure = 0.1 * (i - 1);
    l.adjust.shadows = 15 + 20 * i;
    l.adjust.clarity = 20;
    l.adjust.saturation = 10;
    l.adjust.sharpness = 10;
    return l;
}

EditSettings heavyEdit() {
    EditSettings s;
    s.shadows = 40;
    s.clarity = 30;
    for (int i = 0; i < 3; ++i) s.masks.push_back(heavyLayer(i));
    return s;
}

// The 8-bit sRGB codes of a picture's colours.
std::vector<int> codes(const Image& picture) {
    std::vector<int> out;
    const std::vector<float> px = picture.readBack();
    out.reserve(px.size() / 4 * 3);
    for (std::size_t i = 0; i < px.size(); i += 4)
        for (int c = 0; c < 3; ++c) {
            const double v = std::clamp(double(px[i + std::size_t(c)]), 0.0, 1.0);
            const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            out.push_back(int(std::lround(e * 255)));
        }
    return out;
}

struct Apart {
    int max = 0;
    double mean = 0;
};
Apart apart(const Image& a, const Image& b) {
    const std::vector<int> x = codes(a), y = codes(b);
    Apart d;
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const int k = std::abs(x[i] - y[i]);
        d.max = std::max(d.max, k);
        sum += k;
    }
    d.mean = x.empty() ? 0 : sum / double(x.size());
    return d;
}

TEST(LayerToneMaps, ALiveFrameTakesEachLayersMapOnWithinTwoCodesAndTheSettledFrameIsExact) {
    // An exposure dragged beneath three layers that lift shadows: the live frames take each
    // layer's map on from the first frame's, moved by how the picture beneath changed, where the
    // same live frame with every map made afresh (a new engine's first frame) differs from it by
    // at most two 8-bit codes, and by less than a twelfth of a code on average; so does the
    // settled picture. After the drag the settled frame is the one a new engine renders, to the
    // bit.
    const Image photo = texturedPhoto(640, 360);
    EditSettings s = heavyEdit();
    Engine engine;
    ProcessOptions live;
    live.interactive = true;
    (void)engine.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt);
    for (double ev : {0.0, 0.1, 0.2, 0.3, 0.15, -0.1, -0.3}) {
        s.exposure = ev;
        const auto got = engine.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt, live);
        Engine fresh;
        const auto made = fresh.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt, live);
        const auto settled = fresh.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt);
        ASSERT_TRUE(got && made && settled);
        const Apart kept = apart(*got, *made), fromSettled = apart(*got, *settled), plain = apart(*made, *settled);
        EXPECT_LE(kept.max, 2) << "exposure " << ev;
        EXPECT_LE(kept.mean, 0.08) << "exposure " << ev;
        EXPECT_LE(fromSettled.max, 2) << "exposure " << ev;
        EXPECT_LE(fromSettled.mean, 0.08) << "exposure " << ev;
        std::printf("exposure %+.2f: kept maps %d / %.4f codes from fresh ones; live %d / %.4f, fresh live %d / %.4f from settled\n",
                    ev, kept.max, kept.mean, fromSettled.max, fromSettled.mean, plain.max, plain.mean);
    }
    const auto after = engine.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt);
    const auto alone = Engine().process(photo, s, Cubes{}, SourceInfo{}, std::nullopt);
    ASSERT_TRUE(after && alone);
    EXPECT_EQ(after->readBack(), alone->readBack());
}

TEST(LayerToneMaps, AKeptMapIsLetGoWhenWhatItReadsChanges) {
    // Live frames of the layers alone, on pictures an exposure made of one photo: a map is taken
    // on (the kept one stays) or made afresh (a new one kept in its place).
    const Image source = texturedPhoto(320, 180);
    Image photo = source;
    float gain = 1;
    auto picture = [&] {
        return photo.applied([gain](float* px, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i, px += 4) px[0] *= gain, px[1] *= gain, px[2] *= gain;
        }).flattened();
    };
    EditSettings edit = heavyEdit();
    // The layers before select no range: the picture beneath the last one moves as the exposure.
    for (int i = 0; i < 2; ++i) edit.masks[std::size_t(i)].parts.pop_back();
    const LayerContext ctx = mask_layers_test::contextOf(320, 180);
    LayerMaskCache cache;
    auto keptMap = [&](int layer) {
        std::vector<MaskLayer> before;
        for (int i = 0; i < layer; ++i) {
            before.push_back(edit.masks[std::size_t(i)]);
            before.back().name.clear();
        }
        return cache.toneMap(edit.masks[std::size_t(layer)], before, photo);
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        bool takenOn;  // the last layer's map taken on
    };
    const Step steps[] = {
        {"first frame", [] {}, false},
        {"the exposure a step on", [&] { gain = 1.08f; }, true},
        {"and further", [&] { gain = 1.12f; }, true},
        {"a jump beyond the map's reach", [&] { gain = 2.2f; }, false},
        {"the layer's own shadows", [&] { edit.masks[2].adjust.shadows = 60; }, false},
        {"the layer's ellipse moved", [&] { edit.masks[2].parts[1].center = {0.6, 0.6}; }, false},
        {"a layer before it", [&] { edit.masks[0].adjust.exposure = 0.4; }, false},
        {"the same again", [] {}, true},
        {"another photo", [&] { photo = source.applied([](float*, std::size_t) {}).flattened(); }, false},
    };
    for (const Step& step : steps) {
        step.change();
        const auto was = keptMap(2);
        const Image pic = picture();
        const auto got = Masks::applyLayers(pic, edit, ctx, std::nullopt, MaskCaches{nullptr, &cache, nullptr, photo});
        const auto now = keptMap(2);
        ASSERT_TRUE(now) << step.what;
        EXPECT_EQ(now == was, step.takenOn) << step.what;
        EXPECT_EQ(cache.toneMaps(), 3u) << step.what;
        // Within the tolerance of the picture with every map made afresh (on a picture this small
        // the map holds detail a few pixels wide: three codes).
        const Apart d = apart(got.first, Masks::applyLayers(pic, edit, ctx, std::nullopt).first);
        EXPECT_LE(d.max, 3) << step.what;
    }
    // The maps count in the masks' allowance and give way first.
    LayerMaskCache small(cache.bytes() / 2);
    (void)Masks::applyLayers(picture(), edit, ctx, std::nullopt, MaskCaches{nullptr, &small, nullptr, photo});
    EXPECT_LE(small.bytes(), cache.bytes() / 2);
    EXPECT_LT(small.toneMaps(), 3u);
    EXPECT_GT(small.size(), 0u);
}

}  // namespace
}  // namespace mask_layers_live_test

namespace mask_layers_band_test {
namespace {

float unitClamped(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }
float smoothed(float lo, float hi, float x) {
    if (!(hi > lo)) return x < lo ? 0.0f : 1.0f;
    const float t = unitClamped((x - lo) / (hi - lo));
    return t * t * (3 - 2 * t);
}

TEST(LumaRange, LumasNearTheBandsEdgesSelectWhatTheirCubeRootsSay) {
    // The band is judged on the cube root of each pixel's luma; lumas well inside or outside it
    // are told apart without one. Greys just either side of each edge (and at it), with the
    // band's softness wide and narrow, a band from black, an empty band and black, infinite and
    // NaN pixels, must select the bits the cube root gives.
    struct Band {
        float lo, hi, soft;
    };
    const Band bands[] = {{0.0f, 0.2f, 0.0015f}, {0.3f, 0.7f, 0.15f}, {0.25f, 0.25f, 0.0015f}, {0.6f, 0.4f, 0.05f},
                          {0.001f, 0.9f, 0.0015f}, {0.5f, 1.0f, 0.1f}};
    for (const Band& b : bands) {
        std::vector<float> greys = {0.0f, -0.0f, 1e-9f, 1.0f, 4.0f, std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN(), -0.5f};
        for (float edge : {b.lo - b.soft, b.lo, b.hi, b.hi + b.soft}) {
            if (!(edge > 0)) continue;
            const double cube = double(edge) * edge * edge;
            for (double k : {-2e-4, -1.01e-4, -1e-4, -0.99e-4, -1e-5, -1e-7, 0.0, 1e-7, 1e-5, 0.99e-4, 1e-4, 1.01e-4, 2e-4})
                greys.push_back(float(cube * (1 + k)));
            float v = float(cube);
            for (int i = 0; i < 8; ++i) greys.push_back(v = std::nextafter(v, 1.0f));
            v = float(cube);
            for (int i = 0; i < 8; ++i) greys.push_back(v = std::nextafter(v, 0.0f));
        }
        std::vector<float> px;
        for (float g : greys) px.insert(px.end(), {g, g, g, 1.0f});
        const Image row = Image::fromPixels({int(greys.size()), 1}, std::move(px));
        const std::vector<float> got = Masks::lumaRange(row, b.lo, b.hi, b.soft, false).readBack();
        for (std::size_t i = 0; i < greys.size(); ++i) {
            const float l = std::cbrt(std::max(luma(greys[i], greys[i], greys[i]), 0.0f));
            const float want = smoothed(b.lo - b.soft, b.lo, l) * (1 - smoothed(b.hi, b.hi + b.soft, l));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got[4 * i]), std::bit_cast<std::uint32_t>(want))
                << "band " << b.lo << "–" << b.hi << " soft " << b.soft << ", grey " << greys[i];
        }
    }
}

K58_AT_EACH_VECTOR_WIDTH(LumaRangeAtEachWidth);

TEST_P(LumaRangeAtEachWidth, EveryPixelIsTheExactFormsBits) {
    // Bands with each softness at its least, degenerate bands and the red taken directly (a depth
    // band), over colours spread past white and below black, greys either side of each edge and
    // pixels with infinite, NaN, tiny and huge channels; an odd count, for the kernel's short block.
    struct Band {
        float lo, hi, soft;
        bool direct;
    };
    const float least = float(Masks::bandSoftness(0));
    const Band bands[] = {{0.1f, 0.6f, float(Masks::bandSoftness(50)), false},
                          {0.1f, 0.6f, least, false},
                          {0.0f, 0.3f, least, false},
                          {0.4f, 1.0f, least, false},
                          {0.3f, 0.3f, least, false},
                          {0.6f, 0.4f, 0.05f, false},
                          {0.2f, 0.7f, 0.0f, false},
                          {0.2f, 0.7f, least, true},
                          {0.0f, 0.4f, 0.15f, true}};
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::array<float, 3> fixed[] = {
        {0, 0, 0},         {-0.0f, -0.0f, -0.0f}, {1, 1, 1},      {1, 0, 0},          {0, 1, 0},          {0, 0, 1},
        {-1, -1, -1},      {nan, 0.5f, 0.5f},     {0.5f, nan, 0}, {0.5f, 0.5f, nan},  {inf, 0.5f, 0.5f},  {0.5f, -inf, 0.5f},
        {inf, -inf, 0},    {1e-38f, 1e-38f, 1e-38f}, {1e-45f, 0, 0}, {3e38f, 3e38f, 3e38f}, {-3e38f, 1, 1}, {4, 0.2f, -0.3f}};
    const std::vector<float> spread = test::noise(3 * 301, 17, -0.5f, 4.0f);
    for (const Band& b : bands) {
        std::vector<float> rgba;
        auto add = [&](float r, float g, float bl) { rgba.insert(rgba.end(), {r, g, bl, 1}); };
        for (std::size_t i = 0; i < spread.size(); i += 3) add(spread[i], spread[i + 1] * 0.3f, spread[i + 2] * 0.1f);
        for (float edge : {b.lo - b.soft, b.lo, b.hi, b.hi + b.soft}) {
            const float cube = b.direct ? edge : edge * edge * edge;
            float v = cube, u = cube;
            for (int i = 0; i < 6; ++i, v = std::nextafter(v, 2.0f), u = std::nextafter(u, -1.0f)) {
                add(v, v, v);
                add(u, u, u);
                add(v * 1.0001f, v * 0.9999f, v);
            }
        }
        for (const auto& c : fixed) add(c[0], c[1], c[2]);
        if (rgba.size() / 4 % 8 == 0) add(0.2f, 0.2f, 0.2f);
        const int n = int(rgba.size() / 4);
        const std::vector<float> got = Masks::lumaRange(Image::fromPixels({n, 1}, rgba), b.lo, b.hi, b.soft, b.direct).readBack();
        for (int x = 0; x < n; ++x) {
            const float* px = rgba.data() + 4 * x;
            const float l = b.direct ? px[0] : std::cbrt(std::max(luma(px[0], px[1], px[2]), 0.0f));
            const float want = smoothed(b.lo - b.soft, b.lo, l) * (1 - smoothed(b.hi, b.hi + b.soft, l));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[4 * std::size_t(x)]), std::bit_cast<std::uint32_t>(want))
                << "band " << b.lo << "–" << b.hi << " soft " << b.soft << (b.direct ? " direct" : "") << ", pixel " << x
                << " (" << px[0] << ", " << px[1] << ", " << px[2] << ")";
            for (int c = 1; c < 4; ++c)
                ASSERT_EQ(got[4 * std::size_t(x) + std::size_t(c)], c < 3 ? got[4 * std::size_t(x)] : 1.0f) << "pixel " << x;
        }
    }
}

}  // namespace
}  // namespace mask_layers_band_test
