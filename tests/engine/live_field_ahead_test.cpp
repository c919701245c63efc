// The live particle field made ahead of a drag: the field a live frame of the edit as it is
// would keep, made in bands on the background's threads; the drag's first frame finds it, and
// no settled render reads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <stop_token>
#include <thread>
#include <vector>

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/film_grain.h"
#include "engine/particle_field.h"
#include "engine/source_info.h"
#include "support/live_frames.h"

namespace k58 {
namespace {

// A picture with detail everywhere, width off a multiple of four and rows off a band's.
Image detailed(Extent e) {
    std::vector<float> px(e.pixelCount() * 4);
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(e.width) + std::size_t(x)) * 4];
            const float ramp = 0.03f + 0.6f * float(x + y) / float(e.width + e.height);
            const float check = ((x / 3 + y / 2) % 2) ? 1.1f : 0.9f;
            p[0] = ramp * check, p[1] = ramp * 0.9f * check, p[2] = ramp * 0.7f, p[3] = 1;
        }
    return Image::fromPixels(e, std::move(px));
}

ProcessOptions live() {
    ProcessOptions o;
    o.interactive = true;
    return o;
}

}  // namespace

TEST(LiveFieldAhead, ADragsFirstFrameFindsTheFieldItsEditWouldKeepAndSettledFramesAreUntouched) {
    struct Case {
        const char* name;
        void (*recipe)(EditSettings&);
        bool kept;  // a live frame keeps a field of this grain
    };
    for (const Case& c : {
             Case{"mono grain, kept a value a pixel", [](EditSettings& s) { s.grain = 50, s.grainType = GrainType::particle; }, true},
             Case{"colour grain, kept whole", [](EditSettings& s) { s.grain = 50, s.grainType = GrainType::particle, s.grainColor = 40; }, true},
             Case{"grain that softens out of focus", [](EditSettings& s) { s.grain = 50, s.grainType = GrainType::particle, s.grainFocus = 60; }, true},
             Case{"mono grain dissolving, kept whole", [](EditSettings& s) { s.grain = 50, s.grainType = GrainType::particle, s.dissolve = 30; }, true},
             Case{"the noise model's grain", [](EditSettings& s) { s.grain = 50, s.grainType = GrainType::classic; }, false},
             Case{"film off", [](EditSettings& s) { s.grain = 50, s.grainType = GrainType::particle, s.filmOn = false; }, false},
         }) {
        SCOPED_TRACE(c.name);
        EditSettings before = test::filmOnRecipe();
        c.recipe(before);
        EditSettings dragged = before;
        dragged.exposure = 0.6;  // the drag's first value
        SourceInfo info;
        info.seed = 11;
        const Image picture = detailed({411, 203});

        const Engine ahead, cold, liveFirst;
        const Cubes cubesBefore = ahead.cubes(before, nullptr, nullptr), cubesDragged = ahead.cubes(dragged, nullptr, nullptr);
        const auto settled = [&](const Engine& e) {
            return test::drawn(*e.process(picture, before, cubesBefore, info, std::nullopt, ProcessOptions()));
        };
        const std::vector<std::uint8_t> settledBefore = settled(ahead);
        EXPECT_EQ(Engine::keepsLiveField(before, RenderStage{}), c.kept);
        const auto made = ahead.makeLiveFieldAhead(picture, before, cubesBefore, info, std::nullopt, ProcessOptions(), {});
        ASSERT_EQ(made != nullptr, c.kept);
        const std::vector<float> liveCold =
            cold.process(picture, dragged, cubesDragged, info, std::nullopt, live())->readBack();
        if (!made) {
            EXPECT_EQ(ahead.process(picture, dragged, cubesDragged, info, std::nullopt, live())->readBack(), liveCold);
            continue;
        }
        ahead.keepLiveFieldAhead(*made);
        EXPECT_EQ(settled(ahead), settledBefore) << "a settled render reads no live field";
        EXPECT_EQ(ahead.makeLiveFieldAhead(picture, before, cubesBefore, info, std::nullopt, ProcessOptions(), {}),
                  nullptr)
            << "kept already";

        // The drag's first frame: the grain of the field a live frame of the edit before it
        // keeps, not the one it would make of its own tones.
        liveFirst.process(picture, before, cubesBefore, info, std::nullopt, live());
        const std::vector<float> expected =
            liveFirst.process(picture, dragged, cubesDragged, info, std::nullopt, live())->readBack();
        const std::vector<float> first =
            ahead.process(picture, dragged, cubesDragged, info, std::nullopt, live())->readBack();
        EXPECT_EQ(first, expected);
        EXPECT_NE(first, liveCold) << "the kept field was found";

        // A new photo stops and drops it: the first frame is made cold again.
        ahead.endInteractive();
        EXPECT_EQ(ahead.process(picture, dragged, cubesDragged, info, std::nullopt, live())->readBack(), liveCold);
    }
}

