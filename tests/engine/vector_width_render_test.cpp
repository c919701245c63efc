// Whole renders at each vector width: every stage's vector code, in the order and at the
// sizes a photo takes them, gives the scalar render's bits, settled and live, and so does
// the window's draw of it.
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/histogram.h"
#include "engine/render_ops.h"
#include "engine/source_info.h"
#include "support/vector_width.h"
#include "synthetic_image.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace k58;

namespace vector_width_render_test {
namespace {

// An odd-sized photo with detail at every scale: gradients, stripes, noise and a few lights
// well above 1, which the glows and the roll-off take up.
Image photo() {
    std::uint32_t seed = 2024;
    return test::imageOf(333, 211, [&](int x, int y) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = float(seed >> 8) / float(1 << 24) - 0.5f;
        const float stripe = (x / 7 + y / 5) % 2 ? 1.1f : 0.9f;
        const bool light = (x - 250) * (x - 250) + (y - 60) * (y - 60) < 90 || (x > 40 && x < 46 && y > 150);
        const float base = 0.02f + 0.7f * float(x) / 333.0f * stripe + 0.04f * noise;
        return std::array<float, 3>{light ? 3.5f : base, light ? 2.8f : base * (0.4f + float(y) / 211.0f),
                                    light ? 2.0f : 0.3f * base + 0.2f * float(y) / 211.0f};
    });
}

struct Render {
    std::vector<float> pixels;
    std::vector<std::uint8_t> drawn;
    HistogramCounts counts;
};

// The render on an engine of its own (nothing kept from a render at another width), and its
// draw into the window's bytes with the histogram counted.
Render render(const Image& image, const EditSettings& edit, bool interactive) {
    const Engine engine;
    ProcessOptions options;
    options.interactive = interactive;
    const Image out = engine.process(image, edit, engine.cubes(edit, nullptr, nullptr), SourceInfo{}, std::nullopt, options)
                          .value()
                          .flattened();
    Render r;
    r.pixels = out.readBack();
    r.drawn.resize(out.extent().pixelCount() * 4);
    Offscreen::displayBytes(out, r.drawn.data(), out.width(), out.height(), std::size_t(out.width()) * 4, true, &r.counts);
    return r;
}

EditSettings film(GrainType grain) {
    EditSettings s;
    s.filmOn = true;
    s.stock = FilmStock::portrait400;
    s.grainType = grain;
    s.grain = 45;
    s.halation = 50;
    s.bloom = 35;
    s.vignette = 40;
    s.edgeEffect = 30;
    s.dust = 25;
    return s;
}

K58_AT_EACH_WIDER_VECTOR_WIDTH(RenderAtEachWidth);

TEST_P(RenderAtEachWidth, EveryStageGivesTheScalarRendersBits) {
    struct Case {
        const char* what;
        std::function<void(EditSettings&)> set;
    };
    const Case cases[] = {
        {"film, particle grain", [](EditSettings& s) { s = film(GrainType::particle); }},
        {"film, classic grain, halation without backing and protected",
         [](EditSettings& s) {
             s = film(GrainType::classic);
             s.halationNoBacking = true;
             s.halationProtect = true;
             s.halationSize = 80;
         }},
        {"film, coarse layered colour grain, dissolved",
         [](EditSettings& s) {
             s = film(GrainType::coarse);
             s.grainLayers = true;
             s.grainColor = 40;
             s.dissolve = 20;
             s.grainDensity = 30;
         }},
        {"film, fine grain, slide stock",
         [](EditSettings& s) {
             s = film(GrainType::fine);
             s.stock = FilmStock::chrome50;
             s.grainFocus = 50;
         }},
        {"tone and detail",
         [](EditSettings& s) {
             s.highlights = -40;
             s.shadows = 50;
             s.clarity = 30;
             s.texture = 25;
             s.dehaze = 20;
             s.noiseReduction = 60;
             s.sharpening = 60;
             s.postVignette = -30;
         }},
        // Clarity alone reduces its map as the picture is flattened, a path of its own.
        {"clarity alone", [](EditSettings& s) { s.clarity = -45; }},
        {"colour", [](EditSettings& s) {
             s.temp = 15;
             s.tint = -10;
             s.vibrance = 30;
             s.saturation = -10;
             s.warmth = 20;
             s.contrast = 25;
         }},
    };
    const Image image = photo();
    for (const Case& c : cases)
        for (const bool interactive : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (interactive ? ", live" : ", settled"));
            EditSettings edit;
            c.set(edit);
            const Render scalar = test::atWidth(cpu::VectorWidth::scalar, [&] { return render(image, edit, interactive); });
            const Render wide = render(image, edit, interactive);
            ASSERT_EQ(wide.pixels.size(), scalar.pixels.size());
            std::size_t i = 0;
            while (i < wide.pixels.size() && std::memcmp(&wide.pixels[i], &scalar.pixels[i], sizeof(float)) == 0) ++i;
            EXPECT_EQ(i, wide.pixels.size()) << "first differs at pixel " << i / 4 << " channel " << i % 4 << ": "
                                             << (i < wide.pixels.size() ? wide.pixels[i] : 0) << " against "
                                             << (i < wide.pixels.size() ? scalar.pixels[i] : 0);
            EXPECT_EQ(wide.drawn, scalar.drawn);
            EXPECT_EQ(wide.counts.counts, scalar.counts.counts);
        }
}

}  // namespace
}  // namespace vector_width_render_test
