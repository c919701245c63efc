// A clip's frames take their grain from one field made per clip, each frame at an offset of its
// own: made once however many frames ask, different from frame to frame, as strong in each
// tone as a photo's own grain, the same pixels at every vector width; photos keep their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <stop_token>
#include <utility>
#include <vector>

#include "edit/edit_settings.h"
#include "engine/film_grain.h"
#include "engine/film_grain_clip.h"
#include "engine/source_info.h"
#include "engine/stage_context.h"
#include "platform/image.h"
#include "support/vector_width.h"

namespace k58 {
namespace {

// Three flat patches side by side: shadow, mid-tone and highlight (light values).
Image patches() {
    const Extent e{384, 128};
    Image out = Image::uninitialised(e);
    float* px = out.mutableData();
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x) {
            const float v = x < 128 ? 0.03f : x < 256 ? 0.2f : 0.7f;
            float* p = px + (std::size_t(y) * std::size_t(e.width) + std::size_t(x)) * 4;
            p[0] = v, p[1] = v * 0.9f, p[2] = v * 0.8f, p[3] = 1;
        }
    return out;
}

EditSettings grained() {
    EditSettings s;
    s.filmOn = true;
    s.grain = 40;
    s.grainType = GrainType::particle;
    s.grainSize = 35;
    s.grainSoftness = 15;
    s.grainTone = 70;
    return s;
}

SourceInfo clipInfo() {
    SourceInfo info;
    info.isVideo = true;
    info.fps = 24;
    info.seed = 1234;
    return info;
}

// The frame at `frame` of a clip whose every frame is `picture`, grained by the stage.
Image clipFrame(const Image& picture, const EditSettings& s, int frame, ClipGrainCache* cache,
                std::stop_token stop = {}) {
    const SourceInfo info = clipInfo().at(frame / 24.0);
    StageContext ctx;
    ctx.source = ctx.working = ctx.uncropped = picture.extent();
    ctx.unit = picture.extent().longEdge() / 1600.0;
    ctx.info = &info;
    ctx.clipGrain = cache;
    ctx.stop = stop;
    return grainStage(picture, s, ctx).flattened();
}

// The picture grained by the stage as a photo of the same seed.
Image photoGrained(const Image& picture, const EditSettings& s, ClipGrainCache* cache) {
    SourceInfo photo;
    photo.seed = 1234;
    StageContext ctx;
    ctx.source = ctx.working = ctx.uncropped = picture.extent();
    ctx.unit = picture.extent().longEdge() / 1600.0;
    ctx.info = &photo;
    ctx.clipGrain = cache;
    return grainStage(picture, s, ctx).flattened();
}

// The standard deviation of the display codes (8-bit, green) over columns [x0, x1).
double spread(const Image& image, int x0, int x1) {
    double sum = 0, squares = 0;
    std::size_t n = 0;
    for (int y = 8; y < image.height() - 8; ++y)
        for (int x = x0 + 8; x < x1 - 8; ++x) {
            const float v = image.data()[(std::size_t(y) * std::size_t(image.width()) + std::size_t(x)) * 4 + 1];
            const double c = 255 * std::pow(std::max(double(v), 0.0), 1 / 2.2);
            sum += c, squares += c * c, ++n;
        }
    const double mean = sum / double(n);
    return std::sqrt(std::max(squares / double(n) - mean * mean, 0.0));
}

bool same(const Image& a, const Image& b) {
    return a.extent() == b.extent() &&
           std::equal(a.data(), a.data() + a.extent().pixelCount() * 4, b.data(), [](float x, float y) {
               return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
           });
}

TEST(ClipGrain, TheFieldIsMadeOncePerClipAndEachFrameReadsItElsewhere) {
    const Image picture = patches();
    const EditSettings s = grained();
    ClipGrainCache cache;
    std::vector<Image> frames;
    for (int k = 0; k < 4; ++k) frames.push_back(clipFrame(picture, s, k, &cache));
    EXPECT_EQ(cache.made(), 1);
    for (int k = 1; k < 4; ++k) EXPECT_FALSE(same(frames[0], frames[std::size_t(k)])) << "frame " << k;
    // The same frame again, from the kept field or a field made anew, is the same picture.
    EXPECT_TRUE(same(clipFrame(picture, s, 2, &cache), frames[2]));
    EXPECT_TRUE(same(clipFrame(picture, s, 2, nullptr), frames[2]));
    // Another grain is another field.
    EditSettings coarser = s;
    coarser.grainSize = 60;
    (void)clipFrame(picture, coarser, 0, &cache);
    EXPECT_EQ(cache.made(), 2);
}

TEST(ClipGrain, EachToneIsGrainedAsStronglyAsAPhotosOwnGrain) {
    const Image picture = patches();
    const EditSettings s = grained();
    ClipGrainCache cache;
    const Image frame = clipFrame(picture, s, 5, &cache);
    const Image still = photoGrained(picture, s, nullptr);
    for (const auto& [x0, x1] : {std::pair{0, 128}, std::pair{128, 256}, std::pair{256, 384}}) {
        SCOPED_TRACE(testing::Message() << "columns " << x0 << "-" << x1);
        const double a = spread(frame, x0, x1), b = spread(still, x0, x1);
        EXPECT_GT(b, 0.3);
        EXPECT_NEAR(a / b, 1.0, 0.15) << a << " against " << b;
    }
}

TEST(ClipGrain, PhotosKeepTheirOwnGrain) {
    const Image picture = patches();
    const EditSettings s = grained();
    ClipGrainCache cache;
    const Image staged = photoGrained(picture, s, &cache);
    const Image own = grain(picture, s, picture.extent().longEdge() / 1600.0, 1234, false, nullptr).flattened();
    EXPECT_TRUE(same(staged, own));
    EXPECT_EQ(cache.made(), 0);
}

TEST(ClipGrain, AStoppedFrameKeepsNoField) {
    const Image picture = patches();
    ClipGrainCache cache;
    std::stop_source stop;
    stop.request_stop();
    (void)clipFrame(picture, grained(), 0, &cache, stop.get_token());
    EXPECT_EQ(cache.made(), 0);
    // The next frame makes the whole field.
    const Image next = clipFrame(picture, grained(), 0, &cache);
    EXPECT_EQ(cache.made(), 1);
    EXPECT_TRUE(same(next, clipFrame(picture, grained(), 0, nullptr)));
}

TEST(ClipGrain, NeighbouringFramesReadTheFieldFarApart) {
    std::set<std::pair<int, int>> seen;
    for (std::int64_t frame = 0; frame < 240; ++frame) {
        const auto [x, y] = clipGrainOffset(frame);
        ASSERT_GE(x, 0);
        ASSERT_LT(x, ClipGrainField::kMargin);
        ASSERT_GE(y, 0);
        ASSERT_LT(y, ClipGrainField::kMargin);
        seen.insert({x, y});
        const auto [nx, ny] = clipGrainOffset(frame + 1);
        // At least a few pixels apart in one direction: grain a few pixels across does not repeat.
        EXPECT_GE(std::max(std::abs(nx - x), std::abs(ny - y)), 8) << "frame " << frame;
    }
    EXPECT_EQ(seen.size(), 240u);
}

K58_AT_EACH_WIDER_VECTOR_WIDTH(ClipGrainAtEachWidth);

TEST_P(ClipGrainAtEachWidth, TheFrameIsThePlainKernelsToTheBit) {
    const Image picture = patches();
    const auto render = [&] {
        ClipGrainCache cache;
        return clipFrame(picture, grained(), 3, &cache);
    };
    const Image plain = test::atWidth(cpu::VectorWidth::scalar, render);
    EXPECT_TRUE(same(render(), plain));
}

}  // namespace
}  // namespace k58
