#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/guided_refine.h"
#include "engine/stage_runner.h"
#include "platform/cpu_dispatch.h"
#include "platform/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <gtest/gtest.h>
#include <stop_token>
#include <string_view>
#include <thread>
#include <vector>

using namespace k58;

namespace process_test {
namespace {

// The finished picture of one render on a fresh engine (never stopped, so always there).
Image rendered(const Image& image, const EditSettings& settings, const Cubes& cubes, const SourceInfo& info,
               const std::optional<DecodeKey>& decoded, const ProcessOptions& options = {}) {
    const Engine engine;
    return engine.process(image, settings, cubes, info, decoded, options).value();
}

// The rows a render shows, gathered into a picture of their own (-1 where none was shown).
struct RowsShown {
    explicit RowsShown(Extent extent) : e(extent), pixels(extent.pixelCount() * 4, -1.0f) {
        rows.begin = [this](Extent at) {
            EXPECT_EQ(at, e);
            ++begun;
            return true;
        };
        rows.rows = [this](int y0, int y1, const float* rgba) {
            const std::lock_guard hold(lock);
            std::copy(rgba, rgba + std::size_t(y1 - y0) * std::size_t(e.width) * 4,
                      pixels.begin() + std::ptrdiff_t(std::size_t(y0) * std::size_t(e.width) * 4));
        };
    }
    RowsShown(const RowsShown&) = delete;
    RowsShown& operator=(const RowsShown&) = delete;

    Extent e;
    std::vector<float> pixels;
    std::mutex lock;
    int begun = 0;
    FinishedRows rows;
};

}  // namespace

TEST(Process, ExposureDoublesLinearLightAndFilmOffHidesFilm) {
    Image grey = Image::constant({32, 32}, 0.2f, 0.2f, 0.2f, 1);
    SourceInfo info;
    EditSettings s;
    s.sharpening = 0;
    s.exposure = 1;
    Image out = rendered(grey, s, Cubes{}, info, std::nullopt);
    EXPECT_NEAR(out.pixel(5, 5)[0], 0.4f, 1e-6);
    EXPECT_NEAR(out.pixel(5, 5)[1], 0.4f, 1e-6);
    // White balance at the as-shot values adds nothing.
    s.exposure = 0;
    EXPECT_EQ(rendered(grey, s, Cubes{}, info, std::nullopt).pixel(5, 5)[0], 0.2f);
    // A raw decoded with the recipe's own exposure gets no more gain.
    info.isRAW = true;
    s.exposure = 1;
    DecodeKey key;
    key.exposure = 1;
    EXPECT_NEAR(rendered(grey, s, Cubes{}, info, key).pixel(5, 5)[0], 0.2f, 1e-6);
}

TEST(Process, ClippingAndLetterbox) {
    Image img = Image::constant({30, 20}, 0.995f, 0.5f, 0.5f, 1);
    EditSettings s;
    s.sharpening = 0;
    ProcessOptions o;
    o.clipping = true;
    auto p = rendered(img, s, Cubes{}, SourceInfo{}, std::nullopt, o).pixel(3, 3);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], 0.1f);
    s.crop.rect = Rect{{0, 0}, {20.0 / 30.0, 1}};
    s.crop.letterbox = true;
    Image boxed = rendered(img, s, Cubes{}, SourceInfo{}, std::nullopt);
    EXPECT_EQ(boxed.extent(), (Extent{30, 20}));  // a square crop padded back to 3:2
}

