#include "retail/retail_render.h"

#include "engine/guided_refine.h"
#include "platform/filters.h"
#include "platform/plane.h"
#include "retail/background_steps_lanes.h"
#include "retail/product_mask.h"
#include "support/product_scene.h"

#include <gtest/gtest.h>

#include "support/vector_width.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace k58 {
namespace retail_render_test {
namespace {

using test::ProductScene;
using test::ProductShape;

const RetailerSpec& spec(int index) { return RetailerSpec::builtIns()[std::size_t(index)]; }

// The 8-bit sRGB value of a linear channel, as a file stores it.
int eightBit(float linear) {
    const double v = std::clamp(double(linear), 0.0, 1.0);
    const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return int(std::lround(e * 255));
}

// The rows an image's dark product spans on its centre column, and its columns on its middle row.
struct Span {
    int first = -1, last = -1;
};
Span darkSpan(const Image& image, bool rows, int at) {
    Span s;
    const int n = rows ? image.height() : image.width();
    for (int i = 0; i < n; ++i) {
        const auto p = rows ? image.pixel(at, i) : image.pixel(i, at);
        const float a = std::max(p[3], 1e-6f);
        if (p[2] / a > 0.1f && p[0] / a < 0.1f) {  // the dark blue, on any background
            if (s.first < 0) s.first = i;
            s.last = i;
        }
    }
    return s;
}

TEST(RetailRender, MeasuresAndMaths) {
    EXPECT_DOUBLE_EQ(Retail::brightenGain(0.5), 1.62);
    EXPECT_NEAR(Retail::brightenGain(0.995), 1.005, 1e-3);
    EXPECT_DOUBLE_EQ(Retail::brightenGain(0.001), 1.62);
    EXPECT_DOUBLE_EQ(Retail::brightenGain(std::nan("")), 1.62);
    EXPECT_DOUBLE_EQ(Retail::brightenGain(2), 1);

    struct Case {
        ProductBox box;
        int specIndex;
        double scale, tx, ty;
    } cases[] = {
        // 1000 × 500 in a 2000 × 2000 frame at 0.85: the width binds, 1700 wide and centred.
        {{0, 0, 1000, 500}, 0, 1.7, 150, 575},
        {{100, 50, 500, 700}, 0, 0.85 * 2000 / 700, 1000 - 350 * 0.85 * 2000 / 700, 1000 - 400 * 0.85 * 2000 / 700},
        // Standing: the foot on a line (1 − 0.8) · 1500 / 3 = 100 px above the bottom.
        {{0, 0, 800, 600}, 5, 2, 200, 1400 - 1200},
        // A box under a pixel counts as a pixel.
        {{10, 10, 0, 0}, 0, 1700, 1000 - 10 * 1700, 1000 - 10 * 1700},
    };
    for (const auto& c : cases) {
        const double s = Retail::fitScale(c.box, spec(c.specIndex));
        EXPECT_NEAR(s, c.scale, 1e-9);
        const auto [tx, ty] = Retail::placement(c.box, s, spec(c.specIndex));
        EXPECT_NEAR(tx, c.tx, 1e-6);
        EXPECT_NEAR(ty, c.ty, 1e-6);
    }
}

TEST(RetailRender, PaperAlongARowIsThePaperAtEachPoint) {
    PaperField f;
    f.terms = {{{-0.3, 0.1, -0.2, 0.05, 0.02, -0.04}, {-0.25, -0.08, 0.1, 0.03, 0, 0.02}, {-0.4, 0, 0, -0.06, 0.01, 0}}};
    std::vector<float> row(3 * 400);
    f.row(-1 + 1.0 / 400, 2.0 / 400, 0.3, 400, 1.5f, row.data());
    for (int i = 0; i < 400; i += 37) {
        const auto p = f.at(-1 + (2 * i + 1.0) / 400, 0.3);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(row[std::size_t(3 * i + c)], p[std::size_t(c)] * 1.5f, 1e-5) << i;
    }
}

TEST(RetailRender, PaperAndBoxFallBackWhenTheyCannotMeasure) {
    // The product fills the whole border: too few paper pixels.
    const Image grey = Image::constant({300, 200}, 0.3f, 0.3f, 0.3f);
    const Image allProduct = Image::constant({300, 200}, 1, 1, 1);
    EXPECT_EQ(Retail::paper(grey, &allProduct), (PaperColour{1, 1, 1}));
    EXPECT_EQ(Retail::paper(grey), (PaperColour{0.3f, 0.3f, 0.3f}));
    // A mask of another size is not used.
    const Image smallMask = Image::constant({30, 20}, 1, 1, 1);
    EXPECT_EQ(Retail::paper(grey, &smallMask), (PaperColour{0.3f, 0.3f, 0.3f}));
    const Image dark = Image::constant({300, 200}, 0.001f, 0.001f, 0.001f);
    EXPECT_EQ(Retail::paper(dark)[0], 0.02f);
    // Nothing darker than the paper: the whole photo is the box.
    EXPECT_EQ(Retail::productBox(grey, nullptr, {0.3f, 0.3f, 0.3f}), (ProductBox{0, 0, 300, 200}));
    const Image none = Image::constant({300, 200}, 0, 0, 0);
    EXPECT_EQ(Retail::productBox(grey, &none, {0.3f, 0.3f, 0.3f}), (ProductBox{0, 0, 300, 200}));
}

// The product on the paper of the worked example, with the engine-free product finder.
TEST(RetailRender, WhiteBackgroundCentresTheProductAndKeepsItsShadow) {
    ProductScene scene;
    const Image photo = productPhoto(scene);
    const auto prepared = Retail::prepare(photo);
    ASSERT_TRUE(prepared.mask) << "the product is found on its paper";
    // Read back at 400 pixels: 4 pixels of the photo to one.
    EXPECT_NEAR(prepared.box.x, scene.x, 2);
    EXPECT_NEAR(prepared.box.y, scene.y, 2);
    EXPECT_NEAR(prepared.box.width, scene.w, 4);
    EXPECT_NEAR(prepared.box.height, scene.h, 4);

    const Image out = Retail::render(prepared, spec(0)).flattened();
    ASSERT_EQ(out.extent(), (Extent{2000, 2000}));
    for (auto [x, y] : {std::pair{8, 8}, {1991, 8}, {8, 1991}, {1991, 1991}})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(eightBit(out.pixel(x, y)[std::size_t(c)]), 255) << x << "," << y;
    const Span down = darkSpan(out, true, 1000), across = darkSpan(out, false, 1000);
    ASSERT_GE(down.first, 0);
    EXPECT_NEAR((down.last - down.first + 1) / 2000.0, 0.85, 0.03);
    EXPECT_NEAR((down.first + down.last) / 2.0, 1000, 20);
    EXPECT_NEAR((across.first + across.last) / 2.0, 1000, 20);
    const auto shadow = out.pixel(1000, down.last + 14);
    EXPECT_GE(eightBit(shadow[1]), 151);
    EXPECT_LE(eightBit(shadow[1]), 251);

    RetailerSpec noShadow = spec(0);
    noShadow.keepShadow = false;
    const Image plain = Retail::render(prepared, noShadow).flattened();
    for (int d : {14, 30, 60}) EXPECT_GT(plain.pixel(1000, down.last + d)[1], 0.995f) << d;
}

// The background steps a vector of pixels at a time give what each pixel alone gives, to the
// bit, at every width: ordinary values, the ramps' ends, out-of-range, negative, negative zero
// and NaN samples, paper of zero, below the floor or NaN, masks outside 0…1, the shadow kept or not.
K58_AT_EACH_VECTOR_WIDTH(BackgroundStepsAtEachWidth);

TEST_P(BackgroundStepsAtEachWidth, ManyPixelsAtATimeAreEachPixelsOwn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> samples{0.5f, 0.9f, 0.84f, 0.965f, 1.2f, -0.3f, -0.0f, 0.0f, nan, 0.0004f, 0.97f, 0.86f, 40.0f};
    const std::vector<float> papers{0.8f, 0.95f, 0.0f, 0.0005f, nan, 1.0f, -0.2f};
    const std::vector<float> masks{0.0f, 1.0f, 0.5f, -0.2f, 1.7f, -0.0f, nan, 0.03f};
    // Then greys along the steps' ramps, where the order of their products and sums shows.
    const std::size_t mixed = 203, n = mixed + 97;  // neither a whole number of fours nor of vectors
    std::vector<float> rgba(4 * n), paper(3 * n), mask(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float grey = i < mixed ? 0.0f : 0.78f + 0.0023f * float(i - mixed);
        for (int c = 0; c < 4; ++c)
            rgba[4 * i + std::size_t(c)] = i < mixed ? samples[(i * 7 + std::size_t(c) * 3) % samples.size()] : c == 3 ? 1.0f : grey;
        for (int c = 0; c < 3; ++c) paper[3 * i + std::size_t(c)] = i < mixed ? papers[(i * 5 + std::size_t(c)) % papers.size()] : 0.97f;
        mask[i] = i < mixed ? masks[(i * 3) % masks.size()] : float(i % 3) * 0.37f;
    }
    using Step = void (*)(float*, const float*, const float*, std::size_t, float);
    for (const Step step : {Step(&Retail::whiteBackground), Step(&Retail::cutout)})
        for (const float keep : {0.0f, 1.0f}) {
            std::vector<float> together = rgba, alone = rgba;
            step(together.data(), mask.data(), paper.data(), n, keep);
            for (std::size_t i = 0; i < n; ++i) step(&alone[4 * i], &mask[i], &paper[3 * i], 1, keep);
            EXPECT_EQ(std::memcmp(together.data(), alone.data(), together.size() * sizeof(float)), 0)
                << (step == Step(&Retail::cutout) ? "cutout" : "white background") << ", keep " << keep;
        }
}

// A brightened preset's lift a vector at a time: each pixel's colours times the gain, its alpha
// (whatever it holds) untouched, to the bit, for a count that is no whole number of vectors.
TEST_P(BackgroundStepsAtEachWidth, ALiftTimesTheColoursAndKeepsAlpha) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> samples{0.5f, -0.0f, nan, inf, -2.0f, 1e-40f, 3e38f, 1.0f, 0.0f, 0.77f, -inf};
    const std::size_t n = 37;
    std::vector<float> rgba(4 * n);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = samples[(i * 5) % samples.size()];
    const detail::Lift lift = detail::backgroundLanes().lift;
    if (!lift) GTEST_SKIP() << "no vectors at this width";
    std::vector<float> lanes = rgba, plain = rgba;
    const std::size_t done = lift(lanes.data(), n, 1.37f);
    EXPECT_EQ(done, n / (GetParam() == cpu::VectorWidth::avx512 ? 4 : 2) * (GetParam() == cpu::VectorWidth::avx512 ? 4 : 2));
    for (std::size_t i = 0; i < done; ++i)
        for (int c = 0; c < 3; ++c) plain[4 * i + std::size_t(c)] *= 1.37f;
    EXPECT_EQ(std::memcmp(lanes.data(), plain.data(), lanes.size() * sizeof(float)), 0);
}

// A white preset's picture, its rows finished over white a vector of pixels at a time (a frame
// width that is no whole number of vectors), and a cutout's: the plain code's, to the bit.
TEST_P(BackgroundStepsAtEachWidth, APictureOverWhiteIsThePlainCodes) {
    ProductScene scene;
    scene.width = 900, scene.height = 640, scene.x = 300, scene.y = 120, scene.w = 280, scene.h = 400;
    const auto prepared = Retail::prepare(productPhoto(scene));
    RetailerSpec odd = spec(0);
    odd.width = 1003, odd.height = 997;
    for (const RetailerSpec& s : {odd, spec(6)}) {
        const std::vector<float> got = Retail::render(prepared, s).readBack();
        const std::vector<float> plain =
            test::atWidth(cpu::VectorWidth::scalar, [&] { return Retail::render(prepared, s).readBack(); });
        ASSERT_EQ(got.size(), plain.size());
        EXPECT_EQ(std::memcmp(got.data(), plain.data(), got.size() * sizeof(float)), 0) << s.name;
    }
}

// The prepared mask holds the refined subject mask's values, one a pixel, to the bit; a
// photo prepared with that mask given renders the same cutout.
TEST(RetailRender, PreparedMaskIsTheSubjectMasksValues) {
    const Image photo = productPhoto(ProductScene{});
    const auto prepared = Retail::prepare(photo);
    const auto mask = retailSubjectMask(photo);
    ASSERT_TRUE(prepared.mask && mask);
    ASSERT_EQ(prepared.mask->extent(), mask->extent());
    const std::vector<float> rgba = mask->readBack();
    std::size_t differ = 0, edge = 0;
    for (std::size_t i = 0; i < mask->extent().pixelCount(); ++i) {
        differ += std::memcmp(&prepared.mask->data()[i], &rgba[4 * i], sizeof(float)) != 0;
        edge += rgba[4 * i] > 0 && rgba[4 * i] < 1;
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(edge, 0u);
    const auto given = Retail::prepare(photo, *mask);
    EXPECT_EQ(Retail::render(prepared, spec(6)).readBack(), Retail::render(given, spec(6)).readBack());
}

// A photo at the working size of a 2000 × 2500 preset: the mask's filter worked out at 614
// pixels rather than 1024 moves its values only beside the product's edge (a shape with
// curves and a sharp turn), the box measured from it by a pixel of the measuring copy at
// most, and with the same placement the white picture is the same away from that edge.
TEST(RetailRender, TheMaskWorkedOutSmallerMovesOnlyBesideTheProductsEdge) {
    for (const ProductShape shape : {ProductShape::bottle, ProductShape::tee}) {
        SCOPED_TRACE(int(shape));
        ProductScene scene = shape == ProductShape::tee ? test::teeScene({0.3f, 0.05f, 0.04f}, 3500, 2333) : ProductScene{};
        if (shape == ProductShape::bottle) {
            scene.width = 3500, scene.height = 2333, scene.shape = shape;
            scene.x = 1300, scene.y = 350, scene.w = 900, scene.h = 1600;
        }
        const Image photo = productPhoto(scene);
        const auto found = productOnPaper(photo);
        ASSERT_TRUE(found);
        const Plane fine = guidedRefineFirmedPlane(*found, photo, 0.005, 0.0012, 0.3f, 0.4f);
        const auto prepared = Retail::prepare(photo);
        ASSERT_TRUE(prepared.mask);
        ASSERT_EQ(prepared.mask->extent(), fine.extent());
        const int w = fine.extent().width, h = fine.extent().height;
        // Within `reach` pixels of a value of the finer mask between 0 and 1.
        auto besideEdge = [&](int x, int y, int reach) {
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int u = std::clamp(x + dx, 0, w - 1), v = std::clamp(y + dy, 0, h - 1);
                    const float m = fine.row(v)[u];
                    if (m > 0 && m < 1) return true;
                }
            return false;
        };
        double sum = 0;
        std::size_t moved = 0, away = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float d = std::abs(prepared.mask->row(y)[x] - fine.row(y)[x]);
                sum += d;
                if (d == 0) continue;
                ++moved;
                away += !besideEdge(x, y, 4);
            }
        EXPECT_GT(moved, 0u);
        EXPECT_EQ(away, 0u);
        EXPECT_LT(sum / double(fine.extent().pixelCount()), 0.001);
        const Image fineImage = Image::fromPixels(fine.extent(), [&] {
            std::vector<float> rgba(fine.extent().pixelCount() * 4, 1.0f);
            for (std::size_t i = 0; i < fine.extent().pixelCount(); ++i) rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = fine.data()[i];
            return rgba;
        }());
        auto before = Retail::prepare(photo, fineImage);
        // The box is measured on a 400-pixel copy: each side within one of its pixels (8.8 of
        // the photo's).
        const double cell = 8.8;
        EXPECT_NEAR(prepared.box.x, before.box.x, cell);
        EXPECT_NEAR(prepared.box.y, before.box.y, cell);
        EXPECT_NEAR(prepared.box.width, before.box.width, cell);
        EXPECT_NEAR(prepared.box.height, before.box.height, cell);
        EXPECT_EQ(prepared.paper, before.paper);
        // With the same placement and paper, the picture differs only beside the product's
        // edge, past the reach of the placement's filter (3 pixels of the photo).
        before.box = prepared.box;
        before.field = prepared.field;
        const Image now = Retail::render(prepared, spec(3)).flattened(), was = Retail::render(before, spec(3)).flattened();
        const double scale = Retail::fitScale(prepared.box, spec(3));
        const auto [tx, ty] = Retail::placement(prepared.box, scale, spec(3));
        std::size_t differAway = 0, white = 0;
        for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x) {
                const auto a = now.pixel(x, y), b = was.pixel(x, y);
                white += b[0] == 1 && b[1] == 1 && b[2] == 1;
                if (a == b) continue;
                const int sx = int((x + 0.5 - tx) / scale), sy = int((y + 0.5 - ty) / scale);
                differAway += !besideEdge(sx, sy, 7);
            }
        EXPECT_GT(white, std::size_t(now.width()) * 100);
        EXPECT_EQ(differAway, 0u);
    }
}

