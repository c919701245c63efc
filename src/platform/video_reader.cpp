/*
 * Opens a clip, decodes its picture track one frame at a time and hands each frame out in its
 * decoded form, so that conversion to a picture waits until the caller asks for it. Opening
 * gathers the track's facts once; after that, each request for a frame reads packets, feeds the
 * decoder and passes what comes out through the seek's choice into a queue. A seek only
 * repositions the file and notes a target time; the decoding towards that target happens at the
 * next request. Frame times and seek targets both count ticks from the track's first time, so the
 * two compare directly.
 */
#include "platform/video_reader.h"

#include "platform/decode_limits.h"
#include "platform/ffmpeg_internal.h"
#include "platform/filters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <string_view>

namespace k58 {

namespace {

constexpr int kMaxSideVideoReader = decodeLimit::maxSide;

// Lowest terms, so 50/2 becomes 25/1; a zero or negative part gives 0/1, which stands for no rate.
Rational rationalOf(AVRational r) {
    if (r.num <= 0 || r.den <= 0) return {0, 1};
    ffmpeg::lib().av_reduce(&r.num, &r.den, r.num, r.den, INT32_MAX);
    return {r.num, r.den};
}

// The tag holds its first character in the lowest byte: 0x31637661 reads as "avc1". Bytes outside
// printable ASCII become '?', so the text is four characters long unless the tag is 0.
std::string fourccOf(std::uint32_t tag) {
    if (tag == 0) return "";
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = char((tag >> (8 * i)) & 0xff);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

std::optional<std::string> timecodeOf(const AVFormatContext* fmt, const AVStream* st) {
    // The track's own value wins over the container's, and an empty value counts as none, so the
    // search goes on.
    for (const AVDictionary* d : {st->metadata, fmt->metadata}) {
        if (const AVDictionaryEntry* e = ffmpeg::lib().av_dict_get(d, "timecode", nullptr, 0); e && e->value && *e->value)
            return std::string(e->value);
    }
    // A QuickTime timecode track shows its value on its own stream.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (const AVDictionaryEntry* e = ffmpeg::lib().av_dict_get(fmt->streams[i]->metadata, "timecode", nullptr, 0); e && e->value && *e->value)
            return std::string(e->value);
    return std::nullopt;
}

// The track's own length where only a per-track tag states it: Matroska's "DURATION"
// ("HH:MM:SS.nnnnnnnnn"), the time its last frame ends, less the time its first starts.
// 0 when there is none or it does not read.
double taggedLength(const AVStream* st) {
    const AVDictionaryEntry* e = ffmpeg::lib().av_dict_get(st->metadata, "DURATION", nullptr, 0);
    if (!e || !e->value) return 0;
    // Read apart from the locale: a German one would stop a number at the point.
    const std::string_view text(e->value);
    // With no first colon the second search starts at npos and finds nothing either, so one test
    // below covers both.
    const std::size_t c1 = text.find(':'), c2 = text.find(':', c1 == text.npos ? c1 : c1 + 1);
    if (c1 == text.npos || c2 == text.npos) return 0;
    // The -1 stays where a part is empty or out of range, since from_chars then leaves its output
    // alone. An empty part also passes the pointer test below, so the range check is what rejects
    // it.
    int h = -1, m = -1;
    double sec = -1;
    const char* end = text.data() + text.size();
    if (std::from_chars(text.data(), text.data() + c1, h).ptr != text.data() + c1 ||
        std::from_chars(text.data() + c1 + 1, text.data() + c2, m).ptr != text.data() + c2 ||
        std::from_chars(text.data() + c2 + 1, end, sec).ptr != end)
        return 0;
    // Written as a negated range so that a "nan" in the seconds is rejected too.
    if (h < 0 || m < 0 || m > 59 || !(sec >= 0 && sec < 60)) return 0;
    const double start = st->start_time != AV_NOPTS_VALUE ? double(st->start_time) * av_q2d(st->time_base) : 0;
    // "00:01:02.500000000" on a track that starts at 0.5 s gives 62 s. A negative start is taken
    // as 0 and so does not lengthen the track.
    const double length = h * 3600.0 + m * 60.0 + sec - std::max(start, 0.0);
    return length > 0 ? length : 0;
}

}  // namespace

Image ClipFrame::picture(std::optional<int> maxLongEdge) const {
    // A limit only ever shrinks: one below 1, or not smaller than the long edge, leaves the shown
    // size.
    Extent size = shown();
    if (maxLongEdge && *maxLongEdge >= 1 && *maxLongEdge < size.longEdge()) size = fitLongEdge(size, *maxLongEdge);
    return picture(size);
}

Image ClipFrame::picture(Extent size) const {
    if (!frame_) return {};
    Image image = ffmpeg::workingImage(frame_.get(), {turns_, mirrored_});
    if (image.empty() || size.empty()) return image;
    // The converted image is upright but still has the stored pixels' proportions, so stretching
    // for the pixel aspect and scaling down happen in this one step. An empty `size` returns it
    // unscaled.
    if (size != image.extent()) image = resampleLanczos(image, size);
    return image;
}

Image ClipFrame::picture(Extent size, bool& overCodes) const {
    overCodes = false;
    if (!frame_) return {};
    // Any other size needs the ordinary conversion, and `overCodes` stays false.
    if (size != shown()) return picture(size);
    bool codes = true;
    Image image = ffmpeg::workingImage(frame_.get(), {turns_, mirrored_}, &codes);
    if (image.empty() || size.empty() || size == image.extent()) {
        // Only an image returned without resampling can be reported as codes; the resampled one
        // below leaves the flag false.
        overCodes = codes && !image.empty();
        return image;
    }
    return resampleLanczos(image, size);
}

Extent ClipFrame::shown() const {
    if (!frame_ || frame_->width <= 0 || frame_->height <= 0) return {};
    // Odd turns exchange the sides before the aspect is applied: a stored 1920x1080 frame with one
    // turn is 1080x1920 here.
    const Extent upright = turns_ % 2 != 0 ? Extent{frame_->height, frame_->width} : Extent{frame_->width, frame_->height};
    return ffmpeg::shownExtent(upright, turns_, aspect_);
}

struct VideoReader::State {
    ffmpeg::FormatPtr fmt;
    ffmpeg::CodecPtr codec;
    int index = -1;
    // Owned by `fmt`, so it is valid only as long as that is.
    AVStream* stream = nullptr;
    std::int64_t start = 0;  // the track's first time, in its ticks
    VideoTrackFacts facts;
    double aspect = 1;  // the pixels' width over their height
    ffmpeg::PacketPtr packet;
    std::deque<ClipFrame> ready;
    bool drained = false;   // the decoder has given its last frame
    bool flushing = false;  // the file has ended; the decoder is being emptied
    std::optional<std::int64_t> target;  // after a seek: the time whose frame comes next
    // Filled only while `target` is set.
    std::optional<ClipFrame> held;       // the latest frame at or before the target
    bool fromStart = true;  // the last seek went back to the first packet
    bool restart = false;   // the seek landed past the target: decode again from the start
    // Counts both packets refused on sending and frames that failed on receiving; a seek does not
    // reset it.
    int refused = 0;

