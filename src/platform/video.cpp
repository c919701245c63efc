#include "platform/video.h"

#include "platform/decode_limits.h"
#include "platform/error.h"
#include "platform/filters.h"
#include "platform/log.h"
#include "platform/parallel.h"
#include "platform/video_fields.h"
#include "platform/video_hdr.h"
#include "platform/video_rows.h"

#include "platform/ffmpeg_internal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace k58 {

namespace {

constexpr std::int64_t kMaxSide = decodeLimit::maxSide;
constexpr std::int64_t kMaxPixels = std::int64_t(decodeLimit::maxPixels);

constexpr std::string_view kMovieExtensions[] = {
    "3g2", "3gp", "asf", "avi", "dv",  "f4v", "flv", "m2t", "m2ts", "m2v", "m4v", "mj2", "mkv",
    "mov", "mp4", "mpeg", "mpg", "mts", "mxf", "ogv", "qt",  "ts",  "vob", "webm", "wmv",
};

double frameRate(const AVStream* st) {
    for (AVRational r : {st->avg_frame_rate, st->r_frame_rate})
        if (r.num > 0 && r.den > 0) return av_q2d(r);
    return 24;
}

// The names of the codecs a camera or an editor writes, by the tag QuickTime files carry;
// FFmpeg's codec for any other.
std::string codecName(const AVCodecParameters* par) {
    switch (par->codec_tag) {
        case MKTAG('a', 'p', '4', 'h'): return "ProRes 4444";
        case MKTAG('a', 'p', 'c', 'h'): return "ProRes 422 HQ";
        case MKTAG('a', 'p', 'c', 'n'): return "ProRes 422";
        case MKTAG('a', 'p', 'c', 's'): return "ProRes 422 LT";
        case MKTAG('a', 'v', 'c', '1'): return "H.264";
        case MKTAG('h', 'v', 'c', '1'): return "HEVC";
        default: break;
    }
    const AVCodecID id = par->codec_id;
    switch (id) {
        case AV_CODEC_ID_H264: return "H.264";
        case AV_CODEC_ID_HEVC: return "HEVC";
        case AV_CODEC_ID_PRORES: return "ProRes";
        case AV_CODEC_ID_MPEG4: return "MPEG-4";
        case AV_CODEC_ID_MPEG2VIDEO: return "MPEG-2";
        case AV_CODEC_ID_MJPEG: return "Motion JPEG";
        case AV_CODEC_ID_AV1: return "AV1";
        case AV_CODEC_ID_VP9: return "VP9";
        case AV_CODEC_ID_VP8: return "VP8";
        case AV_CODEC_ID_DNXHD: return "DNxHD";
        default: break;
    }
    std::string name = ffmpeg::lib().avcodec_get_name(id);
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string fpsText(double fps) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g fps", std::round(fps * 100) / 100);
    return buf;
}

Extent storedSize(const AVCodecParameters* par) {
    if (par->width <= 0 || par->height <= 0 || par->width > kMaxSide || par->height > kMaxSide ||
        std::int64_t(par->width) * par->height > kMaxPixels)
        return {};
    return {par->width, par->height};
}

int swsColourspace(AVColorSpace space, int height) {
    switch (space) {
        case AVCOL_SPC_BT709: return SWS_CS_ITU709;
        case AVCOL_SPC_FCC: return SWS_CS_FCC;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
        default: break;
    }
    // Untagged clips follow the usual convention: HD matrices above standard definition.
    return height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
}

bool fullRangeFormat(AVPixelFormat f) {
    return f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P ||
           f == AV_PIX_FMT_YUVJ440P || f == AV_PIX_FMT_YUVJ411P;
}

// The luma weights of red and blue of a frame's matrix; untagged frames follow the usual
// convention (HD matrices above standard definition).
std::pair<float, float> lumaWeights(AVColorSpace space, int height) {
    switch (space) {
        case AVCOL_SPC_BT709: return {0.2126f, 0.0722f};
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return {0.299f, 0.114f};
        case AVCOL_SPC_SMPTE240M: return {0.212f, 0.087f};
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return {0.2627f, 0.0593f};
        case AVCOL_SPC_FCC: return {0.30f, 0.11f};
        default: break;
    }
    return height > 576 ? std::pair{0.2126f, 0.0722f} : std::pair{0.299f, 0.114f};
}

// Planar Y'CbCr of 8 to 16 bits (little-endian) as 16-bit R'G'B'A, a row at a time: chroma
// interpolated across (sited with the left sample) and, for 4:2:0, down between its rows.
class PlanarRows {
public:
    // None for any other layout.
    static std::optional<PlanarRows> of(const AVFrame* frame) {
        const AVPixelFormat format = AVPixelFormat(frame->format);
        const AVPixFmtDescriptor* d = ffmpeg::lib().av_pix_fmt_desc_get(format);
        if (!d || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                               AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_FLOAT)) ||
            !(d->flags & AV_PIX_FMT_FLAG_PLANAR) || d->nb_components < 3)
            return std::nullopt;
        const int bits = d->comp[0].depth;
        for (int c = 0; c < 3; ++c)
            if (d->comp[c].plane != c || d->comp[c].depth != bits || d->comp[c].offset != 0 || d->comp[c].shift != 0 ||
                d->comp[c].step != (bits > 8 ? 2 : 1))
                return std::nullopt;
        if (bits < 8 || bits > 16 || d->log2_chroma_w > 1 || d->log2_chroma_h > 1) return std::nullopt;
        PlanarRows r;
        r.frame_ = frame;
        r.bits_ = bits;
        r.alpha_ = (d->flags & AV_PIX_FMT_FLAG_ALPHA) && d->nb_components == 4 && d->comp[3].plane == 3;
        r.w_ = frame->width;
        r.sx_ = d->log2_chroma_w;
        r.sy_ = d->log2_chroma_h;
        r.cw_ = (frame->width + r.sx_) >> r.sx_;
        r.ch_ = (frame->height + r.sy_) >> r.sy_;
        const bool full = frame->color_range == AVCOL_RANGE_JPEG || fullRangeFormat(format);
        const float maxCode = float((1 << bits) - 1), scale = float(1 << (bits - 8));
        videorows::FromYcbcr& k = r.k_;
        k.maxCode = maxCode;
        k.yMul = full ? 1 / maxCode : 1 / (219 * scale);
        k.yAdd = full ? 0 : 16 * scale;
        k.cMul = full ? 1 / maxCode : 1 / (224 * scale);
        k.cAdd = full ? float(1 << (bits - 1)) : 128 * scale;
        const std::pair<float, float> weights = lumaWeights(frame->colorspace, frame->height);
        k.kr = weights.first;
        k.kb = weights.second;
        k.kg = 1 - k.kr - k.kb;
        k.rCr = 2 * (1 - k.kr);
        k.bCb = 2 * (1 - k.kb);
        return r;
    }

    bool hasAlpha() const { return alpha_; }

    // Row y into `out` (four samples a pixel); `chroma` is the caller's room for the row's chroma.
    void row(int y, std::uint16_t* out, std::vector<float>& chroma) const {
        if (bits_ > 8) rowOf<std::uint16_t>(y, out, chroma);
        else rowOf<std::uint8_t>(y, out, chroma);
    }

