#include "platform/ffmpeg_internal.h"

#include "platform/decode_limits.h"
#include "platform/log.h"
#include "platform/memory_budget.h"
#include "platform/parallel.h"
#include "platform/video.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace k58::ffmpeg {

namespace {

constexpr const char* kMovieDemuxers =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,mpegvideo,mxf,flv,asf,ogg,dv";

void logFFmpeg(void* context, int level, const char* format, va_list args) {
    if (level > ffmpeg::lib().av_log_get_level()) return;
    char line[1024];
    int prefix = 1;
    ffmpeg::lib().av_log_format_line2(context, level, format, args, line, sizeof line, &prefix);
    debugLine(std::string("FFmpeg: ") + line);
}

// A whole frame at work beside its decoder's: its 16-bit copy and what grading it holds.
std::uint64_t conversionBytes(const AVCodecParameters* par) {
    return std::uint64_t(par->width) * std::uint64_t(par->height) * 8 + Video::frameWorkBytes({par->width, par->height});
}

// One frame as the decoder holds it; before its pixel format is known, the largest kind
// (four 16-bit samples a pixel).
std::uint64_t decodedFrameBytes(const AVCodecParameters* par) {
    if (par->format >= 0) {
        const int bytes = ffmpeg::lib().av_image_get_buffer_size(AVPixelFormat(par->format), par->width, par->height, 1);
        if (bytes > 0) return std::uint64_t(bytes);
    }
    return std::uint64_t(par->width) * std::uint64_t(par->height) * 8;
}

// Whether a picture track (not a cover picture) declares a frame that does not fit.
bool anyFrameTooLarge(const AVFormatContext* fmt) {
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            st->codecpar->width > 0 && st->codecpar->height > 0 && !frameFits(st->codecpar))
            return true;
    }
    return false;
}

}  // namespace

bool frameFits(const AVCodecParameters* par) {
    if (par->width <= 0 || par->height <= 0 || par->width > decodeLimit::maxSide || par->height > decodeLimit::maxSide ||
        std::uint64_t(par->width) * std::uint64_t(par->height) > decodeLimit::maxPixels)
        return false;
    return fitsMemoryBudget(conversionBytes(par) + 2 * decodedFrameBytes(par));
}

void quietLibraries() {
    // FFmpeg's own lines would only repeat, less readably, what our sentence says.
    static std::once_flag once;
    std::call_once(once, [] {
        ffmpeg::lib().av_log_set_level(debugLogging() ? AV_LOG_WARNING : AV_LOG_QUIET);
        ffmpeg::lib().av_log_set_callback(logFFmpeg);
    });
}

FormatPtr openClip(const std::filesystem::path& path, bool* tooLarge) {
    quietLibraries();
    if (tooLarge) *tooLarge = false;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec || !std::filesystem::is_regular_file(absolute, ec)) return nullptr;
    AVDictionary* options = nullptr;
    ffmpeg::lib().av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = ffmpeg::lib().avformat_alloc_context();
    if (!raw) {
        ffmpeg::lib().av_dict_free(&options);
        return nullptr;
    }
    // Only the demuxers of movie containers read what a file holds: a photo or any other file
    // given a movie's name is refused instead of probed by every reader FFmpeg has.
    raw->format_whitelist = ffmpeg::lib().av_strdup(kMovieDemuxers);
    const std::string url = "file:" + absolute.string();
    const int opened = ffmpeg::lib().avformat_open_input(&raw, url.c_str(), nullptr, &options);
    ffmpeg::lib().av_dict_free(&options);
    if (opened < 0) return nullptr;
    FormatPtr fmt(raw);
    // Learning the rest of the facts decodes a frame: a frame too large is refused before.
    const auto refused = [&] {
        if (!anyFrameTooLarge(fmt.get())) return false;
        if (tooLarge) *tooLarge = true;
        return true;
    };
    if (refused()) return nullptr;
    if (ffmpeg::lib().avformat_find_stream_info(fmt.get(), nullptr) < 0 || refused()) return nullptr;
    return fmt;
}

