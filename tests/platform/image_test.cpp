#include "platform/image.h"
#include "platform/large_buffer_reuse.h"
#include "platform/reading_kernel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "image_fixtures.h"

namespace k58 {
namespace image_test {
namespace {

ColourKernel gain(float k) {
    return [k](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) px[i * 4 + c] *= k;
    };
}

ColourKernel lift(float d) {
    return [d](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) px[i * 4 + c] += d;
    };
}

ColourKernel squareRoot() {
    return [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) px[i * 4 + c] = std::sqrt(std::max(px[i * 4 + c], 0.0f));
    };
}

TEST(Image, FusedChainGivesTheSamePixelsAsOneStageAtATime) {
    // 613 columns: rows do not split evenly into spans, so span edges are exercised.
    const Image source = test::rampImage({613, 37});
    const std::vector<ColourKernel> stages = {gain(1.7f), lift(-0.1f), squareRoot(), gain(0.5f), lift(0.02f)};

    Image fused = source;
    Image stepwise = source;
    for (const ColourKernel& stage : stages) {
        fused = fused.applied(stage);
        stepwise = stepwise.applied(stage).flattened();
        EXPECT_FALSE(stepwise.hasPendingKernels());
    }
    EXPECT_EQ(fused.pendingKernelCount(), stages.size());
    EXPECT_EQ(fused.readBack(), stepwise.readBack());
    EXPECT_EQ(fused.pixel(600, 30), stepwise.pixel(600, 30));
}

// Flattened band by band: the pixels of flattened(), each band shown its own finished rows
// once; in the buffer of an image handed over that nothing else holds, in a new one when the
// buffer is shared (the other holder keeps its pixels), and as they stand with nothing pending.
TEST(Image, FlattenedInBandsShowsEachBandItsFinishedRows) {
    const Image source = test::rampImage({613, 37});  // 37 rows: the last band is short
    const Image placed = source.applied(PlacedKernel([](float* px, std::size_t n, SpanStart at) {
        for (std::size_t i = 0; i < n; ++i) px[i * 4] += 0.001f * float(at.x + int(i)) + 0.01f * float(at.y);
    }));
    const std::vector<float> want = placed.applied(gain(1.5f)).readBack();
    const std::vector<float> sourcePixels = source.readBack();
    for (int mode = 0; mode < 3; ++mode) {
        Image given = mode == 2 ? Image::fromPixels(source.extent(), want)
                                : Image::fromPixels(source.extent(), sourcePixels)
                                      .applied(PlacedKernel([](float* px, std::size_t n, SpanStart at) {
                                          for (std::size_t i = 0; i < n; ++i)
                                              px[i * 4] += 0.001f * float(at.x + int(i)) + 0.01f * float(at.y);
                                      }))
                                      .applied(gain(1.5f));
        const Image sharer = mode == 1 ? given : Image();
        const std::vector<float> sharedBefore = mode == 1 ? Image(given).readBack() : std::vector<float>{};
        std::vector<int> seen(37, 0);
        std::vector<float> shown(want.size());
        std::mutex lock;
        const Image flat = std::move(given).flattenedInBands(8, [&](int y0, int y1, const float* px) {
            const std::lock_guard hold(lock);
            EXPECT_EQ(y0 % 8, 0);
            EXPECT_EQ(y1, std::min(y0 + 8, 37));
            for (int y = y0; y < y1; ++y) ++seen[std::size_t(y)];
            std::copy(px, px + std::size_t(y1 - y0) * 613 * 4, shown.begin() + std::ptrdiff_t(std::size_t(y0) * 613 * 4));
        });
        EXPECT_FALSE(flat.hasPendingKernels());
        EXPECT_EQ(flat.readBack(), want) << mode;
        EXPECT_EQ(shown, want) << mode;
        EXPECT_EQ(seen, std::vector<int>(37, 1)) << mode;
        if (mode == 1) { EXPECT_EQ(sharer.readBack(), sharedBefore); }
    }
}

