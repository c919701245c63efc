/*
 * Checks the sizes ClipGrade renders at and how often it bakes its cubes, without decoding a
 * movie: clipInfo supplies the clip's facts and constant images stand for its frames. The size
 * tests call the static renderSize alone. The others build a grade on an Engine, change its
 * settings through setEdit, and look at the extent, the pixels or the running count from bakes.
 */
#include "clip_fixtures.h"

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/source_info.h"
#include "video/clip_grade.h"

#include <gtest/gtest.h>

#include <thread>

using namespace k58;

namespace {

SourceInfo clipInfo(double width, double height) {
    SourceInfo info;
    info.isVideo = true;
    info.pixelSize = {width, height};
    info.fps = 24;
    info.duration = 2;
    return info;
}

}  // namespace

TEST(ClipGradeSize, RenderSizesAreEvenAndCapped) {
    // An odd number of turns swaps width and height. A long edge of 1280 divides 3840 by 3, so
    // 2160 becomes 720; odd sizes go down to even ones, but 1 goes up to 2.
    struct Case { Size clip; std::int64_t turns; std::optional<int> longEdge; Extent size; };
    const Case cases[] = {
        {{1921, 1081}, 0, std::nullopt, {1920, 1080}},
        {{1, 1}, 0, std::nullopt, {2, 2}},
        {{3840, 2160}, 0, 1280, {1280, 720}},
        {{3840, 2160}, 0, std::nullopt, {3840, 2160}},
        {{1920, 1080}, 1, std::nullopt, {1080, 1920}},
        {{1920, 1080}, 3, std::nullopt, {1080, 1920}},
        {{1920, 1080}, 2, std::nullopt, {1920, 1080}},
        {{1920, 1080}, 0, 4000, {1920, 1080}},  // never enlarged
    };
    for (const Case& c : cases) {
        EditSettings s;
        s.crop.quarterTurns = c.turns;
        EXPECT_EQ(ClipGrade::renderSize(clipInfo(c.clip.width, c.clip.height), s, c.longEdge), c.size)
            << c.clip.width << "×" << c.clip.height << " turns " << c.turns;
    }
}

TEST(ClipGradeSize, LetterboxKeepsTheClipsShape) {
    EditSettings square;
    square.crop.rect = {{0.21875, 0}, {0.5625, 1}};  // 1080 of 1920 wide: a square
    EXPECT_EQ(ClipGrade::renderSize(clipInfo(1920, 1080), square, std::nullopt), (Extent{1080, 1080}));
    // The crop stays as it was; with the letterbox on, the expected size is the whole clip's
    // again.
    square.crop.letterbox = true;
    EXPECT_EQ(ClipGrade::renderSize(clipInfo(1920, 1080), square, std::nullopt), (Extent{1920, 1080}));
}

TEST(ClipGrade, CubesAreBakedOncePerColourKey) {
    const Engine engine;
    EditSettings s;
    s.contrast = 30;
    ClipGrade grade(engine, clipInfo(96, 64), 1, {96, 64}, s, std::nullopt);
    const Image frame = Image::constant({96, 64}, 0.3f, 0.2f, 0.1f);
    // Each call has a different time, so a count of 1 afterwards shows that time alone does not
    // cause a bake.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(grade.render(frame, i / 24.0).extent(), (Extent{96, 64}));
    EXPECT_EQ(grade.bakes(), 1);

    s.exposure = 0.5;  // not a colour of the cubes
    grade.setEdit(s, std::nullopt);
    const Image brighter = grade.render(frame, 0.2);
    EXPECT_EQ(grade.bakes(), 1);
    EXPECT_GT(brighter.pixel(10, 10)[0], grade.render(frame, 0).pixel(10, 10)[0] * 0.99f);

    s.saturation = -40;  // a colour of the cubes: baked again, once
    grade.setEdit(s, std::nullopt);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { (void)grade.render(frame, i / 24.0); });
    for (auto& t : threads) t.join();
    // One bake is already counted from the first settings, and the four threads add between one
    // and four more, hence 2 to 5. The joins above make sure they have all finished before the
    // count is read.
    EXPECT_GE(grade.bakes(), 2);
    EXPECT_LE(grade.bakes(), 5);  // frames that miss at once may each bake
    (void)grade.render(frame, 0.3);
    // The count is taken after a further render with nothing else running, so the next frame,
    // differing only in time, must leave it unchanged.
    const int settled = grade.bakes();
    (void)grade.render(frame, 0.4);
    EXPECT_EQ(grade.bakes(), settled);
}

TEST(ClipGrade, FramesComeOutAtTheRenderSize) {
    const Engine engine;
    EditSettings s;
    // A frame decoded at another size is brought to the clip's size, then to the output's.
    ClipGrade grade(engine, clipInfo(192, 128), 1, {96, 64}, s, std::nullopt);
    EXPECT_EQ(grade.render(Image::constant({192, 128}, 0.5f, 0.5f, 0.5f), 0).extent(), (Extent{96, 64}));
    EXPECT_EQ(grade.render(Image::constant({96, 64}, 0.5f, 0.5f, 0.5f), 0).extent(), (Extent{96, 64}));
    s.crop.angle = 3;  // straightening rounds to whole pixels
    grade.setEdit(s, std::nullopt);
    // The constructor takes the output size but setEdit does not, so the size for the straightened
    // crop is worked out first and a new grade is built with it.
    const Extent size = ClipGrade::renderSize(clipInfo(192, 128), s, 96);
    ClipGrade turned(engine, clipInfo(192, 128), 1, size, s, std::nullopt);
    EXPECT_EQ(turned.render(Image::constant({192, 128}, 0.5f, 0.5f, 0.5f), 0).extent(), size);
}