int videoStream(const AVFormatContext* fmt) {
    // The first track a player shows: a QuickTime track that is not enabled (a proxy, a
    // depth map) is passed over, as players pass it over, while another is enabled.
    int first = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        if (st->disposition & AV_DISPOSITION_DEFAULT) return int(i);
        if (first < 0) first = int(i);
    }
    return first;
}

int audioStream(const AVFormatContext* fmt) {
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return int(i);
    return -1;
}

Upright upright(const AVStream* st) {
    const std::uint8_t* stored = ffmpeg::lib().av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!stored) return {};
    std::int32_t matrix[9];
    std::memcpy(matrix, stored, sizeof matrix);
    // A matrix that mirrors is a mirror left to right followed by a rotation: taking the mirror
    // off its first row leaves the rotation (read as one alone, a mirror would pass for a turn).
    Upright out;
    out.mirrored = std::int64_t(matrix[0]) * matrix[4] - std::int64_t(matrix[1]) * matrix[3] < 0;
    if (out.mirrored) {
        for (const int i : {0, 1}) matrix[i] = matrix[i] == INT32_MIN ? INT32_MAX : -matrix[i];
    }
    const double anticlockwise = ffmpeg::lib().av_display_rotation_get(matrix);
    if (!std::isfinite(anticlockwise)) return {};
    const long turns = std::lround(-anticlockwise / 90.0) % 4;
    out.turns = int(turns < 0 ? turns + 4 : turns);
    return out;
}

void seekToStart(AVFormatContext* fmt, int index, std::int64_t start) {
    if (ffmpeg::lib().avformat_seek_file(fmt, -1, INT64_MIN, INT64_MIN, INT64_MIN, 0) < 0)
        ffmpeg::lib().av_seek_frame(fmt, index, start, AVSEEK_FLAG_BACKWARD);
}

double pixelAspect(const AVStream* st) {
    AVRational sar = st->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) sar = st->codecpar->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) return 1;
    const double ratio = double(sar.num) / sar.den;
    return ratio >= 0.25 && ratio <= 4 ? ratio : 1;
}

Extent shownExtent(Extent upright, int turns, double aspect) {
    if (aspect == 1 || upright.empty()) return upright;
    int& stretched = turns % 2 != 0 ? upright.height : upright.width;
    stretched = std::max(1, int(std::lround(stretched * aspect)));
    return upright;
}

CodecPtr openDecoder(const AVStream* st, std::uint64_t framesBytes) {
    const AVCodec* decoder = ffmpeg::lib().avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder) return nullptr;
    CodecPtr codec(ffmpeg::lib().avcodec_alloc_context3(decoder));
    if (!codec || ffmpeg::lib().avcodec_parameters_to_context(codec.get(), st->codecpar) < 0) return nullptr;
    codec->pkt_timebase = st->time_base;
    codec->thread_count = 0;
    // Each decoding thread holds a frame of its own: no more of them than the memory holds.
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->codecpar->width > 0 && st->codecpar->height > 0) {
        const std::uint64_t budget = memoryBudget(), frame = std::max<std::uint64_t>(decodedFrameBytes(st->codecpar), 1);
        const std::uint64_t left = budget > conversionBytes(st->codecpar) ? budget - conversionBytes(st->codecpar) : 0;
        const std::uint64_t fit = left / frame > 1 ? left / frame - 1 : 1;
        const auto cores = unsigned(usableCores());
        if (fit < cores + 1) codec->thread_count = int(fit);
        if (framesBytes > 0) {
            const int within = int(std::clamp<std::uint64_t>(framesBytes / frame, 1, cores + 1));
            if (codec->thread_count == 0 || codec->thread_count > within) codec->thread_count = within;
        }
    }
    if (ffmpeg::lib().avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;
    return codec;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg::lib().av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace k58::ffmpeg
