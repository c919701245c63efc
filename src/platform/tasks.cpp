/*
 * Runs main-thread work, worker jobs and delays through one interface in two ways. QtScheduler
 * posts to the Qt event loop and keeps three queues for its detached threads: detach() fills a
 * queue, work() empties it, and settle() closes intake and waits for the jobs already taken. One
 * mutex guards the queues, the intake flag and the running count, and is let go before a job runs.
 * ManualScheduler holds its work in containers and runs it on the thread that steps it, also
 * outside its lock.
 */
#include "platform/tasks.h"

#include "platform/error.h"
#include "platform/log.h"
#include "platform/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <tbb/task_arena.h>

namespace k58 {

TaskHandle TaskHandle::make() {
    TaskHandle handle;
    handle.flag_ = std::make_shared<std::atomic<bool>>(false);
    return handle;
}

// Const because it changes the shared flag, not the handle. Nothing sets the flag back, and a
// default handle has none to set.
void TaskHandle::cancel() const {
    if (flag_) flag_->store(true);
}

bool TaskHandle::isCancelled() const { return !flag_ || flag_->load(); }

Generation::Generation() : value_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

std::uint64_t Generation::current() const { return value_->load(); }

// fetch_add gives the value before the step, hence the added one: the first raise returns 1.
std::uint64_t Generation::raise() { return value_->fetch_add(1) + 1; }

TaskHandle Scheduler::delay(Millis wait, std::function<void()> fn) {
    TaskHandle task = TaskHandle::make();
    delay(task, wait, std::move(fn));
    return task;
}

// Cancelling leaves the timer in place: it still comes due, tests the flag and skips `fn`, so
// whatever `fn` captured lives until then. The captured copy of `task` shares the caller's flag.
void Scheduler::delay(const TaskHandle& task, Millis wait, std::function<void()> fn) {
    after(wait, [task, fn = std::move(fn)] {
        if (!task.isCancelled()) fn();
    });
}

std::string Scheduler::errorSentence(std::exception_ptr error, const std::string& fallback) {
    try {
        // Rethrowing is how the type behind the pointer is found. `error` must not be null; run()
        // calls this from inside its catch.
        std::rethrow_exception(error);
    } catch (const QuillfernError& e) {
        return e.message();
    } catch (...) {
        return fallback;
    }
}

namespace {

// The application's scheduler. Main-thread work goes through the Qt event loop; the
// worker pool is a few threads of our own for user-initiated jobs, as many for utility ones
// and half the cores' worth for background ones (a batch export's width); the last two run
// at a lower priority and give way to the window's renders.
class QtScheduler final : public Scheduler {
public:
    QtScheduler() {
        const auto cores = unsigned(usableCores());
        // Each job parallelises inside (decodes, renders); a few at once is enough, and
        // a burst of photo steps must queue rather than develop many raws together.
        int count = int(std::clamp(cores / 2, 2u, 4u));
        // `count` is half the cores held between 2 and 4: 2 cores give 2 threads, 6 give 3, 16
        // give 4. A thread serves one queue for good. The members it uses have all been
        // initialized before this body starts.
        for (int i = 0; i < count; ++i) threads_.emplace_back([this] { work(TaskPriority::userInitiated); });
        for (int i = 0; i < count; ++i) threads_.emplace_back([this] { work(TaskPriority::utility); });
        for (int i = 0; i < batchWidth(); ++i) threads_.emplace_back([this] { work(TaskPriority::background); });
        for (auto& t : threads_) t.detach();  // the pool lives as long as the process
    }

    MonotonicClock::time_point now() const override { return MonotonicClock::now(); }

    void post(std::function<void()> fn) override {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            logLine("main-thread work dropped: no application object");
            return;
        }
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    }

    void detach(TaskPriority priority, std::function<void()> fn) override {
        {
            std::lock_guard guard(lock_);
            // Tested under the lock that settle() closes intake with, so no job slips in behind
            // its sweep. A late job is dropped without a log line.
            if (closed_) return;
            queueOf(priority).push_back(std::move(fn));
        }
        wakeOf(priority).notify_one();
    }