private:
    template <class Sample>
    const Sample* line(int plane, int y) const {
        return reinterpret_cast<const Sample*>(frame_->data[plane] + std::ptrdiff_t(y) * frame_->linesize[plane]);
    }

    template <class Sample>
    void rowOf(int y, std::uint16_t* out, std::vector<float>& chroma) const {
        // The chroma rows this row lies between, and how far towards the second.
        int c0 = y, c1 = y;
        float f = 0;
        if (sy_) {
            const float at = (float(y) + 0.5f) * 0.5f - 0.5f;
            c0 = std::clamp(int(std::floor(at)), 0, ch_ - 1);
            c1 = std::min(c0 + 1, ch_ - 1);
            f = std::clamp(at - float(c0), 0.0f, 1.0f);
        }
        chroma.resize(std::size_t(2 * cw_ + (sx_ ? 2 * w_ : 0)));
        float* cbRow = chroma.data();
        float* crRow = cbRow + cw_;
        for (int plane = 1; plane <= 2; ++plane) {
            const Sample* a = line<Sample>(plane, c0);
            const Sample* b = line<Sample>(plane, c1);
            float* into = plane == 1 ? cbRow : crRow;
            videorows::chromaBetween(a, b, cw_, f, into);
        }
        // Chroma at every pixel: between the two samples either side of an odd pixel.
        const float* cbAt = cbRow;
        const float* crAt = crRow;
        if (sx_) {
            float* cbFull = crRow + cw_;
            float* crFull = cbFull + w_;
            videorows::chromaAcross(cbRow, cw_, w_, cbFull);
            videorows::chromaAcross(crRow, cw_, w_, crFull);
            cbAt = cbFull;
            crAt = crFull;
        }
        videorows::toRgba16(line<Sample>(0, y), cbAt, crAt, alpha_ ? line<Sample>(3, y) : nullptr, w_, k_, out);
    }

    const AVFrame* frame_ = nullptr;
    int bits_ = 8, w_ = 0, sx_ = 0, sy_ = 0, cw_ = 0, ch_ = 0;
    bool alpha_ = false;
    videorows::FromYcbcr k_;
};