TEST(RetailRender, CutoutIsTransparentWhereThePaperWas) {
    const Image photo = productPhoto(ProductScene{});
    const auto prepared = Retail::prepare(photo);
    const Image out = Retail::render(prepared, spec(6)).flattened();
    ASSERT_EQ(out.extent(), (Extent{2000, 2000}));
    EXPECT_LT(out.pixel(10, 10)[3], 0.01f);
    EXPECT_GT(out.pixel(1000, 1000)[3], 0.99f);
    const Span down = darkSpan(out, true, 1000);
    ASSERT_GE(down.first, 0);
    int lowest = down.last;
    while (lowest + 1 < 2000 && out.pixel(1000, lowest + 1)[3] > 0.99f) ++lowest;

    RetailerSpec shadowed = spec(6);
    shadowed.keepShadow = true;
    const Image kept = Retail::render(prepared, shadowed).flattened();
    const auto below = kept.pixel(1000, lowest + 16);
    EXPECT_GT(below[3], 0.05f);
    EXPECT_LT(below[3], 0.7f);
    EXPECT_LT(below[0], 0.02f) << "the shadow is a see-through black, not the paper's tone";
}

TEST(RetailRender, NoProductFoundPlacesTheWholePhoto) {
    // An even paper: nothing to find, nothing cut away.
    const Image paper = Image::constant({800, 600}, 0.7f, 0.7f, 0.7f);
    const auto prepared = Retail::prepare(paper, std::nullopt);
    EXPECT_EQ(prepared.box, (ProductBox{0, 0, 800, 600}));
    const Image out = Retail::render(prepared, spec(6)).flattened();
    // 800 × 600 scaled to 0.9 of 2000 wide: 1800 × 1350, opaque, on transparency.
    EXPECT_GT(out.pixel(1000, 1000)[3], 0.99f);
    EXPECT_GT(out.pixel(120, 1000)[3], 0.99f);
    EXPECT_LT(out.pixel(1000, 300)[3], 0.01f);
    EXPECT_LT(out.pixel(50, 1000)[3], 0.01f);
}

