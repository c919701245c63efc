#include "colour/color_pipeline.h"
#include "colour/color_space.h"
#include "colour/lut_builder.h"
#include "colour/palette.h"
#include "colour/look.h"
#include "edit/color_edit.h"
#include "edit/edit_settings.h"
#include "engine/cubes.h"
#include "engine/engine.h"
#include "engine/source_info.h"
#include "engine/tone.h"
#include "looks/look_library.h"
#include "platform/colour_cube.h"
#include "platform/filters.h"
#include "support/live_frames.h"
#include "support/vector_width.h"
#include "synthetic_image.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace k58;

namespace cubes_test {
namespace {

// A cube far from the identity, so a wrong cell, fraction or channel shows: entry (r, g, b)
// holds (g², √b, 1 − r/2) of the lattice coordinates, and 0.8 in alpha.
std::shared_ptr<const ColourCube> bentCube(int n) {
    std::vector<float> v(std::size_t(n) * n * n * 4);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                float* e = &v[std::size_t((b * n + g) * n + r) * 4];
                const double R = double(r) / (n - 1), G = double(g) / (n - 1), B = double(b) / (n - 1);
                e[0] = float(G * G);
                e[1] = float(std::sqrt(B));
                e[2] = float(1 - R / 2);
                e[3] = 0.8f;
            }
    return std::make_shared<const ColourCube>(n, std::move(v));
}

// The look pass's cube, keep and lattice, every bit of them.
bool samePass(const LookPass& a, const LookPass& b) {
    return a.cube == b.cube && a.keep == b.keep && a.low == b.low && a.width == b.width;
}

// The lookup as defined, in double precision: straight colour to Display P3, clamped and
// sRGB-encoded, looked up, decoded, back to sRGB primaries, alpha put back.
std::array<double, 3> expected(const ColourCube& cube, const float* p) {
    const double a = p[3];
    if (!(a > 0)) return {0, 0, 0};
    const Vec3 p3 = CS::srgbToP3 * Vec3{p[0] / a, p[1] / a, p[2] / a};
    std::array<double, 3> enc{};
    for (int k = 0; k < 3; ++k) {
        const double c = std::isnan(p3[std::size_t(k)]) ? 0 : std::clamp(p3[std::size_t(k)], 0.0, 1.0);
        enc[std::size_t(k)] = CS::toEncoded(c);
    }
    const std::array<double, 3> s = cube.sample(enc);
    const Vec3 back = CS::p3ToSRGB * Vec3{CS::toLinear(s[0]), CS::toLinear(s[1]), CS::toLinear(s[2])};
    return {back[0] * a, back[1] * a, back[2] * a};
}

// A palette of eight colours round the hue circle, for the grades that read one.
Palette eightHues() {
    Palette palette;
    for (int i = 0; i < 8; ++i) {
        palette.hue[std::size_t(i)] = 20 + 45 * i;
        palette.chroma[std::size_t(i)] = 0.08;
        palette.weight[std::size_t(i)] = 0.125;
    }
    return palette;
}

struct GradeCase {
    const char* edit;
    std::function<void(EditSettings&)> apply;
    bool withPalette;
};

// The grades both bakes start from the lattice's kept OKLCh, with and without a look; each
// test adds the cases of its own.
std::vector<GradeCase> saturationGrades(std::initializer_list<GradeCase> more) {
    std::vector<GradeCase> cases = {
        {"saturation", [](EditSettings& e) { e.saturation = 35; }, false},
        {"less saturation", [](EditSettings& e) { e.saturation = -60; }, false},
        {"vibrance", [](EditSettings& e) { e.vibrance = 40; }, false},
        {"vibrance and saturation", [](EditSettings& e) { e.vibrance = -30, e.saturation = 20; }, false},
        {"saturation and colour unity", [](EditSettings& e) { e.saturation = 25, e.colorUnity = 70; }, true},
    };
    cases.insert(cases.end(), more);
    return cases;
}

}  // namespace

