// A rendered look against its per-colour grade: every built-in look, with the film settings
// it brings, rendered through the engine's cubes as a preview or export renders it, and the
// same colours through the colour pipeline one at a time; at full strength, and at part
// strength with skin protection (where a black-and-white look keeps some of the colour).
// Prints the table of differences (K58_WORST=1 adds the worst colour of each look).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "colour/color_pipeline.h"
#include "colour/color_space.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "looks/look_library.h"
#include "support/delta_e.h"

namespace k58 {
namespace {

struct Spread {
    double mean = 0, p95 = 0, max = 0;
};

Spread spreadOf(std::vector<double> d) {
    std::sort(d.begin(), d.end());
    Spread s;
    for (double x : d) s.mean += x / double(d.size());
    s.p95 = d[d.size() * 95 / 100];
    s.max = d.back();
    return s;
}

test::Rgb linearSrgbOfP3(const Vec3& encoded) {
    const Vec3 s = CS::p3ToSRGB * CS::toLinear(encoded);
    return {s[0], s[1], s[2]};
}

TEST(LookCubes, RenderedLooksStayWithinHalfAUnitOfTheirPerColourGrade) {
    const std::vector<Look> looks = LookLibrary::builtIn();
    ASSERT_FALSE(looks.empty());
    // 10,000 colours spread over the whole Display P3 gamut, its edges included.
    constexpr int side = 100, count = side * side;
    std::mt19937 random(58);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Vec3> colours(count);
    for (Vec3& c : colours) c = {unit(random), unit(random), unit(random)};
    for (int i = 0; i < 8; ++i) colours[std::size_t(i)] = {double(i & 1), double(i >> 1 & 1), double(i >> 2 & 1)};
    std::vector<float> pixels(std::size_t(count) * 4);
    for (int i = 0; i < count; ++i) {
        const test::Rgb s = linearSrgbOfP3(colours[std::size_t(i)]);
        for (int c = 0; c < 3; ++c) pixels[std::size_t(i) * 4 + std::size_t(c)] = float(s[std::size_t(c)]);
        pixels[std::size_t(i) * 4 + 3] = 1;
    }
    const Image image = Image::fromPixels(Extent{side, side}, pixels);

    const Engine engine;
    // Each look as it comes, at part strength (where a black-and-white look keeps some of the
    // colour), after tone and colour changes, and with skin protection. Only most colours are
    // bound in the last two: the changes before the look are sampled on the 33-point lattice as
    // those of any edit are (vibrance spares skin tones in a narrow band of hues), and skin
    // protection turns a colour's hue the shorter way back, so where a look moves a skin tone's
    // hue by half a turn the grade jumps, and no lattice can follow it there.
    struct Recipe {
        const char* name;
        std::function<void(EditSettings&)> change;
        bool bounded;  // every colour within the bound, not only 95 in 100
    };
    const Recipe recipes[] = {
        {"", [](EditSettings&) {}, true},
        {" 60%", [](EditSettings& s) { s.strength = 60; }, true},
        {" after contrast, vibrance", [](EditSettings& s) { s.contrast = 30, s.vibrance = 40, s.saturation = -10; }, false},
        {" skin 50", [](EditSettings& s) { s.skin = 50; }, false},
    };
    std::printf("%-36s %8s %8s %8s\n", "look", "mean", "p95", "max");
    for (const Recipe& recipe : recipes)
    for (const Look& look : looks) {
        EditSettings settings;
        settings.lookID = look.id;
        if (look.film) {
            look.film->apply(settings);
            settings.filmOn = true;
        }
        recipe.change(settings);
        const ColorPipeline pipeline(settings, &look, LUTDomain::displayP3, false, true, nullptr);
        const Image rendered = Engine::applyGrade(image, engine.cubes(settings, &look, nullptr)).flattened();
        std::vector<double> differences(count);
        for (int i = 0; i < count; ++i) {
            const std::array<float, 4> got = rendered.pixel(i % side, i / side);
            const test::Rgb want = linearSrgbOfP3(pipeline.apply(colours[std::size_t(i)]));
            differences[std::size_t(i)] = test::deltaE00({got[0], got[1], got[2]}, want);
        }
        const Spread s = spreadOf(differences);
        if (std::getenv("K58_WORST")) {
            const auto worst = std::max_element(differences.begin(), differences.end()) - differences.begin();
            const Vec3 c = colours[std::size_t(worst)];
            const Vec3 inSrgb = CS::toEncoded(CS::p3ToSRGB * CS::toLinear(c));
            std::printf("  worst at p3 %.3f %.3f %.3f  srgb-encoded %.3f %.3f %.3f\n", c[0], c[1], c[2], inSrgb[0], inSrgb[1], inSrgb[2]);
        }
        std::printf("%-36s %8.3f %8.3f %8.3f\n", (look.id + recipe.name).c_str(), s.mean, s.p95, s.max);
        EXPECT_LE(recipe.bounded ? s.max : s.p95, 0.5) << look.name << recipe.name;
    }
}

}  // namespace
}  // namespace k58
