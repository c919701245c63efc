#pragma once
// What the platform's video sources share of FFmpeg: owning pointers, opening a local clip,
// and reading the facts of its picture track. Only for src/platform's own .cpp files.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ffmpeg_library.h"
#include "platform/image.h"

namespace k58::ffmpeg {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { ffmpeg::lib().avformat_close_input(&c); }
};
struct OutputCloser {  // a muxer's context: its file is closed by its writer
    void operator()(AVFormatContext* c) const { ffmpeg::lib().avformat_free_context(c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { ffmpeg::lib().avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { ffmpeg::lib().av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { ffmpeg::lib().av_packet_free(&p); }
};
struct ScalerFreer {
    void operator()(SwsContext* s) const { ffmpeg::lib().sws_freeContext(s); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;

// FFmpeg's own lines go to the debug log only (once per process).
void quietLibraries();

// Whether a whole frame of the picture track fits, by the limits of a still's decode: its
// sides and pixels within theirs, and in the memory budget the decoder's frame with the one
// it keeps beside it, a 16-bit copy and what a frame at work holds (Video::frameWorkBytes).
bool frameFits(const AVCodecParameters* par);

// Opens a local file only: the name goes through the file protocol, so a name such as
// "rtmp:x.mov" is never taken for an address, and nothing the file says can make FFmpeg
// open a network stream or another protocol. Null when it cannot be read as a movie; also
// when a frame of a picture track does not fit (frameFits), found from the container's
// header before FFmpeg decodes any frame to learn the rest, and then `tooLarge` is set.
FormatPtr openClip(const std::filesystem::path& path, bool* tooLarge = nullptr);

// The clip's picture track: the first video stream that is not a cover picture; −1 for none.
int videoStream(const AVFormatContext* fmt);
// Its first sound track; −1 for none.
int audioStream(const AVFormatContext* fmt);

// Goes back to the file's first packet. A seek to the track's first time lands past its first
// key frame in a file without an index (MPEG transport and program streams: camcorders' and
// broadcast clips), where nothing decodes until the next key frame, perhaps none.
void seekToStart(AVFormatContext* fmt, int index, std::int64_t start);

// How a player shows the track's stored frames, from its display matrix: mirrored left to
// right first when the matrix mirrors (an editor's flip, a front camera's selfie), then turned
// by `turns` quarter turns clockwise.
struct Upright {
    int turns = 0;
    bool mirrored = false;
};
Upright upright(const AVStream* st);

// The width of the track's pixels over their height (the container's ratio, else the
// codec's), as players stretch anamorphic footage; 1 for square or unstated pixels and for a
// ratio beyond 4:1 either way.
double pixelAspect(const AVStream* st);
// An upright picture as shown: its stored width (its height after an odd number of turns)
// stretched by the pixels' aspect ratio.
Extent shownExtent(Extent upright, int turns, double aspect);

// The decoder of a stream, opened with every core, or with as many as the memory budget
// holds the frames of beside one converted frame (at least one); null when there is none.
CodecPtr openDecoder(const AVStream* st, std::uint64_t framesBytes = 0);

// A decoded frame as an upright working-space image (its code values read as sRGB-encoded
// values, with the tagged matrix and range), mirrored and turned as `upright` says;
// empty when it cannot be converted. With `overCodes` set, an opaque upright sRGB frame keeps its
// 16-bit codes (floats 0…65535) beneath one pending kernel that linearises them, and `overCodes`
// tells whether it did.
Image workingImage(const AVFrame* frame, Upright upright, bool* overCodes = nullptr);

// FFmpeg's sentence for an error code.
std::string errorText(int code);

}  // namespace k58::ffmpeg
