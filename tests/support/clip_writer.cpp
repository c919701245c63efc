/*
 * Writes small test clips with known colours or a known tone through the FFmpeg libraries, changes
 * the frame size a finished file declares, and reads a file's sound back to measure it. writeClip
 * opens the container and either hands over to writeSilence or sets up a video encoder, then
 * paints, converts and encodes one frame after another. Both paths keep their FFmpeg objects in an
 * Output and send frames through writePackets; the header must come before the first frame, and a
 * last call with a null frame before the trailer. Failures while writing are thrown, while
 * readSound returns an empty optional.
 */
#include "support/clip_writer.h"

#include "platform/ffmpeg_library.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace k58::test {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("writing the test clip: " + what); }

// Owns whatever a clip has allocated so far. All pointers start null and FFmpeg's free functions
// accept null, so an exception from fail() at any step still releases the rest. A sound-only clip
// keeps its audio frame in `yuv`.
struct Output {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* yuv = nullptr;
    AVFrame* rgb = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    SwsContext* fieldSws = nullptr;  // an interlaced clip's fields, each half the height
    ~Output() {
        ffmpeg::lib().sws_freeContext(fieldSws);
        ffmpeg::lib().sws_freeContext(sws);
        ffmpeg::lib().av_packet_free(&packet);
        ffmpeg::lib().av_frame_free(&rgb);
        ffmpeg::lib().av_frame_free(&yuv);
        ffmpeg::lib().avcodec_free_context(&codec);
        if (fmt) {
            // The file has to be closed while the context still exists, because the context holds
            // the only pointer to it.
            if (fmt->pb) ffmpeg::lib().avio_closep(&fmt->pb);
            ffmpeg::lib().avformat_free_context(fmt);
        }
    }
};

// Sends one frame and writes the packets that come out, which may be none or several. A null frame
// tells the encoder that the input has ended, so it gives up what it still holds.
void writePackets(Output& o, AVStream* st, const AVFrame* frame) {
    if (ffmpeg::lib().avcodec_send_frame(o.codec, frame) < 0) fail("the encoder refused a frame");
    // A negative result ends the loop: normally the encoder wants more input, or has been emptied
    // after the null frame.
    while (ffmpeg::lib().avcodec_receive_packet(o.codec, o.packet) >= 0) {
        // The muxer may choose another time base for the stream when the header is written, so the
        // encoder's timestamps are converted for each packet.
        ffmpeg::lib().av_packet_rescale_ts(o.packet, o.codec->time_base, st->time_base);
        o.packet->stream_index = st->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the same one can
        // be filled again.
        if (ffmpeg::lib().av_interleaved_write_frame(o.fmt, o.packet) < 0) fail("the muxer refused a packet");
    }
}

}  // namespace

// Red stays within 30 to 229, green within 41 to 220 and blue within 60 to 219, for an index of 0
// or more. Index 1 gives 47, 207, 131. The three remainders repeat after 200, 180 and 160 steps,
// so a whole colour comes back only after 7200 frames.
Rgb8 clipColour(int index) {
    return {std::uint8_t(30 + (index * 17) % 200), std::uint8_t(220 - (index * 13) % 180),
            std::uint8_t(60 + (index * 71) % 160)};
}