TEST(RetailRender, ASpecThatPlacesNothingRendersNothing) {
    const auto prepared = Retail::prepare(Image::constant({200, 150}, 0.7f, 0.7f, 0.7f), std::nullopt);
    RetailerSpec s = newRetailerSpec();
    s.width = 300, s.height = 300;
    EXPECT_EQ(Retail::render(prepared, s).extent(), (Extent{300, 300}));
    for (double fill : {0.0, -0.5, std::nan(""), double(INFINITY), 1e300}) {
        s.fill = fill;
        EXPECT_TRUE(Retail::render(prepared, s).empty()) << fill;
    }
    s.fill = 0.85;
    s.width = 100000;
    EXPECT_TRUE(Retail::render(prepared, s).empty());
}

// Rendering a set of presets together, those with the same background reading one copy of it,
// gives each preset's picture as rendering it alone does, to the bit: presets placed at different
// scales, centred or standing, sharing or not (the shadow kept or not, a cutout), one placing
// the product past the photo's edge and one that renders nothing among them; and the pictures
// stop where the caller says.
TEST(RetailRender, PresetsRenderedTogetherAreEachAsRenderedAlone) {
    const auto prepared = Retail::prepare(productPhoto(ProductScene{}));
    ASSERT_TRUE(prepared.mask);
    RetailerSpec noShadow = spec(1), nothing = spec(2), offEdge = spec(4);
    noShadow.keepShadow = false;
    nothing.fill = 0;
    offEdge.anchor = RetailAnchor::bottom;
    offEdge.fill = 3.5;
    const std::vector<std::vector<RetailerSpec>> sets{{spec(0), spec(3), spec(6)},
                                                      {spec(5), noShadow, spec(0), nothing, spec(3), offEdge, spec(6)},
                                                      {spec(6)}};
    for (std::size_t set = 0; set < sets.size(); ++set) {
        const auto& specs = sets[set];
        std::vector<std::size_t> seen;
        Retail::renderEach(prepared, specs, [&](std::size_t i, Image picture) {
            seen.push_back(i);
            const Image alone = Retail::render(prepared, specs[i]).flattened();
            const Image together = picture.flattened();
            EXPECT_EQ(together.extent(), alone.extent()) << "set " << set << ", preset " << i;
            // A preset that renders nothing has no pixels to compare (and no buffer to hand memcmp).
            if (together.extent() == alone.extent() && alone.extent().pixelCount() > 0) {
                EXPECT_EQ(std::memcmp(together.data(), alone.data(), alone.extent().pixelCount() * 4 * sizeof(float)), 0)
                    << "set " << set << ", preset " << i << " (" << specs[i].name << ")";
            }
            return true;
        });
        EXPECT_EQ(seen.size(), specs.size()) << "set " << set;
    }
    int made = 0;
    Retail::renderEach(prepared, sets[0], [&](std::size_t, Image) { return ++made < 2; });
    EXPECT_EQ(made, 2);
}