TEST(ApplyCube, FollowsTheLookupOfEveryPixel) {
    // Rows of 301 pixels (not whole blocks of the kernel), colours past both ends of 0…1,
    // not-a-number, some pixels half or wholly transparent, and a pending kernel before.
    const int w = 301, h = 9;
    std::vector<float> px(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        const float t = float(i) / float(w * h);
        const float a = i % 13 == 0 ? 0.5f : (i % 29 == 0 ? 0.0f : 1.0f);
        px[i * 4] = (-0.05f + 1.2f * t) * a;
        px[i * 4 + 1] = float(i % 17) / 16 * a;
        px[i * 4 + 2] = i % 31 == 0 ? NAN : (1.1f - t) * t * 2 * a;
        px[i * 4 + 3] = a;
    }
    const Image source = Image::fromPixels({w, h}, std::move(px)).applied([](float* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) p[i * 4] *= 1.01f;
    });
    const std::vector<float> in = source.readBack();
    for (int n : {33, 5}) {
        const auto cube = bentCube(n);
        const std::vector<float> out = applyCube(source, cube).readBack();
        double worst = 0;
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
            const std::array<double, 3> want = expected(*cube, &in[i * 4]);
            for (std::size_t k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(out[i * 4 + k] - want[k]) / std::max(1.0, std::abs(want[k])));
            ASSERT_EQ(out[i * 4 + 3], in[i * 4 + 3]) << "alpha of pixel " << i;
        }
        EXPECT_LT(worst, 2e-5) << n << "-point cube";
    }
}

TEST(ApplyCube, AGreyOnALatticePointGetsItsEntryAndNoCubeChangesNothing) {
    // Linear grey whose encoding is exactly 0.5: the middle entry of a 33-point cube.
    const float grey = float(CS::toLinear(0.5));
    const auto cube = bentCube(33);
    const auto p = applyCube(Image::constant({70, 3}, grey, grey, grey, 1), cube).pixel(69, 2);
    const float* e = cube->data() + std::size_t((16 * 33 + 16) * 33 + 16) * 4;
    const Vec3 want = CS::p3ToSRGB * Vec3{CS::toLinear(e[0]), CS::toLinear(e[1]), CS::toLinear(e[2])};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[std::size_t(k)], want[std::size_t(k)], 2e-5);

    const Image plain = Image::constant({4, 4}, 0.3f, 0.2f, 0.1f, 1);
    EXPECT_EQ(applyCube(plain, nullptr).pendingKernelCount(), 0u);
    EXPECT_EQ(applyCube(plain, std::make_shared<const ColourCube>()).pendingKernelCount(), 0u);
}