namespace {

// Writes a mono 16-bit sine of spec.toneHz at half of full scale; it is silent only when the tone
// is 0 Hz. It expects o.fmt to be allocated and does the rest itself, from stream to trailer.
void writeSilence(Output& o, const std::string& name, const ClipSpec& spec) {
    constexpr int rate = 48000, chunk = 1024;
    const AVCodec* encoder = ffmpeg::lib().avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    AVStream* st = ffmpeg::lib().avformat_new_stream(o.fmt, nullptr);
    o.codec = encoder ? ffmpeg::lib().avcodec_alloc_context3(encoder) : nullptr;
    if (!st || !o.codec) fail("no sound encoder");
    o.codec->sample_fmt = AV_SAMPLE_FMT_S16;
    o.codec->sample_rate = rate;
    ffmpeg::lib().av_channel_layout_default(&o.codec->ch_layout, 1);
    o.codec->time_base = AVRational{1, rate};
    if (ffmpeg::lib().avcodec_open2(o.codec, encoder, nullptr) < 0) fail("the sound encoder would not open");
    if (ffmpeg::lib().avcodec_parameters_from_context(st->codecpar, o.codec) < 0) fail("no stream parameters");
    st->time_base = o.codec->time_base;
    if (ffmpeg::lib().avio_open(&o.fmt->pb, name.c_str(), AVIO_FLAG_WRITE) < 0) fail("cannot create the file");
    if (ffmpeg::lib().avformat_write_header(o.fmt, nullptr) < 0) fail("the header was refused");
    o.yuv = ffmpeg::lib().av_frame_alloc();
    o.packet = ffmpeg::lib().av_packet_alloc();
    if (!o.yuv || !o.packet) fail("out of memory");
    // As many samples as the frames would last: 10 frames at 25 a second give 19200. Those go out
    // as 18 chunks of 1024 and a last one of 768.
    const int total = rate * spec.frames / spec.fps;
    for (int done = 0; done < total; done += chunk) {
        // Drops the last chunk's buffer, which the encoder may still hold a reference to, and
        // resets the frame's fields. That is why format, rate and layout are set anew in each
        // round.
        ffmpeg::lib().av_frame_unref(o.yuv);
        o.yuv->format = AV_SAMPLE_FMT_S16;
        o.yuv->sample_rate = rate;
        o.yuv->nb_samples = std::min(chunk, total - done);
        ffmpeg::lib().av_channel_layout_default(&o.yuv->ch_layout, 1);
        if (ffmpeg::lib().av_frame_get_buffer(o.yuv, 0) < 0) fail("no sound buffer");
        auto* samples = reinterpret_cast<std::int16_t*>(o.yuv->data[0]);
        // The phase is taken from the sample's place in the whole clip, done + i, so the wave runs
        // on without a jump between chunks.
        for (int i = 0; i < o.yuv->nb_samples; ++i)
            samples[i] = std::int16_t(std::lround(16383.5 * std::sin(2 * M_PI * spec.toneHz * double(done + i) / rate)));
        // The time base is one sample, so the timestamp is simply the count of samples before this
        // chunk.
        o.yuv->pts = done;
        writePackets(o, st, o.yuv);
    }
    writePackets(o, st, nullptr);
    if (ffmpeg::lib().av_write_trailer(o.fmt) < 0) fail("the trailer was refused");
}

}  // namespace

