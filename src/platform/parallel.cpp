#include "platform/parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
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

namespace {

// Threads of their own for background loops, one for each core the process may use, at a lower
// scheduling priority than the window's: the pool's workers stay free for the window's work,
// and the kernel gives the cores to the window's threads first. Each runs whole iterations.
class BackgroundThreads {
public:
    BackgroundThreads() : count_(std::max(1, tbb::info::default_concurrency())) {
        for (int i = 0; i < count_; ++i) std::thread([this] { work(); }).detach();  // live as long as the process
    }
    int count() const { return count_; }

    void run(std::size_t count, const std::function<void(std::size_t)>& fn) {
        Loop loop{count, &fn};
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
        std::size_t count;
        const std::function<void(std::size_t)>* fn;
        std::size_t next = 0, finished = 0;
        std::exception_ptr error;
    };

    void work() {
        // Linux sets the nice value of one thread this way; a failure leaves it as it was.
        setpriority(PRIO_PROCESS, int(syscall(SYS_gettid)), kNice);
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
                    (*loop.fn)(i);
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
