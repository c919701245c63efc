#include "video/video_track.h"

#include "edit/edit_settings.h"
#include "edit/photo_url.h"
#include "engine/render_ops.h"
#include "platform/error.h"
#include "platform/filters.h"
#include "platform/video.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace k58 {

namespace VideoClip {

bool isVideo(const std::filesystem::path& file) { return Video::isVideo(file); }

std::string codecName(const std::string& fourcc) {
    struct Row {
        const char* tag;
        const char* name;
    };
    static constexpr Row rows[] = {{"ap4h", "ProRes 4444"}, {"apch", "ProRes 422 HQ"}, {"apcn", "ProRes 422"},
                                   {"apcs", "ProRes 422 LT"}, {"avc1", "H.264"},        {"hvc1", "HEVC"}};
    for (const Row& r : rows)
        if (fourcc == r.tag) return r.name;
    return "Video";
}

int orientation(int quarterTurns) {
    switch (((quarterTurns % 4) + 4) % 4) {
        case 1: return 6;
        case 2: return 3;
        case 3: return 8;
        default: return 1;
    }
}

namespace {

// The reader of a clip whose frames can be decoded; none for one too large to decode.
std::unique_ptr<VideoReader> readerOf(const std::filesystem::path& file) {
    try {
        return VideoReader::open(file);
    } catch (const QuillfernError&) {
        return nullptr;
    }
}

}  // namespace

std::optional<VideoTrack> track(const std::filesystem::path& file) {
    auto reader = readerOf(file);
    if (!reader) return std::nullopt;
    VideoTrack t;
    t.file = file;
    t.facts = reader->facts();
    t.size = t.facts.size;
    t.orientation = orientation(t.facts.quarterTurns);
    t.fps = t.facts.frameRate.valid() ? t.facts.frameRate.value() : 24;
    t.duration = t.facts.duration;
    t.codec = codecName(t.facts.fourcc);
    if (!t.facts.transfer.empty()) t.transfer = t.facts.transfer;
    return t;
}

SourceInfo info(const QUrl& url) { return SourceInfo::read(fileOnly(url)); }

Image frame(const std::filesystem::path& file, double time, std::optional<int> maxLongEdge) {
    return Video::frame(file, time, maxLongEdge);
}

std::vector<QImage> thumbnails(const std::filesystem::path& file, int count, double height) {
    std::vector<QImage> out;
    if (count <= 0 || !(height >= 1)) return out;
    const auto t = track(file);
    if (!t || !(t->duration > 0) || t->size.empty()) return out;
    auto reader = readerOf(file);
    if (!reader) return out;
    // No wider than three times the height, no higher than asked.
    const double scale = std::min({height / t->size.height, 3 * height / t->size.width, 1.0});
    const Extent size{std::max(1, int(std::lround(t->size.width * scale))),
                      std::max(1, int(std::lround(t->size.height * scale)))};
    for (int i = 0; i < count; ++i) {
        reader->seek(t->duration * (i + 0.5) / count);
        const auto f = reader->next();
        if (!f) continue;
        Image picture = f->picture();
        if (picture.empty()) continue;
        if (picture.extent() != size) picture = resampleLanczos(picture, size);
        if (auto shown = Offscreen::render(picture)) out.push_back(std::move(*shown));
    }
    return out;
}

std::string timecode(double seconds, std::optional<double> fps) {
    if (!std::isfinite(seconds)) return "0:00";
    const double s = std::max(seconds, 0.0);
    const double wholeSeconds = std::floor(std::min(s, 9e15));
    const long long whole = static_cast<long long>(wholeSeconds);
    char text[64];
    if (fps && std::isfinite(*fps)) {
        const double frames = (s - wholeSeconds) * *fps;
        const long long f = std::isfinite(frames) ? static_cast<long long>(std::clamp(frames, -1e15, 1e15)) : 0;
        std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", whole / 60, whole % 60, f);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

LogProfile suggestedProfile(const std::optional<std::string>& transfer) {
    if (!transfer) return LogProfile::none;
    std::string lower = *transfer;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("applelog") != std::string::npos || lower.find("apple_log") != std::string::npos
               ? LogProfile::appleLog
               : LogProfile::none;
}

LogProfile suggestedProfile(const std::filesystem::path& file) {
    const auto t = track(file);
    return t ? suggestedProfile(t->transfer) : LogProfile::none;
}

std::optional<TimeRange> trimRange(const EditSettings& settings, double duration) {
    if (!std::isfinite(duration)) return std::nullopt;
    double start = settings.trimStart > 0 ? settings.trimStart : 0;  // NaN too
    if (start > duration) start = duration;
    const double end = settings.trimEnd > 0 ? std::min(settings.trimEnd, duration) : duration;
    // A selection of 0.05 s, give or take the rounding of its ends, keeps nothing.
    if (!(end - start > 0.05 + 1e-9)) return std::nullopt;
    if (!(start > 0.001 || end < duration - 0.001)) return std::nullopt;
    // Times of the platform's timescale of 600 ticks a second.
    return TimeRange{std::round(start * 600) / 600, std::round(end * 600) / 600};
}

}  // namespace VideoClip

}  // namespace k58