// The look's own pass is kept across bakes. Each input it depends on, changed on its own,
// gives a new pass, the same as an engine with nothing kept bakes; any other change keeps it.
TEST(EngineCubes, KeepsTheLookPassOnlyWhileItsInputsHold) {
    Look look;
    look.id = "bent";
    look.cube = *bentCube(9);
    EditSettings edit;
    edit.lookID = look.id;
    edit.strength = 80;
    edit.skin = 30;
    edit.saturation = 10;
    struct Case {
        const char* change;
        std::function<void(EditSettings&, Look&)> apply;
        bool keeps;
    };
    const Case cases[] = {
        {"saturation", [](EditSettings& e, Look&) { e.saturation = -25; }, true},
        {"contrast", [](EditSettings& e, Look&) { e.contrast = 30; }, true},
        {"strength", [](EditSettings& e, Look&) { e.strength = 60; }, false},
        {"skin protection", [](EditSettings& e, Look&) { e.skin = 55; }, false},
        {"skin protection off", [](EditSettings& e, Look&) { e.skin = 0; }, false},
        {"black and white", [](EditSettings&, Look& l) { l.isMono = true; }, false},
        {"the look's values", [](EditSettings&, Look& l) {
             std::vector<float> v = *l.cube.values;
             v[4 * 100] += 0.25f;
             l.cube = ColourCube(l.cube.n, std::move(v));
         }, false},
        {"the look's side", [](EditSettings&, Look& l) { l.cube = *bentCube(17); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const Engine kept;
        const Cubes before = kept.cubes(edit, &look, nullptr);
        ASSERT_TRUE(before.look);
        EditSettings changedEdit = edit;
        Look changedLook = look;
        c.apply(changedEdit, changedLook);
        const Cubes after = kept.cubes(changedEdit, &changedLook, nullptr);
        const Cubes fresh = Engine().cubes(changedEdit, &changedLook, nullptr);
        ASSERT_TRUE(after.look && fresh.look);
        EXPECT_TRUE(samePass(*after.look, *fresh.look));
        EXPECT_EQ(after.look == before.look, c.keeps);
    }
}

// A look aimed at the subject or the background goes on that side of the subject mask alone;
// the other side is the edit without it (nor the look's own recipe), also where that grades
// nothing (the plain recipe, whose grade without the look bakes to no cube at all).
TEST(EngineCubes, ALookAimedAtOneSideLeavesTheOtherAsTheEditWithoutIt) {
    Look look;
    look.id = "bent";
    look.cube = *bentCube(9);
    const Extent size{16, 8};
    std::vector<float> half(std::size_t(size.pixelCount()) * 4, 0.0f);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width / 2; ++x)
            for (int k = 0; k < 4; ++k) half[(std::size_t(y) * size.width + x) * 4 + k] = 1.0f;
    const Image subject = Image::fromPixels(size, std::move(half));
    const Image picture = Image::constant(size, 0.5f, 0.3f, 0.2f, 1);
    const Engine engine;
    const SourceInfo info;
    for (const double contrast : {0.0, 30.0})
        for (const LookTarget target : {LookTarget::subject, LookTarget::background}) {
            SCOPED_TRACE(contrast);
            SCOPED_TRACE(target == LookTarget::subject ? "subject" : "background");
            EditSettings plain;
            plain.sharpening = 0;
            plain.contrast = contrast;
            EditSettings whole = plain;
            whole.lookID = look.id;
            EditSettings aimed = whole;
            aimed.lookTarget = target;
            ProcessOptions options;
            options.mask = subject;
            const auto render = [&](const EditSettings& e, const Look* l) {
                return engine.process(picture, e, engine.cubes(e, l, nullptr), info, std::nullopt, options).value();
            };
            const Image withLook = render(whole, &look), without = render(plain, nullptr), split = render(aimed, &look);
            const int inside = 2, outside = size.width - 3;
            const auto& lookSide = target == LookTarget::subject ? inside : outside;
            const auto& plainSide = target == LookTarget::subject ? outside : inside;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(split.pixel(lookSide, 4)[std::size_t(k)], withLook.pixel(lookSide, 4)[std::size_t(k)], 1e-4) << k;
                EXPECT_NEAR(split.pixel(plainSide, 4)[std::size_t(k)], without.pixel(plainSide, 4)[std::size_t(k)], 1e-4) << k;
            }
            EXPECT_GT(std::abs(withLook.pixel(plainSide, 4)[0] - without.pixel(plainSide, 4)[0]), 0.01f);
        }
}