void writeClip(const std::filesystem::path& path, const ClipSpec& spec) {
    // This level holds for the whole process, not only for this clip.
    ffmpeg::lib().av_log_set_level(AV_LOG_FATAL);
    Output o;
    const std::string name = path.string();
    // With no format named, FFmpeg picks the container from the file name's extension.
    if (ffmpeg::lib().avformat_alloc_output_context2(&o.fmt, nullptr, nullptr, name.c_str()) < 0 || !o.fmt) fail("no container");
    if (spec.soundOnly) return writeSilence(o, name, spec);
    const AVCodec* encoder = ffmpeg::lib().avcodec_find_encoder_by_name(spec.codec.c_str());
    if (!encoder) fail("no encoder " + spec.codec);
    AVStream* st = ffmpeg::lib().avformat_new_stream(o.fmt, nullptr);
    o.codec = ffmpeg::lib().avcodec_alloc_context3(encoder);
    if (!st || !o.codec) fail("out of memory");

    o.codec->width = spec.width;
    o.codec->height = spec.height;
    o.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, which lets the loop below use the frame number as its timestamp.
    o.codec->time_base = AVRational{1, spec.fps};
    o.codec->framerate = AVRational{spec.fps, 1};
    o.codec->gop_size = spec.keyframeInterval;
    // Without B-frames the packets leave the encoder in the order they are shown.
    o.codec->max_b_frames = 0;
    o.codec->colorspace = AVCOL_SPC_BT709;
    o.codec->color_range = AVCOL_RANGE_MPEG;
    // Zero means BT.709. Another value only labels the clip: the conversion below uses the BT.709
    // matrix either way and doesn't transform the colours to suit.
    o.codec->color_primaries = spec.primaries ? AVColorPrimaries(spec.primaries) : AVCOL_PRI_BT709;
    o.codec->color_trc = spec.transfer ? AVColorTransferCharacteristic(spec.transfer) : AVCOL_TRC_BT709;
    // Near-lossless, so flat colours come back within a few code values.
    o.codec->flags |= AV_CODEC_FLAG_QSCALE;
    // The quality is given in lambda units, so the factor turns it into a quantiser of 2.
    o.codec->global_quality = FF_QP2LAMBDA * 2;
    // Some containers keep the codec's setup data in their own header. The encoder has to know
    // this before it is opened, since opening is when it produces that data.
    if (o.fmt->oformat->flags & AVFMT_GLOBALHEADER) o.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (spec.fieldShift != 0) {
        o.codec->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        o.codec->field_order = AV_FIELD_TT;
    }
    if (ffmpeg::lib().avcodec_open2(o.codec, encoder, nullptr) < 0) fail("the encoder would not open");
    // Copied after opening, so that the setup data made there reaches the stream.
    if (ffmpeg::lib().avcodec_parameters_from_context(st->codecpar, o.codec) < 0) fail("no stream parameters");
    st->time_base = o.codec->time_base;
    st->avg_frame_rate = AVRational{spec.fps, 1};
    // The turn is stored as a 3 x 3 matrix beside the stream and leaves the pixels as painted. It
    // has to be attached before the header is written. Elements 0, 3 and 6 make up the shown x, so
    // negating them mirrors the picture after the turn.
    if (spec.rotation != 0 || spec.mirrored) {
        auto* matrix = reinterpret_cast<std::int32_t*>(
            ffmpeg::lib().av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, sizeof(std::int32_t) * 9));
        if (!matrix) fail("no display matrix");
        ffmpeg::lib().av_display_rotation_set(matrix, double(spec.rotation));  // this setter counts clockwise
        // The shown x negated, as FFmpeg's own horizontal flip of a display matrix does.
        if (spec.mirrored)
            for (const int i : {0, 3, 6}) matrix[i] = -matrix[i];
    }

    // Some formats do their own input and output and must not be given a file here.
    if (!(o.fmt->oformat->flags & AVFMT_NOFILE) && ffmpeg::lib().avio_open(&o.fmt->pb, name.c_str(), AVIO_FLAG_WRITE) < 0)
        fail("cannot create the file");
    if (ffmpeg::lib().avformat_write_header(o.fmt, nullptr) < 0) fail("the header was refused");

    o.yuv = ffmpeg::lib().av_frame_alloc();
    o.rgb = ffmpeg::lib().av_frame_alloc();
    o.packet = ffmpeg::lib().av_packet_alloc();
    if (!o.yuv || !o.rgb || !o.packet) fail("out of memory");
    o.yuv->format = AV_PIX_FMT_YUV420P;
    o.rgb->format = AV_PIX_FMT_RGB24;
    for (AVFrame* f : {o.yuv, o.rgb}) {
        f->width = spec.width;
        f->height = spec.height;
        // Size and format must be set before this call. It chooses the row length itself and may
        // pad rows, so the code below steps by linesize, not by width.
        if (ffmpeg::lib().av_frame_get_buffer(f, 0) < 0) fail("no frame buffer");
    }
    o.sws = ffmpeg::lib().sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height, AV_PIX_FMT_YUV420P,
                           SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!o.sws) fail("no colour converter");
    if (spec.fieldShift != 0) {
        o.fieldSws = ffmpeg::lib().sws_getContext(spec.width, spec.height / 2, AV_PIX_FMT_RGB24, spec.width, spec.height / 2,
                                                  AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!o.fieldSws) fail("no colour converter");
        ffmpeg::lib().sws_setColorspaceDetails(o.fieldSws, ffmpeg::lib().sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                               ffmpeg::lib().sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }
    // Full-range RGB in, limited-range BT.709 out, matching the tags set on the encoder. Without
    // this call swscale would use its default BT.601 matrix and the colours would come back
    // shifted. 1 << 16 is a factor of 1.0 for contrast and saturation.
    ffmpeg::lib().sws_setColorspaceDetails(o.sws, ffmpeg::lib().sws_getCoefficients(SWS_CS_DEFAULT), 1, ffmpeg::lib().sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                             1 << 16, 1 << 16);

    for (int i = 0; i < spec.frames; ++i) {
        // The listed colours come first and clipColour fills the rest: with two listed, frame 2 is
        // clipColour(2).
        const Rgb8 c = i < int(spec.colours.size()) ? spec.colours[std::size_t(i)] : clipColour(i);
        // The encoder may still refer to the last frame's buffer; in that case this gives the
        // frame a copy of its own to draw over.
        if (ffmpeg::lib().av_frame_make_writable(o.yuv) < 0) fail("frame not writable");
        for (int y = 0; y < spec.height; ++y) {
            std::uint8_t* row = o.rgb->data[0] + std::ptrdiff_t(y) * o.rgb->linesize[0];
            for (int x = 0; x < spec.width; ++x) {
                const bool mark = spec.markTopLeft && x < 16 && y < 16;
                // Odd rows start the white bar fieldShift pixels further along, as if it had moved
                // between the two fields. With a width of 64 and a shift of 4, even rows start at
                // 16 and odd rows at 20. It runs to the right edge in the middle half of the
                // height.
                const int barLeft = spec.width / 4 + (y % 2 != 0 ? spec.fieldShift : 0);
                const bool bar = spec.fieldShift != 0 && y >= spec.height / 4 && y < spec.height * 3 / 4 && x >= barLeft;
                for (int k = 0; k < 3; ++k) row[x * 3 + k] = mark || bar ? 255 : c[std::size_t(k)];
            }
        }
        if (spec.fieldShift == 0) {
            ffmpeg::lib().sws_scale(o.sws, o.rgb->data, o.rgb->linesize, 0, spec.height, o.yuv->data, o.yuv->linesize);
        } else {
            // As a camcorder subsamples the colour: each field on its own.
            for (int field = 0; field < 2; ++field) {
                // A field is read as a picture of half the height: it starts at row 0 or 1 and the
                // doubled stride skips the other field's rows. The three output planes are stepped
                // the same way.
                const std::uint8_t* const src[1] = {o.rgb->data[0] + field * o.rgb->linesize[0]};
                const int srcStride[1] = {2 * o.rgb->linesize[0]};
                std::uint8_t* const dst[3] = {o.yuv->data[0] + field * o.yuv->linesize[0], o.yuv->data[1] + field * o.yuv->linesize[1],
                                              o.yuv->data[2] + field * o.yuv->linesize[2]};
                const int dstStride[3] = {2 * o.yuv->linesize[0], 2 * o.yuv->linesize[1], 2 * o.yuv->linesize[2]};
                ffmpeg::lib().sws_scale(o.fieldSws, src, srcStride, 0, spec.height / 2, dst, dstStride);
            }
        }
        o.yuv->pts = i;
        o.yuv->colorspace = AVCOL_SPC_BT709;
        o.yuv->color_range = AVCOL_RANGE_MPEG;
        if (spec.fieldShift != 0) {
#ifdef AV_FRAME_FLAG_INTERLACED
            // Newer FFmpeg headers mark interlaced frames with flags, older ones with two separate
            // fields; the macro's presence decides at compile time. Both say that the top field
            // comes first, as field_order does.
            o.yuv->flags |= AV_FRAME_FLAG_INTERLACED | AV_FRAME_FLAG_TOP_FIELD_FIRST;
#else
            o.yuv->interlaced_frame = 1;
            o.yuv->top_field_first = 1;
#endif
        }
        writePackets(o, st, o.yuv);
    }
    writePackets(o, st, nullptr);
    if (ffmpeg::lib().av_write_trailer(o.fmt) < 0) fail("the trailer was refused");
}