// Decodes from the keyframe at or before `target` (in stream ticks) and keeps the last frame
// whose time is at or before it; the first frame when every frame is later.
ffmpeg::FramePtr frameAt(AVFormatContext* fmt, AVCodecContext* codec, int index, std::int64_t target, std::int64_t start) {
    ffmpeg::PacketPtr packet(ffmpeg::lib().av_packet_alloc());
    ffmpeg::FramePtr decoded(ffmpeg::lib().av_frame_alloc());
    ffmpeg::FramePtr best;
    if (!packet || !decoded) return nullptr;
    bool fromStart = target <= start;
    if (fromStart || ffmpeg::lib().av_seek_frame(fmt, index, target, AVSEEK_FLAG_BACKWARD) < 0) {
        ffmpeg::seekToStart(fmt, index, start);
        fromStart = true;
    }
    ffmpeg::lib().avcodec_flush_buffers(codec);

    enum class Step { more, done, restart };
    // Takes every frame the decoder has ready.
    auto drain = [&]() -> Step {
        while (ffmpeg::lib().avcodec_receive_frame(codec, decoded.get()) >= 0) {
            std::int64_t ts = decoded->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE) ts = decoded->pts;
            if (best && ts != AV_NOPTS_VALUE && ts > target) return Step::done;
            // The seek landed past the time asked for: decode again from the start.
            if (!best && !fromStart && ts != AV_NOPTS_VALUE && ts > target) return Step::restart;
            if (!best) best.reset(ffmpeg::lib().av_frame_alloc());
            if (!best) return Step::done;
            ffmpeg::lib().av_frame_unref(best.get());
            ffmpeg::lib().av_frame_move_ref(best.get(), decoded.get());
            if (ts != AV_NOPTS_VALUE && ts > target) return Step::done;  // every frame is later
        }
        return Step::more;
    };

    for (;;) {
        const int read = ffmpeg::lib().av_read_frame(fmt, packet.get());
        if (read < 0) {
            // Nothing decoded from where the seek landed (no key frame after it): from the start.
            ffmpeg::lib().avcodec_send_packet(codec, nullptr);
            if (drain() == Step::done || best || fromStart) break;
            fromStart = true;
            ffmpeg::seekToStart(fmt, index, start);
            ffmpeg::lib().avcodec_flush_buffers(codec);
            continue;
        }
        if (packet->stream_index != index) {
            ffmpeg::lib().av_packet_unref(packet.get());
            continue;
        }
        // A damaged packet is skipped; the frames around it may still decode.
        ffmpeg::lib().avcodec_send_packet(codec, packet.get());
        ffmpeg::lib().av_packet_unref(packet.get());
        const Step step = drain();
        if (step == Step::done) return best;
        if (step == Step::restart) {
            fromStart = true;
            ffmpeg::seekToStart(fmt, index, start);
            ffmpeg::lib().avcodec_flush_buffers(codec);
        }
    }
    return best;
}

