#include "video/video_export.h"

#include "engine/engine.h"
#include "platform/codec.h"
#include "platform/decode_limits.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/log.h"
#include "platform/memory_budget.h"
#include "platform/video.h"
#include "platform/video_reader.h"
#include "platform/video_writer.h"
#include "video/clip_grade.h"
#include "video/video_codec.h"
#include "video/video_track.h"

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cmath>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <QUrl>

#include <malloc.h>

namespace k58 {

namespace {

std::string quoted(const std::string& name) { return "\u201C" + name + "\u201D"; }

std::string frameCount(std::int64_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

// One frame on its way from the decoder to the file. Once converted for the encoder, the
// graded picture goes (unless the first frame's debug copy wants it).
struct InFlight {
    ClipFrame frame;
    Image graded;
    VideoWriter::Frame prepared;
};

// What each frame in flight holds at most while it is graded (the decoded picture, the
// grade's stages, the film's, the output) beyond the encoder's copy, and how much all of them
// together may take beside the encoder's own frames: two 1080p frames, which keep the cores as
// busy as four (each frame's grade runs on every core) in some 250 MB less. (A second 1080p
// frame with film costs some 250 MB more, but one alone took half as long again.)
std::uint64_t inFlightBytes(Extent size) { return Video::frameWorkBytes(size) / 2; }
constexpr std::uint64_t kAllInFlight = std::uint64_t(384) << 20;

// What the decoder's frames may take: its threads hold one each, and a few 1080p frames (one
// of 4K) keep ahead of the grade. Three threads decode an HD ProRes frame (10-bit 4:2:2, some
// 8 MB) well ahead of a film grade on eight cores; five held some 20 MB more.
constexpr std::uint64_t kDecodedFrames = std::uint64_t(32) << 20;

// What one frame at work takes, by the larger of the source and the output.
std::uint64_t frameBytes(Extent source, Extent output) {
    return Video::frameWorkBytes(source.pixelCount() >= output.pixelCount() ? source : output);
}

// The frames in order handed to the encoder on a thread of its own, a few ahead of it: an
// encoder holds up the frame it is given while its own threads are all at work, and the frames
// in order, and so the grade's frames in flight, waited with it (an H.264 export on eight cores
// a fiftieth longer).
class EncoderFeed {
public:
    EncoderFeed(VideoWriter& writer, std::size_t ahead) : writer_(writer), ahead_(std::max<std::size_t>(ahead, 1)) {
        thread_ = std::thread([this] { run(); });
    }
    ~EncoderFeed() { abandon(); }
    EncoderFeed(const EncoderFeed&) = delete;
    EncoderFeed& operator=(const EncoderFeed&) = delete;

    // Queues the frame for `time`, once there is room; the encoder's error, once it failed.
    void write(VideoWriter::Frame frame, std::int64_t time) {
        std::unique_lock hold(lock_);
        room_.wait(hold, [&] { return queued_.size() < ahead_ || failure_; });
        if (failure_) std::rethrow_exception(failure_);
        queued_.push_back({std::move(frame), time});
        ready_.notify_one();
    }
    // Once every frame queued is written; the encoder's error, if it failed.
    void drain() {
        close(false);
        if (failure_) std::rethrow_exception(failure_);
    }
    // The frames not yet written dropped, once the one at the encoder is written.
    void abandon() { close(true); }

private:
    struct Queued {
        VideoWriter::Frame frame;
        std::int64_t time = 0;
    };

    void close(bool dropping) {
        {
            const std::lock_guard hold(lock_);
            if (dropping) queued_.clear();
            closed_ = true;
        }
        ready_.notify_one();
        room_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void run() {
        for (;;) {
            Queued next;
            {
                std::unique_lock hold(lock_);
                ready_.wait(hold, [&] { return !queued_.empty() || closed_; });
                if (queued_.empty()) return;
                next = std::move(queued_.front());
                queued_.pop_front();
            }
            room_.notify_one();
            try {
                writer_.write(std::move(next.frame), next.time);
            } catch (...) {
                {
                    const std::lock_guard hold(lock_);
                    failure_ = std::current_exception();
                    queued_.clear();
                }
                room_.notify_all();
                return;
            }
        }
    }

    VideoWriter& writer_;
    const std::size_t ahead_;
    std::mutex lock_;
    std::condition_variable ready_, room_;
    std::deque<Queued> queued_;
    bool closed_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // started last, once the rest is made
};

// How many converted frames wait for the encoder at most: three, in no more than 64 MB (a
// frame of 4:4:4 10-bit samples takes six bytes a pixel).
std::size_t framesAhead(Extent size) {
    const std::uint64_t frame = std::max<std::uint64_t>(std::uint64_t(size.pixelCount()) * 6, 1);
    return std::size_t(std::clamp<std::uint64_t>((std::uint64_t(64) << 20) / frame, 1, 3));
}

// MPEG-4 for a file named so, QuickTime for one named ".mov"; otherwise the codec's own.
MovieContainer containerOf(const std::filesystem::path& to, VideoCodec codec) {
    std::string ext = to.extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".mp4" || ext == ".m4v") return MovieContainer::mpeg4;
    if (ext == ".mov") return MovieContainer::quickTime;
    return std::string(fileExtension(codec)) == "mp4" ? MovieContainer::mpeg4 : MovieContainer::quickTime;
}

// With QUILLFERN_DEBUG, what the first frame came in as; with QUILLFERN_DEBUG_DIR, the first
// graded frame as "compositor-frame0.tiff" (16-bit sRGB), a failure to write it ignored.
void debugFirstFrame(const VideoTrackFacts& facts, const Image& graded) {
    if (debugLogging())
        debugLine("compositor src space: primaries " + std::to_string(facts.colour.primaries) + ", transfer " +
                  std::to_string(facts.colour.transfer) + ", matrix " + std::to_string(facts.colour.matrix) +
                  ", range " + std::to_string(facts.colour.range) + "; out: BT.709, limited range");
    if (const char* dir = std::getenv("QUILLFERN_DEBUG_DIR"); dir && *dir) {
        try {
            writeImage(graded, std::filesystem::path(dir) / "compositor-frame0.tiff",
                       WriteOptions{ImageFormat::tiff, ColourSpace::sRGB, 1.0, {}});
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

std::string VideoExportReport::note(const std::string& sourceName) const {
    std::string out;
    const auto add = [&](const std::string& sentence) {
        if (!out.empty()) out += " ";
        out += sentence;
    };
    if (unread > 0)
        add("K-58 couldn't read " + frameCount(unread) + " of " + quoted(sourceName) +
            ": the frame before each stands in its place.");
    if (missingAtEnd > 0)
        add(quoted(sourceName) + " ends " + frameCount(missingAtEnd) + " early: the export stops at its last readable frame.");
    if (soundLeftOut) add("The sound of " + quoted(sourceName) + " can't go into this kind of file: the export is silent.");
    return out;
}

namespace VideoClip {

VideoExportReport exportClip(const VideoExportJob& job, const Engine& engine, const std::function<void(double)>& progress,
                             std::stop_token stop) {
    const std::string name = job.source.filename().string();
    const auto report = [&](double share) {
        if (progress) progress(std::clamp(share, 0.0, 1.0));
    };
    // Putting the finished copy in place over the clip being read would lose the clip: the same
    // file, a hard link to it or a symbolic link that leads to it.
    if (std::error_code ec; std::filesystem::equivalent(job.source, job.to, ec))
        throw QuillfernError(quoted(job.to.filename().string()) + " is the clip being exported; export it under another name.");
    std::unique_ptr<VideoReader> reader = isVideo(job.source) ? VideoReader::open(job.source, kDecodedFrames) : nullptr;
    if (!reader) throw QuillfernError(quoted(name) + " has no video.");
    const VideoTrackFacts& facts = reader->facts();
    const SourceInfo info = VideoClip::info(urlOfPath(job.source));
    const Extent size = ClipGrade::renderSize(info, job.settings, job.longEdge);
    // A frame at work that does not fit is refused before the first is read.
    if (frameBytes(facts.size, size) > memoryBudget()) decodeLimit::throwTooLarge(job.source);
    ClipGrade grade(engine, info, orientation(facts.quarterTurns), size, job.settings, job.look);
    grade.setTabledLogDecode(true);

    const VideoEncoding encoding = encodingOf(job.codec);
    if (!VideoWriter::canEncode(encoding)) throw QuillfernError(std::string("This computer can't export ") + title(job.codec) + ".");

    const double duration = info.duration > 0 ? info.duration : facts.duration;
    const std::optional<TimeRange> trim = trimRange(job.settings, duration);
    const TimeRange range = trim.value_or(TimeRange{0, duration});
    const Rational rate = facts.frameRate.valid() ? facts.frameRate : Rational{24, 1};
    // An evenly paced clip is written frame by frame at its exact rate; a phone's clip of
    // uneven pace keeps each frame's own time.
    const bool even = !facts.variableRate;
    const double ticksPerSecond = rate.value();
    // A trim point within half a tick of the 600-a-second time scale of a frame's start is at
    // that start (29.97 frames fall between ticks).
    constexpr double kHalfTick = 1.0 / 1200;
    // The place of the first frame kept, in frames from the clip's start: the first that starts
    // at or after the in point (a frame that starts before it is shown there, but is cut).
    const std::int64_t firstSlot = std::int64_t(std::ceil((range.start - kHalfTick) * ticksPerSecond));
    // The frames the clip should hold in the range: those that start in it.
    std::int64_t expected = 0;
    if (even) {
        const std::int64_t end = std::int64_t(std::ceil((range.end - kHalfTick) * ticksPerSecond));
        expected = std::max<std::int64_t>(0, end - firstSlot);
        if (!trim && facts.frameCount > 0) expected = facts.frameCount;
        // A frame is looked for where at least half of it lies in the track's own length.
        else if (!trim && facts.ownLength > 0) expected = std::llround(facts.ownLength * ticksPerSecond);
    }
    // Where the kept pictures start in the source: the sound starts there too.
    const double keptFrom = even ? double(firstSlot) / ticksPerSecond : range.start;

    // The export's own cores: the grade's frames in flight and the encoder's threads share them.
    const int cores = std::max(1, tbb::this_task_arena::max_concurrency());
    VideoWriterOptions options;
    options.encoding = encoding;
    options.threads = cores;
    // A film grade's buffers beside x264's 2 MB pages took an HD export on eight cores past 954 MiB.
    options.smallPages = grade.snapshot().first.filmOn;
    options.container = containerOf(job.to, job.codec);
    options.size = size;
    options.frameRate = rate;
    if (!even) options.timeBase = facts.timeBase;
    if (facts.timecode) options.timecode = VideoWriter::timecodeAfter(*facts.timecode, rate, firstSlot);
    if (facts.hasSound) options.audio = AudioPassthrough{job.source, trim ? keptFrom : 0, trim ? std::optional(range.end) : std::nullopt};

    VideoExportReport result;
    std::unique_ptr<VideoWriter> writer;
    try {
        writer = std::make_unique<VideoWriter>(job.to, options);
    } catch (const QuillfernError& e) {
        if (!options.audio || std::string(e.what()).find("can't be copied") == std::string::npos) throw;
        // The container cannot take that sound as it is: the pictures go out without it.
        options.audio.reset();
        result.soundLeftOut = true;
        writer = std::make_unique<VideoWriter>(job.to, options);
    }

    reader->seek(range.start + kHalfTick);
    report(0);
    bool ended = false;
    bool started = false;
    std::atomic<bool> stopped{false};
    std::optional<std::int64_t> firstPts;     // of the first frame, in the track's ticks
    std::int64_t lastTime = -1;               // the last time written, in the writer's units
    VideoWriter::Frame previous;              // the last frame written, for a frame that is missing
    std::int64_t filled = 0;                  // places left empty, each given the frame before
    std::int64_t unconvertible = 0;           // frames decoded whose pictures could not be made
    const double span = std::max(range.length(), 1e-6);

    // Frames in flight: enough to keep every core grading while others decode and encode, no
    // more than memory holds.
    const Extent atWork = facts.size.pixelCount() >= size.pixelCount() ? facts.size : size;
    const std::uint64_t perFrame = inFlightBytes(atWork);
    const int byMemory = int(std::min<std::uint64_t>(std::min(memoryBudget() / 2, kAllInFlight) / perFrame, 64));
    const std::size_t tokens = std::size_t(std::clamp(std::min(std::max(cores / 2, 2), byMemory), 1, 8));
    const bool keepFirst = debugLogging() || std::getenv("QUILLFERN_DEBUG_DIR");
    const bool trimBetweenFrames = atWork.pixelCount() > std::size_t(1920) * 1088;
    std::atomic<bool> trimming{false};
    std::jthread trimmer;  // joined before `trimming` goes
    // The cubes, baked once before the frames race for them. A log clip's frames are read over
    // their codes, whose decode the grade reads from one table.
    const bool overLogCodes = grade.snapshot().first.logProfile != LogProfile::none;
    EncoderFeed encoder(*writer, framesAhead(size));
    try {
        tbb::parallel_pipeline(
            tokens,
            tbb::make_filter<void, std::shared_ptr<InFlight>>(
                tbb::filter_mode::serial_in_order,
                [&](tbb::flow_control& fc) -> std::shared_ptr<InFlight> {
                    if (ended || stop.stop_requested()) {
                        if (stop.stop_requested()) stopped = true;
                        fc.stop();
                        return nullptr;
                    }
                    std::optional<ClipFrame> f = reader->next();
                    // Frames that start before the in point are cut.
                    while (f && !started && f->time < keptFrom - kHalfTick) f = reader->next();
                    // A frame that starts at the range's end belongs to the part after it.
                    if (!f || (f->time >= range.end - kHalfTick && started)) {
                        ended = true;
                        fc.stop();
                        return nullptr;
                    }
                    started = true;
                    auto item = std::make_shared<InFlight>();
                    item->frame = std::move(*f);
                    return item;
                }) &
                tbb::make_filter<std::shared_ptr<InFlight>, std::shared_ptr<InFlight>>(
                    tbb::filter_mode::parallel,
                    [&](std::shared_ptr<InFlight> item) {
                        if (stop.stop_requested()) return item;
                        Image picture;
                        bool overCodes = false;
                        {
                            // The decoder's frame goes back to it once converted.
                            const ClipFrame decoded = std::move(item->frame);
                            item->frame.time = decoded.time;
                            item->frame.pts = decoded.pts;
                            // Straight to the size the grade works at: a second resample
                            // would soften every frame (a near-square pixel shape made the
                            // frame a pixel wider, to be squeezed back after the grade).
                            const Extent at = grade.workingExtent(decoded.shown());
                            picture = overLogCodes ? decoded.picture(at, overCodes) : decoded.picture(at);
                        }
                        if (picture.empty()) return item;
                        item->graded = grade.render(std::move(picture), item->frame.time, stop, overCodes);
                        if (!item->graded.empty()) item->prepared = writer->prepare(item->graded);
                        if (!keepFirst) item->graded = Image();
                        return item;
                    }) &
                tbb::make_filter<std::shared_ptr<InFlight>, void>(
                    tbb::filter_mode::serial_in_order, [&](std::shared_ptr<InFlight> item) {
                        if (stop.stop_requested()) {
                            stopped = true;
                            return;
                        }
                        if (item->prepared.empty()) {  // not convertible: its place is filled later
                            ++unconvertible;
                            return;
                        }
                        std::int64_t time = 0;
                        if (even) {
                            time = std::llround(item->frame.time * ticksPerSecond) - firstSlot;
                        } else {
                            if (!firstPts) firstPts = item->frame.pts;
                            time = item->frame.pts - *firstPts;
                        }
                        if (time < 0 || time <= lastTime) return;  // a second frame for one place
                        // Places the decoder left empty keep the frame before them on screen
                        // (the first frame read, for places before it).
                        if (even)
                            for (std::int64_t gap = lastTime + 1; gap < time; ++gap) {
                                encoder.write(previous.empty() ? item->prepared.shared() : previous.shared(), gap);
                                ++result.frames;
                                ++filled;
                            }
                        if (result.frames == 0 && keepFirst) debugFirstFrame(facts, item->graded);
                        previous = item->prepared.shared();
                        encoder.write(std::move(item->prepared), time);
                        ++result.frames;
                        lastTime = time;
                        item->graded = Image();
                        // The grade's stages free their buffers on many threads, each into
                        // the allocator's pool of its own, and the next frame's threads take
                        // fresh memory beside them: given back between frames, some 250 MB of a
                        // 4K film export's peak. On a thread of its own, so that the frames in
                        // order do not wait for it; one at a time. Up to HD what it gives back
                        // (some 20 MB) is faulted in again by the next frame, a hundredth of the
                        // export's processor time.
                        if (trimBetweenFrames && !trimming.exchange(true)) {
                            if (trimmer.joinable()) trimmer.join();
                            trimmer = std::jthread([&trimming] {
                                malloc_trim(0);
                                trimming = false;
                            });
                        }
                        report((item->frame.time - range.start) / span * 0.99);
                    }));
    } catch (...) {
        encoder.abandon();
        writer->cancel();
        throw;
    }
    if (stopped || stop.stop_requested()) {
        encoder.abandon();
        writer->cancel();
        result.stopped = true;
        return result;
    }
    try {
        encoder.drain();
    } catch (...) {
        writer->cancel();
        throw;
    }
    if (result.frames == 0) {
        writer->cancel();
        throw QuillfernError("K-58 can't read a frame of " + quoted(name) + ".");
    }
    // An encoder that leaves out repeated frames (a WebM's, a screen recording's) leaves places
    // with no frame at all: the frame before is what a player shows there too, and nothing was
    // unreadable. Only places of frames the decoder refused or that could not be made are told.
    if (even) {
        result.missingAtEnd = std::max<std::int64_t>(0, expected - (lastTime + 1));
        result.unread = std::min<std::int64_t>(filled, std::int64_t(reader->refusedPackets()) + unconvertible);
    } else {
        result.unread += std::int64_t(reader->refusedPackets()) + unconvertible;
    }
    writer->finish();
    report(1.0);
    if (const std::string note = result.note(name); !note.empty()) debugLine("video export: " + note);
    return result;
}

}  // namespace VideoClip

}  // namespace k58
