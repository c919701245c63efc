#include "platform/parallel.h"
#include "platform/image.h"
#include "support/run_exe.h"

#include <gtest/gtest.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace k58 {
namespace {

TEST(ParallelFor, VisitsEveryIndexOnce) {
    for (int limit : {0, 1, 2, 8}) {
        for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(33), std::size_t(1000)}) {
            std::vector<std::atomic<int>> hits(count);
            parallelFor(count, [&](std::size_t i) { hits[i].fetch_add(1); }, limit);
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(hits[i].load(), 1) << "limit " << limit << " index " << i;
        }
    }
}

TEST(ParallelFor, OneThreadRunsInOrderOnTheCaller) {
    std::vector<std::size_t> order;
    const auto caller = std::this_thread::get_id();
    bool elsewhere = false;
    parallelFor(50, [&](std::size_t i) {
        order.push_back(i);
        elsewhere |= std::this_thread::get_id() != caller;
    }, 1);
    EXPECT_FALSE(elsewhere);
    ASSERT_EQ(order.size(), 50u);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
}

TEST(ParallelFor, CapKeepsConcurrencyWithinTheLimit) {
    std::atomic<int> running{0}, peak{0};
    parallelFor(64, [&](std::size_t) {
        const int now = running.fetch_add(1) + 1;
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
        // Keep the slot until a second slice runs beside this one (or a while has passed), so
        // the cap, not the slices' speed, is what keeps the count down.
        for (int spin = 0; spin < 100000 && running.load() < 2; ++spin) std::this_thread::yield();
        running.fetch_sub(1);
    }, 2);
    EXPECT_LE(peak.load(), 2);
    EXPECT_GE(peak.load(), 1);
}

TEST(ParallelFor, ExceptionReachesTheCaller) {
    for (int limit : {0, 1}) {
        EXPECT_THROW(parallelFor(20, [](std::size_t i) {
            if (i == 7) throw std::runtime_error("slice failed");
        }, limit), std::runtime_error);
    }
}

int ownNice() { return getpriority(PRIO_PROCESS, int(syscall(SYS_gettid))); }

std::string ownName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Sized by the cores the process may run on (taskset, a container's set), not the machine's:
// pinned to one core, a pool of the machine's count would crowd it.
TEST(ParallelFor, CoresAreThoseTheProcessMayRunOn) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(usableCores(), CPU_COUNT(&all));
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 3; ++c)
        if (CPU_ISSET(c, &all)) cores.push_back(c);
    for (std::size_t n = 1; n <= cores.size(); ++n) {
        // On a thread of its own, so the test's threads keep every core.
        std::thread([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (std::size_t i = 0; i < n; ++i) CPU_SET(cores[i], &some);
            ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
            EXPECT_EQ(usableCores(), int(n));
            EXPECT_EQ(batchWidth(), std::max(2, int(n) / 2));
        }).join();
    }
}

// Run by the test below, on one core: a loop that asks for more threads than that.
TEST(ParallelForChild, AsksForFourThreads) {
    if (!std::getenv("K58_CHILD_PARALLEL")) GTEST_SKIP() << "run by the test below";
    std::atomic<int> visited{0};
    parallelFor(64, [&](std::size_t) { ++visited; }, 4);
    EXPECT_EQ(visited.load(), 64);
}

// A loop capped at a few threads, run where the process has fewer cores (taskset, a
// container's set), does its work without TBB's warning on the user's terminal.
TEST(ParallelFor, ACapAboveTheProcesssCoresPrintsNothing) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    int core = 0;
    while (!CPU_ISSET(core, &all)) ++core;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string script = "K58_CHILD_PARALLEL=1 taskset -c " + std::to_string(core) +
                               " \"$0\" --gtest_filter=ParallelForChild.AsksForFourThreads";
    const test::RunResult r = test::runProgram("sh", {"-c", script, self}, 120);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("TBB Warning"), std::string::npos) << r.err;
}

TEST(BackgroundWork, RunsLoweredOnThreadsOfItsOwn) {
    std::atomic<int> lowered{0}, marked{0}, named{0};
    const int callerNice = ownNice();
    parallelForInBackground(8, [&](std::size_t) {
        lowered += ownNice() > callerNice || ownNice() == 19;
        marked += onBackgroundThread();
        named += ownName() == "k58-background";
    });
    EXPECT_EQ(lowered.load(), 8);
    EXPECT_EQ(marked.load(), 8);
    EXPECT_EQ(named.load(), 8);
    EXPECT_FALSE(onBackgroundThread());
}

// The system keeps at most 15 characters of a name: a longer one is refused, not cut.
TEST(ThreadNames, ALongerNameLeavesTheThreadAsItWas) {
    std::string before, after, kept;
    std::thread([&] {
        nameThisThread("k58-test");
        before = ownName();
        nameThisThread("k58-a-name-too-long");
        after = ownName();
        nameThisThread("k58-fifteen-chr");
        kept = ownName();
    }).join();
    EXPECT_EQ(before, "k58-test");
    EXPECT_EQ(after, "k58-test");
    EXPECT_EQ(kept, "k58-fifteen-chr");
}

