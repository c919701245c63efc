#include "platform/parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sched.h>
#include <unistd.h>

namespace k58 {

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& fn, int maxConcurrency) {
    if (count == 0) return;
    if (maxConcurrency == 1 || count == 1) {
        for (std::size_t i = 0; i < count; ++i) fn(i);
        return;
    }
    auto run = [&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) fn(i);
            },
            tbb::simple_partitioner());
    };
    // An arena only when it lowers the count: one wider than the process's cores has TBB print a
    // warning on the user's terminal and gains nothing.
    if (maxConcurrency > 1 && maxConcurrency < tbb::this_task_arena::max_concurrency()) {
        tbb::task_arena arena(maxConcurrency);
        arena.execute(run);
    } else {
        run();
    }
}

void isolated(const std::function<void()>& fn) { tbb::this_task_arena::isolate(fn); }

namespace {

// The window's interactive work in flight, and when the last of it ended.
struct Interactive {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
    std::chrono::steady_clock::time_point lastEnd{};
    std::atomic<int> live = 0;                  // `running`, read without the lock
    std::atomic<std::int64_t> quietFrom = 0;    // lastEnd + kLinger, in steady ticks
};

Interactive& interactive() {
    static Interactive* state = new Interactive();  // never destroyed: background threads outlive main
    return *state;
}

// A drag's frames come a few tens of milliseconds apart: the gate stays shut between them.
constexpr auto kLinger = std::chrono::milliseconds(150);
// The longest one pause waits, so background work still moves while the window stays busy.
constexpr auto kLongestPause = std::chrono::milliseconds(1000);
// After a pause that ran out, the work goes on this long before it pauses again: pauses come
// between tiles, and one tile a second would all but stop an export behind a long drag.
constexpr auto kRunAfterLongPause = std::chrono::milliseconds(100);
constexpr int kNice = 10;

thread_local bool backgroundThread = false;
thread_local std::chrono::steady_clock::time_point runsFreelyUntil{};

bool quietNow(const Interactive& s) {
    return s.live.load(std::memory_order_acquire) == 0 &&
           std::chrono::steady_clock::now().time_since_epoch().count() >= s.quietFrom.load(std::memory_order_acquire);
}

// A new thread takes the nice value of the thread that starts it, and the pool starts its
// workers when work first asks for them: they are started here, before any thread is lowered,
// so the window's parallel work never runs on lowered workers. (A worker that cannot join in
// time is started later, by whoever asks.)
void startPoolWorkers() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::atomic<int> arrived = 0;
        const int want = std::max(1, tbb::info::default_concurrency());  // the whole pool
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        const std::thread::id caller = std::this_thread::get_id();
        tbb::parallel_for(
            0, want,
            [&](int) {
                if (std::this_thread::get_id() != caller) nameThisThread("k58-pool");
                ++arrived;
                while (arrived < want && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            },
            tbb::simple_partitioner());
    });
}

}  // namespace

InteractiveScope::InteractiveScope() {
    Interactive& s = interactive();
    std::lock_guard hold(s.lock);
    ++s.running;
    s.live.store(s.running, std::memory_order_release);
}

InteractiveScope::~InteractiveScope() {
    Interactive& s = interactive();
    {
        std::lock_guard hold(s.lock);
        --s.running;
        s.lastEnd = std::chrono::steady_clock::now();
        s.quietFrom.store((s.lastEnd + kLinger).time_since_epoch().count(), std::memory_order_release);
        s.live.store(s.running, std::memory_order_release);
    }
    s.ended.notify_all();
}

bool interactiveWorkRunning() { return !quietNow(interactive()); }

void yieldToInteractive() {
    if (!backgroundThread) return;
    Interactive& s = interactive();
    if (quietNow(s)) return;
    const auto start = std::chrono::steady_clock::now();
    if (start < runsFreelyUntil) return;
    const auto until = start + kLongestPause;
    std::unique_lock hold(s.lock);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) {
            runsFreelyUntil = now + kRunAfterLongPause;
            return;
        }
        if (s.running > 0) {
            s.ended.wait_until(hold, until);
        } else {
            const auto quiet = s.lastEnd + kLinger;
            if (now >= quiet) return;
            s.ended.wait_until(hold, std::min(quiet, until));
        }
    }
}