// A light seamless sweep, darker towards the top, a product and its shadow on it.
TEST(RetailRender, LightSeamlessPaperTurnsWhiteAllOver) {
    ProductScene scene;
    scene.width = 1500, scene.height = 1000;
    scene.paperTop = {0.74f, 0.74f, 0.76f};
    scene.paperBottom = {0.93f, 0.93f, 0.92f};
    scene.x = 500, scene.y = 180, scene.w = 500, scene.h = 620;
    scene.product = {0.45f, 0.05f, 0.04f};
    const auto prepared = Retail::prepare(productPhoto(scene));
    ASSERT_TRUE(prepared.mask);
    const Image out = Retail::render(prepared, spec(1)).flattened();
    // Top and bottom of the sweep alike: white to the corners.
    for (auto [x, y] : {std::pair{8, 8}, {1991, 8}, {8, 1991}, {1991, 1991}, {1000, 60}, {300, 1000}})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(eightBit(out.pixel(x, y)[std::size_t(c)]), 255) << x << "," << y;
    const auto product = out.pixel(1000, 1000);
    EXPECT_GT(product[0], 0.4f);
    EXPECT_LT(product[1], 0.1f) << "the product keeps its colour";
}

// Known products on graded paper with a shadow: the box is found within 2 pixels.
TEST(RetailRender, ProductBoxOnGradedPaperIsWithinTwoPixels) {
    struct Case {
        ProductShape shape;
        double x, y, w, h;
        std::array<float, 3> colour;
    } cases[] = {
        {ProductShape::rectangle, 400.3, 180.6, 380.5, 520.25, {0.5f, 0.08f, 0.05f}},
        {ProductShape::rectangle, 150, 300, 820, 310.7, {0.03f, 0.03f, 0.03f}},
        {ProductShape::bottle, 470.5, 120.2, 260.4, 640.8, {0.05f, 0.3f, 0.08f}},
        {ProductShape::shoe, 300.9, 260.1, 600.3, 420.6, {0.6f, 0.45f, 0.05f}},
        {ProductShape::rectangle, 610, 90, 200, 700, {0.9f, 0.55f, 0.6f}},
    };
    for (const auto& c : cases) {
        ProductScene scene;
        scene.width = 1200;
        scene.height = 900;
        scene.paperTop = {0.55f, 0.56f, 0.6f};
        scene.paperBottom = {0.85f, 0.85f, 0.86f};
        scene.shape = c.shape;
        scene.x = c.x, scene.y = c.y, scene.w = c.w, scene.h = c.h;
        scene.product = c.colour;
        const auto prepared = Retail::prepare(productPhoto(scene));
        SCOPED_TRACE(::testing::Message() << "product at " << c.x << "," << c.y);
        ASSERT_TRUE(prepared.mask);
        EXPECT_NEAR(prepared.box.x, c.x, 2);
        EXPECT_NEAR(prepared.box.y, c.y, 2);
        EXPECT_NEAR(prepared.box.x + prepared.box.width, c.x + c.w, 2);
        EXPECT_NEAR(prepared.box.y + prepared.box.height, c.y + c.h, 2);
    }
}