// A deferred picture is made by its fill once, when any reader first wants its pixels, and
// reads as a picture made at once; nothing that only carries it (copies, a kernel appended,
// its size) makes it.
TEST(Image, ADeferredPictureIsMadeOnceByWhicheverReaderComesFirst) {
    const Image source = test::rampImage({301, 9});
    const std::vector<float> want = source.readBack();
    const std::size_t floats = want.size();
    const PairKernel add = [](float* px, const float* other, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] += other[i];
    };
    struct Case {
        const char* name;
        std::function<std::vector<float>(Image)> read;
        bool alone = false;  // read with no other value holding the picture
    };
    const std::vector<Case> cases{
        {"its data", [&](Image im) { return std::vector<float>(im.data(), im.data() + floats); }},
        {"read back", [](Image im) { return im.readBack(); }},
        {"a pixel", [](Image im) { const auto p = im.pixel(300, 8); return std::vector<float>(p.begin(), p.end()); }},
        {"a kernel's pass", [](Image im) { return im.applied(gain(2)).flattened().readBack(); }},
        {"a kernel's pass in its own buffer",
         [](Image im) {
             const bool deferred = im.pixelsDeferred();
             Image owned = im.applied(gain(2));
             im = Image();
             if (deferred) {
                 EXPECT_TRUE(owned.ownsBuffer());
             }
             return std::move(owned).flattened().readBack();
         },
         true},
        {"rows flattened",
         [](Image im) {
             std::vector<float> rows(std::size_t(4) * 301 * 4);
             im.applied(lift(0.5f)).flattenRows(3, 7, rows.data());
             return rows;
         }},
        {"flattened in bands",
         [](Image im) { return im.applied(gain(3)).flattenedInBands(4, [](int, int, const float*) {}).readBack(); }},
        {"written to",
         [](Image im) {
             Image copy = im;
             copy.mutableData()[5] = 7;
             EXPECT_NE(im.readBack()[5], 7.0f) << "the other holder keeps its pixels";
             return copy.readBack();
         }},
        {"paired with another", [&](Image im) { return source.combined(im, add).readBack(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int made = 0;
        Image later = Image::deferred(source.extent(), [&](float* px) {
            ++made;
            std::copy(want.begin(), want.end(), px);
        });
        std::optional<Image> carried;
        if (!c.alone) carried = later.applied(gain(5));
        EXPECT_TRUE(later.pixelsDeferred());
        EXPECT_TRUE(!carried || carried->pixelsDeferred());
        EXPECT_EQ(later.extent(), source.extent());
        EXPECT_EQ(made, 0);
        EXPECT_EQ(c.read(std::move(later)), c.read(source));
        EXPECT_EQ(made, 1);
        if (!carried) continue;
        EXPECT_FALSE(carried->pixelsDeferred());
        EXPECT_EQ(carried->readBack(), source.applied(gain(5)).readBack());
        EXPECT_EQ(made, 1);
    }
}

// Readers on many threads at once, and inside a parallel pass whose threads wait on the one
// making it, see one fill's pixels.
TEST(Image, ADeferredPictureReadOnManyThreadsAtOnceIsMadeOnce) {
    const Image source = test::rampImage({613, 37});
    const std::vector<float> want = source.readBack();
    std::atomic<int> made{0};
    const Image later = Image::deferred(source.extent(), [&](float* px) {
        ++made;
        // The fill's own parallel pass, as a deferred sharpening's.
        tbb::parallel_for(0, 37, [&](int y) {
            std::copy(want.begin() + std::ptrdiff_t(y) * 613 * 4, want.begin() + std::ptrdiff_t(y + 1) * 613 * 4,
                      px + std::size_t(y) * 613 * 4);
        });
    });
    std::vector<std::array<float, 4>> seen(256);
    tbb::parallel_for(0, 256, [&](int i) { seen[std::size_t(i)] = later.pixel(i % 613, i % 37); });
    EXPECT_EQ(made.load(), 1);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(seen[std::size_t(i)], source.pixel(i % 613, i % 37)) << i;
    EXPECT_EQ(later.readBack(), want);
}

TEST(Image, ApplyingAKernelLeavesTheOriginalAndItsPixelsAlone) {
    const Image source = Image::constant({4, 3}, 0.25f, 0.5f, 0.75f);
    const Image brighter = source.applied(gain(2.0f));
    EXPECT_FALSE(source.hasPendingKernels());
    EXPECT_FLOAT_EQ(source.pixel(1, 1)[0], 0.25f);
    EXPECT_FLOAT_EQ(brighter.pixel(1, 1)[0], 0.5f);
    EXPECT_FLOAT_EQ(brighter.flattened().data()[2], 1.5f);
    EXPECT_FLOAT_EQ(source.data()[2], 0.75f);
}

TEST(Image, PlacedKernelsSeeTheirPosition) {
    const Image marked = Image::blank({300, 5}).applied(PlacedKernel([](float* px, std::size_t n, SpanStart at) {
        for (std::size_t i = 0; i < n; ++i) {
            px[i * 4 + 0] = float(at.x + int(i));
            px[i * 4 + 1] = float(at.y);
        }
    }));
    const Image flat = marked.flattened();
    for (int y = 0; y < 5; ++y)
        for (int x : {0, 255, 256, 299}) {
            EXPECT_EQ(flat.pixel(x, y)[0], float(x));
            EXPECT_EQ(flat.pixel(x, y)[1], float(y));
        }
}

// Flattening hands kernels whole spans of 256 pixels, a row's last one shorter: never a row
// cut at other places, which left each kernel working a whole chunk for fewer pixels. Every
// pixel is worked once, whether the chain runs into a new buffer or in place.
TEST(Image, FlatteningWorksWholeSpansOfEveryRowOnce) {
    for (const Extent size : {Extent{1600, 40}, Extent{613, 9}, Extent{256, 3}, Extent{100, 70}}) {
        for (const bool inPlace : {false, true}) {
            std::mutex lock;
            std::vector<int> seen(size.pixelCount(), 0);
            int badSpans = 0;
            Image marked = Image::blank(size).applied(PlacedKernel([&](float*, std::size_t n, SpanStart at) {
                const std::lock_guard hold(lock);
                if (at.x % 256 != 0 || int(n) != std::min(256, size.width - at.x)) ++badSpans;
                for (std::size_t i = 0; i < n; ++i) ++seen[std::size_t(at.y) * std::size_t(size.width) + std::size_t(at.x) + i];
            }));
            const Image flat = inPlace ? std::move(marked).flattened() : marked.flattened();
            EXPECT_EQ(badSpans, 0) << size.width << "x" << size.height << (inPlace ? " in place" : "");
            EXPECT_EQ(seen, std::vector<int>(size.pixelCount(), 1)) << size.width << "x" << size.height;
        }
    }
}

// Part of some rows, as a filter reads them: the columns widened to the whole spans that hold
// them, so a kernel that works along its span (a value carried from its first pixel) gives
// each pixel what it gives in the whole row.
TEST(Image, FlattenedColumnsAreTheWholeRowsColumnsFromWholeSpans) {
    const Extent size{1100, 6};
    std::vector<float> px(size.pixelCount() * 4, 0.25f);
    const Image carried = Image::fromPixels(size, std::move(px)).applied(PlacedKernel([](float* rgba, std::size_t n, SpanStart at) {
        float run = float(at.x) * 0.001f + float(at.y);
        for (std::size_t i = 0; i < n; ++i, run *= 1.0001f) rgba[4 * i] += run;
    }));
    std::vector<float> whole(std::size_t(size.width) * 3 * 4);
    carried.flattenRows(2, 5, whole.data());
    struct Case {
        int x0, x1, first, end;
    };
    for (const Case c : {Case{300, 700, 256, 768}, Case{0, 1, 0, 256}, Case{513, 1100, 512, 1100}, Case{-5, 2000, 0, 1100},
                         Case{1030, 1040, 1024, 1100}}) {
        std::vector<float> part(std::size_t(c.x1 - c.x0 + 2 * Image::spanPixels) * 3 * 4, -1.0f);
        const auto [first, end] = carried.flattenColumns(2, 5, c.x0, c.x1, part.data());
        EXPECT_EQ(first, c.first) << c.x0;
        EXPECT_EQ(end, c.end) << c.x1;
        const std::size_t cols = std::size_t(end - first);
        for (int y = 0; y < 3; ++y)
            for (std::size_t x = 0; x < cols; ++x)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(part[(std::size_t(y) * cols + x) * 4 + std::size_t(k)],
                              whole[(std::size_t(y) * std::size_t(size.width) + std::size_t(first) + x) * 4 + std::size_t(k)])
                        << "row " << y << " column " << first + int(x);
    }
}

// A kernel that reads its span from the source: first in a chain, every pass hands it the
// source's own pixels (no copy made for it) and the rest of the chain runs after it; anywhere
// else it runs in place. Each pass gives the pixels of a plain in-place kernel.
TEST(Image, AReadingKernelFirstInAChainReadsTheSourceWhereItLies) {
    const Image source = test::rampImage({613, 37});  // span edges inside rows, a short last band
    std::atomic<int> fromSource = 0, inPlace = 0;
    const ReadingKernel reading{[&](const float* in, float* out, std::size_t n) {
        (in != out ? fromSource : inPlace).fetch_add(1, std::memory_order_relaxed);
        for (std::size_t i = 0; i < n * 4; ++i) out[i] = i % 4 == 3 ? in[i] : in[i] * 0.75f + 0.125f;
    }};
    const ColourKernel plain = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] = i % 4 == 3 ? px[i] : px[i] * 0.75f + 0.125f;
    };
    const struct {
        const char* name;
        bool first;  // the reading kernel first in the chain
        std::function<std::vector<float>(const Image&)> pass;
    } passes[] = {
        {"flattened", true, [](const Image& i) { return i.flattened().readBack(); }},
        {"rows", true,
         [](const Image& i) {
             std::vector<float> out(i.extent().pixelCount() * 4);
             for (int y = 0; y < i.height(); y += 5)
                 i.flattenRows(y, std::min(y + 5, i.height()), out.data() + std::size_t(y) * std::size_t(i.width()) * 4);
             return out;
         }},
        {"bands", true, [](const Image& i) { return Image(i).flattenedInBands(8, [](int, int, const float*) {}).readBack(); }},
        {"one pixel at a time", false,
         [](const Image& i) {
             std::vector<float> out;
             for (int y = 0; y < i.height(); ++y)
                 for (int x = 0; x < i.width(); ++x)
                     for (float v : i.pixel(x, y)) out.push_back(v);
             return out;
         }},
        {"kernels run on rows", false,
         [](const Image& i) {
             Image held = i;
             const Image chain = held.takeChain();
             std::vector<float> out = held.readBack();
             for (int y = 0; y < i.height(); ++y)
                 chain.runKernels(out.data() + std::size_t(y) * std::size_t(i.width()) * 4, 0, y, std::size_t(i.width()));
             return out;
         }},
    };
    for (const auto& p : passes)
        for (const bool after : {false, true}) {
            // Behind another kernel it runs in place; a kernel after it sees its output.
            const Image readingFirst = source.applied(PlacedKernel(reading)).applied(gain(1.5f));
            const Image plainFirst = source.applied(plain).applied(gain(1.5f));
            const Image readingAfter = source.applied(lift(0.01f)).applied(PlacedKernel(reading));
            const Image plainAfter = source.applied(lift(0.01f)).applied(plain);
            fromSource = 0, inPlace = 0;
            EXPECT_EQ(p.pass(after ? readingAfter : readingFirst), p.pass(after ? plainAfter : plainFirst))
                << p.name << (after ? ", after another kernel" : "");
            const bool readsSource = p.first && !after;
            EXPECT_EQ(fromSource > 0, readsSource) << p.name << (after ? ", after another kernel" : "");
            EXPECT_EQ(inPlace > 0, !readsSource) << p.name << (after ? ", after another kernel" : "");
        }
    // Handed over with its buffer its own, the chain runs in that buffer: the kernel in place.
    Image owned = Image::fromPixels(source.extent(), source.readBack()).applied(PlacedKernel(reading));
    const std::vector<float> want = source.applied(plain).readBack();
    EXPECT_EQ(std::move(owned).flattened().readBack(), want);
}