// The grade before a look, as the engine bakes it (from the lattice's kept OKLCh where it
// starts there), is the bake of that grade point by point, to the bit.
TEST(EngineCubes, BakeTheGradeBeforeTheLookPointByPoint) {
    Look look;
    look.id = "bent";
    look.cube = *bentCube(9);
    const Palette palette = eightHues();
    using Case = GradeCase;
    const std::vector<Case> cases = saturationGrades({
        {"saturation after contrast", [](EditSettings& e) { e.saturation = 25, e.contrast = 40; }, false},
    });
    const Engine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        EditSettings edit;
        edit.lookID = look.id;
        c.apply(edit);
        const Palette* p = c.withPalette ? &palette : nullptr;
        const Cubes cubes = engine.cubes(edit, &look, p);
        ASSERT_TRUE(cubes.beforeLook);
        const ColorPipeline pipeline(edit, &look, LUTDomain::displayP3, false, true, p, engine.sources());
        const ColourCube want(33, LUTBuilder::bake(33, [&](const Vec3& x) { return pipeline.beforeLook(x); }));
        EXPECT_TRUE(*cubes.beforeLook == want);
    }
}
// The whole grade without a look, as the engine bakes it (from the lattice's kept OKLCh where
// it starts there), is the bake of the pipeline point by point, to the bit; so are the grades
// that cannot start there.
TEST(EngineCubes, BakeTheGradeWithoutALookPointByPoint) {
    const Palette palette = eightHues();
    ColorPin pin = ColorPin::at({0.6, 0.1, 40});
    pin.dH = 25;
    pin.dC = 0.03;
    using Case = GradeCase;
    const std::vector<Case> cases = saturationGrades({
        {"saturation and density", [](EditSettings& e) { e.saturation = 25, e.density = 50; }, false},
        {"saturation after contrast", [](EditSettings& e) { e.saturation = 25, e.contrast = 40; }, false},
        {"saturation and a film stock", [](EditSettings& e) {
             e.saturation = -20, e.filmOn = true, e.stock = FilmStock::portrait400;
         }, false},
        {"saturation and a colour pin", [&pin](EditSettings& e) { e.saturation = 30, e.colour.pins = {pin}; }, false},
        {"saturation and a smoothed colour pin", [&pin](EditSettings& e) {
             e.saturation = 30, e.colour.pins = {pin}, e.colour.smoothing = 40;
         }, false},
        {"contrast alone", [](EditSettings& e) { e.contrast = 40; }, false},
    });
    const Engine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        EditSettings edit;
        c.apply(edit);
        const Palette* p = c.withPalette ? &palette : nullptr;
        const Cubes cubes = engine.cubes(edit, nullptr, p);
        ASSERT_TRUE(cubes.full);
        const ColorPipeline pipeline(edit, nullptr, LUTDomain::displayP3, false, true, p, engine.sources());
        const ColourCube want(33, LUTBuilder::bake(pipeline, 33));
        EXPECT_TRUE(*cubes.full == want);
    }
}

// A frame shown while a control is held reads its cubes the live way (coarse curve tables).
// Drawn to the screen's 8-bit codes it stays within one code of the exact lookup, and hardly a
// channel in a thousand differs at all: on the sample photo, on a sweep of the
// whole cube and on the same numbers read as Display P3 (most of it outside sRGB, as a raw
// photo's saturated colours are), for saturation grades, each built-in look with its film, a
// look with skin protection and a cube far from the identity.
TEST(LiveCubeLookup, StaysWithinACodeOfTheExactLookup) {
    const test::SamplePreview sample = test::samplePreview();
    const Image sweep = test::imageOf(264, 264, [](int x, int y) {
        // 8 × 8 tiles of blue, red across and green down each: 33 values a side.
        const float b = float((y / 33) * 8 + x / 33) / 63;
        return std::array<float, 3>{float(x % 33) / 32, float(y % 33) / 32, b};
    });
    const Image wide = colourMatrix(sweep, {1.2249401f, -0.2249404f, 0, 0}, {-0.0420569f, 1.0420571f, 0, 0},
                                    {-0.0196376f, -0.0786361f, 1.0982735f, 0}, {0, 0, 0, 1}, {0, 0, 0, 0});
    const struct {
        const char* name;
        const Image* picture;
    } pictures[] = {{"the sample photo", &sample.preview}, {"the sweep", &sweep}, {"the sweep read as P3", &wide}};

    struct Grade {
        std::string name;
        EditSettings edit;
        const Look* look = nullptr;
    };
    std::vector<Grade> grades;
    for (const GradeCase& c : saturationGrades({
             {"saturation after contrast", [](EditSettings& e) { e.saturation = 25, e.contrast = 40; }, false},
         })) {
        Grade g{c.edit, {}};
        c.apply(g.edit);
        grades.push_back(g);
    }
    const std::vector<Look> looks = LookLibrary::builtIn();
    std::vector<test::FilmRecipe> films;
    test::addLooksWithTheirFilm(films, looks);
    ASSERT_FALSE(films.empty());
    for (const test::FilmRecipe& f : films) grades.push_back({f.name, f.edit, f.look});
    Grade skin{films.front().name + " with skin protection", films.front().edit, films.front().look};
    skin.edit.skin = 60;
    grades.push_back(skin);
    Look bent;
    bent.id = "bent";
    bent.cube = *bentCube(17);
    Grade harsh{"a cube far from the identity", {}, &bent};
    harsh.edit.lookID = bent.id;
    harsh.edit.saturation = 20;
    grades.push_back(harsh);

    const Engine engine;
    const Palette palette = eightHues();
    const bool print = std::getenv("K58_PRINT") != nullptr;
    for (const Grade& g : grades) {
        const Cubes cubes = engine.cubes(g.edit, g.look, g.edit.colorUnity > 0 ? &palette : nullptr);
        ASSERT_TRUE(cubes.grades()) << g.name;
        for (const auto& p : pictures) {
            const std::vector<std::uint8_t> exact = test::drawn(applyGrade(*p.picture, cubes));
            const std::vector<std::uint8_t> live = test::drawn(applyGrade(*p.picture, cubes, CubeLookup::live));
            const test::Difference d = test::between(exact, live);
            if (print) std::printf("%-40s %-22s max %d mean %.5f\n", g.name.c_str(), p.name, d.max, d.mean);
            EXPECT_LE(d.max, 1) << g.name << ", " << p.name;
            EXPECT_LT(d.mean, 0.001) << g.name << ", " << p.name;
        }
    }
}