// The frame with its fields unwoven (video_fields.h) when the decoder marks it interlaced and
// each of its components has a plane of its own; null when it is read as it stands.
ffmpeg::FramePtr unwoven(const AVFrame* frame) {
#ifdef AV_FRAME_FLAG_INTERLACED
    const bool interlaced = (frame->flags & AV_FRAME_FLAG_INTERLACED) != 0;
    const bool topFirst = (frame->flags & AV_FRAME_FLAG_TOP_FIELD_FIRST) != 0;
#else
    const bool interlaced = frame->interlaced_frame != 0;
    const bool topFirst = frame->top_field_first != 0;
#endif
    if (!interlaced || frame->height < 4) return nullptr;
    const AVPixFmtDescriptor* d = ffmpeg::lib().av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    constexpr auto kNot = AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_BE;
    if (!d || (d->flags & kNot) || !(d->flags & AV_PIX_FMT_FLAG_PLANAR) || d->nb_components < 1) return nullptr;
    const int bits = d->comp[0].depth;
    if (bits < 8 || bits > 16) return nullptr;
    for (int c = 0; c < d->nb_components; ++c)
        if (d->comp[c].plane != c || d->comp[c].depth != bits || d->comp[c].offset != 0 || d->comp[c].shift != 0 ||
            d->comp[c].step != (bits > 8 ? 2 : 1))
            return nullptr;
    ffmpeg::FramePtr out(ffmpeg::lib().av_frame_alloc());
    if (!out) return nullptr;
    out->format = frame->format;
    out->width = frame->width;
    out->height = frame->height;
    if (ffmpeg::lib().av_frame_get_buffer(out.get(), 0) < 0) return nullptr;
    out->color_range = frame->color_range;
    out->colorspace = frame->colorspace;
    out->color_primaries = frame->color_primaries;
    out->color_trc = frame->color_trc;
    out->sample_aspect_ratio = frame->sample_aspect_ratio;
    const int later = topFirst ? 1 : 0;
    constexpr int kBand = 64;
    const int bands = (frame->height + kBand - 1) / kBand;
    parallelFor(std::size_t(d->nb_components) * std::size_t(bands), [&](std::size_t task) {
        const int c = int(task / std::size_t(bands)), band = int(task % std::size_t(bands));
        const bool chroma = c == 1 || c == 2;
        const int w = chroma ? -((-frame->width) >> d->log2_chroma_w) : frame->width;
        const int h = chroma ? -((-frame->height) >> d->log2_chroma_h) : frame->height;
        const int y0 = band * kBand, y1 = std::min(h, y0 + kBand);
        if (y0 >= h) return;
        if (bits > 8)
            videofields::unweave(reinterpret_cast<const std::uint16_t*>(frame->data[c]), frame->linesize[c],
                                 reinterpret_cast<std::uint16_t*>(out->data[c]), out->linesize[c], w, h, later, bits, y0, y1);
        else
            videofields::unweave(frame->data[c], frame->linesize[c], out->data[c], out->linesize[c], w, h, later, y0, y1);
    });
    return out;
}

}  // namespace