TEST(Image, CombinedReadsTheOtherImageAtTheSamePositionAndBlackOutsideIt) {
    const Image base = Image::constant({6, 4}, 1, 1, 1);
    const Image other = test::rampImage({3, 2}).applied(gain(2.0f));
    const Image sum = base.combined(other, [](float* px, const float* o, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] += o[i];
    });
    const auto inside = sum.pixel(2, 1);
    const auto expected = other.pixel(2, 1);
    EXPECT_FLOAT_EQ(inside[0], 1 + expected[0]);
    EXPECT_FLOAT_EQ(inside[3], 1 + expected[3]);
    EXPECT_EQ(sum.flattened().pixel(5, 3), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(sum.flattened().pixel(2, 1), inside);
}

TEST(Image, MutableDataCopiesASharedBuffer) {
    Image a = Image::constant({2, 2}, 0.1f, 0.2f, 0.3f);
    Image b = a;
    b.mutableData()[0] = 9.0f;
    EXPECT_FLOAT_EQ(a.data()[0], 0.1f);
    EXPECT_FLOAT_EQ(b.data()[0], 9.0f);
}

TEST(Image, AHandedOverImageIsFlattenedInItsOwnBufferUnlessItIsShared) {
    const Image source = test::rampImage({613, 37});
    const std::vector<float> expected = source.applied(gain(1.7f)).applied(lift(-0.1f)).readBack();

    // Alone: the chain runs in the buffer it already has.
    Image alone = test::rampImage({613, 37});
    const float* buffer = alone.data();
    alone = alone.applied(gain(1.7f)).applied(lift(-0.1f));
    EXPECT_TRUE(alone.ownsBuffer());
    const Image flat = std::move(alone).flattened();
    EXPECT_FALSE(flat.hasPendingKernels());
    EXPECT_EQ(flat.data(), buffer);
    EXPECT_EQ(flat.readBack(), expected);

    // Shared: the other value keeps its pixels and its chain.
    Image shared = source.applied(gain(1.7f)).applied(lift(-0.1f));
    const Image keeper = shared;
    EXPECT_FALSE(shared.ownsBuffer());
    const Image copy = std::move(shared).flattened();
    EXPECT_NE(copy.data(), source.data());
    EXPECT_EQ(copy.readBack(), expected);
    EXPECT_EQ(keeper.pendingKernelCount(), 2u);
    EXPECT_EQ(keeper.readBack(), expected);
    EXPECT_EQ(source.pixel(5, 5), test::rampImage({613, 37}).pixel(5, 5));

    // mutableData of a pending image that is alone writes into the same buffer too.
    Image edited = Image::constant({300, 3}, 0.5f, 0.5f, 0.5f);
    const float* before = edited.data();
    edited = edited.applied(gain(2.0f));
    EXPECT_EQ(edited.mutableData(), before);
    EXPECT_FLOAT_EQ(edited.pixel(299, 2)[0], 1.0f);
    EXPECT_FALSE(Image().ownsBuffer());
}

