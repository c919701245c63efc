/*
 * Turns bursts of start() into spaced firings by moving a shared State through phases. A start
 * arms a scheduler timer or, within a firstActive interval, is noted as owed. When the timer comes
 * due, elapsed() fires, waits for the Hold or begins the next interval, and Hold::release()
 * reaches released() through a listener. Timers and listeners hold the State weakly, and as
 * nothing here locks, starts and firings belong on the main thread.
 */
#include "platform/throttle.h"

#include <cstdint>
#include <vector>

namespace k58 {

void Hold::release() {
    if (!held_) return;
    held_ = false;
    // A listener may forget itself (or another) while being told.
    std::vector<int> ids;
    for (const auto& [id, fn] : listeners_) ids.push_back(id);
    for (int id : ids) {
        auto it = listeners_.find(id);
        if (it == listeners_.end()) continue;
        // A copy, since a listener that forgets itself would otherwise destroy the function being
        // run.
        auto fn = it->second;
        fn();
    }
}

int Hold::listen(std::function<void()> onRelease) {
    const int id = ++nextListener_;
    listeners_[id] = std::move(onRelease);
    return id;
}

void Hold::forget(int listener) { listeners_.erase(listener); }

struct Throttle::State : std::enable_shared_from_this<State> {
    enum class Phase { idle, timing, waiting, resting, cooling };

    Scheduler* scheduler = nullptr;
    Millis delay{0};
    Mode mode = Mode::postpone;
    std::function<void()> action;
    Hold* hold = nullptr;
    Millis rest{0};
    int listener = 0;

    Phase phase = Phase::idle;
    bool owed = false;        // firstActive: a start came during the interval
    std::uint64_t armed = 0;  // the timer that still counts; older ones do nothing

    bool heldNow() const { return mode == Mode::whenReleased && hold && hold->held(); }

    // A new number disables earlier timers without removing them: with a delay of 100, starts at 0
    // and 60 leave the timer due at 100 with an old number, and the one due at 160 fires.
    void arm(Millis wait, Phase next) {
        phase = next;
        const std::uint64_t id = ++armed;
        std::weak_ptr<State> weak = weak_from_this();
        scheduler->after(wait, [weak, id] {
            auto self = weak.lock();
            if (self && self->armed == id) self->elapsed();
        });
    }

    void fire() {
        auto keep = shared_from_this();  // the action may drop the throttle
        auto fn = action;
        if (fn) fn();
    }

    void elapsed() {
        switch (phase) {
            case Phase::timing:
            case Phase::resting:
                if (heldNow()) {
                    phase = Phase::waiting;
                    return;
                }
                // Idle before firing, so a start() made by the action keeps its new phase and
                // timer.
                phase = Phase::idle;
                fire();
                return;
            case Phase::cooling:
                if (!owed) {
                    phase = Phase::idle;
                    return;
                }
                owed = false;
                // Armed before firing, so a start() from the action is owed for the next interval
                // instead of firing again inside this one.
                arm(delay, Phase::cooling);
                fire();
                return;
            case Phase::idle:
            case Phase::waiting: return;
        }
    }

    void released() {
        // A release while the delay is still running changes nothing: the timer fires at its own
        // time, without the rest.
        if (phase != Phase::waiting) return;
        if (rest.count() > 0) {
            arm(rest, Phase::resting);
            return;
        }
        phase = Phase::idle;
        fire();
    }
};

Throttle::Throttle(Scheduler& scheduler, Millis delay, Mode mode, std::function<void()> action, Hold* hold,
                   Millis rest)
    : state_(std::make_shared<State>()) {
    state_->scheduler = &scheduler;
    state_->delay = delay;
    state_->mode = mode;
    state_->action = std::move(action);
    state_->hold = mode == Mode::whenReleased ? hold : nullptr;
    state_->rest = rest;
    if (state_->hold) {
        std::weak_ptr<State> weak = state_;
        state_->listener = state_->hold->listen([weak] {
            if (auto self = weak.lock()) self->released();
        });
    }
}

Throttle::~Throttle() {
    if (state_->hold) state_->hold->forget(state_->listener);
    // Disarms the timer even if a running action still keeps the State alive.
    ++state_->armed;
}

void Throttle::start() {
    State& s = *state_;
    if (s.mode != Mode::firstActive) {
        s.arm(s.delay, State::Phase::timing);
        return;
    }
    if (s.phase == State::Phase::cooling) {
        s.owed = true;
        return;
    }
    s.owed = false;
    s.arm(s.delay, State::Phase::cooling);
    s.fire();
}

void Throttle::start(Millis delay) {
    state_->delay = delay;
    start();
}

void Throttle::stop() {
    ++state_->armed;
    state_->phase = State::Phase::idle;
    state_->owed = false;
}

bool Throttle::isPending() const {
    const State& s = *state_;
    // The interval's timer runs even when nothing is owed, so it alone does not count as pending.
    if (s.phase == State::Phase::cooling) return s.owed;
    return s.phase != State::Phase::idle;
}

Millis Throttle::delay() const { return state_->delay; }

}  // namespace k58
