/*
 * Writes short test clips into a temporary folder, then reads their facts, decodes frames at given
 * times and exports them as JPEG. Every frame has a colour known from clipColour, so one pixel
 * near the centre tells which frame was decoded. Times are in seconds and go to the nearest frame
 * at 24 fps. An unreadable clip still yields facts from SourceInfo::read, while Decoding::decode
 * throws.
 */
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/export_options.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/video.h"
#include "support/file_url.h"
#include "support/clip_writer.h"
#include "support/temp_dir.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>

using namespace k58;
using k58::test::clipColour;
using k58::test::TempDir;

namespace {

using k58::test::urlOf;

// The worst channel difference, in sRGB code values, between a pixel and a clip colour.
double offBy(const Image& image, int x, int y, const test::Rgb8& expected) {
    const auto p = image.pixel(x, y);
    double worst = 0;
    for (int k = 0; k < 3; ++k) {
        const double v = p[std::size_t(k)];
        // Pixels hold linear light, so they are put through the sRGB curve first: linear 0.5
        // becomes about 187.5. Values at or below the threshold, negative ones included, take the
        // straight part, so pow never sees a negative base.
        const double code = 255 * (v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
        worst = std::max(worst, std::fabs(code - expected[std::size_t(k)]));
    }
    return worst;
}

}  // namespace

TEST(VideoSource, FactsOfAClip) {
    TempDir dir;
    test::writeClip(dir / "Clip 1.MOV");
    QUrl copy = urlOf(dir / "Clip 1.MOV");
    // The fragment marks a virtual copy. Both URLs must give the same facts, with the fragment
    // gone from info.url and absent from the seed, which comes from the file name.
    copy.setFragment("copy-2");
    for (const QUrl& url : {urlOf(dir / "Clip 1.MOV"), copy}) {
        const SourceInfo info = SourceInfo::read(url);
        EXPECT_EQ(info.url, urlOf(dir / "Clip 1.MOV"));
        EXPECT_FALSE(info.isRAW);
        EXPECT_EQ(info.asShotKelvin, 5500);
        EXPECT_EQ(info.asShotTint, 0);
        EXPECT_EQ(info.pixelSize, (Size{64, 48}));
        EXPECT_EQ(info.camera, "MPEG-4 · 64×48 · 24 fps · 0:00");
        EXPECT_EQ(info.seed, SourceInfo::seedOf("Clip 1.MOV"));
        EXPECT_TRUE(info.isVideo);
        EXPECT_FALSE(info.isHDR);
        EXPECT_EQ(info.frame, 0);
        EXPECT_EQ(info.fps, 24);
        EXPECT_NEAR(info.duration, 0.5, 0.01);
        EXPECT_EQ(info.model, "");
        EXPECT_EQ(info.lens, "");
        EXPECT_EQ(info.focal, 0);
    }
}

TEST(VideoSource, UnreadableClipStillReadsAsAClip) {
    TempDir dir;
    // The file is never written, so only its name can say that it is a clip.
    const SourceInfo info = SourceInfo::read(urlOf(dir / "gone.mp4"));
    EXPECT_TRUE(info.isVideo);
    EXPECT_FALSE(info.isRAW);
    EXPECT_EQ(info.pixelSize, (Size{0, 0}));
    EXPECT_EQ(info.fps, 24);
    EXPECT_EQ(info.duration, 0);
    EXPECT_EQ(info.camera, "");
    EXPECT_EQ(info.seed, SourceInfo::seedOf("gone.mp4"));
}

TEST(VideoSource, TimeMovesFrameAndSeed) {
    TempDir dir;
    test::writeClip(dir / "clip.mp4");
    const SourceInfo info = SourceInfo::read(urlOf(dir / "clip.mp4"));
    struct Case { double time; int frame; };
    // The frame is rounded, not cut: 0.27 × 24 = 6.48 gives 6 and 0.48 × 24 = 11.52 gives 12. It
    // is not held to the clip's end either, as 10 seconds gives 240.
    for (const Case c : {Case{0, 0}, Case{0.25, 6}, Case{0.27, 6}, Case{0.48, 12}, Case{10, 240}}) {
        SCOPED_TRACE(testing::Message() << "time " << c.time);
        const SourceInfo at = info.at(c.time);
        EXPECT_EQ(at.frame, c.frame);
        // With a clip seed of 100, frame 6 gives (14862 + 100) % 8192 = 6770.
        EXPECT_EQ(at.seed, double((c.frame * 2477 + std::int64_t(info.seed)) % 8192));
        EXPECT_EQ(at.pixelSize, info.pixelSize);
    }
}

TEST(VideoDecode, FrameAtTheTimeScaledToTheLongEdge) {
    TempDir dir;
    test::writeClip(dir / "clip.mp4");
    const Image whole = Decoding::decode(urlOf(dir / "clip.mp4"), std::nullopt, DecodeKey{}, 0.25);
    EXPECT_EQ(whole.extent(), (Extent{64, 48}));
    EXPECT_LE(offBy(whole, 32, 24, clipColour(6)), 4);

    QUrl copy = urlOf(dir / "clip.mp4");
    copy.setFragment("copy-1");
    // 11.0 keeps the division in floating point; 11 / 24 would be 0 and ask for the first frame.
    const Image small = Decoding::decode(copy, 32, DecodeKey{}, 11.0 / 24);
    EXPECT_EQ(small.extent(), (Extent{32, 24}));
    EXPECT_LE(offBy(small, 16, 12, clipColour(11)), 4);

    const Image proxy = Decoding::makeProxy(urlOf(dir / "clip.mp4"), 16, DecodeKey{}, 0.1);
    EXPECT_EQ(proxy.extent(), (Extent{16, 12}));
    EXPECT_LE(offBy(proxy, 8, 6, clipColour(2)), 4);
}

TEST(VideoDecode, UnreadableClipFailsWithTheVideoSentence) {
    TempDir dir;
    for (const char* name : {"gone.mp4", "gone.MKV"}) {
        try {
            Decoding::decode(urlOf(dir / name), std::nullopt, DecodeKey{}, 0);
            // Without this a decode that returned normally would pass the test unnoticed.
            ADD_FAILURE() << "decoded " << name;
        } catch (const QuillfernError& e) {
            // The name is quoted as written, its extension's capitals kept.
            EXPECT_EQ(e.message(), std::string("K-58 can't read a frame of \u201C") + name + "\u201D.");
        }
    }
}

TEST(VideoExport, FrameAtTheTimeWrittenAsJPEG) {
    TempDir dir;
    test::writeClip(dir / "clip.mp4");
    ExportOptions o;
    o.format = ExportFormat::jpeg;
    o.quality = 1;
    Engine().exportPhoto(urlOf(dir / "clip.mp4"), EditSettings(), nullptr, o, dir / "frame.jpg", std::nullopt, 0.3);
    const Image out = readImage(dir / "frame.jpg");
    ASSERT_EQ(out.extent(), (Extent{64, 48}));
    // 0.3 × 24 = 7.2, so frame 7. JPEG loses a little even at full quality, hence the tolerance.
    EXPECT_LE(offBy(out, 32, 24, clipColour(7)), 5);

    o.longEdge = 32;
    Engine().exportPhoto(urlOf(dir / "clip.mp4"), EditSettings(), nullptr, o, dir / "small.jpg", std::nullopt, 0.05);
    const Image small = readImage(dir / "small.jpg");
    EXPECT_EQ(small.extent(), (Extent{32, 24}));
    EXPECT_LE(offBy(small, 16, 12, clipColour(1)), 5);
}