    void after(Millis delay, std::function<void()> fn) override {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            logLine("delayed work dropped: no application object");
            return;
        }
        QTimer::singleShot(std::max<Millis::rep>(0, delay.count()), Qt::PreciseTimer, app, std::move(fn));
    }

    // Workers never look at `closed_`; they just find their queues empty. The swept jobs are
    // destroyed after the wait, once `guard` has let go, since what they hold may call detach() on
    // its way out and need the same lock. Jobs still running at the limit go on.
    bool settle(Millis limit) {
        std::deque<std::function<void()>> dropped;  // destroyed outside the lock
        std::unique_lock guard(lock_);
        closed_ = true;
        dropped.swap(user_);
        for (auto* queue : {&utility_, &background_}) {
            for (auto& job : *queue) dropped.push_back(std::move(job));
            queue->clear();
        }
        return idle_.wait_for(guard, limit, [this] { return running_ == 0; });
    }

private:
    static const char* threadName(TaskPriority priority) {
        switch (priority) {
        case TaskPriority::userInitiated: return "k58-user";
        case TaskPriority::utility: return "k58-utility";
        case TaskPriority::background: break;
        }
        return "k58-export";
    }
    std::deque<std::function<void()>>& queueOf(TaskPriority priority) {
        switch (priority) {
        case TaskPriority::userInitiated: return user_;
        case TaskPriority::utility: return utility_;
        case TaskPriority::background: break;
        }
        return background_;
    }
    std::condition_variable& wakeOf(TaskPriority priority) {
        switch (priority) {
        case TaskPriority::userInitiated: return wakeUser_;
        case TaskPriority::utility: return wakeUtility_;
        case TaskPriority::background: break;
        }
        return wakeBackground_;
    }

    void work(TaskPriority priority) {
        const bool lowered = priority != TaskPriority::userInitiated;
        nameThisThread(threadName(priority));
        if (lowered) becomeBackgroundThread();
        auto& queue = queueOf(priority);
        auto& wake = wakeOf(priority);
        // What a lowered job runs in parallel inside waits in the pool behind the window's own
        // parallel work, piece by piece.
        std::optional<tbb::task_arena> low;
        // The constant taken by value: emplace's forwarding reference would bind TBB's in-class
        // constant, which has no definition to link against.
        if (lowered) low.emplace(int{tbb::task_arena::automatic}, 1, tbb::task_arena::priority::low);
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock guard(lock_);
                wake.wait(guard, [&] { return !queue.empty(); });
                job = std::move(queue.front());
                queue.pop_front();
                // Raised under the lock that took the job, so settle() cannot see empty queues and
                // a zero count while a job is in hand.
                ++running_;
            }
            // Counts the job out at the end of each turn, after a throw as well. Declared after
            // `job`, it is destroyed first, which is why `job` has to be emptied by hand below.
            struct Done {
                QtScheduler& s;
                ~Done() {
                    std::lock_guard guard(s.lock_);
                    if (--s.running_ == 0) s.idle_.notify_all();
                }
            } done{*this};
            try {
                // execute() runs the job on this thread inside the arena, so the TBB loops it
                // starts take the arena's low priority. User-initiated threads have no arena.
                if (low) {
                    yieldToInteractive();
                    low->execute([&] { job(); });
                } else {
                    job();
                }
            } catch (const std::exception& e) {
                // An exception leaving a thread's function would end the process. Errors from the
                // work given to run() become a result earlier; those of jobs passed straight to
                // detach() end up here.
                logLine(std::string("background job failed: ") + e.what());
            } catch (...) {
                logLine("background job failed");
            }
            job = nullptr;  // what the job holds goes before it counts as done
        }
    }

    std::mutex lock_;
    std::condition_variable wakeUser_, wakeUtility_, wakeBackground_;
    std::condition_variable idle_;
    int running_ = 0;
    bool closed_ = false;
    std::deque<std::function<void()>> user_;
    std::deque<std::function<void()>> utility_;
    std::deque<std::function<void()>> background_;
    std::vector<std::thread> threads_;
};

}  // namespace