// The decoded frame as an upright working-space image, or an empty image when it cannot be
// converted.
Image ffmpeg::workingImage(const AVFrame* frame, Upright upright, bool* overCodes) {
    const int turns = upright.turns;
    const bool mirrored = upright.mirrored;
    const bool keepCodes = overCodes && *overCodes;
    if (overCodes) *overCodes = false;
    const AVPixelFormat format = AVPixelFormat(frame->format);
    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || std::int64_t(w) * h > kMaxPixels) return {};
    const ffmpeg::FramePtr fields = unwoven(frame);
    if (fields) frame = fields.get();
    const std::optional<PlanarRows> planar = PlanarRows::of(frame);
    // Any other layout through swscale, on this thread, whole; planar frames go a row at a
    // time, straight from the frame's planes.
    std::vector<std::uint16_t> rgba;
    if (!planar) {
        rgba.resize(std::size_t(w) * std::size_t(h) * 4);
        ffmpeg::ScalerPtr sws(ffmpeg::lib().sws_getContext(w, h, format, w, h, AV_PIX_FMT_RGBA64,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
        if (!sws) return {};
        const AVPixFmtDescriptor* desc = ffmpeg::lib().av_pix_fmt_desc_get(format);
        if (desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB)) {
            const int srcRange = (frame->color_range == AVCOL_RANGE_JPEG || fullRangeFormat(format)) ? 1 : 0;
            const int* const source = ffmpeg::lib().sws_getCoefficients(swsColourspace(frame->colorspace, h));
            ffmpeg::lib().sws_setColorspaceDetails(sws.get(), source, srcRange, ffmpeg::lib().sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                                     1 << 16);
        }
        std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(rgba.data()), nullptr, nullptr, nullptr};
        int dstStride[4] = {w * 8, 0, 0, 0};
        if (ffmpeg::lib().sws_scale(sws.get(), frame->data, frame->linesize, 0, h, dst, dstStride) != h) return {};
    }

    const bool swap = turns % 2 != 0;
    const Extent out = swap ? Extent{h, w} : Extent{w, h};
    Image image = Image::uninitialised(out);
    float* px = image.mutableData();
    const videohdr::Signal hdr = videohdr::signalOf(frame->color_trc);
    const float* const lin = hdr == videohdr::Signal::none ? videorows::codeLinear() : videohdr::linearTable(hdr).data();
    const bool opaque = planar && !planar->hasAlpha();
    const bool codes = keepCodes && turns == 0 && !mirrored && opaque && hdr == videohdr::Signal::none;
    // Bands of rows, each with its own room for one converted row.
    constexpr int kBand = 8;
    parallelFor(std::size_t((h + kBand - 1) / kBand), [&](std::size_t band) {
        std::vector<std::uint16_t> converted(planar ? std::size_t(w) * 4 : 0);
        std::vector<float> chroma;
        for (int y = int(band) * kBand, y1 = std::min(h, y + kBand); y < y1; ++y) {
            const std::uint16_t* s = rgba.data() + std::size_t(y) * std::size_t(w) * 4;
            if (planar) {
                planar->row(y, converted.data(), chroma);
                s = converted.data();
            }
            if (codes) {
                videorows::opaqueCodes(s, w, px + std::size_t(y) * std::size_t(w) * 4);
                continue;
            }
            if (turns == 0 && !mirrored && opaque) {
                // Alpha 1 everywhere: the products by it change nothing.
                videorows::opaqueLinear(s, w, lin, px + std::size_t(y) * std::size_t(w) * 4);
                videohdr::toWorking(px + std::size_t(y) * std::size_t(w) * 4, std::size_t(w), hdr);
                continue;
            }
            if (turns == 0 && !mirrored) {
                float* d = px + std::size_t(y) * std::size_t(w) * 4;
                for (int x = 0; x < w; ++x, s += 4, d += 4) {
                    const float a = float(s[3]) / 65535.0f;
                    d[0] = lin[s[0]] * a;
                    d[1] = lin[s[1]] * a;
                    d[2] = lin[s[2]] * a;
                    d[3] = a;
                }
                videohdr::toWorking(px + std::size_t(y) * std::size_t(w) * 4, std::size_t(w), hdr);
                continue;
            }
            // Stored pixel (x, y) lands where the mirror and `turns` quarter turns clockwise take it.
            for (int x = 0; x < w; ++x, s += 4) {
                int ox = mirrored ? w - 1 - x : x, oy = y;
                switch (turns) {
                    case 1: oy = ox; ox = h - 1 - y; break;
                    case 2: ox = w - 1 - ox; oy = h - 1 - y; break;
                    case 3: oy = w - 1 - ox; ox = y; break;
                    default: break;
                }
                float* d = px + (std::size_t(oy) * std::size_t(out.width) + std::size_t(ox)) * 4;
                const float a = float(s[3]) / 65535.0f;
                d[0] = lin[s[0]] * a;
                d[1] = lin[s[1]] * a;
                d[2] = lin[s[2]] * a;
                d[3] = a;
                if (hdr != videohdr::Signal::none) videohdr::toWorking(d, 1, hdr);
            }
        }
    });
    if (!codes) return image;
    *overCodes = true;
    return image.applied([](float* rgba, std::size_t count) { videorows::codesLinearised(rgba, count); });
}