TEST(Image, APausedPoolKeepsNoFreedBufferAndLetsGoOfWhatItHeld) {
    auto freeOne = [] { (void)Image::constant({512, 512}, 1, 1, 1); };  // 4 MB, freed at once
    freeOne();
    ASSERT_GE(BufferPoolPause::pooledBytes(), std::size_t(4) << 20);
    std::optional<Image> outlives;  // made while paused, freed after: the pool may keep it then
    {
        const BufferPoolPause outer;
        outlives = Image::constant({1031, 1021}, 0.25f, 0.5f, 0.75f);
        EXPECT_EQ(outlives->pixel(1030, 1020), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1}));
        EXPECT_EQ(BufferPoolPause::pooledBytes(), 0u);
        {
            const BufferPoolPause inner;
            freeOne();
        }
        freeOne();  // still paused while the outer pause lives
        EXPECT_EQ(BufferPoolPause::pooledBytes(), 0u);
    }
    freeOne();
    EXPECT_GE(BufferPoolPause::pooledBytes(), std::size_t(4) << 20);
    outlives.reset();
    EXPECT_GE(BufferPoolPause::pooledBytes(), std::size_t(1031 * 1021 * 16));
    EXPECT_TRUE(BufferPoolPause::worthwhileFor({6000, 4000}));
    EXPECT_FALSE(BufferPoolPause::worthwhileFor({1600, 1067}));
}

