#pragma once
// The preview render's controller, owned by the model behind its private pointer: it builds
// each render's job from the model, runs one render at a time on a worker and publishes the
// newest. A newer request stops the render it supersedes through the engine's stop token
// (a stopped render publishes nothing) and runs as soon as that one has returned; between a
// drag's start and end renders take the engine's interactive path, and one drag's renders
// are let finish so the drag keeps showing frames. It keeps the colour cubes of the last
// published render.
//
// Requests that come in a stream (a curve point, a colour wheel or the crop dragged, keys
// held) are folded like a drag's, so the stream keeps showing frames; a request after a
// pause of `streamGap` stops the render it supersedes.
//
// A drag's value that came while its frame was rendered waits for the next value when that is
// due soon enough for the next frame to come within `frameBudget` of this one: rendered at
// once, it would be shown up to a step old and hold the next value behind it. It is rendered
// if the next value has not come a millisecond after it was due.
#include "model/model_types.h"
#include "engine/engine.h"
#include "platform/throttle.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

namespace k58 {

class ModelState;

struct QuickThenWhole;

class PreviewRenderer {
public:
    explicit PreviewRenderer(ModelState& model) : model_(model) {}

    // Renders the model's current preview, or owes the request while a render runs (stopping
    // that render unless it is a drag's or a stream's, or `stopRunning` is false).
    void request(bool stopRunning = true);
    bool busy() const { return line_.busy(); }
    // A drag's live render is running: what it shows is not the settled picture.
    bool renderingLive() const { return busy() && runningInteractive_; }
    // A live particle field is being made ahead of a drag, or will be once the window has stayed
    // idle for aheadDelay (makeFieldAhead).
    bool makingAhead() const { return aheadRunning_ || static_cast<bool>(aheadWait_); }
    static constexpr Millis aheadDelay{250};
    Cubes cubes() const;
    // The next render is a click's quick frame (a look): the engine's interactive path without
    // the film effects, from the display base already made, so the look's colour shows at once;
    // the whole picture follows when the edit has film.
    void quickNext() { quickNext_ = true; }
    // After the next published render that shows the open photo's edit alone, that picture
    // becomes its thumbnail.
    void thumbnailAfter(const QUrl& url) { thumbnailFor_ = url; }
    static constexpr Millis streamGap{100};
    // A 60-Hz screen's frame.
    static constexpr std::chrono::microseconds frameBudget{16'667};
    // Called after each stage of every render, on its worker.
    std::function<void(std::string_view stage)> stageWatcher;

private:
    void followUp();
    // The owed request made once what already waits on the window's thread has run.
    void followUpLater();
    // Whether a drag's owed value waits for the next one (see above).
    bool awaitNext();
    // Idle on a settled frame: the particle field the next drag's first live frame would make is
    // made meanwhile, at the background's priority, and stopped by the next request.
    void makeFieldAhead(const ImageRef& base, const EditSettings& settings, const Cubes& cubes, const SourceInfo& info,
                        const std::optional<DecodeKey>& decoded, const ProcessOptions& options);
    void stopAhead();

    ModelState& model_;
    JobLine line_;
    bool runningInteractive_ = false;
    std::optional<MonotonicClock::time_point> lastRequest_;  // of the requests from outside
    MonotonicClock::duration requestGap_{};  // between the last two of a stream
    MonotonicClock::time_point started_;     // of the running render
    TaskHandle owedWait_;  // a drag's owed value rendered if the next one does not come
    bool followUp_ = false;  // an owed request, made by the end of a render
    bool quickNext_ = false;
    std::optional<QUrl> thumbnailFor_;
    Cubes cubes_;
    std::stop_source ahead_;  // of the field being made ahead
    TaskHandle aheadWait_;    // the idle moment before it is begun
    bool aheadRunning_ = false;
    std::uint64_t aheadOrder_ = 0;  // of the fields made ahead, so only the latest's end counts
    std::uint64_t order_ = 0;  // of the renders started, so early cubes are told from late ones
    std::uint64_t histogramOrder_ = 0;  // of the render whose histogram is shown
    // The running render when it shows a click's quick frame on its way to the whole picture.
    std::shared_ptr<QuickThenWhole> quickThenWhole_;
};

}  // namespace k58