    ClipFrame wrap(AVFrame* decoded) {
        ClipFrame f;
        // The decoder's best estimate first, then the frame's own time; a frame with neither is
        // placed at the track's start.
        std::int64_t ts = decoded->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = decoded->pts;
        if (ts == AV_NOPTS_VALUE) ts = start;
        f.pts = ts - start;
        f.time = double(f.pts) * av_q2d(stream->time_base);
        // Read before the move below, which resets `decoded` to a blank frame.
        f.damaged = decoded->decode_error_flags != 0 || (decoded->flags & AV_FRAME_FLAG_CORRUPT) != 0;
        AVFrame* kept = ffmpeg::lib().av_frame_alloc();
        // Takes over the buffers without copying pixels and leaves `decoded` free for the next
        // receive. If the allocation failed, the ClipFrame holds no frame and its picture is
        // empty.
        if (kept) ffmpeg::lib().av_frame_move_ref(kept, decoded);
        f.frame_ = std::shared_ptr<const AVFrame>(kept, [](const AVFrame* p) {
            AVFrame* q = const_cast<AVFrame*>(p);
            ffmpeg::lib().av_frame_free(&q);
        });
        f.turns_ = facts.quarterTurns;
        f.mirrored_ = facts.mirrored;
        f.aspect_ = aspect;
        return f;
    }