TEST(LiveFieldAhead, BandsMadeInAnyOrderGiveTheWholeFieldAndAStopGivesNone) {
    EditSettings s = test::filmOnRecipe();
    s.grain = 50;
    s.grainType = GrainType::particle;
    const Image picture = detailed({203, 150});
    ParticleFieldCache cache;
    grain(picture, s, 1, 7, true, &cache);
    const auto live = liveParticleField(picture.extent(), s, 1, 7);
    ASSERT_TRUE(live);
    const std::optional<Image> kept = cache.find(live->key);
    ASSERT_TRUE(kept);
    const BandRunner backwards = [](std::size_t n, const std::function<void(std::size_t)>& fn) {
        for (std::size_t i = n; i-- > 0;) fn(i);
    };
    const BandRunner threads = [](std::size_t n, const std::function<void(std::size_t)>& fn) {
        std::vector<std::thread> all;
        for (std::size_t i = 0; i < n; ++i) all.emplace_back([&fn, i] { fn(i); });
        for (auto& t : all) t.join();
    };
    ASSERT_TRUE(live->key.onePerPixel);
    // A row's values, one a pixel (its last few floats are padding no one reads).
    const auto values = [&](const Image& field) {
        std::vector<float> all = field.readBack(), used;
        for (int y = 0; y < field.height(); ++y) {
            const auto row = all.begin() + std::ptrdiff_t(y) * field.width() * 4;
            used.insert(used.end(), row, row + picture.width());
        }
        return used;
    };
    for (const BandRunner& run : {backwards, threads})
        EXPECT_EQ(values(liveParticleFieldOf(picture, s, 1, 7, run)), values(*kept));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(liveParticleFieldOf(picture, s, 1, 7, backwards, stop.get_token()).empty());
}

TEST(LiveFieldAhead, TheFieldMadeAheadTakesThePlaceOfTheOneBeforeAndGoesAlone) {
    const Image field = Image::constant({4, 4}, 0.5f, 0.5f, 0.5f, 1);
    ParticleKey drag, first, second;
    drag.seed = 1, first.seed = 2, second.seed = 3;
    ParticleFieldCache cache;
    cache.store(drag, field);
    cache.storeAhead(first, field);
    EXPECT_TRUE(cache.holds(drag) && cache.holds(first));
    cache.storeAhead(second, field);  // another grain or frame
    EXPECT_FALSE(cache.holds(first));
    EXPECT_TRUE(cache.holds(drag) && cache.holds(second));
    EXPECT_EQ(cache.size(), 2u);
    cache.dropAhead();
    EXPECT_FALSE(cache.holds(second));
    EXPECT_TRUE(cache.holds(drag)) << "a drag's own field stays";
    cache.dropAhead();
    EXPECT_EQ(cache.size(), 1u);
    // Within the bound: a fourth field empties the three before it, the one made ahead too.
    cache.storeAhead(first, field);
    cache.store(second, field);
    ParticleKey fourth;
    fourth.seed = 4;
    cache.store(fourth, field);
    EXPECT_EQ(cache.size(), 1u);
    cache.storeAhead(second, field);
    EXPECT_TRUE(cache.holds(fourth)) << "no longer the one made ahead";
}

}  // namespace k58