TEST(Process, FinishedRowsAreShownAsTheReturnedPictureHoldsThemOrTheRenderSaysNot) {
    // A ramp the gain and the sharpening both change; a held picture, as the preview's base is.
    const Extent e{41, 57};
    std::vector<float> px(e.pixelCount() * 4);
    for (std::size_t i = 0; i < e.pixelCount(); ++i)
        for (int c = 0; c < 3; ++c) px[i * 4 + std::size_t(c)] = float((i * (3 + c)) % 97) / 120.0f;
    for (std::size_t i = 0; i < e.pixelCount(); ++i) px[i * 4 + 3] = 1;
    const Image base = Image::fromPixels(e, px);
    struct Case {
        const char* name;
        double sharpening, grain;
        bool clipping;
        bool whole;
        bool later;  // whose pixels are made only once read, when the caller allows it
    };
    // Sharpening last; nothing to sharpen (the pending work's pass shows them); the clipping
    // marks after it, which the last pass shows with them; grain after it, which writes the
    // picture whole itself, so no rows are shown and the render says so.
    const std::vector<Case> cases{{"sharpened last", 40, 0, false, true, true},
                                  {"not sharpened", 0, 0, false, true, false},
                                  {"grain after", 40, 30, false, false, false},
                                  {"clipping marks after", 40, 0, true, true, false}};
    for (const Case& c : cases)
        for (const bool allowed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (allowed ? ", pixels allowed later" : ""));
            EditSettings s;
            s.exposure = 0.4;
            s.sharpening = c.sharpening;
            s.grain = c.grain;
            s.filmOn = c.grain > 0;
            ProcessOptions o;
            o.clipping = c.clipping;
            o.interactive = true;
            const Image expected = rendered(base, s, Cubes{}, SourceInfo{}, std::nullopt, o).flattened();
            RowsShown shown(e);
            shown.rows.pixelsLater = allowed;
            o.finishedRows = &shown.rows;
            // Read once the engine that made it is gone.
            const Image out = rendered(base, s, Cubes{}, SourceInfo{}, std::nullopt, o);
            EXPECT_EQ(out.pixelsDeferred(), allowed && c.later && cpu::runs(cpu::Isa::avx2Fma));
            EXPECT_EQ(out.readBack(), expected.readBack()) << "the same picture with its rows shown";
            EXPECT_EQ(shown.rows.whole, c.whole);
            if (!shown.rows.whole) continue;
            ASSERT_FALSE(out.hasPendingKernels());
            EXPECT_EQ(std::memcmp(shown.pixels.data(), out.data(), shown.pixels.size() * sizeof(float)), 0);
        }
    // Rows not wanted are not shown, and the render does not say it showed them.
    FinishedRows refused;
    int calls = 0;
    refused.begin = [](Extent) { return false; };
    refused.rows = [&](int, int, const float*) { ++calls; };
    refused.whole = true;
    ProcessOptions o;
    o.finishedRows = &refused;
    EditSettings s;
    (void)rendered(base, s, Cubes{}, SourceInfo{}, std::nullopt, o);
    EXPECT_FALSE(refused.whole);
    EXPECT_EQ(calls, 0);
}