// A large preview's frames fill most of the pool: the scratch bands a render frees after them
// never push them out, so the next frames get both buffers back (no fresh pages to fault in),
// and a frame of another size still makes room for itself, the oldest going first.
TEST(Image, TheBandsARenderFreesNeverPushTheKeptFramesOutOfThePool) {
    const Extent frame{2400, 1600}, band{2400, 36}, other{1600, 1067};  // 61 MB, 1.4 MB and 27 MB of floats
    const float* kept[2];
    {
        const Image a = Image::uninitialised(frame), b = Image::uninitialised(frame);
        kept[0] = a.data();
        kept[1] = b.data();
    }
    for (int i = 0; i < 20; ++i) (void)Image::uninitialised(band);
    {
        const Image c = Image::uninitialised(frame), d = Image::uninitialised(frame);
        EXPECT_TRUE((c.data() == kept[0] && d.data() == kept[1]) || (c.data() == kept[1] && d.data() == kept[0]));
    }
    EXPECT_GE(BufferPoolPause::pooledBytes(), 2 * frame.pixelCount() * 16);
    (void)Image::uninitialised(other);
    EXPECT_LT(BufferPoolPause::pooledBytes(), 2 * frame.pixelCount() * 16) << "a frame of another size makes room";
    EXPECT_GE(BufferPoolPause::pooledBytes(), other.pixelCount() * 16);
}

