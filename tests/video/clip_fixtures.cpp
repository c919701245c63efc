/*
 * Writes short test movies whose frame colours identify them, and turns a picture back into the
 * index of the frame it shows. The link between the two is clipColour: writeFixture paints frame i
 * with clipColour(i), and frameShown searches the same colours for the one nearest to what codes
 * reads at the picture's centre. A clip with sound needs its sound file to exist first, which
 * writeSound can make by running ffmpeg.
 */
#include "clip_fixtures.h"

#include "support/clip_writer.h"
#include "support/run_exe.h"

#include <cmath>

namespace k58::test {

void writeFixture(const std::filesystem::path& path, const FixtureClip& clip) {
    VideoWriterOptions options;
    options.encoding = clip.encoding;
    options.size = clip.size;
    options.frameRate = clip.rate;
    options.timeBase = clip.timeBase;
    options.quarterTurns = clip.quarterTurns;
    options.timecode = clip.timecode;
    if (clip.sound) options.audio = AudioPassthrough{*clip.sound, 0, std::nullopt};
    VideoWriter writer(path, options);
    const int w = clip.size.width, h = clip.size.height;
    std::vector<std::uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3);
    for (int i = 0; i < clip.frames; ++i) {
        const Rgb8 c = clipColour(i);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = rgb.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3;
                const bool mark = clip.markTopLeft && x < 16 && y < 16;
                p[0] = mark ? 255 : c[0];
                p[1] = mark ? 255 : c[1];
                p[2] = mark ? 255 : c[2];
            }
        // Without explicit times the frame index is itself the time. Otherwise `times` must hold
        // at least `frames` entries.
        const std::int64_t at = clip.times.empty() ? i : clip.times[std::size_t(i)];
        writer.write(writer.prepare(rgb.data(), std::size_t(w) * 3, RgbLayout::rgb8), at);
    }
    writer.finish();
}

bool writeSound(const std::filesystem::path& path, const std::string& codec, double seconds) {
    const auto r = runProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                         "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds),
                                         "-c:a", codec, path.string()},
                              60);
    return r.status == 0;
}

std::array<double, 3> codes(const Image& picture, int x, int y) {
    const auto p = picture.pixel(x, y);
    std::array<double, 3> out{};
    for (int k = 0; k < 3; ++k) {
        // Alpha is divided out first, so a partly transparent pixel gives its own colour; an alpha
        // of zero divides by 1 instead.
        const double v = p[std::size_t(k)] / (p[3] > 0 ? p[3] : 1);
        // Neither rounded nor clamped: linear 0.5 gives about 187.5, and a negative value stays
        // negative through the linear branch.
        out[std::size_t(k)] = 255 * (v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(std::max(v, 0.0), 1 / 2.4) - 0.055);
    }
    return out;
}

int frameShown(const Image& picture) {
    const auto c = codes(picture, picture.width() / 2, picture.height() / 2);
    int best = -1;
    double bestDiff = 1e9;
    for (int i = 0; i < 60; ++i) {
        const Rgb8 k = clipColour(i);
        double d = 0;
        for (int j = 0; j < 3; ++j) d = std::max(d, std::fabs(c[std::size_t(j)] - k[std::size_t(j)]));
        // The strict comparison keeps the lowest index on a tie.
        if (d < bestDiff) bestDiff = d, best = i;
    }
    return best;
}

}  // namespace k58::test