void aloneWhileInteractive(const std::function<void()>& fn) {
    if (!backgroundThread || quietNow(interactive())) return fn();
    thread_local tbb::task_arena alone(1, 1);
    alone.execute(fn);
}

void becomeBackgroundThread() {
    // Linux sets the nice value of one thread this way, relative to the window's; a failure
    // leaves it as it was.
    if (!backgroundThread) {
        startPoolWorkers();
        const int tid = int(syscall(SYS_gettid));
        // The main thread's value: a thread started by a lowered one is lowered once only.
        const int target = std::min(19, getpriority(PRIO_PROCESS, int(getpid())) + kNice);
        if (getpriority(PRIO_PROCESS, tid) < target) setpriority(PRIO_PROCESS, tid, target);
    }
    backgroundThread = true;
}

bool onBackgroundThread() { return backgroundThread; }

void nameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

namespace {

// Threads of their own for background loops, at a lower scheduling priority than the window's
// and pausing while it renders: the pool's workers stay free for the window's work, and the
// kernel gives the cores to the window's threads first (the idle class would starve a wait for
// background work beside other busy processes). Each runs whole
// iterations, and what an iteration runs in parallel inside stays on its own thread (on the
// pool it would run at the window's priority and take the window's workers).
class BackgroundThreads {
public:
    BackgroundThreads() : count_(threadsFor(tbb::info::default_concurrency())) {
        for (int i = 0; i < count_; ++i) std::thread([this] { work(); }).detach();  // live as long as the process
    }
    int count() const { return count_; }

    void run(std::size_t count, const std::function<void(std::size_t)>& fn) {
        Loop loop;
        loop.count = count;
        loop.fn = &fn;
        {
            std::lock_guard hold(lock_);
            loops_.push_back(&loop);
        }
        wake_.notify_all();
        std::unique_lock hold(lock_);
        done_.wait(hold, [&] { return loop.finished == loop.count; });
        if (loop.error) std::rethrow_exception(loop.error);
    }

private:
    struct Loop {
        std::size_t count = 0;
        const std::function<void(std::size_t)>* fn = nullptr;
        std::size_t next = 0, finished = 0;
        std::exception_ptr error;
    };

    // One core fewer than the window's renders have: they pause while the window renders, so
    // an idle window lends them the rest, and a photo in flight when a render starts leaves it a
    // core.
    static int threadsFor(int cores) { return std::max(1, cores - 1); }

    void work() {
        nameThisThread("k58-background");
        becomeBackgroundThread();
        // An arena of this thread alone: loops inside an iteration run here, in order.
        tbb::task_arena own(1, 1);
        std::unique_lock hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return !loops_.empty(); });
            Loop& loop = *loops_.front();
            const std::size_t i = loop.next++;
            if (loop.next == loop.count) loops_.pop_front();  // every iteration handed out
            hold.unlock();
            std::exception_ptr error;
            yieldToInteractive();  // the window's renders first
            if (!loop.error) {
                try {
                    own.execute([&] { (*loop.fn)(i); });
                } catch (...) {
                    error = std::current_exception();
                }
            }
            hold.lock();
            if (error && !loop.error) loop.error = error;
            if (++loop.finished == loop.count) done_.notify_all();
        }
    }

    const int count_;
    std::mutex lock_;
    std::condition_variable wake_, done_;
    std::deque<Loop*> loops_;
};

BackgroundThreads& backgroundThreads() {
    static BackgroundThreads* threads = new BackgroundThreads();  // never destroyed: its threads outlive main
    return *threads;
}

}  // namespace

int backgroundConcurrency() { return backgroundThreads().count(); }

int usableCores() {
    // The machine's count when the process's own set cannot be read.
    int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = std::max(1, CPU_COUNT(&set));
    return cores;
}

int batchWidth() { return std::max(2, usableCores() / 2); }

void parallelForInBackground(std::size_t count, const std::function<void(std::size_t)>& fn) {
    if (count == 0) return;
    backgroundThreads().run(count, fn);
}

}  // namespace k58
