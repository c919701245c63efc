#pragma once
// The model's clip player: the time of a playing clip on the scheduler's monotonic clock,
// a tick 30 times a second that reports it, and each frame decoded at that time and graded
// through the engine on a worker. One frame is decoded at a time; a tick that finds one in
// flight skips, so a slow grade drops frames instead of falling behind.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QImage>
#include <QUrl>

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "platform/tasks.h"

namespace k58 {

class Engine;

class ClipPlayer {
public:
    struct Handlers {
        std::function<void(double)> time;     // the periodic report of the time in seconds
        std::function<void()> end;            // the clip has played to its end
        std::function<void(QImage, double)> frame;  // a graded frame and its time
    };
    static constexpr Millis tick{33};  // 1/30 s, whole milliseconds

    ClipPlayer(Scheduler& scheduler, std::shared_ptr<const Engine> engine, QUrl url, SourceInfo info,
               int longEdge, Handlers handlers);
    ~ClipPlayer();

    // The edit every following frame is graded with.
    void setGrade(const EditSettings& settings, const std::optional<Look>& look);
    // Starts at a time; the clock runs from now.
    void play(double from);
    void pause();
    // Moves the playing (or paused) time; the clock runs from now.
    void seek(double time);
    // The time played to: the start plus the time since, within the clip.
    double currentTime() const;
    bool playing() const { return playing_; }

private:
    struct Grade;
    struct Shared;
    void scheduleTick();
    void decodeFrame(double time);

    Scheduler& scheduler_;
    std::shared_ptr<const Engine> engine_;
    QUrl url_;
    SourceInfo info_;
    int longEdge_;
    Handlers handlers_;
    std::shared_ptr<Shared> shared_;
    TaskHandle ticks_;
    bool playing_ = false;
    double start_ = 0;
    MonotonicClock::time_point startClock_{};
};

}  // namespace k58
