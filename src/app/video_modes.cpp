// "--make-test-clip still clip": a still turned into a log-encoded test clip.
// "--render-video source out": a clip graded with the run's edit and look, and exported.
#include "app/cli.h"
#include "app/cli_settings.h"
#include "app/library_looks.h"
#include "app/mode_bodies.h"
#include "app/modes.h"
#include "colour/colour_sources.h"
#include "edit/enums.h"
#include "engine/engine.h"
#include "platform/error.h"
#include "video/test_clip.h"
#include "video/video_codec.h"
#include "video/video_export.h"
#include "video/video_track.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <unistd.h>

namespace k58::cli {

namespace {

// Set by the signal handler and read by the progress callback, so it must be atomic.
std::atomic<bool> interrupted{false};

// A signal handler may do very little, so this one only raises the flag; the export is stopped
// from the progress callback.
void onInterrupt(int) { interrupted = true; }

// The two paths after a mode's flag (the start-up code refuses an option in their place).
std::pair<std::string, std::string> operandsVideoModes(int index) {
    const auto& args = arguments();
    const std::string& flag = args[std::size_t(index)];
    const std::string a = args[std::size_t(index) + 1], b = args[std::size_t(index) + 2];
    // An empty path counts as a missing operand and gets the usage message for the flag.
    if (a.empty() || b.empty()) operandsUsageError(flag);
    return {a, b};
}

// The lowercase extension without its dot: "Clip.MP4" gives "mp4", and a name without an extension
// gives an empty string.
std::string lowerExtension(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    // tolower takes an unsigned char value; a negative char would be outside its range.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext.empty() ? ext : ext.substr(1);
}

double secondsSinceVideoModes(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void makeTestClipMode(int index) {
    const auto [still, clip] = operandsVideoModes(index);
    LogProfile log = LogProfile::none;
    if (auto text = value("--log")) {
        // The position of a name in this list is used as the enum's value, so the list must keep
        // the enum's order.
        const auto& names = EnumNames<LogProfile>::raw;
        const auto at = std::find_if(names.begin(), names.end(), [&](const char* n) { return *text == n; });
        if (at != names.end()) log = LogProfile(at - names.begin());
        else warn("--log \u201C" + *text + "\u201D names no log profile; writing plain sRGB values");
    }
    const auto start = std::chrono::steady_clock::now();
    double seconds = 2;
    if (auto text = value("--seconds")) {
        if (auto s = parseNumber(*text)) {
            // A number that is infinite, not a number or under 1/24 ends the run, while text that
            // is no number only warns and keeps 2 seconds.
            if (!std::isfinite(*s) || *s < 1.0 / 24) fail("--seconds needs a length of at least 1/24 of a second.");
            // Caps the clip at an hour: 5000 becomes 3600.
            seconds = std::min(*s, 3600.0);
        } else {
            warn("--seconds \u201C" + *text + "\u201D isn't a number of seconds; writing 2");
        }
    }
    const bool pan = !has("--static");
    try {
        VideoClip::makeTestClip(absolutePath(still), absolutePath(clip), log, seconds, pan);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    std::printf("wrote test clip in %.1fs\n", secondsSinceVideoModes(start));
}

void renderVideoMode(int index) {
    const auto [in, out] = operandsVideoModes(index);
    const std::filesystem::path source = absolutePath(in), target = absolutePath(out);
    if (!VideoClip::isVideo(source)) fail("\u201C" + source.filename().string() + "\u201D has no video.");

    // The codec: as named, else as the output's extension says (".mp4" is H.264), else ProRes 422.
    const std::string ext = lowerExtension(target);
    std::optional<VideoCodec> codec;
    if (auto text = value("--codec")) {
        codec = videoCodecFromRaw(*text);
        if (!codec) warn("--codec \u201C" + *text + "\u201D isn't prores422, prores4444, hevc or h264; writing ProRes 422");
    }
    if (!codec) codec = ext == "mp4" || ext == "m4v" ? VideoCodec::h264 : VideoCodec::prores422;
    // QuickTime holds every codec; MPEG-4 (".mp4", ".m4v") holds H.264.
    const std::string wants = fileExtension(*codec);
    // The extension must be the codec's own, except that a codec written as mp4 may also go into
    // .m4v or .mov. A target without an extension matches neither case and ends the run before any
    // rendering.
    if (ext != wants && !(wants == "mp4" && (ext == "m4v" || ext == "mov")))
        fail(std::string(title(*codec)) + " is written as a ." + wants + (wants == "mp4" ? " or .mov" : "") +
             " file, not \u201C" + target.filename().string() + "\u201D.");
    std::optional<int> longEdge;
    if (auto text = value("--long")) {
        if (auto n = parseInteger(*text)) {
            if (*n < 2) fail("--long needs a long edge of at least 2 pixels.");
            // The number is read as 64 bits, so it is capped before the cast; a huge value becomes
            // the largest int instead of wrapping round.
            longEdge = int(std::min<std::int64_t>(*n, std::numeric_limits<int>::max()));
        } else {
            warn("--long \u201C" + *text + "\u201D isn't a whole number of pixels; exporting at the clip's size");
        }
    }

    // The look readers below hold a reference to this object, so it has to be declared before the
    // engine that keeps one of them, and so outlive it.
    RunLooks looks;
    // Gives the settings reader at most one look, the one named by --look, or an empty list when
    // the option is absent or matches nothing.
    const LookReader filmLooks = [&looks]() -> std::vector<Look> {
        const auto id = value("--look");
        const std::optional<Look> look = id ? looks.look(*id) : std::nullopt;
        return look ? std::vector<Look>{*look} : std::vector<Look>{};
    };
    VideoExportJob job;
    job.source = source;
    job.to = target;
    job.codec = *codec;
    job.longEdge = longEdge;
    job.settings = cliSettings(filmLooks);
    try {
        // An empty id is treated like no id, so no lookup is made for it.
        if (job.settings.lookID && !job.settings.lookID->empty()) job.look = looks.look(*job.settings.lookID);
    } catch (const QuillfernError& e) {
        fail(e.what());
    }
    // A look id that matches no look grades the clip without a look, as the edit's own would.

    const auto start = std::chrono::steady_clock::now();
    ColourSources sources;
    // The engine's look lookup answers with nothing when reading fails, so an error in the look
    // library does not surface as an exception in the middle of a render.
    sources.look = [&looks](const std::string& id) -> std::optional<Look> {
        try {
            return looks.look(id);
        } catch (const QuillfernError&) {
            return std::nullopt;
        }
    };
    const Engine engine(std::move(sources));
    // Ctrl+C stops between frames and leaves nothing behind.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::stop_source stop;
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // Starts at -1 so that a terminal shows 0% at once. In the line-by-line form -1 / 10 is 0, so
    // the first line appears only when 10% is reached.
    int shown = -1;
    const auto progress = [&](double share) {
        // The handler's flag becomes a stop request only here, so an interrupt takes effect at the
        // next progress call.
        if (interrupted) stop.request_stop();
        const int percent = int(share * 100);
        if (terminal) {
            // The carriage return rewrites the same line, and the line is redrawn only when the
            // whole percentage changes.
            if (percent != shown) std::fprintf(stderr, "\rrendering video: %3d%%", percent);
            if (share >= 1) std::fputc('\n', stderr);
        } else if (percent / 10 != shown / 10) {
            // When stderr is not a terminal, a line is written once per ten percent, rounded down:
            // going from 39 to 47 prints 40%.
            std::fprintf(stderr, "rendering video: %d%%\n", percent / 10 * 10);
        }
        shown = percent;
    };
    VideoExportReport report;
    try {
        report = VideoClip::exportClip(job, engine, progress, stop.get_token());
    } catch (const std::exception& e) {
        // Ends the half-written progress line, if one was begun, so the error starts on a line of
        // its own.
        if (terminal && shown >= 0) std::fputc('\n', stderr);
        fail(e.what());
    }
    // A stop is reported in the result and not thrown, so it needs its own check after the try
    // block.
    if (report.stopped) {
        if (terminal) std::fputc('\n', stderr);
        fail("the video render was stopped; nothing was written.");
    }
    if (const std::string note = report.note(source.filename().string()); !note.empty()) warn(note);
    std::printf("rendered video in %.1fs\n", secondsSinceVideoModes(start));
}

}  // namespace k58::cli