// The input a live frame's first cube keeps is found again only by the picture it was made of:
// the second frame in a row of one picture makes it, later ones find it, and any other source,
// gains, roll-off or placing beneath the curve finds none (and starts a row of its own).
TEST(CubeInputCache, FindsTheInputOnlyByWhatThePictureIsMadeOf) {
    const Image source = test::imageOf(37, 5, [](int x, int y) {
        return std::array<float, 3>{float(x) / 36, float(y) / 4, 0.3f};
    });
    const CubeInput made{source, std::array<double, 3>{1.2, 1.1, 0.9}, true, true};
    struct Case {
        const char* name;
        CubeInput other;
    };
    const Image pending = source.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) px[4 * i] *= 0.5f;
    });
    const Case cases[] = {
        {"the same pixels in a buffer of their own",
         {Image::fromPixels(source.extent(), source.readBack()), made.gains, true, true}},
        {"work pending on the source", {pending, made.gains, true, true}},
        {"red's gain", {source, std::array<double, 3>{1.25, 1.1, 0.9}, true, true}},
        {"blue's gain", {source, std::array<double, 3>{1.2, 1.1, 0.95}, true, true}},
        {"no gains", {source, std::nullopt, true, true}},
        {"the gains not beneath the curve", {source, made.gains, false, true}},
        {"not rolled off", {source, made.gains, true, false}},
    };
    const Image picture = source.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) px[4 * i + 1] *= 0.8f;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CubeInputCache kept;
        EXPECT_TRUE(kept.input(made, picture).empty()) << "the first frame of a picture makes none";
        const Image input = kept.input(made, picture);
        ASSERT_FALSE(input.empty());
        EXPECT_EQ(input.readBack(), colourCubeInput(picture, CubeSpace::displayP3, CubeLookup::live).readBack());
        EXPECT_TRUE(kept.input(made, picture).sharesPixelsWith(input)) << "found again";
        EXPECT_TRUE(kept.input(c.other, picture).empty());
        EXPECT_TRUE(kept.input(made, picture).empty()) << "the other picture's row began";
        kept.clear();
    }
    CubeInputCache kept;
    (void)kept.input(made, picture);
    (void)kept.input(made, picture);
    kept.clear();
    EXPECT_TRUE(kept.input(made, picture).empty()) << "cleared";
}