    // A frame the decoder gave, passed through the seek's choice.
    void arrived(ClipFrame f) {
        // With frames at 0, 40 and 80 and a target of 60, 0 is held, 40 replaces it, and 80 ends
        // the search: 40 is queued, then 80. This relies on frames arriving in presentation order.
        if (target) {
            if (f.pts <= *target) {
                held = std::move(f);
                return;
            }
            // The first frame out is already past the target, so the wanted one lies before the
            // landing point. When decoding began at the start there is nothing earlier, and this
            // frame is queued itself.
            if (!held && !fromStart) {
                restart = true;
                return;
            }
            target.reset();
            if (held) ready.push_back(std::move(*held));
            held.reset();
        }
        ready.push_back(std::move(f));
    }

    // Takes every frame the decoder can give now, since one packet may yield none or several.
    // Emptying it each time makes room for the next packet.
    void receive() {
        ffmpeg::FramePtr decoded(ffmpeg::lib().av_frame_alloc());
        if (!decoded) return;
        for (;;) {
            const int got = ffmpeg::lib().avcodec_receive_frame(codec.get(), decoded.get());
            if (got == AVERROR(EAGAIN)) return;
            if (got == AVERROR_EOF) {
                drained = true;
                return;
            }
            if (got < 0) {
                ++refused;  // a frame that could not be decoded
                continue;
            }
            arrived(wrap(decoded.get()));
            // The remaining frames come from the wrong position; fill() flushes them away.
            if (restart) return;
        }
    }

    // Decodes until a frame is ready or the track has ended.
    void fill() {
        while (ready.empty() && !drained) {
            if (!flushing) {
                const int read = ffmpeg::lib().av_read_frame(fmt.get(), packet.get());
                if (read < 0) {
                    // Any failed read, not just the end of the file, ends the feeding. The null
                    // packet asks the decoder for the frames it still keeps back for reordering.
                    flushing = true;
                    ffmpeg::lib().avcodec_send_packet(codec.get(), nullptr);
                } else if (packet->stream_index != index) {
                    ffmpeg::lib().av_packet_unref(packet.get());
                    continue;
                } else {
                    const int sent = ffmpeg::lib().avcodec_send_packet(codec.get(), packet.get());
                    ffmpeg::lib().av_packet_unref(packet.get());
                    if (sent < 0 && sent != AVERROR(EAGAIN)) ++refused;
                }
            }
            receive();
            // Nothing decoded from where the seek landed (no key frame after it): from the start.
            if (drained && ready.empty() && !held && target && !fromStart) restart = true;
            // `target` stays set, so the same choice runs again from the first packet. Setting
            // `fromStart` rules out a second restart, as both places that ask for one require it
            // to be false.
            if (restart) {
                restart = false;
                fromStart = true;
                ffmpeg::seekToStart(fmt.get(), index, start);
                ffmpeg::lib().avcodec_flush_buffers(codec.get());
                ready.clear();
                drained = flushing = false;
            }
        }
        // Clearing the target and the held frame makes this happen once; the next call finds
        // nothing and reports the end, until a seek.
        if (ready.empty() && drained && held) {
            // Every frame started at or before the target: the last one is shown there.
            ready.push_back(std::move(*held));
            held.reset();
            target.reset();
        }
    }
};

VideoReader::VideoReader() : state_(std::make_unique<State>()) {}
// Defined here, where State is complete, as its unique_ptr needs that to delete it.
VideoReader::~VideoReader() = default;

std::unique_ptr<VideoReader> VideoReader::open(const std::filesystem::path& path, std::uint64_t decodedBytes) {
    bool tooLarge = false;
    ffmpeg::FormatPtr fmt = ffmpeg::openClip(path, &tooLarge);
    if (tooLarge) decodeLimit::throwTooLarge(path);
    if (!fmt) return nullptr;
    const int index = ffmpeg::videoStream(fmt.get());
    if (index < 0) return nullptr;
    AVStream* st = fmt->streams[index];
    const AVCodecParameters* par = st->codecpar;
    // Checked before the decoder is opened, so a track with unusable dimensions costs no decoder.
    if (par->width <= 0 || par->height <= 0 || par->width > kMaxSideVideoReader || par->height > kMaxSideVideoReader) return nullptr;
    ffmpeg::CodecPtr codec = ffmpeg::openDecoder(st, decodedBytes);
    if (!codec) return nullptr;

    // The constructor is private, which rules out make_unique.
    std::unique_ptr<VideoReader> reader(new VideoReader());
    State& s = *reader->state_;
    s.packet.reset(ffmpeg::lib().av_packet_alloc());
    if (!s.packet) return nullptr;
    s.index = index;
    s.stream = st;
    s.start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;

    VideoTrackFacts& f = s.facts;
    f.storedSize = {par->width, par->height};
    const ffmpeg::Upright upright = ffmpeg::upright(st);
    f.quarterTurns = upright.turns;
    f.mirrored = upright.mirrored;
    s.aspect = ffmpeg::pixelAspect(st);
    f.size = ffmpeg::shownExtent(f.quarterTurns % 2 != 0 ? Extent{par->height, par->width} : f.storedSize, f.quarterTurns, s.aspect);
    const Rational average = rationalOf(st->avg_frame_rate), base = rationalOf(st->r_frame_rate);
    f.frameRate = average.valid() ? average : base;
    // An average of 2997/100 against a base of 30/1 counts as variable; with either rate missing
    // the answer is false.
    f.variableRate = average.valid() && base.valid() && !(average == base);
    f.timeBase = rationalOf(st->time_base);
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) f.duration = double(fmt->duration) / AV_TIME_BASE;
    // The track's own length, where stated, replaces the container's set above.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) f.duration = double(st->duration) * av_q2d(st->time_base);
    f.frameCount = std::max<std::int64_t>(st->nb_frames, 0);
    // An edit list (a clip cut without re-encoding) hides the samples before its start, yet
    // the index counts them: a count the shown length cannot hold is no count of shown frames.
    if (f.frameCount > 0 && f.duration > 0 && f.frameRate.valid() &&
        double(f.frameCount) > f.duration * f.frameRate.value() + 1.0)
        f.frameCount = 0;
    if (st->duration == AV_NOPTS_VALUE || st->duration <= 0) f.ownLength = taggedLength(st);
    f.fourcc = fourccOf(par->codec_tag);
    f.codec = ffmpeg::lib().avcodec_get_name(par->codec_id);
    f.colour = {int(par->color_primaries), int(par->color_trc), int(par->color_space), int(par->color_range)};
    if (par->color_trc != AVCOL_TRC_UNSPECIFIED)
        if (const char* name = ffmpeg::lib().av_color_transfer_name(par->color_trc)) f.transfer = name;
    f.timecode = timecodeOf(fmt.get(), st);
    f.hasSound = ffmpeg::audioStream(fmt.get()) >= 0;

