#include "platform/video_writer.h"

#include "platform/error.h"
#include "platform/ffmpeg_internal.h"
#include "platform/log.h"
#include "platform/parallel.h"
#include "platform/partial_output.h"
#include "platform/uuid.h"
#include "platform/video_rows.h"

extern "C" {
#include <libavutil/timecode.h>
}

#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace k58 {

namespace fs = std::filesystem;

namespace {

struct EncoderChoice {
    const char* name;
    AVPixelFormat format;
    int proresProfile;  // the ProRes profile number (both encoders count alike); −1 for the others
};

EncoderChoice encoderOf(VideoEncoding e) {
    switch (e) {
        // prores_ks searches each slice's quantiser for its rate, which took more processor time
        // than the whole grade; this one is a third of its cost and comes back closer to the frame.
        case VideoEncoding::prores422: return {"prores_aw", AV_PIX_FMT_YUV422P10LE, 2};
        case VideoEncoding::prores422HQ: return {"prores_ks", AV_PIX_FMT_YUV422P10LE, 3};
        case VideoEncoding::prores4444: return {"prores_ks", AV_PIX_FMT_YUV444P10LE, 4};
        case VideoEncoding::hevc: return {"libx265", AV_PIX_FMT_YUV420P10LE, -1};
        case VideoEncoding::h264: return {"libx264", AV_PIX_FMT_YUV420P, -1};
    }
    return {"prores_ks", AV_PIX_FMT_YUV422P10LE, 3};
}

const char* encodingTitle(VideoEncoding e) {
    switch (e) {
        case VideoEncoding::prores422: return "ProRes 422";
        case VideoEncoding::prores422HQ: return "ProRes 422 HQ";
        case VideoEncoding::prores4444: return "ProRes 4444";
        case VideoEncoding::hevc: return "HEVC";
        case VideoEncoding::h264: return "H.264";
    }
    return "ProRes";
}

// The luma weights of red and blue of a matrix (H.273 numbering).
struct LumaWeights {
    float kr, kb;
};
LumaWeights lumaWeightsVideoWriter(int matrix) {
    switch (matrix) {
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return {0.299f, 0.114f};
        case AVCOL_SPC_SMPTE240M: return {0.212f, 0.087f};
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return {0.2627f, 0.0593f};
        default: return {0.2126f, 0.0722f};
    }
}

// The sRGB curve, sampled finely enough that interpolating between samples stays within a
// small fraction of a 16-bit code everywhere (the curve bends most near its linear toe).
constexpr int kCurveSteps = 16384;

const std::vector<float>& srgbCurve() {
    static const std::vector<float> curve = [] {
        std::vector<float> c(kCurveSteps + 2);
        for (int i = 0; i <= kCurveSteps; ++i) {
            const double v = double(i) / kCurveSteps;
            c[std::size_t(i)] = float(v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
        }
        c[kCurveSteps + 1] = c[kCurveSteps];
        return c;
    }();
    return curve;
}

// How the encoder's planes are laid out: bits per sample, and chroma halved across (sx) and
// down (sy).
struct PlaneLayout {
    int bits = 8;
    int sx = 1;
    int sy = 1;
};
PlaneLayout planeLayout(AVPixelFormat f) {
    switch (f) {
        case AV_PIX_FMT_YUV420P10LE: return {10, 1, 1};
        case AV_PIX_FMT_YUV422P10LE: return {10, 1, 0};
        case AV_PIX_FMT_YUV444P10LE: return {10, 0, 0};
        default: return {8, 1, 1};
    }
}

// Display-encoded R', G' and B' planes (0…1) of rows [y0, y1) into the frame's Y'CbCr planes,
// chroma filtered [1 2 1] across (sited with the left sample) and averaged down.
template <class Sample>
void packRows(AVFrame* frame, int y0, int y1, const float* const rgb[3], const PlaneLayout& L, LumaWeights k, bool full,
              float* cb, float* cr) {
    const int w = frame->width;
    videorows::ToYcbcr to;
    to.maxCode = float((1 << L.bits) - 1);
    const float scale = float(1 << (L.bits - 8));
    to.yMul = full ? to.maxCode : 219 * scale;
    to.yAdd = full ? 0 : 16 * scale;
    to.cMul = full ? to.maxCode : 224 * scale;
    to.cAdd = full ? float(1 << (L.bits - 1)) : 128 * scale;
    to.kr = k.kr;
    to.kb = k.kb;
    to.kg = 1 - k.kr - k.kb;
    to.cbDiv = 1 / (2 * (1 - k.kb));
    to.crDiv = 1 / (2 * (1 - k.kr));
    const int rows = y1 - y0;
    for (int r = 0; r < rows; ++r) {
        const std::size_t at = std::size_t(r) * std::size_t(w);
        auto* Y = reinterpret_cast<Sample*>(frame->data[0] + std::ptrdiff_t(y0 + r) * frame->linesize[0]);
        videorows::lumaRow(rgb[0] + at, rgb[1] + at, rgb[2] + at, w, to, Y, cb + at, cr + at);
    }
    for (int r = 0; r < rows; r += 1 << L.sy) {
        const int cy = (y0 + r) >> L.sy;
        auto* U = reinterpret_cast<Sample*>(frame->data[1] + std::ptrdiff_t(cy) * frame->linesize[1]);
        auto* V = reinterpret_cast<Sample*>(frame->data[2] + std::ptrdiff_t(cy) * frame->linesize[2]);
        // Halved down: with the row below, or the row itself at the band's last.
        const std::size_t here = std::size_t(r) * std::size_t(w);
        const std::size_t under = L.sy && r + 1 < rows ? here + std::size_t(w) : here;
        const bool across = L.sx != 0, down = across && L.sy != 0;
        videorows::chromaRow(cb + here, down ? cb + under : nullptr, w, across, to, U);
        videorows::chromaRow(cr + here, down ? cr + under : nullptr, w, across, to, V);
    }
}

// A sample format as its interleaved kind, and whether each channel has a plane of its own.
std::pair<AVSampleFormat, bool> sampleLayout(AVSampleFormat f) {
    switch (f) {
        case AV_SAMPLE_FMT_U8P: return {AV_SAMPLE_FMT_U8, true};
        case AV_SAMPLE_FMT_S16P: return {AV_SAMPLE_FMT_S16, true};
        case AV_SAMPLE_FMT_S32P: return {AV_SAMPLE_FMT_S32, true};
        case AV_SAMPLE_FMT_S64P: return {AV_SAMPLE_FMT_S64, true};
        case AV_SAMPLE_FMT_FLTP: return {AV_SAMPLE_FMT_FLT, true};
        case AV_SAMPLE_FMT_DBLP: return {AV_SAMPLE_FMT_DBL, true};
        default: return {f, false};
    }
}

// Sample `at` of a run of samples of that kind, as a float from −1 to 1.
float sampleAt(const std::uint8_t* base, std::size_t at, AVSampleFormat kind) {
    const auto read = [&](auto x) {
        std::memcpy(&x, base + at * sizeof x, sizeof x);
        return x;
    };
    switch (kind) {
        case AV_SAMPLE_FMT_U8: return (float(base[at]) - 128) / 128;
        case AV_SAMPLE_FMT_S16: return float(read(std::int16_t{})) / 32768;
        case AV_SAMPLE_FMT_S32: return float(double(read(std::int32_t{})) / 2147483648.0);
        case AV_SAMPLE_FMT_S64: return float(double(read(std::int64_t{})) / 9223372036854775808.0);
        case AV_SAMPLE_FMT_FLT: return read(float{});
        case AV_SAMPLE_FMT_DBL: return float(read(double{}));
        default: return 0;
    }
}

[[noreturn]] void writingFailed(const std::string& why) {
    debugLine("video writer: " + why);
    throw QuillfernError("Writing the movie failed.");
}

// Whether a timecode text reads as FFmpeg's "HH:MM:SS:FF" (or with ";" for drop-frame).
bool plausibleTimecode(const std::string& tc) {
    if (tc.size() < 11 || tc.size() > 12) return false;
    for (std::size_t i = 0; i < tc.size(); ++i) {
        const char c = tc[i];
        const bool separator = i == 2 || i == 5 || i == 8;
        if (separator ? !(c == ':' || c == ';' || c == '.') : !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

// Whether a container takes a sound track as it stands: FFmpeg's table of its codecs says so
// and its muxer's own checks pass too (QuickTime refuses Opus and FLAC, which only MPEG-4
// takes; MPEG-4 takes FLAC only as an experiment). Tried on a sound-only muxer in memory.
bool takesSoundAsItIs(const AVOutputFormat* format, const AVCodecParameters* sound, AVRational timeBase) {
    if (ffmpeg::lib().avformat_query_codec(format, sound->codec_id, FF_COMPLIANCE_NORMAL) != 1) return false;
    AVFormatContext* raw = nullptr;
    if (ffmpeg::lib().avformat_alloc_output_context2(&raw, format, nullptr, nullptr) < 0 || !raw) return false;
    ffmpeg::OutputPtr trial(raw);
    AVStream* st = ffmpeg::lib().avformat_new_stream(trial.get(), nullptr);
    if (!st || ffmpeg::lib().avcodec_parameters_copy(st->codecpar, sound) < 0) return false;
    st->codecpar->codec_tag = 0;
    st->time_base = timeBase;
    if (ffmpeg::lib().avio_open_dyn_buf(&trial->pb) < 0) return false;
    const int ready = ffmpeg::lib().avformat_init_output(trial.get(), nullptr);
    std::uint8_t* bytes = nullptr;
    ffmpeg::lib().avio_close_dyn_buf(trial->pb, &bytes);
    trial->pb = nullptr;
    ffmpeg::lib().av_freep(&bytes);
    return ready >= 0;
}

}  // namespace

struct VideoWriter::Frame::Data {
    ffmpeg::FramePtr frame;
};

VideoWriter::Frame::Frame() = default;
VideoWriter::Frame::~Frame() = default;
VideoWriter::Frame::Frame(Frame&&) noexcept = default;
VideoWriter::Frame& VideoWriter::Frame::operator=(Frame&&) noexcept = default;
bool VideoWriter::Frame::empty() const { return !data_ || !data_->frame; }
VideoWriter::Frame VideoWriter::Frame::shared() const {
    Frame out;
    if (empty()) return out;
    out.data_ = std::make_unique<Data>();
    out.data_->frame.reset(ffmpeg::lib().av_frame_clone(data_->frame.get()));
    if (!out.data_->frame) writingFailed("no frame");
    return out;
}

namespace {

// ".UUID.mp4" or ".UUID.mov": the temporary name of a movie being written.
bool isPartialMovieName(std::string_view name) {
    if (name.size() != 1 + 36 + 4 || name.front() != '.') return false;
    const std::string_view ext = name.substr(37);
    return (ext == ".mp4" || ext == ".mov") && Uuid::parse(name.substr(1, 36));
}

}  // namespace

// x264 puts each buffer of two megabytes or so on 2 MB pages of its own, rounded up to whole
// pages, and the system fills a 2 MB page whole at its first touch: an HD export on eight
// cores held some 75 MB of its frames' pages never written. While an H.264 encoder asked for
// small pages lives, the process's new pages are 4 KB ones; the setting it had comes back with
// the last such encoder.
class SmallPagesWhileAlive {
public:
    SmallPagesWhileAlive() {
        const std::lock_guard hold(lock());
        if (count()++ == 0) {
            turnedOff() = ::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 0 && ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0;
        }
    }
    ~SmallPagesWhileAlive() {
        const std::lock_guard hold(lock());
        if (--count() == 0 && turnedOff()) ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    }
    SmallPagesWhileAlive(const SmallPagesWhileAlive&) = delete;
    SmallPagesWhileAlive& operator=(const SmallPagesWhileAlive&) = delete;

private:
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    static int& count() {
        static int n = 0;
        return n;
    }
    static bool& turnedOff() {
        static bool off = false;
        return off;
    }
};

struct PoolCloser {
    void operator()(AVBufferPool* p) const { ffmpeg::lib().av_buffer_pool_uninit(&p); }
};

// Rows of a frame are this many bytes apart at least, aligned for any vector loads.
constexpr int kFrameAlign = 64;

struct VideoWriter::State {
    fs::path destination;
    fs::path temporary;
    std::unique_ptr<LockedPartial> partial;  // the temporary file, locked while it is written
    VideoWriterOptions options;
    EncoderChoice choice{};
    Rational timeBase;
    ffmpeg::OutputPtr out;
    std::optional<SmallPagesWhileAlive> smallPages;  // for x264, outliving its encoder
    ffmpeg::CodecPtr encoder;
    // The buffers frames are converted into, handed back by the encoder once it has taken
    // them in and used again: no fresh pages to fault in for every frame.
    std::unique_ptr<AVBufferPool, PoolCloser> framePool;
    AVStream* video = nullptr;
    bool fileOpen = false;
    bool headerWritten = false;
    bool done = false;
    std::int64_t frames = 0;
    std::int64_t lastTime = 0;

    // The sound copied through.
    ffmpeg::FormatPtr audioIn;
    int audioIndex = -1;
    AVStream* audioOut = nullptr;
    std::int64_t audioShift = 0;  // source ticks taken off every packet
    std::int64_t audioEnd = 0;    // source ticks of the range's end; INT64_MAX for none
    bool audioWhole = false;      // every packet from the start (no trim at the front)
    bool audioDone = false;
    ffmpeg::PacketPtr audioPacket;
    // The sound encoded as AAC, for a container that cannot hold it as it is: its packets are
    // decoded, gathered into whole encoder frames and encoded anew.
    ffmpeg::CodecPtr soundDecoder, soundEncoder;
    ffmpeg::FramePtr decodedSound;
    std::vector<std::vector<float>> pendingSound;  // samples of each channel not yet encoded
    std::int64_t soundSamples = -1;               // the next encoder frame's start; −1 before the first

    void removeTemporary() {
        if (fileOpen && out && out->pb) ffmpeg::lib().avio_closep(&out->pb);
        fileOpen = false;
        if (partial) partial->remove();
    }

    void writePacket(AVPacket* packet, AVRational from, AVStream* to) {
        ffmpeg::lib().av_packet_rescale_ts(packet, from, to->time_base);
        packet->stream_index = to->index;
        const int result = ffmpeg::lib().av_interleaved_write_frame(out.get(), packet);
        if (result < 0) writingFailed("muxing: " + ffmpeg::errorText(result));
    }

    // Writes every packet the encoder has ready into its stream.
    void drain(AVCodecContext* from, AVStream* to) {
        ffmpeg::PacketPtr packet(ffmpeg::lib().av_packet_alloc());
        if (!packet) writingFailed("no packet");
        for (;;) {
            const int got = ffmpeg::lib().avcodec_receive_packet(from, packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            if (got < 0) writingFailed("encoding: " + ffmpeg::errorText(got));
            writePacket(packet.get(), from->time_base, to);
        }
    }

    void drainEncoder() { drain(encoder.get(), video); }

    // Copies the sound packets that start before `seconds` of the new movie.
    void copySound(double seconds) {
        if (!audioIn || audioDone) return;
        const AVStream* in = audioIn->streams[audioIndex];
        for (;;) {
            if (!audioPacket->data) {
                const int read = ffmpeg::lib().av_read_frame(audioIn.get(), audioPacket.get());
                if (read < 0) {
                    audioDone = true;
                    return;
                }
                if (audioPacket->stream_index != audioIndex) {
                    ffmpeg::lib().av_packet_unref(audioPacket.get());
                    continue;
                }
                const std::int64_t pts = audioPacket->pts != AV_NOPTS_VALUE ? audioPacket->pts : audioPacket->dts;
                if (pts == AV_NOPTS_VALUE || pts >= audioEnd) {
                    ffmpeg::lib().av_packet_unref(audioPacket.get());
                    if (pts != AV_NOPTS_VALUE && pts >= audioEnd) audioDone = true;
                    if (audioDone) return;
                    continue;
                }
                if (!audioWhole && pts < audioShift) {
                    ffmpeg::lib().av_packet_unref(audioPacket.get());
                    continue;
                }
                if (audioPacket->pts != AV_NOPTS_VALUE) audioPacket->pts -= audioShift;
                if (audioPacket->dts != AV_NOPTS_VALUE) audioPacket->dts -= audioShift;
            }
            const std::int64_t at = audioPacket->pts != AV_NOPTS_VALUE ? audioPacket->pts : audioPacket->dts;
            if (double(at) * av_q2d(in->time_base) > seconds) return;
            if (soundEncoder) {
                if (soundSamples < 0)
                    soundSamples = std::max<std::int64_t>(
                        0, ffmpeg::lib().av_rescale_q(at, in->time_base, AVRational{1, soundEncoder->sample_rate}));
                decodeSound(audioPacket.get());
            } else {
                writePacket(audioPacket.get(), in->time_base, audioOut);  // takes the packet's data
            }
            ffmpeg::lib().av_packet_unref(audioPacket.get());
        }
    }

    // Opens the AAC encoder (FFmpeg's own) for the sound of `in`; false when it cannot take it.
    bool openSoundEncoder(const AVStream* in) {
        const AVCodec* aac = ffmpeg::lib().avcodec_find_encoder(AV_CODEC_ID_AAC);
        soundDecoder = ffmpeg::openDecoder(in);
        if (!aac || !soundDecoder) return false;
        soundEncoder.reset(ffmpeg::lib().avcodec_alloc_context3(aac));
        if (!soundEncoder) return false;
        AVCodecContext& e = *soundEncoder;
        e.sample_fmt = AV_SAMPLE_FMT_FLTP;
        e.sample_rate = in->codecpar->sample_rate;
        const AVChannelLayout& layout = in->codecpar->ch_layout;
        if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.order == AV_CHANNEL_ORDER_CUSTOM)
            ffmpeg::lib().av_channel_layout_default(&e.ch_layout, layout.nb_channels);
        else if (ffmpeg::lib().av_channel_layout_copy(&e.ch_layout, &layout) < 0)
            return false;
        const int channels = e.ch_layout.nb_channels;
        if (channels < 1 || e.sample_rate <= 0) return false;
        e.bit_rate = std::min(64000 * channels, 512000);  // 128 kb/s for stereo
        e.time_base = AVRational{1, e.sample_rate};
        if (out->oformat->flags & AVFMT_GLOBALHEADER) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (ffmpeg::lib().avcodec_open2(soundEncoder.get(), aac, nullptr) < 0) return false;
        decodedSound.reset(ffmpeg::lib().av_frame_alloc());
        pendingSound.assign(std::size_t(channels), {});
        return decodedSound != nullptr;
    }

    // Each sample of a decoded frame, as a float of its channel.
    void gatherSound(const AVFrame* f) {
        const auto [packed, planar] = sampleLayout(AVSampleFormat(f->format));
        const int total = f->ch_layout.nb_channels;
        const int channels = std::min<int>(total, int(pendingSound.size()));
        for (int c = 0; c < channels; ++c) {
            std::vector<float>& into = pendingSound[std::size_t(c)];
            const std::uint8_t* base = planar ? f->extended_data[c] : f->extended_data[0];
            for (int i = 0; i < f->nb_samples; ++i)
                into.push_back(sampleAt(base, planar ? std::size_t(i) : std::size_t(i) * std::size_t(total) + std::size_t(c), packed));
        }
    }

    void decodeSound(const AVPacket* packet) {
        ffmpeg::lib().avcodec_send_packet(soundDecoder.get(), packet);  // a damaged packet is a gap
        while (ffmpeg::lib().avcodec_receive_frame(soundDecoder.get(), decodedSound.get()) >= 0) {
            gatherSound(decodedSound.get());
            ffmpeg::lib().av_frame_unref(decodedSound.get());
        }
        encodeSound(false);
    }

    // Encodes the whole encoder frames gathered; at the end, what is left and the encoder's own.
    void encodeSound(bool last) {
        const int size = soundEncoder->frame_size > 0 ? soundEncoder->frame_size : 1024;
        while (!pendingSound.empty() && !pendingSound[0].empty() && (int(pendingSound[0].size()) >= size || last)) {
            const int n = std::min<int>(size, int(pendingSound[0].size()));
            ffmpeg::FramePtr frame(ffmpeg::lib().av_frame_alloc());
            if (!frame) writingFailed("no sound frame");
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = soundEncoder->sample_rate;
            frame->nb_samples = n;
            if (ffmpeg::lib().av_channel_layout_copy(&frame->ch_layout, &soundEncoder->ch_layout) < 0 ||
                ffmpeg::lib().av_frame_get_buffer(frame.get(), 0) < 0)
                writingFailed("no sound buffer");
            for (std::size_t c = 0; c < pendingSound.size(); ++c) {
                std::vector<float>& samples = pendingSound[c];
                const int have = std::min<int>(n, int(samples.size()));
                std::memcpy(frame->extended_data[c], samples.data(), std::size_t(have) * sizeof(float));
                if (have < n) std::memset(frame->extended_data[c] + std::size_t(have) * sizeof(float), 0, std::size_t(n - have) * sizeof(float));
                samples.erase(samples.begin(), samples.begin() + have);
            }
            frame->pts = std::max<std::int64_t>(soundSamples, 0);
            soundSamples = frame->pts + n;
            sendSound(frame.get());
        }
        if (last) sendSound(nullptr);
    }

    void sendSound(const AVFrame* frame) {
        const int sent = ffmpeg::lib().avcodec_send_frame(soundEncoder.get(), frame);
        if (sent < 0 && sent != AVERROR_EOF) writingFailed("encoding the sound: " + ffmpeg::errorText(sent));
        drain(soundEncoder.get(), audioOut);
    }

    // What the sound decoder and encoder still hold, once every packet has been read.
    void finishSound() {
        if (!soundEncoder) return;
        ffmpeg::lib().avcodec_send_packet(soundDecoder.get(), nullptr);
        while (ffmpeg::lib().avcodec_receive_frame(soundDecoder.get(), decodedSound.get()) >= 0) {
            gatherSound(decodedSound.get());
            ffmpeg::lib().av_frame_unref(decodedSound.get());
        }
        if (soundSamples < 0) soundSamples = 0;
        encodeSound(true);
    }

    double secondsOf(std::int64_t time) const { return double(time) * timeBase.value(); }
};

bool VideoWriter::canEncode(VideoEncoding encoding) {
    return ffmpeg::lib().avcodec_find_encoder_by_name(encoderOf(encoding).name) != nullptr;
}

const char* VideoWriter::encoderName(VideoEncoding encoding) { return encoderOf(encoding).name; }

std::optional<std::string> VideoWriter::timecodeAfter(const std::string& timecode, Rational rate, std::int64_t frames) {
    if (!plausibleTimecode(timecode) || !rate.valid() || rate.num > INT32_MAX || rate.den > INT32_MAX) return std::nullopt;
    AVTimecode tc{};
    if (ffmpeg::lib().av_timecode_init_from_string(&tc, AVRational{int(rate.num), int(rate.den)}, timecode.c_str(), nullptr) < 0)
        return std::nullopt;
    char text[AV_TIMECODE_STR_SIZE] = {};
    const std::int64_t at = std::clamp<std::int64_t>(frames, 0, INT32_MAX / 2);
    ffmpeg::lib().av_timecode_make_string(&tc, text, int(at));
    return std::string(text);
}

VideoWriter::VideoWriter(const fs::path& destination, const VideoWriterOptions& options)
    : state_(std::make_unique<State>()) {
    ffmpeg::quietLibraries();
    State& s = *state_;
    s.destination = destination;
    s.options = options;
    s.choice = encoderOf(options.encoding);
    s.timeBase = options.timeBase && options.timeBase->valid() ? *options.timeBase : options.frameRate.inverse();
    if (!options.frameRate.valid() || !s.timeBase.valid() || options.size.empty() || options.size.width % 2 != 0 ||
        options.size.height % 2 != 0)
        throw std::invalid_argument("a movie needs a frame rate and a frame size of even sides");

    std::string ext = destination.extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool mp4 = options.container ? *options.container == MovieContainer::mpeg4 : ext == ".mp4" || ext == ".m4v";
    const char* container = mp4 ? "mp4" : "mov";

    const AVCodec* codec = ffmpeg::lib().avcodec_find_encoder_by_name(s.choice.name);
    if (!codec) throw QuillfernError(std::string("This computer has no ") + encodingTitle(options.encoding) + " encoder.");

    AVFormatContext* raw = nullptr;
    if (ffmpeg::lib().avformat_alloc_output_context2(&raw, nullptr, container, nullptr) < 0 || !raw)
        writingFailed("no muxer for " + std::string(container));
    s.out.reset(raw);

    if (options.encoding == VideoEncoding::h264 && options.smallPages) s.smallPages.emplace();
    s.encoder.reset(ffmpeg::lib().avcodec_alloc_context3(codec));
    if (!s.encoder) writingFailed("no encoder context");
    AVCodecContext& e = *s.encoder;
    e.width = options.size.width;
    e.height = options.size.height;
    e.pix_fmt = s.choice.format;
    e.time_base = AVRational{int(s.timeBase.num), int(s.timeBase.den)};
    e.framerate = AVRational{int(options.frameRate.num), int(options.frameRate.den)};
    e.sample_aspect_ratio = AVRational{1, 1};
    e.color_primaries = AVColorPrimaries(options.colour.primaries);
    e.color_trc = AVColorTransferCharacteristic(options.colour.transfer);
    e.colorspace = AVColorSpace(options.colour.matrix);
    e.color_range = AVColorRange(options.colour.range);
    e.thread_count = std::max(options.threads, 0);
    // Above HD each encoder thread and each frame an encoder looks ahead over is costly
    // (ProRes: a worst-case packet buffer of some 140 MB a thread at 4K; x264: some 60 MB a
    // thread and 25 MB a frame looked ahead): a few threads keep up with the grade there.
    const bool aboveHD = std::int64_t(e.width) * e.height > std::int64_t(1920) * 1088;
    const auto atMost = [&e](int n) { e.thread_count = e.thread_count == 0 ? n : std::min(e.thread_count, n); };
    // Up to HD ProRes 422 takes a thread a core up to eight (some 45 MB each): with four, the
    // eight cores' export ran a fortieth slower.
    if (std::string_view(s.choice.name) == "prores_aw") atMost(aboveHD ? 2 : 8);
    // x264 takes half as many threads again as the cores given (its own ratio, left to itself):
    // the frames it looks ahead over are encoded once the last is graded, and with a thread a
    // core the cores stood idle then, a film export's wall a sixteenth longer on four cores (six
    // threads cost some 40 MB more there, 75 MB with film). At HD x264 with four frame threads
    // kept the grade's cores waiting on it; each four more cost some 85 MB.
    if (options.encoding == VideoEncoding::h264 && e.thread_count > 0) e.thread_count += e.thread_count / 2;
    if (options.encoding == VideoEncoding::h264) atMost(aboveHD ? 4 : 12);
    if (s.out->oformat->flags & AVFMT_GLOBALHEADER) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* codecOptions = nullptr;
    if (s.choice.proresProfile >= 0) {
        ffmpeg::lib().av_dict_set_int(&codecOptions, "profile", s.choice.proresProfile, 0);
        ffmpeg::lib().av_dict_set(&codecOptions, "vendor", "apl0", 0);
        // The mastering codec keeps the graded frame as the still render gives it: at the profile's
        // usual rate its finest detail (grain above all) comes back 10 codes and more off in 8 bits.
        if (options.encoding == VideoEncoding::prores4444) ffmpeg::lib().av_dict_set_int(&codecOptions, "bits_per_mb", 8000, 0);
    } else if (options.encoding == VideoEncoding::h264) {
        ffmpeg::lib().av_dict_set(&codecOptions, "preset", "fast", 0);
        ffmpeg::lib().av_dict_set(&codecOptions, "profile", "high", 0);
        ffmpeg::lib().av_dict_set_int(&codecOptions, "crf", options.quality.value_or(18), 0);
        // The frames x264 looks ahead over are most of its memory: the preset's 30 of a 4K
        // picture came to over a gigabyte. Above HD it looks ahead 5.
        if (aboveHD) ffmpeg::lib().av_dict_set_int(&codecOptions, "rc-lookahead", 5, 0);
    } else {
        ffmpeg::lib().av_dict_set(&codecOptions, "preset", "fast", 0);
        ffmpeg::lib().av_dict_set_int(&codecOptions, "crf", options.quality.value_or(20), 0);
        // x265 prints its own lines on standard error unless told otherwise. FFmpeg makes its
        // thread count x265's frame threads, each holding frames of its own, and x265's pool
        // otherwise takes every core of the machine, not those the process may use. At HD, three
        // frame threads from eight cores (as FFmpeg's own encode gets them) and the preset's
        // lookahead took some 110 MB more than two and 10 frames ahead, and a twentieth off the
        // wall; x265's own choice by the pool took 300 MB more. Above HD each frame in flight
        // costs some 60 MB and each B-frame's place in the lookahead more, so it encodes one
        // frame at a time with one B-frame between references.
        std::string x265 = "log-level=error";
        if (e.thread_count > 0) x265 += ":pools=" + std::to_string(e.thread_count);
        const int frameThreads = e.thread_count > 0 ? std::clamp(e.thread_count / 2, 1, 3) : 3;
        x265 += aboveHD ? std::string(":frame-threads=1:bframes=1:rc-lookahead=2") : ":frame-threads=" + std::to_string(frameThreads);
        ffmpeg::lib().av_dict_set(&codecOptions, "x265-params", x265.c_str(), 0);
    }
    const int opened = ffmpeg::lib().avcodec_open2(s.encoder.get(), codec, &codecOptions);
    ffmpeg::lib().av_dict_free(&codecOptions);
    if (opened < 0) writingFailed("opening the encoder: " + ffmpeg::errorText(opened));
    const int frameBytes = ffmpeg::lib().av_image_get_buffer_size(s.choice.format, e.width, e.height, kFrameAlign);
    if (frameBytes <= 0) writingFailed("no frame size");
    s.framePool.reset(ffmpeg::lib().av_buffer_pool_init(std::size_t(frameBytes) + kFrameAlign, nullptr));
    if (!s.framePool) writingFailed("no frame pool");

    s.video = ffmpeg::lib().avformat_new_stream(s.out.get(), nullptr);
    if (!s.video) writingFailed("no stream");
    if (ffmpeg::lib().avcodec_parameters_from_context(s.video->codecpar, s.encoder.get()) < 0) writingFailed("stream parameters");
    // QuickTime and Apple's players take HEVC only under this tag.
    if (options.encoding == VideoEncoding::hevc) s.video->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    s.video->time_base = s.encoder->time_base;
    s.video->avg_frame_rate = s.encoder->framerate;
    if (options.timecode && plausibleTimecode(*options.timecode))
        ffmpeg::lib().av_dict_set(&s.video->metadata, "timecode", options.timecode->c_str(), 0);
    if (const int turns = ((options.quarterTurns % 4) + 4) % 4; turns != 0) {
        auto* matrix = reinterpret_cast<std::int32_t*>(
            ffmpeg::lib().av_stream_new_side_data(s.video, AV_PKT_DATA_DISPLAYMATRIX, sizeof(std::int32_t) * 9));
        if (!matrix) writingFailed("no display matrix");
        ffmpeg::lib().av_display_rotation_set(matrix, 90.0 * turns);  // this setter counts clockwise
    }

    if (options.audio) {
        const AudioPassthrough& a = *options.audio;
        s.audioIn = ffmpeg::openClip(a.file);
        const int index = s.audioIn ? ffmpeg::audioStream(s.audioIn.get()) : -1;
        if (index >= 0) {
            const AVStream* in = s.audioIn->streams[index];
            // Sound the container cannot hold as it is (PCM in MPEG-4, Opus in QuickTime) is
            // encoded as AAC, as every MPEG-4 writer does.
            if (!takesSoundAsItIs(s.out->oformat, in->codecpar, in->time_base) && !s.openSoundEncoder(in))
                throw QuillfernError("The sound of \u201C" + a.file.filename().string() + "\u201D can't be copied into " +
                                     (mp4 ? "an MPEG-4" : "a QuickTime") + " file.");
            s.audioIndex = index;
            s.audioOut = ffmpeg::lib().avformat_new_stream(s.out.get(), nullptr);
            if (!s.audioOut) writingFailed("sound stream");
            if (s.soundEncoder) {
                if (ffmpeg::lib().avcodec_parameters_from_context(s.audioOut->codecpar, s.soundEncoder.get()) < 0)
                    writingFailed("sound stream");
                s.audioOut->time_base = s.soundEncoder->time_base;
            } else {
                if (ffmpeg::lib().avcodec_parameters_copy(s.audioOut->codecpar, in->codecpar) < 0) writingFailed("sound stream");
                s.audioOut->codecpar->codec_tag = 0;
                s.audioOut->time_base = in->time_base;
            }
            ffmpeg::lib().av_dict_copy(&s.audioOut->metadata, in->metadata, 0);
            // Times of the sound are counted from the picture's start, as the frames' are.
            const int v = ffmpeg::videoStream(s.audioIn.get());
            const AVStream* pictures = v >= 0 ? s.audioIn->streams[v] : nullptr;
            std::int64_t origin = 0;
            if (pictures && pictures->start_time != AV_NOPTS_VALUE)
                origin = ffmpeg::lib().av_rescale_q(pictures->start_time, pictures->time_base, in->time_base);
            else if (in->start_time != AV_NOPTS_VALUE)
                origin = in->start_time;
            const auto ticks = [&](double seconds) {
                return std::int64_t(std::llround(seconds / av_q2d(in->time_base)));
            };
            s.audioWhole = !(a.from > 0);
            s.audioShift = origin + (s.audioWhole ? 0 : ticks(a.from));
            s.audioEnd = a.to ? origin + ticks(*a.to) : INT64_MAX;
            s.audioPacket.reset(ffmpeg::lib().av_packet_alloc());
            if (!s.audioPacket) writingFailed("no packet");
        } else {
            s.audioIn.reset();
        }
    }

    // What killed exports left in this folder goes first; another export's movie at work stays.
    const fs::path folder = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    sweepStalePartials(folder, LockedPartial::Kind::file, isPartialMovieName);
    try {
        s.partial = std::make_unique<LockedPartial>(folder, LockedPartial::Kind::file, [mp4](std::string_view) {
            return "." + Uuid::random().text() + (mp4 ? ".mp4" : ".mov");
        });
    } catch (const std::system_error& e) {
        debugLine(std::string("video writer: ") + e.what());
        throw QuillfernError("Can't write a movie there.");
    }
    s.temporary = s.partial->path();
    const std::string url = "file:" + fs::absolute(s.temporary).string();
    AVDictionary* io = nullptr;
    ffmpeg::lib().av_dict_set(&io, "protocol_whitelist", "file", 0);
    const int openedFile = ffmpeg::lib().avio_open2(&s.out->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &io);
    ffmpeg::lib().av_dict_free(&io);
    if (openedFile < 0) {
        debugLine("video writer: " + ffmpeg::errorText(openedFile));
        throw QuillfernError("Can't write a movie there.");
    }
    s.fileOpen = true;
    // The MPEG-4 muxer opens the file again by this name to move its index to the front.
    ffmpeg::lib().av_freep(&s.out->url);
    s.out->url = ffmpeg::lib().av_strdup(url.c_str());
    if (!s.out->url) {
        s.removeTemporary();
        writingFailed("no memory");
    }

    AVDictionary* muxOptions = nullptr;
    // The colour tags go into the container's own colour atom as well as the stream.
    ffmpeg::lib().av_dict_set(&muxOptions, "movflags", mp4 ? "+write_colr+faststart" : "+write_colr", 0);
    const int header = ffmpeg::lib().avformat_write_header(s.out.get(), &muxOptions);
    ffmpeg::lib().av_dict_free(&muxOptions);
    if (header < 0) {
        s.removeTemporary();
        writingFailed("header: " + ffmpeg::errorText(header));
    }
    s.headerWritten = true;
}

VideoWriter::~VideoWriter() {
    if (state_ && !state_->done) cancel();
}

namespace {

// A frame of the encoder's format and size, its planes filled band by band in parallel from
// display-encoded R', G' and B' rows that `rows(y0, y1, planes)` writes (a float a sample).
ffmpeg::FramePtr packedFrame(const VideoWriterOptions& options, AVPixelFormat format, AVBufferPool* pool,
                     const std::function<void(int, int, float* const*)>& rows) {
    ffmpeg::FramePtr frame(ffmpeg::lib().av_frame_alloc());
    if (!frame) writingFailed("no frame");
    frame->format = format;
    frame->width = options.size.width;
    frame->height = options.size.height;
    frame->color_primaries = AVColorPrimaries(options.colour.primaries);
    frame->color_trc = AVColorTransferCharacteristic(options.colour.transfer);
    frame->colorspace = AVColorSpace(options.colour.matrix);
    frame->color_range = AVColorRange(options.colour.range);
    // A buffer of the writer's pool, the frame's planes laid out in it.
    frame->buf[0] = ffmpeg::lib().av_buffer_pool_get(pool);
    if (!frame->buf[0]) writingFailed("no frame buffer");
    std::uint8_t* base = frame->buf[0]->data;
    base += (kFrameAlign - std::uintptr_t(base) % kFrameAlign) % kFrameAlign;
    if (ffmpeg::lib().av_image_fill_arrays(frame->data, frame->linesize, base, format, frame->width, frame->height,
                                           kFrameAlign) < 0)
        writingFailed("no frame layout");
    const PlaneLayout layout = planeLayout(format);
    const LumaWeights k = lumaWeightsVideoWriter(options.colour.matrix);
    const bool full = options.colour.range == AVCOL_RANGE_JPEG;
    const int w = frame->width, h = frame->height;
    constexpr int kBand = 16;  // even, so no band splits a pair of rows that share chroma
    parallelFor(std::size_t((h + kBand - 1) / kBand), [&](std::size_t band) {
        const int y0 = int(band) * kBand, y1 = std::min(h, y0 + kBand);
        const std::size_t n = std::size_t(w) * std::size_t(y1 - y0);
        // R', G', B', then Cb and Cr, each written before it is read: room left unset, as
        // zeroing it cost more than a twentieth of a ProRes export's processor time.
        const auto room = std::make_unique_for_overwrite<float[]>(n * 5);
        float* const planes[3] = {room.get(), room.get() + n, room.get() + 2 * n};
        rows(y0, y1, planes);
        if (layout.bits > 8)
            packRows<std::uint16_t>(frame.get(), y0, y1, planes, layout, k, full, room.get() + 3 * n, room.get() + 4 * n);
        else
            packRows<std::uint8_t>(frame.get(), y0, y1, planes, layout, k, full, room.get() + 3 * n, room.get() + 4 * n);
    });
    return frame;
}

}  // namespace

VideoWriter::Frame VideoWriter::prepare(const Image& picture) const {
    const State& s = *state_;
    const Extent size = s.options.size;
    if (picture.extent() != size) throw std::invalid_argument("the picture is not the movie's size");
    const int w = size.width;
    const float* curve = srgbCurve().data();
    Frame out;
    out.data_ = std::make_unique<Frame::Data>();
    // A picture with no work pending is read where it lies: a copy of every row cost a fiftieth
    // of an export's processor time.
    const float* whole = picture.hasPendingKernels() ? nullptr : picture.data();
    out.data_->frame = packedFrame(s.options, s.choice.format, s.framePool.get(), [&](int y0, int y1, float* const* rgb) {
        const std::size_t n = std::size_t(w) * std::size_t(y1 - y0);
        if (whole) {
            videorows::displayEncoded(whole + std::size_t(y0) * std::size_t(w) * 4, n, curve, kCurveSteps, rgb[0], rgb[1], rgb[2]);
            return;
        }
        const auto rows = std::make_unique_for_overwrite<float[]>(n * 4);  // every pixel written by the flatten
        picture.flattenRows(y0, y1, rows.get());
        videorows::displayEncoded(rows.get(), n, curve, kCurveSteps, rgb[0], rgb[1], rgb[2]);
    });
    return out;
}

VideoWriter::Frame VideoWriter::prepare(const void* pixels, std::size_t stride, RgbLayout layout) const {
    const State& s = *state_;
    const int w = s.options.size.width;
    const bool wide = layout == RgbLayout::rgb16 || layout == RgbLayout::rgba16;
    const int channels = layout == RgbLayout::rgba8 || layout == RgbLayout::rgba16 ? 4 : 3;
    const float unit = wide ? 1.0f / 65535 : 1.0f / 255;
    const auto* base = static_cast<const std::uint8_t*>(pixels);
    Frame out;
    out.data_ = std::make_unique<Frame::Data>();
    out.data_->frame = packedFrame(s.options, s.choice.format, s.framePool.get(), [&](int y0, int y1, float* const* rgb) {
        std::size_t i = 0;
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* row = base + std::size_t(y) * stride;
            for (int x = 0; x < w; ++x, ++i)
                for (int c = 0; c < 3; ++c) {
                    const std::size_t at = std::size_t(x) * std::size_t(channels) + std::size_t(c);
                    rgb[c][i] = wide ? float(reinterpret_cast<const std::uint16_t*>(row)[at]) * unit : float(row[at]) * unit;
                }
        }
    });
    return out;
}

void VideoWriter::write(Frame frame, std::int64_t time) {
    State& s = *state_;
    if (s.done) throw std::logic_error("the movie is finished");
    if (frame.empty()) throw std::invalid_argument("an empty frame");
    if (s.frames > 0 && time <= s.lastTime) throw std::invalid_argument("frame times must increase");
    try {
        AVFrame* f = frame.data_->frame.get();
        f->pts = time;
        const int sent = ffmpeg::lib().avcodec_send_frame(s.encoder.get(), f);
        if (sent < 0) writingFailed("encoding: " + ffmpeg::errorText(sent));
        s.drainEncoder();
        s.copySound(s.secondsOf(time) + 1.0);
        ++s.frames;
        s.lastTime = time;
    } catch (...) {
        cancel();
        throw;
    }
}

void VideoWriter::finish() {
    State& s = *state_;
    if (s.done) throw std::logic_error("the movie is finished");
    try {
        const int sent = ffmpeg::lib().avcodec_send_frame(s.encoder.get(), nullptr);
        if (sent < 0 && sent != AVERROR_EOF) writingFailed("draining: " + ffmpeg::errorText(sent));
        s.drainEncoder();
        s.copySound(1e300);
        s.finishSound();
        const int trailer = ffmpeg::lib().av_write_trailer(s.out.get());
        if (trailer < 0) writingFailed("trailer: " + ffmpeg::errorText(trailer));
        const int closed = ffmpeg::lib().avio_closep(&s.out->pb);
        s.fileOpen = false;
        if (closed < 0) writingFailed("closing: " + ffmpeg::errorText(closed));
    } catch (...) {
        cancel();
        throw;
    }
    s.done = true;
    std::error_code ec;
    fs::rename(s.temporary, s.destination, ec);
    if (ec) {
        debugLine("video writer: moving into place: " + ec.message());
        s.partial->remove();  // never a hidden movie left beside the old one
        throw QuillfernError("Couldn't put the movie in place.");
    }
    s.partial->release();
}

void VideoWriter::cancel() {
    State& s = *state_;
    s.done = true;
    s.removeTemporary();
}

std::int64_t VideoWriter::framesWritten() const { return state_->frames; }
const fs::path& VideoWriter::temporaryPath() const { return state_->temporary; }
const fs::path& VideoWriter::destination() const { return state_->destination; }

}  // namespace k58