TEST(Process, LiveGrainFromAKeptFieldShowsItsRowsWhereNothingAfterItChangesThem) {
    // Wide enough for a live frame's sampled tone range, so a drag's second frame lays the
    // field kept by its first as the glow's and the vignette's pending work is run.
    const Extent e{820, 23};
    std::vector<float> px(e.pixelCount() * 4);
    for (std::size_t i = 0; i < e.pixelCount(); ++i) {
        for (int c = 0; c < 3; ++c) px[i * 4 + std::size_t(c)] = float((i * (5 + c)) % 113) / 90.0f;
        px[i * 4 + 3] = 1;
    }
    const Image base = Image::fromPixels(e, px);
    struct Case {
        const char* name;
        double dust;
        bool clipping;
    };
    // Grain last, its own rows shown (the picture it returns has no work pending, so no later
    // pass would show them); dust or the clipping marks after it, which the last pass shows.
    const std::vector<Case> cases{{"grain last", 0, false}, {"dust after", 40, false}, {"clipping marks after", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditSettings s;
        s.filmOn = true;  // the film's defaults: particle grain, halation, vignette
        s.exposure = 0.4;
        s.sharpening = 40;
        s.dust = c.dust;
        ProcessOptions o;
        o.clipping = c.clipping;
        o.interactive = true;
        const Engine engine;
        auto render = [&] { return engine.process(base, s, Cubes{}, SourceInfo{}, std::nullopt, o).value(); };
        (void)render();  // the drag's first frame, which keeps the field
        const Image expected = render().flattened();
        RowsShown shown(e);
        o.finishedRows = &shown.rows;
        const Image out = render();
        EXPECT_EQ(out.readBack(), expected.readBack()) << "the same picture with its rows shown";
        ASSERT_TRUE(shown.rows.whole);
        EXPECT_GE(shown.begun, 1);
        ASSERT_FALSE(out.hasPendingKernels());
        EXPECT_EQ(std::memcmp(shown.pixels.data(), out.data(), shown.pixels.size() * sizeof(float)), 0);
    }
}

TEST(Process, NoiseReductionSmoothsNoiseButKeepsEdges) {
    std::vector<float> px(40 * 20 * 4);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            float v = (x < 20 ? 0.2f : 0.8f) + (((x * 7 + y * 13) % 5) - 2) * 0.004f;
            float* p = &px[(size_t(y) * 40 + size_t(x)) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 1;
        }
    Image img = Image::fromPixels({40, 20}, std::move(px));
    EditSettings s;
    s.sharpening = 0;
    s.noiseReduction = 100;
    Image out = rendered(img, s, Cubes{}, SourceInfo{}, std::nullopt);
    auto spread = [](const Image& im, int x0) {
        float lo = 9, hi = -9;
        for (int y = 3; y < 17; ++y)
            for (int x = x0; x < x0 + 10; ++x) lo = std::min(lo, im.pixel(x, y)[0]), hi = std::max(hi, im.pixel(x, y)[0]);
        return hi - lo;
    };
    EXPECT_LT(spread(out, 4), spread(img, 4) * 0.6f);
    EXPECT_NEAR(out.pixel(18, 10)[0], 0.2f, 0.02f);  // the edge stays put
    EXPECT_NEAR(out.pixel(21, 10)[0], 0.8f, 0.02f);
    SourceInfo raw;
    raw.isRAW = true;  // raw files are denoised by the decoder instead
    EXPECT_EQ(rendered(img, s, Cubes{}, raw, DecodeKey{}).pixel(4, 4), img.pixel(4, 4));
}

namespace {

// A smooth picture with a little of everything: a gradient in each channel.
Image gradient(int w, int h) {
    std::vector<float> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = 0.05f + 0.9f * float(x) / float(w);
            p[1] = 0.1f + 0.7f * float(y) / float(h);
            p[2] = 0.3f;
            p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

// Exposure, shadows, noise reduction and sharpening: four stages that each do work.
EditSettings busyRecipe() {
    EditSettings s;
    s.exposure = 0.5;
    s.shadows = 30;
    s.noiseReduction = 40;
    s.sharpening = 50;
    return s;
}

std::vector<std::string_view> namesOf(const StageLog& log) {
    std::vector<std::string_view> names;
    for (const auto& entry : log.stages) names.push_back(entry.stage);
    return names;
}

}  // namespace

TEST(Process, NeutralRecipeGivesThePicturesOwnPixelsBack) {
    const Image photo = gradient(40, 30);
    EditSettings neutral;
    neutral.sharpening = 0;  // the one detail default that does something
    StageLog log;
    ProcessOptions o;
    o.log = &log;
    for (const bool filmOn : {false, true}) {
        neutral.filmOn = filmOn;
        if (filmOn) neutral = neutral.bypassing(EditSettings::filmSections());
        const Image out = rendered(photo, neutral, Cubes{}, SourceInfo{}, std::nullopt, o);
        EXPECT_EQ(out.pendingKernelCount(), 0u) << "no colour work is waiting";
        EXPECT_EQ(out.data(), photo.data()) << "no pass over the pixels: the same buffer comes back";
    }
    EXPECT_TRUE(log.stages.empty()) << "no stage ran";
}

TEST(Process, StagesRunInTheirOrderAndEachIsTimed) {
    StageLog log;
    ProcessOptions o;
    o.clipping = true;
    o.log = &log;
    EditSettings s = busyRecipe();
    s.crop.rect = Rect{{0.1, 0.1}, {0.8, 0.8}};
    (void)rendered(gradient(40, 30), s, Cubes{}, SourceInfo{}, std::nullopt, o);
    const std::vector<std::string_view> expected{"crop",  "white balance and exposure", "tone", "noise reduction",
                                                 "sharpening", "clipping"};
    EXPECT_EQ(namesOf(log), expected);
    for (const auto& entry : log.stages) EXPECT_GE(entry.milliseconds, 0) << entry.stage;
}

TEST(Process, ARenderStoppedFromAnotherThreadStopsWithinOneStageAndGivesNothing) {
    const Engine engine;
    std::stop_source stop;
    StageLog log;
    std::vector<std::string_view> ran;
    log.afterStage = [&](std::string_view stage) {
        ran.push_back(stage);
        // The first stage is under way when another thread cancels the render.
        if (ran.size() == 1) std::jthread([&stop] { stop.request_stop(); }).join();
    };
    ProcessOptions o;
    o.log = &log;
    const auto out = engine.process(gradient(40, 30), busyRecipe(), Cubes{}, SourceInfo{}, std::nullopt, o,
                                    stop.get_token());
    EXPECT_FALSE(out.has_value());
    EXPECT_EQ(ran.size(), 1u) << "no stage starts after the stop";

    // Stopped before it starts: nothing at all runs.
    ran.clear();
    EXPECT_FALSE(engine.process(gradient(8, 8), busyRecipe(), Cubes{}, SourceInfo{}, std::nullopt, o, stop.get_token()));
    EXPECT_TRUE(ran.empty());
}

TEST(Process, TheStageThatBringsInANonFinitePixelIsNamed) {
    StageLog log;
    log.checkFinite = true;
    ProcessOptions o;
    o.log = &log;
    EditSettings s;
    s.sharpening = 0;
    s.exposure = 200;  // a gain beyond what a float holds
    s.shadows = 10;
    (void)rendered(gradient(16, 16), s, Cubes{}, SourceInfo{}, std::nullopt, o);
    EXPECT_EQ(log.nonFinite, std::vector<std::string_view>{"white balance and exposure"});

    // A source that already holds one blames no stage.
    std::vector<float> px(16 * 4, 0.3f);
    px[5] = std::nanf("");
    StageLog quiet;
    quiet.checkFinite = true;
    o.log = &quiet;
    s.exposure = 1;
    (void)rendered(Image::fromPixels({4, 4}, std::move(px)), s, Cubes{}, SourceInfo{}, std::nullopt, o);
    EXPECT_TRUE(quiet.nonFinite.empty());
}

TEST(Process, RendersOnOneEngineFromSeveralThreadsAgree) {
    const Engine engine;
    const Image photo = gradient(64, 48);
    const EditSettings s = busyRecipe();
    const std::vector<float> expected = engine.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt)->readBack();
    std::vector<std::vector<float>> results(4);
    {
        std::vector<std::jthread> threads;
        for (auto& r : results)
            threads.emplace_back([&] { r = engine.process(photo, s, Cubes{}, SourceInfo{}, std::nullopt)->readBack(); });
    }
    for (const auto& r : results) EXPECT_EQ(r, expected);
}
// A raw picture others hold takes tone's roll-off in its gains' kernel, where nothing runs
// between the two: its pixels must be those of a picture handed over alone, which takes the
// roll-off in tone's own kernel, whatever runs between them or follows.
TEST(Process, ARawPictureHeldOrHandedOverGivesTheSamePixelsWhateverRunsBetweenItsGainsAndTone) {
    const Extent e{45, 23};
    std::vector<float> px(e.pixelCount() * 4);
    // Deep shadows on the left, over the knee on the right, a little texture throughout.
    for (std::size_t i = 0; i < e.pixelCount(); ++i) {
        const float x = float(i % std::size_t(e.width)) / float(e.width - 1);
        for (int c = 0; c < 3; ++c)
            px[i * 4 + std::size_t(c)] = (0.004f + 1.3f * x * x) * (1.0f + 0.1f * float((i * 7 + std::size_t(c) * 3) % 5));
        px[i * 4 + 3] = 1;
    }
    const Image held = Image::fromPixels(e, px);
    std::vector<float> half(e.pixelCount() * 4, 1.0f);
    for (std::size_t i = 0; i < e.pixelCount(); ++i) half[i * 4] = half[i * 4 + 1] = half[i * 4 + 2] = i % 45 < 20 ? 1.0f : 0.0f;
    const Image mask = Image::fromPixels(e, half);
    SourceInfo info;
    info.isRAW = true;
    struct Case {
        const char* name;
        void (*set)(EditSettings&);
    };
    const Case cases[] = {
        {"the gains alone", [](EditSettings&) {}},
        {"highlights", [](EditSettings& s) { s.highlights = -30; }},
        {"shadows", [](EditSettings& s) { s.shadows = 25; }},
        {"subject light", [](EditSettings& s) { s.subjectLight = 40; }},
        {"sky light", [](EditSettings& s) { s.skyLight = -30; }},
        {"the brush", [](EditSettings& s) {
             s.brush.strokes = {{{{0.5, 0.5}}, 0.2, false}};
             s.brush.exposure = 1;
         }},
        {"halation", [](EditSettings& s) {
             s.filmOn = true;
             s.halation = 60;
         }},
        {"saturation after tone", [](EditSettings& s) { s.saturation = 30; }},
    };
    for (const bool interactive : {false, true}) {
        std::vector<float> gainsAlone;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (interactive ? ", a live frame" : ", settled"));
            EditSettings s;
            s.exposure = 0.8;
            s.temp = 12;
            c.set(s);
            ProcessOptions o;
            o.interactive = interactive;
            o.mask = mask;
            o.sky = mask;
            const Engine engine;
            const Cubes cubes = engine.cubes(s, nullptr, nullptr);
            const std::vector<float> fromHeld = engine.process(held, s, cubes, info, DecodeKey{}, o)->readBack();
            const std::vector<float> alone =
                engine.process(Image::fromPixels(e, px), s, cubes, info, DecodeKey{}, o)->readBack();
            ASSERT_EQ(fromHeld.size(), alone.size());
            EXPECT_EQ(std::memcmp(fromHeld.data(), alone.data(), alone.size() * sizeof(float)), 0);
            // Each case's own setting shows in the picture.
            if (gainsAlone.empty())
                gainsAlone = fromHeld;
            else
                EXPECT_NE(fromHeld, gainsAlone);
        }
    }
}