// Full-size buffers go from one photo of a batch to the next of its size, only while a reuse
// lives, within what it allows, and none is held once the last reuse ends.
TEST(Image, AReuseHandsAFreedFullSizeBufferToTheNextOfItsSize) {
    const Extent frame{3000, 3000};  // 144 MB of floats: beyond the pool, never touched here
    const std::size_t frameBytes = frame.pixelCount() * 16;
    auto freed = [](Extent e) { return Image::uninitialised(e).data(); };
    freed(frame);
    EXPECT_EQ(LargeBufferReuse::keptBytes(), 0u) << "kept without a reuse";
    EXPECT_FALSE(LargeBufferReuse::active());
    {
        const LargeBufferReuse reuse(2 * frameBytes);
        EXPECT_TRUE(LargeBufferReuse::active());
        const float* first = freed(frame);
        EXPECT_EQ(LargeBufferReuse::keptBytes(), frameBytes);
        {
            const LargeBufferReuse nested(0);  // allows no less than the first
            const Image next = Image::uninitialised(frame);
            EXPECT_EQ(next.data(), first) << "the next frame of the size takes it";
            EXPECT_EQ(LargeBufferReuse::keptBytes(), 0u);
        }
        EXPECT_EQ(LargeBufferReuse::keptBytes(), frameBytes) << "freed again, while the outer reuse lives";
        const Image other = Image::uninitialised({3000, 3001});
        EXPECT_EQ(LargeBufferReuse::keptBytes(), frameBytes) << "another size does not take it";
        {
            const Image a = Image::uninitialised(frame), b = Image::uninitialised(frame),
                        c = Image::uninitialised(frame);
        }
        EXPECT_EQ(LargeBufferReuse::keptBytes(), 2 * frameBytes) << "no more than allowed";
        freed({512, 512});
        EXPECT_EQ(LargeBufferReuse::keptBytes(), 2 * frameBytes) << "small buffers are the pool's";
    }
    EXPECT_EQ(LargeBufferReuse::keptBytes(), 0u);
    EXPECT_FALSE(LargeBufferReuse::active());
    freed(frame);
    EXPECT_EQ(LargeBufferReuse::keptBytes(), 0u);
}

