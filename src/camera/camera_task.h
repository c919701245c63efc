#pragma once
// Camera work that waits on the camera: a coroutine on the main thread that suspends at each
// PTP request, each pause and each piece of work sent to a worker, and resumes from the
// scheduler (so the hand-driven clock of the tests drives it as the event loop drives the
// window). A CameraScope owns the coroutines it started: when it goes, every one still
// waiting is destroyed, and an answer that arrives later finds nothing to resume.
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "camera/ptp.h"
#include "platform/tasks.h"

namespace k58 {

class CameraDevice;
class CameraScope;

struct CameraPromiseBase {
    CameraScope* scope = nullptr;
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
};

template <class T>
struct CameraPromiseValue {
    std::optional<T> value;
    void return_value(T v) { value.emplace(std::move(v)); }
    T take() { return std::move(*value); }
};
template <>
struct CameraPromiseValue<void> {
    void return_void() {}
    void take() {}
};

template <class T = void>
class CameraTask {
public:
    struct promise_type : CameraPromiseBase, CameraPromiseValue<T> {
        CameraTask get_return_object() { return CameraTask(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void unhandled_exception() { this->error = std::current_exception(); }
    };

    CameraTask() = default;
    CameraTask(CameraTask&& other) noexcept : h_(std::exchange(other.h_, {})) {}
    CameraTask& operator=(CameraTask&& other) noexcept {
        if (this != &other) {
            if (h_) h_.destroy();
            h_ = std::exchange(other.h_, {});
        }
        return *this;
    }
    ~CameraTask() {
        if (h_) h_.destroy();
    }

    bool await_ready() const noexcept { return !h_ || h_.done(); }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> caller) noexcept {
        h_.promise().scope = caller.promise().scope;
        h_.promise().continuation = caller;
        return h_;
    }
    T await_resume() {
        if (h_.promise().error) std::rethrow_exception(h_.promise().error);
        return h_.promise().take();
    }

private:
    friend class CameraScope;
    explicit CameraTask(std::coroutine_handle<promise_type> h) : h_(h) {}
    std::coroutine_handle<promise_type> h_;
};

class CameraScope {
public:
    explicit CameraScope(Scheduler& scheduler) : scheduler_(scheduler), life_(std::make_shared<int>(0)) {}
    ~CameraScope() {
        life_.reset();
        // Each root destroys the tasks it awaits with its frame.
        auto roots = std::exchange(roots_, {});
        for (void* address : roots) std::coroutine_handle<>::from_address(address).destroy();
    }
    CameraScope(const CameraScope&) = delete;
    CameraScope& operator=(const CameraScope&) = delete;

    Scheduler& scheduler() const { return scheduler_; }
    std::weak_ptr<void> life() const { return life_; }
    // Coroutines of this scope still running (waiting on something).
    std::size_t running() const { return roots_.size(); }

    // Starts the task now, on the calling (main) thread; it runs until its first wait.
    template <class T>
    void spawn(CameraTask<T> task) {
        auto h = std::exchange(task.h_, {});
        if (!h) return;
        h.promise().scope = this;
        roots_.insert(h.address());
        h.resume();
    }

    // A root coroutine has ended.
    void ended(std::coroutine_handle<> h) {
        roots_.erase(h.address());
        h.destroy();
    }

private:
    Scheduler& scheduler_;
    std::shared_ptr<int> life_;
    std::set<void*> roots_;
};

template <class T>
std::coroutine_handle<> CameraTask<T>::promise_type::Final::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation) return p.continuation;
    // A root: its result and any error end with it.
    if (p.scope) p.scope->ended(h);
    return std::noop_coroutine();
}

// Resumes `h` on the main thread unless its scope has gone.
inline void resumeOnMain(Scheduler& scheduler, std::weak_ptr<void> life, std::coroutine_handle<> h,
                         std::function<void()> before = {}) {
    scheduler.post([life = std::move(life), h, before = std::move(before)] {
        if (life.expired()) return;
        if (before) before();
        h.resume();
    });
}

// What a PTP request brought back.
struct PtpReply {
    PtpBytes data;                        // the incoming data phase, possibly empty
    std::optional<std::uint16_t> response;  // the response code, none when no response came
    std::optional<std::string> error;       // what the transport said went wrong
    // OK is the only success; no response is failure.
    bool accepted() const { return response && *response == ptpcode::ok; }
};

// How long a request may go unanswered before it counts as answered with no response and
// the error "The camera stopped answering.". Long enough for a large raw frame over USB 2.
inline constexpr Millis ptpAnswerLimit{30000};

// One PTP request (`co_await ptpRequest(...)`): the command container built from the
// operation and parameters, sent with the outgoing data when given; the reply taken from
// the first of the device's completion and the answer limit, on the main thread.
class PtpRequest {
public:
    PtpRequest(std::shared_ptr<CameraDevice> device, std::uint16_t op, std::vector<std::uint32_t> params,
               std::optional<PtpBytes> out, Millis limit)
        : device_(std::move(device)), op_(op), params_(std::move(params)), out_(std::move(out)), limit_(limit) {}

    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        suspend(*h.promise().scope, h);
    }
    PtpReply await_resume() { return std::move(reply_); }

private:
    void suspend(CameraScope& scope, std::coroutine_handle<> h);

    std::shared_ptr<CameraDevice> device_;
    std::uint16_t op_;
    std::vector<std::uint32_t> params_;
    std::optional<PtpBytes> out_;
    Millis limit_;
    PtpReply reply_;
};

inline PtpRequest ptpRequest(std::shared_ptr<CameraDevice> device, std::uint16_t op, std::vector<std::uint32_t> params,
                             std::optional<PtpBytes> out = std::nullopt, Millis limit = ptpAnswerLimit) {
    return PtpRequest(std::move(device), op, std::move(params), std::move(out), limit);
}

// A pause on the scheduler's monotonic clock (`co_await CameraPause(Millis(300))`).
class CameraPause {
public:
    explicit CameraPause(Millis wait) : wait_(wait) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        CameraScope& scope = *h.promise().scope;
        scope.scheduler().after(wait_, [life = scope.life(), h] {
            if (!life.expired()) h.resume();
        });
    }
    void await_resume() const noexcept {}

private:
    Millis wait_;
};

// Work on a worker of the pool (`co_await OnWorker<R>(fn)`), its result back on the main
// thread. An exception thrown by the work comes out of the co_await.
template <class R>
class OnWorker {
public:
    OnWorker(std::function<R()> work, TaskPriority priority = TaskPriority::userInitiated)
        : work_(std::move(work)), priority_(priority) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        CameraScope& scope = *h.promise().scope;
        Scheduler& scheduler = scope.scheduler();
        auto slot = result_;
        scheduler.detach(priority_, [&scheduler, life = scope.life(), h, work = std::move(work_), slot] {
            try {
                slot->value.emplace(work());
            } catch (...) {
                slot->error = std::current_exception();
            }
            resumeOnMain(scheduler, life, h);
        });
    }
    R await_resume() {
        if (result_->error) std::rethrow_exception(result_->error);
        return std::move(*result_->value);
    }

private:
    struct Slot {
        std::optional<R> value;
        std::exception_ptr error;
    };
    std::function<R()> work_;
    TaskPriority priority_;
    std::shared_ptr<Slot> result_ = std::make_shared<Slot>();
};

}  // namespace k58
