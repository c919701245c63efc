#pragma once
// The self-test's one thread of control: a coroutine that runs on the main thread and
// suspends only at a wait, whose resumption is a delay of the scheduler. Each resumption
// starts from the event loop itself, never from inside a nested loop, so the model's own
// main-thread work (published decodes, renders, debounced commits) runs between steps and
// nothing it deletes can be in use by a suspended step.
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "platform/tasks.h"

namespace k58 {

// A group of checks (or any step of one): lazily started, awaited by the step that calls
// it. An exception leaves the coroutine and is thrown again from the co_await.
class Task {
public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        std::exception_ptr error;
        std::function<void(std::exception_ptr)> onDetachedEnd;
        bool detached = false;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                promise_type& p = h.promise();
                if (p.continuation) return p.continuation;
                if (p.detached) {
                    auto end = std::move(p.onDetachedEnd);
                    auto error = p.error;
                    h.destroy();
                    if (end) end(error);
                }
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Task() = default;
    Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (h_) h_.destroy();
            h_ = std::exchange(other.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (h_) h_.destroy();
    }

    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
        h_.promise().continuation = caller;
        return h_;
    }
    void await_resume() {
        if (h_ && h_.promise().error) std::rethrow_exception(h_.promise().error);
    }

    // Starts the task on its own; it frees itself when it ends and then calls `end` with the
    // exception that ended it, if any.
    void start(std::function<void(std::exception_ptr)> end = {}) && {
        auto h = std::exchange(h_, {});
        if (!h) return;
        h.promise().detached = true;
        h.promise().onDetachedEnd = std::move(end);
        h.resume();
    }

private:
    explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
    std::coroutine_handle<promise_type> h_;
};

// Polls a condition on the main thread every `poll` until it holds or the deadline passes,
// then evaluates it once more: the awaited value says whether it held. A condition that
// already holds returns true without suspending. The conditions are cheap reads of the model, so
// a short poll costs nothing measurable while each wait ends close to its event, not up to a
// whole poll after it.
class Wait {
public:
    Wait(Scheduler& scheduler, double seconds, std::function<bool()> condition, Millis poll = Millis(10))
        : scheduler_(scheduler), seconds_(seconds), condition_(std::move(condition)), poll_(poll) {}

    bool await_ready() {
        result_ = condition_();
        return result_;
    }
    void await_suspend(std::coroutine_handle<> h) {
        auto span = std::chrono::duration_cast<MonotonicClock::duration>(std::chrono::duration<double>(seconds_));
        deadline_ = scheduler_.now() + span;
        waiting_ = h;
        tick();
    }
    bool await_resume() const { return result_; }

private:
    void tick() {
        if (scheduler_.now() >= deadline_) {
            result_ = condition_();
            waiting_.resume();
            return;
        }
        scheduler_.after(poll_, [this] {
            if (scheduler_.now() < deadline_ && condition_()) {
                result_ = true;
                waiting_.resume();
                return;
            }
            tick();
        });
    }

    Scheduler& scheduler_;
    double seconds_;
    std::function<bool()> condition_;
    Millis poll_;
    MonotonicClock::time_point deadline_{};
    std::coroutine_handle<> waiting_;
    bool result_ = false;
};

// A plain pause on the scheduler's monotonic clock.
class Sleep {
public:
    Sleep(Scheduler& scheduler, Millis wait) : scheduler_(scheduler), wait_(wait) {}
    bool await_ready() const noexcept { return wait_.count() <= 0; }
    void await_suspend(std::coroutine_handle<> h) {
        scheduler_.after(wait_, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}

private:
    Scheduler& scheduler_;
    Millis wait_;
};

}  // namespace k58