// An encoder's whole-picture bytes go from one file of a batch to the next of their size (a
// cutout's pages were otherwise cleared afresh for every photo), only while a reuse lives.
TEST(Image, ABatchHandsAnEncodersFreedBytesToTheNextFileOfTheirSize) {
    constexpr std::size_t kBytes = 2000 * 2000 * 4 + 3;  // a cutout's samples, not a whole number of floats
    auto freed = [](std::size_t bytes) {
        void* p = takeBatchBytes(bytes);
        static_cast<unsigned char*>(p)[bytes - 1] = 1;  // every byte asked for is there
        giveBatchBytes(p, bytes);
        return p;
    };
    freed(kBytes);
    EXPECT_EQ(LargeBufferReuse::keptBytes(), 0u) << "kept without a reuse";
    {
        const LargeBufferReuse reuse(std::size_t(64) << 20);
        void* first = freed(kBytes);
        EXPECT_EQ(LargeBufferReuse::keptBytes(), (kBytes + 3) / 4 * 4);
        void* other = takeBatchBytes(kBytes + 4096);
        EXPECT_NE(other, first) << "another size does not take it";
        void* next = takeBatchBytes(kBytes);
        EXPECT_EQ(next, first) << "the next file of the size takes it";
        EXPECT_EQ(LargeBufferReuse::keptBytes(), 0u);
        giveBatchBytes(next, kBytes);
        giveBatchBytes(other, kBytes + 4096);
    }
    EXPECT_EQ(LargeBufferReuse::keptBytes(), 0u) << "none held once the batch ends";
}

// While a render pauses the pool, its band buffers go to the next photo of a batch like its
// frames, only while a reuse lives; what is kept follows the sizes in use, the oldest going.
TEST(Image, ABatchKeepsAPausedRendersBandBuffersForTheNextPhoto) {
    const Extent band{1024, 1024}, other{1024, 1100};  // 16 MB and a little more, beyond malloc's
    const std::size_t bandBytes = band.pixelCount() * 16;
    auto freed = [](Extent e) { return Image::uninitialised(e).data(); };
    const BufferPoolPause paused;
    freed(band);
    EXPECT_EQ(LargeBufferReuse::keptBytes(), 0u) << "kept without a reuse";
    {
        const LargeBufferReuse reuse(bandBytes + bandBytes / 2);
        const float* first = freed(band);
        EXPECT_EQ(LargeBufferReuse::keptBytes(), bandBytes);
        {
            const Image next = Image::uninitialised(band);
            EXPECT_EQ(next.data(), first) << "the next band of the size takes it";
        }
        freed(other);  // no room beside the band: the band goes
        EXPECT_EQ(LargeBufferReuse::keptBytes(), other.pixelCount() * 16);
        const Image fresh = Image::uninitialised(band);
        EXPECT_EQ(LargeBufferReuse::keptBytes(), other.pixelCount() * 16) << "no band left to take";
    }
    EXPECT_EQ(LargeBufferReuse::keptBytes(), 0u);
}