TEST(RetailRender, PlacedScaledPutsPixelsWhereTheMapSays) {
    // A 12 × 12 white square at (10, 20) of a 40 × 40 transparent picture, doubled and moved.
    std::vector<float> px(40 * 40 * 4, 0);
    for (int y = 20; y < 32; ++y)
        for (int x = 10; x < 22; ++x)
            for (int c = 0; c < 4; ++c) px[(std::size_t(y) * 40 + x) * 4 + c] = 1;
    const Image square = Image::fromPixels({40, 40}, std::move(px));
    const Image out = placedScaled(square, 2, 5, -10, {70, 70}).flattened();
    // The square now covers x 25…49, y 30…54.
    EXPECT_NEAR(out.pixel(37, 42)[3], 1, 0.01);
    EXPECT_NEAR(out.pixel(18, 42)[3], 0, 0.01);
    EXPECT_NEAR(out.pixel(37, 61)[3], 0, 0.01);
    // The edge lies between pixels 24 and 25, and between rows 53 and 54.
    EXPECT_NEAR(out.pixel(24, 42)[3] + out.pixel(25, 42)[3], 1, 0.03);
    EXPECT_GT(out.pixel(25, 42)[3], 0.6f);
    EXPECT_NEAR(out.pixel(37, 53)[3] + out.pixel(37, 54)[3], 1, 0.03);
    // Beyond the picture the frame stays transparent.
    const Image far = placedScaled(square, 1, 100, 100, {20, 20});
    EXPECT_EQ(far.pixel(5, 5)[3], 0);
}