// A live saturation drag through the engine: its frames give the bits of frames rendered with
// nothing kept, the second on reading the kept input (not the source's pixels); a frame after a
// change to anything beneath the cubes reads the source again and gives a fresh engine's bits.
// Of a JPEG's picture (found by its buffer) and a raw one's (its gains and roll-off beneath),
// with no look (the whole grade's cube first) and with one (the grade before it first).
TEST(CubeInputCache, ALiveDragFindsTheKeptInputOnlyForItsOwnPicture) {
    Look bent;
    bent.id = "bent";
    bent.cube = *bentCube(9);
    const Image base = test::imageOf(61, 9, [](int x, int y) {
        return std::array<float, 3>{float(x) / 50, float((x * 7 + y * 13) % 23) / 22, float(y) / 8 * 0.6f};
    });
    const Image other = test::imageOf(61, 9, [](int x, int y) {
        return std::array<float, 3>{float(y) / 8, float(x) / 60, 0.4f};
    });
    SourceInfo jpeg, raw;
    raw.isRAW = true;
    struct Case {
        const char* name;
        std::function<void(EditSettings&, SourceInfo&, const Image*&)> change;
        bool keyed = true;  // the changed picture is one a frame can find its input by
    };
    const Case changes[] = {
        {"another source", [&](EditSettings&, SourceInfo&, const Image*& p) { p = &other; }},
        {"exposure", [](EditSettings& e, SourceInfo&, const Image*&) { e.exposure += 0.25; }},
        {"white balance", [](EditSettings& e, SourceInfo&, const Image*&) { e.temp = 30; }},
        {"shadows", [](EditSettings& e, SourceInfo&, const Image*&) { e.shadows = 30; }, false},
        {"highlights", [](EditSettings& e, SourceInfo&, const Image*&) { e.highlights = -40; }, false},
        {"clarity", [](EditSettings& e, SourceInfo&, const Image*&) { e.clarity = 25; }, false},
        {"raw or not", [&](EditSettings&, SourceInfo& i, const Image*&) { i.isRAW = !i.isRAW; }, false},
    };
    ProcessOptions live;
    live.interactive = true;
    const Look* const looks[] = {nullptr, &bent};
    for (const Look* look : looks)
    for (const SourceInfo* info : {&jpeg, &raw}) {
        SCOPED_TRACE(info->isRAW ? "raw" : "JPEG");
        SCOPED_TRACE(look ? "a look" : "no look");
        EditSettings edit;
        edit.sharpening = 0;
        if (info->isRAW) edit.exposure = 0.3;
        if (look) edit.lookID = look->id;
        const auto frame = [&](const Engine& engine, const Image& picture, const EditSettings& e, const SourceInfo& i) {
            const Cubes cubes = engine.cubes(e, look, nullptr);
            EXPECT_TRUE(look ? cubes.beforeLook && cubes.look : cubes.full && !cubes.look);
            return engine.process(picture, e, cubes, i, std::nullopt, live).value();
        };
        for (const Case& c : changes) {
            SCOPED_TRACE(c.name);
            const Engine kept;
            for (int step = 0; step < 3; ++step) {
                edit.saturation = 10 + 10 * step;
                const Image shown = frame(kept, base, edit, *info);
                EXPECT_EQ(shown.readBack(), frame(Engine(), base, edit, *info).readBack()) << "frame " << step;
                EXPECT_EQ(shown.sharesPixelsWith(base), step == 0) << "frame " << step;
            }
            EditSettings changed = edit;
            SourceInfo changedInfo = *info;
            const Image* picture = &base;
            c.change(changed, changedInfo, picture);
            for (int step = 0; step < 3; ++step) {
                changed.saturation = 40 + 10 * step;
                const Image shown = frame(kept, *picture, changed, changedInfo);
                EXPECT_EQ(shown.readBack(), frame(Engine(), *picture, changed, changedInfo).readBack())
                    << c.name << ", frame " << step;
                if (c.keyed) { EXPECT_EQ(shown.sharesPixelsWith(*picture), step == 0) << c.name << ", frame " << step; }
            }
        }
    }
}

// A grade asked to roll its picture off first gives the bits of tone's roll-off before it, at
// every width, whichever pass comes first (a cube before the look, the look with or without a
// grade after it, the look on a wider lattice, a grade alone, cubes that change nothing), the
// pixels read from the picture's buffer or worked behind another kernel: values about the knee,
// far above it (where the exponential clamps), out of range and not numbers, opaque and
// premultiplied, in rows that are not a whole number of vectors.
K58_AT_EACH_VECTOR_WIDTH(RolledFirstAtEachWidth);

