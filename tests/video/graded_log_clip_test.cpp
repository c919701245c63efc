// A log clip graded with a film look and exported as ProRes 4444 is, frame for frame, the still
// render of that frame (what `k58 --render CLIP OUT.tif --time T` writes): the frame handed to
// the encoder to the bit, the frame read back from the file within half an 8-bit code on
// average and 3 codes at most.
#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/export_options.h"
#include "looks/look_library.h"
#include "platform/codec.h"
#include "platform/video_writer.h"
#include "support/temp_dir.h"
#include "video/test_clip.h"
#include "video/video_export.h"
#include "video/video_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include <QUrl>

using namespace k58;

namespace {

// The built-in look, read from the checkout's looks.
std::optional<Look> builtInLook(const std::string& id) {
    const char* before = std::getenv("QUILLFERN_LOOKS");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("QUILLFERN_LOOKS", (std::filesystem::path(K58_SOURCE_DIR) / "resources" / "Looks").c_str(), 1);
    std::optional<Look> found;
    for (const LookLibrary::LookEntry& e : LookLibrary::catalogue())
        if (e.look.id == id) found = LookLibrary::withCube(e);
    if (saved) setenv("QUILLFERN_LOOKS", saved->c_str(), 1);
    else unsetenv("QUILLFERN_LOOKS");
    return found;
}

// A working-space value as a display code of `bits`, clamped as an encoded frame holds it.
double code(float linear, int bits) {
    const double v = std::clamp(double(linear), 0.0, 1.0);
    return double((1 << bits) - 1) * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
}

}  // namespace

TEST(GradedLogClip, EachExportedFrameIsTheStillRenderOfIt) {
    if (!VideoWriter::canEncode(VideoEncoding::prores4444)) GTEST_SKIP() << "this FFmpeg has no ProRes encoder (prores_ks)";
    const std::optional<Look> look = builtInLook("golden-hour-400");
    ASSERT_TRUE(look && look->film);
    test::TempDir dir;
    const auto clip = dir / "clip.mov";
    // Three frames of the bundled sample panning, recorded as S-Log3 would.
    VideoClip::makeTestClip(std::filesystem::path(K58_SOURCE_DIR) / "samples" / "sample.jpg", clip, LogProfile::slog3,
                            3.0 / 24, true);

    // The look with its film (grain, halation, vignette), as "--look golden-hour-400 --film".
    EditSettings s;
    s.lookID = look->id;
    look->film->apply(s);
    s.filmOn = true;
    s.logProfile = LogProfile::slog3;
    VideoExportJob job;
    job.source = clip;
    job.settings = s;
    job.look = look;
    job.codec = VideoCodec::prores4444;
    job.to = dir / "graded.mov";
    const Engine engine;
    // The export leaves its first graded frame there, as it went to the encoder.
    setenv("QUILLFERN_DEBUG_DIR", dir.path().c_str(), 1);
    const std::int64_t frames = VideoClip::exportClip(job, engine).frames;
    unsetenv("QUILLFERN_DEBUG_DIR");
    ASSERT_EQ(frames, 3);

    const QUrl source = QUrl::fromLocalFile(QString::fromStdString(clip.string()));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        const double t = k / 24.0;
        ExportOptions still;
        still.format = ExportFormat::tiff;
        const auto stillFile = dir / ("still" + std::to_string(k) + ".tif");
        ASSERT_TRUE(engine.exportPhoto(source, s, &*look, still, stillFile, std::nullopt, t));
        const Image rendered = readImage(stillFile).flattened();
        const Image exported = VideoClip::frame(job.to, t).flattened();
        if (k == 0) {
            // The first frame as it went to the encoder (the export's debug copy) is the still's to the bit.
            const Image handed = readImage(dir / "compositor-frame0.tiff").flattened();
            ASSERT_EQ(handed.extent(), rendered.extent());
            EXPECT_TRUE(std::equal(handed.data(), handed.data() + handed.extent().pixelCount() * 4, rendered.data()));
        }
        ASSERT_EQ(exported.extent(), rendered.extent());
        // The differences the codec leaves, in 8-bit codes (and 10-bit ones, for the log).
        double sum = 0, worst = 0, sum10 = 0, worst10 = 0;
        std::size_t n = 0;
        for (int y = 0; y < rendered.height(); ++y) {
            const float* a = exported.data() + std::size_t(y) * std::size_t(rendered.width()) * 4;
            const float* b = rendered.data() + std::size_t(y) * std::size_t(rendered.width()) * 4;
            for (int x = 0; x < rendered.width() * 4; ++x) {
                if (x % 4 == 3) continue;
                const double d = std::fabs(code(a[x], 8) - code(b[x], 8)), d10 = std::fabs(code(a[x], 10) - code(b[x], 10));
                sum += d;
                worst = std::max(worst, d);
                sum10 += d10;
                worst10 = std::max(worst10, d10);
                ++n;
            }
        }
        EXPECT_LE(sum / double(n), 0.5);
        EXPECT_LE(worst, 3.0);
        std::printf("frame %d: mean %.3f, max %.2f codes of 8 bits (%.3f, %.2f of 10)\n", k, sum / double(n), worst,
                    sum10 / double(n), worst10);
    }
}
