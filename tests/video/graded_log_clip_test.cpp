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
#include <utility>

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
    // The look with its film (grain, halation, vignette), as "--look golden-hour-400 --film": the
    // halation glow reads the decoded scene before the look; the look alone, nothing between
    // the decode and it (both read the decode from tables); the look with the exposure raised,
    // a stage between them (both work the curves out).
    struct Case {
        const char* name;
        bool film;
        double exposure;
    };
    for (const Case& c : {Case{"film", true, 0}, Case{"look", false, 0}, Case{"look and exposure", false, 0.3}}) {
        SCOPED_TRACE(c.name);
        EditSettings s;
        s.lookID = look->id;
        if (c.film) look->film->apply(s);
        s.filmOn = c.film;
        s.exposure = c.exposure;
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
            // The differences of `a` from the still, in codes of `bits`: their mean and the largest.
            const auto offBy = [&](const Image& a, int bits) {
                double sum = 0, worst = 0;
                std::size_t n = 0;
                for (std::size_t i = 0; i < rendered.extent().pixelCount() * 4; ++i) {
                    if (i % 4 == 3) continue;
                    const double d = std::fabs(code(a.data()[i], bits) - code(rendered.data()[i], bits));
                    sum += d;
                    worst = std::max(worst, d);
                    ++n;
                }
                return std::pair{sum / double(n), worst};
            };
            if (k == 0) {
                // The first frame as it went to the encoder (the export's debug copy): the still's
                // to the bit.
                const Image handed = readImage(dir / "compositor-frame0.tiff").flattened();
                ASSERT_EQ(handed.extent(), rendered.extent());
                EXPECT_TRUE(std::equal(handed.data(), handed.data() + handed.extent().pixelCount() * 4, rendered.data()));
                const auto [mean, worst] = offBy(handed, 10);
                EXPECT_LE(mean, 0.01);
                EXPECT_LE(worst, 0.5);
                std::printf("%s: the frame handed over is off by %.3f, at most %.2f codes of 10 bits\n", c.name, mean, worst);
            }
            ASSERT_EQ(exported.extent(), rendered.extent());
            // The differences the codec leaves, in 8-bit codes (and 10-bit ones, for the log).
            const auto [mean, worst] = offBy(exported, 8);
            const auto [mean10, worst10] = offBy(exported, 10);
            EXPECT_LE(mean, 0.5);
            EXPECT_LE(worst, 3.0);
            std::printf("%s, frame %d: mean %.3f, max %.2f codes of 8 bits (%.3f, %.2f of 10)\n", c.name, k, mean, worst,
                        mean10, worst10);
        }
    }
}
