#pragma once
// The task layer of the window's model: work posted back to the main thread, a bounded
// worker pool with two priorities, cancellable delays on a monotonic clock, and the tokens
// and generations that tell a late result it is stale.
//
// Everything goes through one Scheduler. The application's runs on the Qt event loop and
// its own worker threads; ManualScheduler runs nothing until a test tells it to and moves
// its clock only when asked, so debounces are checked to the millisecond without sleeping.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace k58 {

using MonotonicClock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// How soon a background job should run: decodes, renders and analysis are user-initiated;
// look thumbnails and the palette are utility work that yields to them; exports are
// background work, started by the user but not watched frame by frame, on lowered threads of
// their own so a batch neither holds the window's renders nor waits behind a burst of
// thumbnails.
enum class TaskPriority : std::uint8_t { userInitiated, utility, background };

// The handle of one cancellable task. Copies share one flag; a default handle names no
// task. Cancelling is cooperative: the task tests the flag after each wait.
class TaskHandle {
public:
    TaskHandle() = default;
    static TaskHandle make();

    void cancel() const;
    bool isCancelled() const;  // true for a default handle; safe from any thread
    explicit operator bool() const { return flag_ != nullptr; }

    friend bool operator==(const TaskHandle& a, const TaskHandle& b) { return a.flag_ == b.flag_; }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// A counter raised to invalidate work started before. Copies share the counter, so a
// worker can ask whether the value it started with is still the current one.
class Generation {
public:
    Generation();
    std::uint64_t current() const;
    std::uint64_t raise();  // returns the new value
    bool isCurrent(std::uint64_t value) const { return current() == value; }

private:
    std::shared_ptr<std::atomic<std::uint64_t>> value_;
};

// The identity of one photo load; results carry the token they were started for.
struct LoadToken {
    std::uint64_t value = 0;
    friend bool operator==(const LoadToken&, const LoadToken&) = default;
};

// Hands out load tokens; a new load makes every earlier token stale, and any thread may
// ask whether a token is still the current one (so a queued decode can be skipped).
class LoadTokens {
public:
    LoadToken next() { return {generation_.raise()}; }
    LoadToken current() const { return {generation_.current()}; }
    bool isCurrent(LoadToken token) const { return generation_.isCurrent(token.value); }

private:
    Generation generation_;
};

// A background job's result: its value, or the sentence of the error it threw.
template <class R>
struct TaskResult {
    std::optional<R> value;
    std::string error;  // empty with a value
};

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // The monotonic clock every delay is measured on.
    virtual MonotonicClock::time_point now() const = 0;
    // Runs fn on the main thread, later, never inside the call. Safe from any thread.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn on a worker thread of the bounded pool. Safe from any thread.
    virtual void detach(TaskPriority priority, std::function<void()> fn) = 0;
    // Runs fn on the main thread once `delay` has passed. Main thread only.
    virtual void after(Millis delay, std::function<void()> fn) = 0;

    // A new task that runs fn on the main thread after `delay` unless cancelled first.
    TaskHandle delay(Millis wait, std::function<void()> fn);
    // The same for a task that already exists (a poll that waits again under one handle).
    void delay(const TaskHandle& task, Millis wait, std::function<void()> fn);

    // Runs `work` on a worker and hands its result to `done` on the main thread. A
    // QuillfernError becomes the result's error sentence; any other exception gives
    // `fallbackError`.
    template <class R>
    void run(TaskPriority priority, std::function<R()> work, std::function<void(TaskResult<R>)> done,
             std::string fallbackError = "Something went wrong.");

    // The application's scheduler: the Qt event loop of QCoreApplication for the main
    // thread, and a pool of a few worker threads (bounded, so a burst of requests queues
    // instead of running all at once).
    static Scheduler& application();
    // At quitting, before the objects the jobs use are destroyed: the application pool
    // starts no further job and waits up to `limit` for the running ones. False when some
    // were still running at the limit (the caller then must not tear those objects down).
    static bool settleApplication(Millis limit);

protected:
    static std::string errorSentence(std::exception_ptr error, const std::string& fallback);
};

template <class R>
void Scheduler::run(TaskPriority priority, std::function<R()> work, std::function<void(TaskResult<R>)> done,
                    std::string fallbackError) {
    detach(priority, [this, work = std::move(work), done = std::move(done), fallbackError = std::move(fallbackError)] {
        auto result = std::make_shared<TaskResult<R>>();
        try {
            result->value.emplace(work());
        } catch (...) {
            result->error = errorSentence(std::current_exception(), fallbackError);
        }
        post([done, result] { done(std::move(*result)); });
    });
}

// A scheduler for tests and headless checks: main-thread posts, worker jobs and delays
// queue up and run only when asked, on the calling thread; the clock moves only by
// advance().
class ManualScheduler : public Scheduler {
public:
    ManualScheduler();

    MonotonicClock::time_point now() const override;
    void post(std::function<void()> fn) override;
    void detach(TaskPriority priority, std::function<void()> fn) override;
    void after(Millis delay, std::function<void()> fn) override;

    // Runs the posted main-thread work, including what it posts in turn; the count run.
    int runPosted();
    // Runs the oldest queued worker job of the highest priority; false when none.
    bool runNextWorker();
    // Runs every queued worker job and the main-thread work they post, until both are idle.
    void settle();
    // Moves the clock forward, firing each delay when its time comes (in time order, the
    // posted work after each one), and settles the workers only when `withWorkers`.
    void advance(Millis by, bool withWorkers = false);

    std::size_t pendingPosts() const;
    std::size_t pendingWorkers() const;
    std::size_t pendingDelays() const;
    // The wait left until the next delay fires; none without one.
    std::optional<Millis> nextDelay() const;

private:
    struct Timer {
        MonotonicClock::time_point due;
        std::uint64_t order;
        std::function<void()> fn;
    };

    mutable std::mutex lock_;
    MonotonicClock::time_point now_;
    std::deque<std::function<void()>> posts_;
    std::deque<std::function<void()>> userWork_;
    std::deque<std::function<void()>> utilityWork_;
    std::vector<Timer> timers_;
    std::uint64_t order_ = 0;
};

}  // namespace k58
