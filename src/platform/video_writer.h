#pragma once
// Writing a movie through FFmpeg's libraries: one picture track encoded as ProRes (422, 422
// HQ, 4444), HEVC or H.264 in a QuickTime or MPEG-4 file, with its exact frame rate, its
// colour tags in the stream and in the container, and optionally the sound of another file
// copied through packet for packet (or encoded as AAC where the container cannot hold it as
// it is: PCM in MPEG-4), a start timecode and a display rotation. The movie is
// written under a hidden temporary name beside the destination and moved into place only
// when it is finished, so the destination holds its old contents or the whole new movie.
// The temporary file is locked while it is written; one that a killed process left in the
// folder (held by nobody) is removed when the next movie is written there.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/image.h"
#include "platform/video_tags.h"

namespace k58 {

enum class VideoEncoding { prores422, prores422HQ, prores4444, hevc, h264 };
enum class MovieContainer { quickTime, mpeg4 };

// The sound track of another movie, copied into the new one untouched (or encoded as AAC when
// the container cannot hold it): the packets whose start lies in [from, to) seconds of that
// movie's picture track, moved to start at 0.
struct AudioPassthrough {
    std::filesystem::path file;
    double from = 0;
    std::optional<double> to;  // to its end when none
};

struct VideoWriterOptions {
    VideoEncoding encoding = VideoEncoding::prores422HQ;
    // QuickTime or MPEG-4 (with its index first); by the destination's extension when none
    // (".mp4" and ".m4v" are MPEG-4).
    std::optional<MovieContainer> container;
    Extent size;                     // of every frame; even sides
    Rational frameRate{24, 1};       // the nominal rate the track is tagged with
    std::optional<Rational> timeBase;  // the unit of the frames' times; 1 / frameRate when none
    ColourTags colour;               // BT.709, limited range
    std::optional<AudioPassthrough> audio;
    std::optional<std::string> timecode;  // of the first frame, "HH:MM:SS:FF" (";" before FF: drop-frame)
    int quarterTurns = 0;            // clockwise turns a player gives the stored frames
    // H.264 and HEVC: the constant rate factor (lower is better); the encoder's default
    // for this program when none.
    std::optional<int> quality;
    // The cores the encoder's threads work on (x264 takes half as many threads again); FFmpeg's
    // own choice when 0. A caller that grades frames on the same cores sizes them with its own,
    // so the two do not crowd each other out.
    int threads = 0;
    // H.264: x264's frames on 4 KB pages while the writer lives. x264 rounds each large buffer up
    // to whole 2 MB pages, which the system fills at first touch (some 90 MB more on an HD export
    // on eight cores), and small pages cost its encode a few hundredths more time: for a caller
    // whose own buffers would otherwise take the export past its memory.
    bool smallPages = false;
};

// The layout of 8- or 16-bit RGB pixels handed to the writer (16-bit in native byte
// order); the values are display-encoded (sRGB curve) as they stand.
enum class RgbLayout { rgb8, rgba8, rgb16, rgba16 };

class VideoWriter {
public:
    // A frame converted to the encoder's pixel format, ready to be written.
    class Frame {
    public:
        Frame();
        ~Frame();
        Frame(Frame&&) noexcept;
        Frame& operator=(Frame&&) noexcept;
        bool empty() const;
        // Another frame of the same pixels, sharing their buffer (for a picture written twice).
        Frame shared() const;

    private:
        friend class VideoWriter;
        struct Data;
        std::unique_ptr<Data> data_;
    };

    // Opens the temporary file beside `destination` and the encoder. Throws QuillfernError: "This computer has no ENCODER
    // encoder." when FFmpeg lacks it, "Can't write a movie there." when the folder cannot
    // take the file, "The sound of “NAME” can't be copied into a FORMAT file." when the
    // container cannot hold that sound as it is and it cannot be encoded as AAC either.
    VideoWriter(const std::filesystem::path& destination, const VideoWriterOptions& options);
    // A writer not finished is cancelled: its temporary file is removed.
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Whether this FFmpeg has the encoder.
    static bool canEncode(VideoEncoding encoding);
    // The encoder's name as FFmpeg knows it: "prores_aw", "prores_ks", "libx265", "libx264".
    static const char* encoderName(VideoEncoding encoding);
    // The timecode `frames` frames after `timecode` at `rate` (drop-frame kept); none when
    // the text is no timecode.
    static std::optional<std::string> timecodeAfter(const std::string& timecode, Rational rate, std::int64_t frames);

    // A working-space picture (float RGBA, linear, sRGB primaries, premultiplied) of exactly
    // the writer's size, encoded with the sRGB curve and converted to the encoder's format.
    // Safe to call from several threads at once, while frames are written. Throws
    // std::invalid_argument for a picture of another size.
    Frame prepare(const Image& picture) const;
    // The same from display-encoded 8- or 16-bit RGB(A) rows, `stride` bytes apart.
    Frame prepare(const void* pixels, std::size_t stride, RgbLayout layout) const;

    // Encodes and writes a frame at `time` (in time-base units, after the last one's). Not
    // safe beside another write or finish. Throws QuillfernError("Writing the movie failed.")
    // when the encoder or the file fails; the writer is then cancelled.
    void write(Frame frame, std::int64_t time);
    void write(const Image& picture, std::int64_t time) { write(prepare(picture), time); }

    // Drains the encoder, copies the rest of the sound, closes the file and moves it to the
    // destination, replacing what is there. Throws QuillfernError("Writing the movie failed.")
    // or, when only the move fails, "Couldn't put the movie in place."; the temporary file is
    // removed either way.
    void finish();
    // Stops writing and removes the temporary file; the destination is untouched.
    void cancel();

    std::int64_t framesWritten() const;
    const std::filesystem::path& temporaryPath() const;
    const std::filesystem::path& destination() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace k58