TEST(BackgroundWork, WaitsForTheWindowsRenderToEnd) {
    using Clock = std::chrono::steady_clock;
    std::atomic<int> started{0};
    std::atomic<bool> early{false};
    std::atomic<bool> released{false};
    std::future<void> loop;
    {
        const InteractiveScope drawing;
        EXPECT_TRUE(interactiveWorkRunning());
        loop = std::async(std::launch::async, [&] {
            parallelForInBackground(6, [&](std::size_t) {
                early = early || !released;
                ++started;
            });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(started.load(), 0) << "background work ran beside the render";
        released = true;
    }
    // The gate stays shut a moment after the render, for the next frame of a drag.
    EXPECT_TRUE(interactiveWorkRunning());
    ASSERT_EQ(loop.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(started.load(), 6);
    EXPECT_FALSE(early.load());
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (interactiveWorkRunning() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(interactiveWorkRunning());
}

TEST(BackgroundWork, NeverStarvesBehindALongDrag) {
    const InteractiveScope drawing;  // held while the loop runs
    std::atomic<int> done{0};
    auto loop = std::async(std::launch::async, [&] { parallelForInBackground(3, [&](std::size_t) { ++done; }); });
    ASSERT_EQ(loop.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(done.load(), 3);
}

// Runs fn on a thread of background work (lowered, pausing for the window) and waits for it.
void onABackgroundThread(const std::function<void()>& fn) {
    std::thread([&] {
        becomeBackgroundThread();
        fn();
    }).join();
}

void waitForQuiet() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (interactiveWorkRunning() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(BackgroundWork, AStepBegunWhileTheWindowDrawsRunsOnItsThreadAlone) {
    int during = 0, after = 0, onTheWindowsThread = 0;
    {
        const InteractiveScope drawing;
        onABackgroundThread([&] { aloneWhileInteractive([&] { during = tbb::this_task_arena::max_concurrency(); }); });
        aloneWhileInteractive([&] { onTheWindowsThread = tbb::this_task_arena::max_concurrency(); });
    }
    waitForQuiet();
    onABackgroundThread([&] { aloneWhileInteractive([&] { after = tbb::this_task_arena::max_concurrency(); }); });
    EXPECT_EQ(during, 1);
    EXPECT_EQ(after, tbb::info::default_concurrency());
    EXPECT_EQ(onTheWindowsThread, tbb::info::default_concurrency());
}

// A pass over a picture's rows begun on a background thread while the window draws runs on that
// thread alone; when the window draws again, the tile in hand is finished and the next waits.
TEST(BackgroundWork, PausesBetweenTilesWhileTheWindowDraws) {
    constexpr int kHeight = 512;
    std::atomic<int> rows{0};
    std::atomic<bool> begun{false}, inFirstTile{false};
    std::promise<void> drawingAgain;
    const std::shared_future<void> windowDrawsAgain = drawingAgain.get_future().share();
    std::mutex lock;
    std::set<std::thread::id> threads;
    const PlacedKernel count = [&](float*, std::size_t, SpanStart at) {
        if (at.x != 0) return;
        if (at.y == 0) {
            inFirstTile = true;
            windowDrawsAgain.wait();
        }
        ++rows;
        const std::lock_guard hold(lock);
        threads.insert(std::this_thread::get_id());
    };
    auto waitFor = [](const std::atomic<bool>& flag) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!flag && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return flag.load();
    };
    std::future<void> pass;
    {
        const InteractiveScope drawing;
        pass = std::async(std::launch::async, [&] {
            onABackgroundThread([&] {
                aloneWhileInteractive([&] {
                    begun = true;
                    (void)Image::constant({64, kHeight}, 0.5f, 0.5f, 0.5f, 1).applied(count).flattened();
                });
            });
        });
        ASSERT_TRUE(waitFor(begun));
    }
    // The first tile waits for that frame to end, then holds on until the window draws again.
    ASSERT_TRUE(waitFor(inFirstTile));
    int rowsWhileDrawing = 0;
    {
        const InteractiveScope drawing;
        drawingAgain.set_value();
        // Well within one pause's longest wait: the next tile has not begun.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        rowsWhileDrawing = rows;
    }
    ASSERT_EQ(pass.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_GT(rowsWhileDrawing, 0);
    EXPECT_LT(rowsWhileDrawing, kHeight) << "the pass went on beside the window's frames";
    EXPECT_EQ(rows.load(), kHeight);
    EXPECT_EQ(threads.size(), 1u);
}

// A pause that runs out lets the work go on a while before the next: a long drag slows
// background work down, tile by tile, without all but stopping it.
TEST(BackgroundWork, AfterAPauseRunsOutTheNextTilesFollowAtOnce) {
    using Clock = std::chrono::steady_clock;
    const InteractiveScope drawing;  // held throughout
    Clock::duration first{}, next{};
    onABackgroundThread([&] {
        auto start = Clock::now();
        pauseBetweenTiles();
        first = Clock::now() - start;
        start = Clock::now();
        for (int i = 0; i < 20; ++i) pauseBetweenTiles();
        next = Clock::now() - start;
    });
    EXPECT_GE(first, std::chrono::milliseconds(900));
    EXPECT_LT(next, first) << "every tile waited its own second";
}

TEST(BackgroundWork, PausesOnOtherThreadsDoNotWait) {
    // The window's own threads and the pool pass a pause even while a render runs; only the
    // total is checked, far above one pause's longest wait for every call together.
    using Clock = std::chrono::steady_clock;
    const InteractiveScope drawing;
    const auto start = Clock::now();
    for (int i = 0; i < 50; ++i) yieldToInteractive();
    parallelFor(50, [](std::size_t) { yieldToInteractive(); });
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace k58
