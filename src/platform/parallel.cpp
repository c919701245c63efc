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

#include <sys/resource.h>
#include <sys/syscall.h>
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
    if (maxConcurrency > 1) {
        tbb::task_arena arena(maxConcurrency);
        arena.execute(run);
    } else {
        run();
    }
}

void isolated(const std::function<void()>& fn) { tbb::this_task_arena::isolate(fn); }

namespace {

// Threads of their own for background loops, on fewer threads than the cores the process may
// use and at a lower scheduling priority than the window's: the pool's workers stay free for
// the window's work, and the kernel gives the cores to the window's threads first (the idle
// class would starve a wait for background work beside other busy processes). Each runs whole
// iterations, and what an iteration runs in parallel inside stays on its own thread (on the
// pool it would run at the window's priority and take the window's workers).
class BackgroundThreads {
public:
    BackgroundThreads() : count_(threadsFor(tbb::info::default_concurrency())) {
        startPoolWorkers();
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

    // A new thread takes the nice value of the thread that starts it, and the pool starts its
    // workers when work first asks for them: they are started here, before any background
    // thread is lowered, so the window's parallel work never runs on lowered workers. (A
    // worker that cannot join in time is started later, by whoever asks.)
    void startPoolWorkers() {
        std::atomic<int> arrived = 0;
        const int want = std::max(1, tbb::info::default_concurrency());  // the whole pool, more than count_
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        tbb::parallel_for(
            0, want,
            [&](int) {
                ++arrived;
                while (arrived < want && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            },
            tbb::simple_partitioner());
    }

    // A quarter of the cores (at least one) is left to the window's renders.
    static int threadsFor(int cores) { return std::max(1, cores - std::max(1, cores / 4)); }

    void work() {
        // Linux sets the nice value of one thread this way; a failure leaves it as it was.
        setpriority(PRIO_PROCESS, int(syscall(SYS_gettid)), kNice);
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

    static constexpr int kNice = 10;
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

void parallelForInBackground(std::size_t count, const std::function<void(std::size_t)>& fn) {
    if (count == 0) return;
    backgroundThreads().run(count, fn);
}

}  // namespace k58