// Overwrites only the declared width and height, in the sample description and in the ProRes frame
// headers. The picture data and the file's length stay as they were.
void declareFrameSize(const std::filesystem::path& movFile, int width, int height) {
    std::fstream f(movFile, std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.find("stsd");
    // The box's version and flags, its entry count, then the first entry: size, type, six
    // reserved bytes, its data reference, version, revision, vendor, two qualities, width, height.
    if (at == std::string::npos || at + 48 > bytes.size()) throw std::runtime_error("no sample description in " + movFile.string());
    // Two 16-bit numbers, high byte first: 1920 is stored as 07 80. Each must lie between 0 and
    // 65535.
    const char size[4] = {char(width >> 8), char(width & 0xFF), char(height >> 8), char(height & 0xFF)};
    f.clear();
    // `at` points at the letters "stsd". These 4 bytes, 8 of version and count, 8 of size and
    // type, and 24 up to the end of the qualities make 44.
    f.seekp(std::streamoff(at + 44));
    f.write(size, 4);
    // A ProRes frame: its size, "icpf", the header's size, version and creator, then width and height.
    for (std::size_t frame = bytes.find("icpf"); frame != std::string::npos && frame + 16 <= bytes.size();
         frame = bytes.find("icpf", frame + 4)) {
        // Four letters, two bytes each for header size and version, and four for the creator put
        // the width at 12.
        f.seekp(std::streamoff(frame + 12));
        f.write(size, 4);
    }
    // A failed seek or write leaves the stream in a failed state, so one check at the end covers
    // them all.
    if (!f) throw std::runtime_error("couldn't write " + movFile.string());
}

// Decodes the whole of the first audio stream and measures what comes out, so length and loudness
// come from real samples and not from the header's claims. A file that won't open, has no sound or
// can't be decoded gives an empty result.
std::optional<SoundRead> readSound(const std::filesystem::path& path) {
    ffmpeg::lib().av_log_set_level(AV_LOG_FATAL);
    AVFormatContext* fmt = nullptr;
    if (ffmpeg::lib().avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    struct Closer {
        // Points at the local variable itself, because closing also sets it to null. The struct is
        // created only after a successful open, and from then on every return cleans up through
        // it.
        AVFormatContext** fmt;
        AVCodecContext* codec = nullptr;
        AVPacket* packet = nullptr;
        AVFrame* frame = nullptr;
        ~Closer() {
            ffmpeg::lib().av_frame_free(&frame);
            ffmpeg::lib().av_packet_free(&packet);
            ffmpeg::lib().avcodec_free_context(&codec);
            ffmpeg::lib().avformat_close_input(fmt);
        }
    } closer{&fmt};
    if (ffmpeg::lib().avformat_find_stream_info(fmt, nullptr) < 0) return std::nullopt;
    int index = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            index = int(i);
            break;
        }
    if (index < 0) return std::nullopt;
    const AVCodecParameters* par = fmt->streams[index]->codecpar;
    const AVCodec* decoder = ffmpeg::lib().avcodec_find_decoder(par->codec_id);
    closer.codec = decoder ? ffmpeg::lib().avcodec_alloc_context3(decoder) : nullptr;
    closer.packet = ffmpeg::lib().av_packet_alloc();
    closer.frame = ffmpeg::lib().av_frame_alloc();
    if (!closer.codec || !closer.packet || !closer.frame ||
        ffmpeg::lib().avcodec_parameters_to_context(closer.codec, par) < 0 ||
        ffmpeg::lib().avcodec_open2(closer.codec, decoder, nullptr) < 0)
        return std::nullopt;
    SoundRead out;
    out.codec = ffmpeg::lib().avcodec_get_name(par->codec_id);
    out.sampleRate = par->sample_rate;
    out.channels = par->ch_layout.nb_channels;
    double sum = 0;
    // `samples` counts moments in time and gives the length; `values` counts each channel's sample
    // and gives the mean. One second of stereo at 48000 adds 48000 to the first and 96000 to the
    // second.
    std::int64_t samples = 0, values = 0;
    const auto take = [&] {
        while (ffmpeg::lib().avcodec_receive_frame(closer.codec, closer.frame) >= 0) {
            const AVFrame* f = closer.frame;
            const int channels = f->ch_layout.nb_channels;
            const bool planar = f->format == AV_SAMPLE_FMT_FLTP || f->format == AV_SAMPLE_FMT_S16P;
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < f->nb_samples; ++i) {
                    // Planar sound keeps one array per channel; otherwise the channels alternate
                    // in a single array. In stereo, sample 3 of channel 1 is then at 3 × 2 + 1 =
                    // 7.
                    const std::size_t at = planar ? std::size_t(i) : std::size_t(i) * std::size_t(channels) + std::size_t(c);
                    const std::uint8_t* base = f->extended_data[planar ? c : 0];
                    double v = 0;
                    if (f->format == AV_SAMPLE_FMT_FLTP || f->format == AV_SAMPLE_FMT_FLT) {
                        float x;
                        std::memcpy(&x, base + at * 4, 4);
                        v = x;
                    } else if (f->format == AV_SAMPLE_FMT_S16P || f->format == AV_SAMPLE_FMT_S16) {
                        std::int16_t x;
                        std::memcpy(&x, base + at * 2, 2);
                        // Brings 16-bit samples to the scale of the float formats, where full
                        // scale is 1.
                        v = x / 32768.0;
                    }
                    sum += v * v;
                    ++values;
                }
            samples += f->nb_samples;
            ffmpeg::lib().av_frame_unref(closer.frame);
        }
    };
    while (ffmpeg::lib().av_read_frame(fmt, closer.packet) >= 0) {
        if (closer.packet->stream_index == index) ffmpeg::lib().avcodec_send_packet(closer.codec, closer.packet);
        // Each packet read has to be released, including those of other streams.
        ffmpeg::lib().av_packet_unref(closer.packet);
        take();
    }
    // A null packet marks the end of the input, and the second take() collects the frames the
    // decoder was still holding.
    ffmpeg::lib().avcodec_send_packet(closer.codec, nullptr);
    take();
    // Also keeps the divisions below from dividing by zero.
    if (samples == 0 || out.sampleRate <= 0) return std::nullopt;
    out.seconds = double(samples) / out.sampleRate;
    // A sine at half of full scale, as writeSilence makes it, comes to about 0.354.
    out.rms = std::sqrt(sum / double(values));
    return out;
}

}  // namespace k58::test