    // Moved last, because the facts above are still read through `fmt`. The context itself stays
    // where it is, so `s.stream` remains valid.
    s.fmt = std::move(fmt);
    s.codec = std::move(codec);
    return reader;
}

const VideoTrackFacts& VideoReader::facts() const { return state_->facts; }

void VideoReader::seek(double seconds) {
    State& s = *state_;
    // The negated test also turns NaN into 0.
    if (!(seconds > 0)) seconds = 0;
    // Keeps the microsecond count below at 1e13 or less, well within 64 bits.
    seconds = std::min(seconds, 1e7);
    // In a time base of 1/600, 1.5 s becomes 900 ticks. The file's own times include the track's
    // start, so it is added for the file seek only.
    const std::int64_t target = ffmpeg::lib().av_rescale_q(std::llround(seconds * 1e6), AVRational{1, 1000000}, s.stream->time_base);
    // Lands on a key frame at or before the target where it can; arrived() then drops the frames
    // in between. A refused seek falls back to the start.
    s.fromStart = target <= 0 || ffmpeg::lib().av_seek_frame(s.fmt.get(), s.index, s.start + target, AVSEEK_FLAG_BACKWARD) < 0;
    if (s.fromStart) ffmpeg::seekToStart(s.fmt.get(), s.index, s.start);
    // Without this the decoder would still give frames from the old position, and after the
    // track's end it would accept no more packets.
    ffmpeg::lib().avcodec_flush_buffers(s.codec.get());
    s.ready.clear();
    s.held.reset();
    s.drained = false;
    s.flushing = false;
    s.target = target;
}

// After a seek this may decode many frames before returning one.
std::optional<ClipFrame> VideoReader::next() {
    State& s = *state_;
    s.fill();
    if (s.ready.empty()) return std::nullopt;
    ClipFrame f = std::move(s.ready.front());
    s.ready.pop_front();
    return f;
}

int VideoReader::refusedPackets() const { return state_->refused; }

}  // namespace k58