TEST_P(RolledFirstAtEachWidth, TheGradeRollsOffInItsFirstPassAsToneDoesBeforeIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, -0.0f, -0.25f, 1e-7f, 0.18f, 0.6f, 0.8499999f, 0.85f, 0.8500001f, 0.9f,
                            0.999f, 1.0f, 1.0000001f, 1.5f, 7.0f, 40.0f, 1e30f, nan, inf, -inf, 0.7f, 0.3f};
    const float alphas[] = {1.0f, 1.0f, 0.5f, 1.0f, 0.0f, 1.0f, 0.25f, 1.0f};
    const Extent extent{53, 5};
    std::vector<float> px;
    for (int i = 0; i < int(extent.pixelCount()); ++i) {
        // The first rows opaque and all of them below the knee but for one pixel, so whole
        // vectors take the path that rolls nothing beside ones that roll.
        const bool calm = i < 2 * extent.width;
        const float a = calm ? 1.0f : alphas[std::size_t(i) % std::size(alphas)];
        for (int c = 0; c < 3; ++c) {
            const float v = calm ? (i == 30 && c == 1 ? 1.2f : float((i * 7 + c * 5) % 17) / 20)
                                 : values[std::size_t(i * 3 + c) % std::size(values)];
            px.push_back(v * (a > 0 ? a : 1));
        }
        px.push_back(a);
    }
    const Image source = Image::fromPixels(extent, px);
    const auto bent = bentCube(9);
    const auto plain = std::make_shared<const LookPass>(LookPass{*bent, 0.6f});
    const auto wider = std::make_shared<const LookPass>(LookPass{*bent, 1.0f, -0.1f, 1.2f});
    const auto empty = std::make_shared<const ColourCube>();
    const struct {
        const char* name;
        Cubes cubes;
    } grades[] = {
        {"the look alone", Cubes{nullptr, nullptr, nullptr, plain}},
        {"the look, then a grade", Cubes{bent, nullptr, nullptr, plain}},
        {"a grade, the look, a grade", Cubes{bent, nullptr, bent, plain}},
        {"the look on a wider lattice", Cubes{bent, nullptr, nullptr, wider}},
        {"a grade alone", Cubes{bent, nullptr, nullptr, nullptr}},
        {"an empty look", Cubes{nullptr, nullptr, nullptr, std::make_shared<const LookPass>()}},
        {"an empty grade", Cubes{empty, nullptr, nullptr, nullptr}},
    };
    for (const auto& grade : grades)
        for (const CubeLookup lookup : {CubeLookup::live, CubeLookup::exact})
            for (const bool behind : {false, true}) {
                SCOPED_TRACE(testing::Message() << grade.name << (lookup == CubeLookup::live ? ", live" : ", exact")
                                                << (behind ? ", behind another kernel" : ""));
                const Image picture = behind ? source.applied(ColourKernel([](float*, std::size_t) {})) : source;
                CubeInputCache kept, unused;
                const std::vector<float> want =
                    applyGrade(Tone::tone(picture, 0, 0, true, 1), grade.cubes, lookup, kept, std::nullopt).readBack();
                // A live frame's grade (which keeps no input then) and a settled render's.
                const std::vector<float> live = applyGrade(picture, grade.cubes, lookup, unused, std::nullopt, true).readBack();
                const std::vector<float> settled = applyGrade(picture, grade.cubes, lookup, true).readBack();
                for (const std::vector<float>* got : {&live, &settled}) {
                    ASSERT_EQ(got->size(), want.size());
                    // A NaN stays one; its sign is not held, as tone's own kernels do not hold it alike.
                    std::size_t wrong = 0;
                    for (std::size_t i = 0; i < want.size(); ++i) {
                        const float g = (*got)[i];
                        if (std::isnan(g) && std::isnan(want[i])) continue;
                        if (std::bit_cast<std::uint32_t>(g) == std::bit_cast<std::uint32_t>(want[i])) continue;
                        if (++wrong <= 3)
                            ADD_FAILURE() << (got == &live ? "live: " : "settled: ") << "pixel " << i / 4 << " channel "
                                          << i % 4 << ": " << g << " against " << want[i] << " (source " << px[i / 4 * 4]
                                          << ", " << px[i / 4 * 4 + 1] << ", " << px[i / 4 * 4 + 2] << ", "
                                          << px[i / 4 * 4 + 3] << ")";
                    }
                    EXPECT_EQ(wrong, 0u);
                }
            }
}

}  // namespace cubes_test
