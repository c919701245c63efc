#pragma once
// One way to space out work that is asked for in bursts (a commit after the last edit, a
// decode after the last slider move, a toast's end, a hover's preview), on a scheduler's
// clock, so a hand-driven scheduler checks every delay to the millisecond.
//
// A Throttle is started as often as the requests come and fires its action on the main
// thread as its mode says:
//   postpone      once, `delay` after the last start (each start pushes it back);
//   firstActive   at once on the first start, then at most once per `delay` while starts
//                 keep coming (the last one is never lost);
//   whenReleased  as postpone, but while its Hold is held it waits, and fires `rest` after
//                 the release (work that would stutter a drag waits for its end).
// Destroying or stopping a throttle drops what it owed.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <utility>

#include "platform/tasks.h"

namespace k58 {

// Something the user holds down for a while (a slider's knob): throttles in whenReleased
// mode wait for its release, and anyone may listen for it. Main thread only, except held(),
// which background work may ask to give way to the hold.
class Hold {
public:
    bool held() const { return held_.load(std::memory_order_relaxed); }
    void press() { held_ = true; }
    // Ends a hold in progress and tells every listener; does nothing without one.
    void release();

    int listen(std::function<void()> onRelease);
    void forget(int listener);

private:
    std::atomic<bool> held_{false};
    int nextListener_ = 0;
    std::map<int, std::function<void()>> listeners_;
};

class Throttle {
public:
    enum class Mode { postpone, firstActive, whenReleased };

    // whenReleased needs a hold; without one it acts as postpone.
    Throttle(Scheduler& scheduler, Millis delay, Mode mode, std::function<void()> action, Hold* hold = nullptr,
             Millis rest = Millis(0));
    ~Throttle();
    Throttle(const Throttle&) = delete;
    Throttle& operator=(const Throttle&) = delete;

    // A request: fires as the mode says.
    void start();
    // A request with its own wait, which also becomes the throttle's delay.
    void start(Millis delay);
    // Drops the pending firing, if any.
    void stop();
    // Whether a firing is owed (timed, or waiting for the hold's release).
    bool isPending() const;
    Millis delay() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace k58

namespace k58 {

// The newest of a line of background jobs: beginning one asks the one before it to stop
// through its stop token, so a job that sees its token stopped publishes nothing.
class NewestJob {
public:
    std::stop_token begin() {
        source_.request_stop();
        source_ = std::stop_source();
        return source_.get_token();
    }
    // Stops the newest job too (a reset, another photo).
    void stop() { source_.request_stop(); }

private:
    std::stop_source source_;
};

// One job at a time with the requests that come meanwhile owed as one: the busy and again
// flags of the model's renders and decodes. A request may also stop the running job through
// its stop token, so that job returns early and publishes nothing.
class JobLine {
public:
    bool busy() const { return busy_; }
    // A request: true when the caller is to start a job now (with begin()); otherwise the
    // request is owed, and the running job is stopped unless `letFinish`.
    bool admit(bool letFinish = true) {
        if (!busy_) return true;
        owed_ = true;
        if (!letFinish) source_.request_stop();
        return false;
    }
    // A job starts: its stop token.
    std::stop_token begin() {
        busy_ = true;
        owed_ = false;
        source_ = std::stop_source();
        return source_.get_token();
    }
    // The running job returned: whether a request is owed (the caller makes it now).
    bool end() {
        busy_ = false;
        return std::exchange(owed_, false);
    }
    // Another request is owed (a result that came back for an outdated base).
    void owe() { owed_ = true; }

private:
    bool busy_ = false;
    bool owed_ = false;
    std::stop_source source_;
};

}  // namespace k58