std::uint64_t Video::frameWorkBytes(Extent size) {
    return std::uint64_t(std::max<std::int64_t>(size.pixelCount(), 0)) * 16 * 6 + (std::uint64_t(64) << 20);
}

bool Video::isVideo(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return std::find(std::begin(kMovieExtensions), std::end(kMovieExtensions), ext) != std::end(kMovieExtensions);
}

ClipInfo Video::info(const std::filesystem::path& path) {
    ClipInfo info;
    ffmpeg::FormatPtr fmt = ffmpeg::openClip(path);
    if (!fmt) return info;
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) info.duration = double(fmt->duration) / AV_TIME_BASE;
    const int index = ffmpeg::videoStream(fmt.get());
    if (index < 0) return info;
    const AVStream* st = fmt->streams[index];
    if (info.duration == 0 && st->duration != AV_NOPTS_VALUE && st->duration > 0)
        info.duration = double(st->duration) * av_q2d(st->time_base);
    info.fps = frameRate(st);
    const Extent stored = storedSize(st->codecpar);
    const int turns = ffmpeg::upright(st).turns;
    info.pixelSize = ffmpeg::shownExtent(turns % 2 != 0 ? Extent{stored.height, stored.width} : stored, turns, ffmpeg::pixelAspect(st));

    info.summary = codecName(st->codecpar);
    if (!info.pixelSize.empty())
        info.summary += " · " + std::to_string(info.pixelSize.width) + "×" + std::to_string(info.pixelSize.height);
    info.summary += " · " + fpsText(info.fps);
    const long whole = long(std::floor(info.duration));
    char length[32];
    std::snprintf(length, sizeof length, "%ld:%02ld", whole / 60, whole % 60);
    info.summary += std::string(" · ") + length;
    return info;
}

Image Video::frame(const std::filesystem::path& path, double time, std::optional<int> maxLongEdge) {
    const auto fail = [&]() -> QuillfernError {
        return QuillfernError("K-58 can't read a frame of \u201C" + path.filename().string() + "\u201D.");
    };
    bool tooLarge = false;
    ffmpeg::FormatPtr fmt = ffmpeg::openClip(path, &tooLarge);
    if (tooLarge) decodeLimit::throwTooLarge(path);
    if (!fmt) throw fail();
    const int index = ffmpeg::videoStream(fmt.get());
    if (index < 0) throw fail();
    AVStream* st = fmt->streams[index];
    if (storedSize(st->codecpar).empty()) throw fail();
    ffmpeg::CodecPtr codec = ffmpeg::openDecoder(st);
    if (!codec) throw fail();

    // Times before the start read the first frame; past the end, the last.
    if (!(time > 0)) time = 0;
    time = std::min(time, 1e7);
    const std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    const std::int64_t target =
        start + ffmpeg::lib().av_rescale_q(std::llround(time * 1e6), AVRational{1, 1000000}, st->time_base);

    ffmpeg::FramePtr picked = frameAt(fmt.get(), codec.get(), index, target, start);
    if (!picked) throw fail();
    if (debugLogging()) {
        const AVPixFmtDescriptor* d = ffmpeg::lib().av_pix_fmt_desc_get(AVPixelFormat(picked->format));
        debugLine("still frame space: matrix " + std::to_string(int(picked->colorspace)) + ", range " +
                  std::to_string(int(picked->color_range)) + ", " + std::to_string(d ? d->comp[0].depth : 0) +
                  " bits per component");
    }
    const ffmpeg::Upright upright = ffmpeg::upright(st);
    Image image = ffmpeg::workingImage(picked.get(), upright);
    if (image.empty()) throw fail();
    Extent shown = ffmpeg::shownExtent(image.extent(), upright.turns, ffmpeg::pixelAspect(st));
    if (maxLongEdge && *maxLongEdge >= 1 && *maxLongEdge < shown.longEdge()) shown = fitLongEdge(shown, *maxLongEdge);
    if (shown != image.extent()) image = resampleLanczos(image, shown);
    return image;
}

}  // namespace k58