// The frame is made in bands, each reading part of the photo's rows: a photo with a kernel still
// to run, one that works along its span, is placed as its flattened pixels are, shrunk or
// enlarged, with the frame reaching past the photo's edge; and to the same values at every
// vector width.
K58_AT_EACH_VECTOR_WIDTH(PlacedScaledAtEachWidth);

TEST_P(PlacedScaledAtEachWidth, APendingPhotoIsPlacedAsItsPixelsAre) {
    const Extent size{900, 300};
    std::vector<float> px(size.pixelCount() * 4);
    for (std::size_t i = 0; i < size.pixelCount(); ++i)
        for (int c = 0; c < 4; ++c) px[4 * i + std::size_t(c)] = c == 3 ? 1.0f : float((i * (7 + c)) % 101) / 101;
    const Image pending = Image::fromPixels(size, std::move(px)).applied(PlacedKernel([](float* rgba, std::size_t n, SpanStart at) {
        float run = 0.5f + float(at.x) * 0.0003f;
        for (std::size_t i = 0; i < n; ++i, run *= 0.9999f) rgba[4 * i + 1] *= run;
    }));
    const Image flat = pending.flattened();
    struct Case {
        double scale, tx, ty;
        Extent frame;
    };
    for (const Case c : {Case{1.3, -500, -40, {300, 200}}, Case{0.6, 20, -10, {400, 170}}, Case{1, -300, 50, {700, 330}}}) {
        const Image a = placedScaled(pending, c.scale, c.tx, c.ty, c.frame).flattened();
        const Image b = placedScaled(flat, c.scale, c.tx, c.ty, c.frame).flattened();
        const Image plain = test::atWidth(cpu::VectorWidth::scalar, [&] { return placedScaled(flat, c.scale, c.tx, c.ty, c.frame); });
        ASSERT_EQ(a.extent(), c.frame);
        const std::size_t n = c.frame.pixelCount() * 4;
        EXPECT_TRUE(std::equal(a.data(), a.data() + n, b.data())) << "scale " << c.scale;
        EXPECT_TRUE(std::equal(a.data(), a.data() + n, plain.data())) << "scale " << c.scale << " against the plain width";
    }
}