namespace {
QtScheduler& applicationScheduler() {
    static QtScheduler* scheduler = new QtScheduler();  // never destroyed: its threads outlive main
    return *scheduler;
}
}  // namespace

Scheduler& Scheduler::application() { return applicationScheduler(); }

bool Scheduler::settleApplication(Millis limit) { return applicationScheduler().settle(limit); }

// ---- ManualScheduler ----

ManualScheduler::ManualScheduler() : now_(MonotonicClock::time_point{}) {}

MonotonicClock::time_point ManualScheduler::now() const {
    std::lock_guard guard(lock_);
    return now_;
}

void ManualScheduler::post(std::function<void()> fn) {
    std::lock_guard guard(lock_);
    posts_.push_back(std::move(fn));
}

void ManualScheduler::detach(TaskPriority priority, std::function<void()> fn) {
    std::lock_guard guard(lock_);
    // Background work keeps its place in order with user-initiated work here: the tests of an
    // export queue step both alike.
    (priority == TaskPriority::utility ? utilityWork_ : userWork_).push_back(std::move(fn));
}

void ManualScheduler::after(Millis delay, std::function<void()> fn) {
    std::lock_guard guard(lock_);
    // The due time is fixed from the clock at the call; `order_` numbers the timers so that those
    // due together fire in the order they were made.
    timers_.push_back({now_ + std::max(delay, Millis(0)), order_++, std::move(fn)});
}

int ManualScheduler::runPosted() {
    int count = 0;
    for (;;) {
        std::function<void()> fn;
        {
            // Held only to take the item, so `fn` may post again; such posts run in the same call
            // and are counted.
            std::lock_guard guard(lock_);
            if (posts_.empty()) return count;
            fn = std::move(posts_.front());
            posts_.pop_front();
        }
        fn();
        ++count;
    }
}

bool ManualScheduler::runNextWorker() {
    std::function<void()> fn;
    {
        std::lock_guard guard(lock_);
        auto& queue = !userWork_.empty() ? userWork_ : utilityWork_;
        if (queue.empty()) return false;
        fn = std::move(queue.front());
        queue.pop_front();
    }
    fn();
    return true;
}

// Drains the posts before each worker job, so a job's result is handled before the next job
// starts. Delays are left alone.
void ManualScheduler::settle() {
    for (;;) {
        int ran = runPosted();
        if (runNextWorker()) continue;
        if (ran == 0 && pendingPosts() == 0) return;
    }
}

// `end` is fixed first, and the clock then steps from one due time to the next, so a delay set by
// a firing one counts from that moment. With advance(100), a 30 ms delay that sets itself again
// fires at 30, 60 and 90 and waits for 120.
void ManualScheduler::advance(Millis by, bool withWorkers) {
    MonotonicClock::time_point end;
    {
        std::lock_guard guard(lock_);
        end = now_ + by;
    }
    for (;;) {
        if (withWorkers) settle();
        else runPosted();
        std::function<void()> fn;
        {
            std::lock_guard guard(lock_);
            auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
            if (next == timers_.end() || next->due > end) {
                now_ = end;
                break;
            }
            now_ = std::max(now_, next->due);
            // Taken out before it runs: `fn` may call after(), which can move the vector's
            // contents.
            fn = std::move(next->fn);
            timers_.erase(next);
        }
        fn();
    }
    if (withWorkers) settle();
    else runPosted();
}

std::size_t ManualScheduler::pendingPosts() const {
    std::lock_guard guard(lock_);
    return posts_.size();
}

std::size_t ManualScheduler::pendingWorkers() const {
    std::lock_guard guard(lock_);
    return userWork_.size() + utilityWork_.size();
}

std::size_t ManualScheduler::pendingDelays() const {
    std::lock_guard guard(lock_);
    return timers_.size();
}

std::optional<Millis> ManualScheduler::nextDelay() const {
    std::lock_guard guard(lock_);
    if (timers_.empty()) return std::nullopt;
    auto due = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                   return a.due < b.due;
               })->due;
    // Cancelled delays count here too, since their timers stay until due.
    return std::chrono::duration_cast<Millis>(due - now_);
}

}  // namespace k58