// Once a batch's last photos have started it keeps less: narrowing frees the oldest kept at
// once, never allows more than before, and a nested reuse's room lasts only while it lives.
TEST(Image, ANarrowedReuseFreesTheOldestKeptBeyondIt) {
    const Extent frame{3000, 3000};  // 144 MB of floats, never touched here
    const std::size_t frameBytes = frame.pixelCount() * 16;
    auto freed = [](Extent e) { return Image::uninitialised(e).data(); };
    {
        LargeBufferReuse reuse(3 * frameBytes);
        const float *a = nullptr, *b = nullptr, *c = nullptr;
        {
            const Image first = Image::uninitialised(frame), second = Image::uninitialised(frame),
                        third = Image::uninitialised(frame);
            a = first.data(), b = second.data(), c = third.data();
        }  // freed third first: it is the oldest kept
        EXPECT_EQ(LargeBufferReuse::keptBytes(), 3 * frameBytes);
        reuse.narrow(2 * frameBytes);
        EXPECT_EQ(LargeBufferReuse::keptBytes(), 2 * frameBytes);
        {
            const Image x = Image::uninitialised(frame), y = Image::uninitialised(frame);
            EXPECT_EQ(x.data(), b) << "the oldest went";
            EXPECT_EQ(y.data(), a);
            EXPECT_NE(x.data(), c);
        }
        reuse.narrow(5 * frameBytes);
        {
            const Image x = Image::uninitialised(frame), y = Image::uninitialised(frame),
                        z = Image::uninitialised(frame);
        }
        EXPECT_EQ(LargeBufferReuse::keptBytes(), 2 * frameBytes) << "a narrowed reuse never widens";
        {
            const LargeBufferReuse wider(4 * frameBytes);
            {
                const Image w = Image::uninitialised(frame), x = Image::uninitialised(frame),
                            y = Image::uninitialised(frame), z = Image::uninitialised(frame);
            }
            EXPECT_EQ(LargeBufferReuse::keptBytes(), 4 * frameBytes) << "the largest live room holds";
        }
        EXPECT_EQ(LargeBufferReuse::keptBytes(), 2 * frameBytes) << "the nested room went with it";
        reuse.narrow(frameBytes / 2);
        EXPECT_EQ(LargeBufferReuse::keptBytes(), 0u);
        freed(frame);
        EXPECT_EQ(LargeBufferReuse::keptBytes(), 0u) << "no room for a frame";
        EXPECT_TRUE(LargeBufferReuse::active());
    }
    EXPECT_FALSE(LargeBufferReuse::active());
}

// Only the modes in which an advised first touch never waits for compaction take the advice;
// the mode in force is the bracketed word, and "defer+madvise" is not "defer".
TEST(Image, LargePagesAreAdvisedOnlyUnderDefragModesThatCannotStall) {
    const struct {
        const char* setting;
        bool advise;
    } cases[] = {
        {"always defer defer+madvise [madvise] never", false},
        {"[always] defer defer+madvise madvise never", false},
        {"always defer [defer+madvise] madvise never", false},
        {"always [defer] defer+madvise madvise never", true},
        {"always defer defer+madvise madvise [never]", true},
        {"always defer defer+madvise madvise [never]\n", true},
        {"", false},
        {"always defer never", false},
    };
    for (const auto& c : cases) EXPECT_EQ(largePageAdviceCannotStall(c.setting), c.advise) << c.setting;
}

TEST(Image, DataOfAnImageWithPendingKernelsIsRefused) {
    const Image pending = Image::constant({2, 2}, 1, 1, 1).applied(gain(0.5f));
    EXPECT_THROW(pending.data(), std::logic_error);
    EXPECT_NO_THROW(pending.flattened().data());
}

TEST(Image, FromPixelsChecksTheCountAndEmptySizesGiveEmptyImages) {
    EXPECT_THROW(Image::fromPixels({2, 2}, std::vector<float>(15)), std::invalid_argument);
    EXPECT_TRUE(Image::constant({0, 5}, 1, 1, 1).empty());
    EXPECT_TRUE(Image::blank({4, 0}).readBack().empty());
    EXPECT_EQ(Image::constant({3, 2}, 1, 0, 0).readBack().size(), 24u);
}

}  // namespace
}  // namespace image_test
}  // namespace k58
