/*
 * Plays a clip by deriving the time from the scheduler's clock and handing frames to a worker one
 * at a time. Each tick reads the time, asks for a frame, books the next tick and then calls the
 * handlers. The worker takes copies and shared pointers and not the player itself, so a frame in
 * flight can outlast the player. Its result is posted back through the scheduler, where the shared
 * state decides whether it may still be delivered.
 */
#include "model/clip_player.h"

#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"

#include <algorithm>

namespace k58 {

// What the worker grades with, swapped whole by setGrade; its cubes are baked once, on the
// first frame that needs them.
struct ClipPlayer::Grade {
    EditSettings settings;
    std::optional<Look> look;
    std::once_flag baked;
    Cubes cubes;
};

// The part a frame in flight holds on to after the player has gone; its fields are read and
// written under the lock.
struct ClipPlayer::Shared {
    std::mutex lock;
    std::shared_ptr<Grade> grade;
    bool decoding = false;
    bool alive = true;
};

ClipPlayer::ClipPlayer(Scheduler& scheduler, std::shared_ptr<const Engine> engine, QUrl url, SourceInfo info,
                       int longEdge, Handlers handlers)
    : scheduler_(scheduler), engine_(std::move(engine)), url_(std::move(url)), info_(std::move(info)),
      longEdge_(longEdge), handlers_(std::move(handlers)), shared_(std::make_shared<Shared>()) {}

ClipPlayer::~ClipPlayer() {
    ticks_.cancel();
    std::lock_guard hold(shared_->lock);
    shared_->alive = false;
}

void ClipPlayer::setGrade(const EditSettings& settings, const std::optional<Look>& look) {
    auto grade = std::make_shared<Grade>();
    grade->settings = settings;
    grade->look = look;
    std::lock_guard hold(shared_->lock);
    // A frame already in flight keeps its own pointer to the old grade and finishes with it.
    shared_->grade = std::move(grade);
}

void ClipPlayer::play(double from) {
    if (playing_) return;
    start_ = std::max(from, 0.0);
    startClock_ = scheduler_.now();
    playing_ = true;
    decodeFrame(start_);
    scheduleTick();
}

void ClipPlayer::pause() {
    if (!playing_) return;
    start_ = currentTime();
    playing_ = false;
    ticks_.cancel();
}

double ClipPlayer::currentTime() const {
    if (!playing_) return start_;
    double elapsed = std::chrono::duration<double>(scheduler_.now() - startClock_).count();
    // Started at 9.5 s in a 10 s clip, one second later this gives 10.0, not 10.5, which is what
    // lets the tick see the end.
    return std::min(start_ + elapsed, std::max(info_.duration, 0.0));
}

void ClipPlayer::seek(double time) {
    start_ = std::max(time, 0.0);
    startClock_ = scheduler_.now();
}

void ClipPlayer::scheduleTick() {
    ticks_ = scheduler_.delay(tick, [this] {
        // A cancelled tick never fires, so the player is alive here; its handlers may end
        // it, so nothing of it is touched after the first one returns.
        if (!playing_) return;
        const double t = currentTime();
        const bool atEnd = t >= info_.duration;
        decodeFrame(t);
        // Booked before the handlers run, so a pause() inside one cancels this new tick too.
        scheduleTick();
        auto time = handlers_.time;
        auto end = handlers_.end;
        // The copy can still be asked after the time handler has destroyed the player; a pause or
        // destruction there suppresses the end report.
        TaskHandle ticks = ticks_;
        if (time) time(t);
        if (atEnd && end && !ticks.isCancelled()) end();
    });
}

void ClipPlayer::decodeFrame(double time) {
    std::shared_ptr<Grade> grade;
    {
        std::lock_guard hold(shared_->lock);
        // Until setGrade() has been called there is nothing to grade with, so no frame is decoded.
        if (shared_->decoding || !shared_->grade) return;
        shared_->decoding = true;
        grade = shared_->grade;
    }
    auto shared = shared_;
    auto engine = engine_;
    auto frameDone = handlers_.frame;
    Scheduler* scheduler = &scheduler_;
    scheduler_.detach(TaskPriority::userInitiated, [=, url = url_, info = info_, edge = longEdge_] {
        std::optional<QImage> shown;
        // A failed frame is dropped, but the post below must still run: it clears the decoding
        // flag, without which no later frame would start.
        try {
            const EditSettings& s = grade->settings;
            Image frame = Offscreen::bake(Decoding::decode(fileOnly(url), edge, s.decodeKey(false), time));
            // If the bake throws, the flag stays unset and the next frame tries again.
            std::call_once(grade->baked, [&] {
                grade->cubes = engine->cubes(s, grade->look ? &*grade->look : nullptr, nullptr);
            });
            if (auto graded = engine->process(frame, s, grade->cubes, info.at(time), std::nullopt))
                shown = Offscreen::render(*graded);
        } catch (const std::exception&) {
        }
        scheduler->post([shared, shown, time, frameDone] {
            {
                std::lock_guard hold(shared->lock);
                shared->decoding = false;
                if (!shared->alive) return;
            }
            if (shown && frameDone) frameDone(*shown, time);
        });
    });
}

}  // namespace k58