// A finder's mask comes at its own working size: the render refines it against the picture
// (as the window does before its renders), so an export's edges follow the photo's, not the
// finder's coarse grid. Each kind of found mask alike.
TEST(Process, FoundMasksOfAnotherSizeAreRefinedAgainstThePicture) {
    const Extent e{96, 64};
    std::vector<float> px(e.pixelCount() * 4, 1.0f);
    for (std::size_t i = 0; i < e.pixelCount(); ++i)
        px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = int(i % std::size_t(e.width)) < 37 ? 0.8f : 0.1f;
    const Image picture = Image::fromPixels(e, px);
    // Left half at a twelfth of the picture's width: its edge sits off the photo's.
    const Extent small{12, 8};
    std::vector<float> coarse(small.pixelCount() * 4, 1.0f);
    for (std::size_t i = 0; i < small.pixelCount(); ++i)
        coarse[i * 4] = coarse[i * 4 + 1] = coarse[i * 4 + 2] = int(i % std::size_t(small.width)) < 6 ? 1.0f : 0.0f;
    const Image found = Image::fromPixels(small, coarse);
    const Image refined = guidedRefine(found, picture, 0.005, 0.0012);
    ASSERT_NE(refined.readBack(), resampleArea(found, e).readBack());

    struct Case {
        const char* name;
        void (*set)(EditSettings&);
        void (*give)(ProcessOptions&, const Image&);
    };
    const Case cases[] = {
        {"subject light", [](EditSettings& s) { s.subjectLight = 60; }, [](ProcessOptions& o, const Image& m) { o.mask = m; }},
        {"sky light", [](EditSettings& s) { s.skyLight = 60; }, [](ProcessOptions& o, const Image& m) { o.sky = m; }},
        {"a layer on people",
         [](EditSettings& s) {
             MaskLayer l;
             l.parts = {MaskPart(MaskPart::Kind::people)};
             l.adjust.exposure = 1;
             s.masks = {l};
         },
         [](ProcessOptions& o, const Image& m) { o.aux.people = m; }},
        {"a layer on a subject instance",
         [](EditSettings& s) {
             MaskLayer l;
             MaskPart p(MaskPart::Kind::subject);
             p.instances = {0};
             l.parts = {p};
             l.adjust.exposure = 1;
             s.masks = {l};
         },
         [](ProcessOptions& o, const Image& m) { o.aux.instances = {m}; }},
    };
    const Engine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditSettings s;
        c.set(s);
        ProcessOptions asFound, asRefined;
        asFound.oneOff = asRefined.oneOff = true;
        c.give(asFound, found);
        c.give(asRefined, refined);
        const SourceInfo info;
        const Cubes cubes = engine.cubes(s, nullptr, nullptr);
        const auto fromFound = engine.process(picture, s, cubes, info, std::nullopt, asFound)->readBack();
        const auto fromRefined = engine.process(picture, s, cubes, info, std::nullopt, asRefined)->readBack();
        EXPECT_EQ(fromFound, fromRefined);
        EXPECT_NE(fromFound, picture.readBack());
    }
}

}  // namespace process_test