// The source pixels a frame's position reads along one axis and their weights: the Lanczos-3
// window (widened when shrinking) normalised over all its taps, those outside the photo left out.
std::vector<std::pair<int, double>> placedTaps(int length, double scale, double shift, int o) {
    const double stretch = scale < 1 ? 1 / scale : 1, support = 3 * stretch;
    const double centre = (o + 0.5 - shift) / scale - 0.5;
    const int a = int(std::floor(centre - support)) + 1, b = int(std::floor(centre + support));
    double sum = 0;
    for (int i = a; i <= b; ++i) sum += lanczos3((i - centre) / stretch);
    std::vector<std::pair<int, double>> taps;
    for (int i = std::max(a, 0); i <= std::min(b, length - 1); ++i) taps.emplace_back(i, lanczos3((i - centre) / stretch) / sum);
    return taps;
}

// Every row of the frame, in each of its bands of rows, is the windowed sum of the photo's
// pixels it reads: shrunk, enlarged, or the same size, with the frame reaching past the photo's
// top and bottom (rows there transparent), at every vector width.
TEST_P(PlacedScaledAtEachWidth, EveryRowIsTheWindowedSumOfThePhotosPixels) {
    const Extent size{300, 220};
    std::vector<float> px(size.pixelCount() * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = float((i * 2654435761u) % 1000) / 1000.0f;
    const Image photo = Image::fromPixels(size, px);
    struct Case {
        double scale, tx, ty;
        Extent frame;
    };
    for (const Case c : {Case{1.3, -40, -30, {260, 330}}, Case{0.6, 10, -25, {200, 170}}, Case{1, -20, 40, {250, 300}},
                         Case{1.07, 5, 12, {330, 250}}}) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.scale);
        const Image got = placedScaled(photo, c.scale, c.tx, c.ty, c.frame).flattened();
        ASSERT_EQ(got.extent(), c.frame);
        // Across first, in double precision, for every source row; then down.
        std::vector<double> across(std::size_t(size.height) * std::size_t(c.frame.width) * 4, 0.0);
        for (int x = 0; x < c.frame.width; ++x)
            for (const auto& [i, wx] : placedTaps(size.width, c.scale, c.tx, x))
                for (int j = 0; j < size.height; ++j)
                    for (int ch = 0; ch < 4; ++ch)
                        across[(std::size_t(j) * std::size_t(c.frame.width) + std::size_t(x)) * 4 + std::size_t(ch)] +=
                            wx * px[(std::size_t(j) * std::size_t(size.width) + std::size_t(i)) * 4 + std::size_t(ch)];
        double worst = 0;
        const float* g = got.data();
        for (int y = 0; y < c.frame.height; ++y) {
            const auto down = placedTaps(size.height, c.scale, c.ty, y);
            for (std::size_t f = 0; f < std::size_t(c.frame.width) * 4; ++f) {
                double want = 0;
                for (const auto& [j, wy] : down) want += wy * across[std::size_t(j) * std::size_t(c.frame.width) * 4 + f];
                worst = std::max(worst, std::abs(double(g[std::size_t(y) * std::size_t(c.frame.width) * 4 + f]) - want));
            }
        }
        EXPECT_LT(worst, 1e-5);
    }
}

}  // namespace
}  // namespace retail_render_test
}  // namespace k58
