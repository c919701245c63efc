/*
 * Tests the scheduler first with a hand-driven clock, where nothing runs until the test advances
 * time, runs the posted work or asks for a worker, so order and times can be compared exactly.
 * Stale-load tokens are then checked as plain values shared between copies. The last two tests use
 * the application's scheduler on real threads: the first needs an event loop to bring results
 * back, while the second gets them through a promise. Waits there have a time limit, so a stuck
 * pool fails the test rather than hanging it.
 */
#include "platform/tasks.h"

#include "platform/error.h"
#include "platform/parallel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include <pthread.h>

using namespace k58;
using namespace std::chrono_literals;

// The advances reach 179, 180, 449 and 450 ms, so both deadlines are tried one millisecond early
// and then exactly. Delays that share a deadline fire in the order they were asked for.
TEST(ManualScheduler, DelaysFireInTimeOrderOnlyWhenTheClockReachesThem) {
    ManualScheduler s;
    std::vector<std::string> fired;
    s.delay(450ms, [&] { fired.push_back("commit"); });
    s.delay(180ms, [&] { fired.push_back("decode"); });
    s.delay(180ms, [&] { fired.push_back("decode 2"); });
    s.advance(179ms);
    EXPECT_TRUE(fired.empty());
    s.advance(1ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"decode", "decode 2"}));
    s.advance(269ms);
    EXPECT_EQ(fired.size(), 2u);
    s.advance(1ms);
    EXPECT_EQ(fired.back(), "commit");
    EXPECT_EQ(s.now().time_since_epoch(), 450ms);
}

TEST(ManualScheduler, ACancelledDelayNeverRuns) {
    ManualScheduler s;
    int runs = 0;
    TaskHandle task = s.delay(100ms, [&] { ++runs; });
    s.advance(50ms);
    task.cancel();
    // This takes the clock to 150 ms, past the 100 ms deadline, so a delay that survived its
    // cancel would have been counted.
    s.advance(100ms);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(task.isCancelled());
    EXPECT_TRUE(TaskHandle().isCancelled());  // no task at all counts as ended
}

TEST(ManualScheduler, APollWaitsAgainUnderTheSameHandleAndTimeMovesDuringAnAdvance) {
    ManualScheduler s;
    bool held = true;
    std::vector<long> wokeAt;
    TaskHandle task = TaskHandle::make();
    // The callback passes itself on to the next delay, so it needs a name, and it is captured by
    // reference: it must outlive the last advance.
    std::function<void()> poll = [&] {
        wokeAt.push_back(std::chrono::duration_cast<Millis>(s.now().time_since_epoch()).count());
        if (held) s.delay(task, 60ms, poll);
    };
    s.delay(task, 180ms, poll);
    s.advance(300ms);  // 180, 240, 300
    // A single advance fires three waits, and within each the clock reads that wait's own
    // deadline. Were it already at 300 during the first, the next wait would be due at 360 and not
    // 240.
    EXPECT_EQ(wokeAt, (std::vector<long>{180, 240, 300}));
    // The wait asked for at 300 is still due at 360. It finds held false and asks for no other, so
    // the further second adds nothing to the four wakings.
    held = false;
    s.advance(60ms);
    EXPECT_EQ(wokeAt.back(), 360);
    s.advance(1000ms);
    EXPECT_EQ(wokeAt.size(), 4u);
}

TEST(ManualScheduler, WorkersRunOnlyWhenAskedUserInitiatedFirst) {
    ManualScheduler s;
    std::vector<std::string> order;
    s.detach(TaskPriority::utility, [&] { order.push_back("thumbs"); });
    s.detach(TaskPriority::userInitiated, [&] { order.push_back("decode"); });
    s.post([&] { order.push_back("main"); });
    // Posted work is not counted among the workers: three things are queued, two of them for
    // workers.
    EXPECT_EQ(s.pendingWorkers(), 2u);
    EXPECT_EQ(s.runPosted(), 1);
    ASSERT_TRUE(s.runNextWorker());
    ASSERT_TRUE(s.runNextWorker());
    EXPECT_FALSE(s.runNextWorker());
    EXPECT_EQ(order, (std::vector<std::string>{"main", "decode", "thumbs"}));
}

TEST(ManualScheduler, RunHandsTheValueOrTheErrorSentenceBackOnTheMainThread) {
    ManualScheduler s;
    std::vector<std::string> got;
    s.run<int>(TaskPriority::userInitiated, [] { return 42; },
               [&](TaskResult<int> r) { got.push_back(r.value ? std::to_string(*r.value) : r.error); });
    s.run<int>(TaskPriority::userInitiated, []() -> int { throw QuillfernError("K-58 can't open “a.jpg”."); },
               [&](TaskResult<int> r) { got.push_back(r.value ? "value" : r.error); });
    // The text of an exception that is not a QuillfernError is not passed on: the sentence given
    // as the last argument stands in for "bad".
    s.run<int>(TaskPriority::userInitiated, []() -> int { throw std::runtime_error("bad"); },
               [&](TaskResult<int> r) { got.push_back(r.error); }, "Couldn't prepare a preview of this photo.");
    s.runNextWorker();
    EXPECT_TRUE(got.empty()) << "the result waits for the main thread";
    // One worker has run so far, so settle has to run the other two jobs as well as deliver all
    // three results.
    s.settle();
    EXPECT_EQ(got, (std::vector<std::string>{"42", "K-58 can't open “a.jpg”.",
                                             "Couldn't prepare a preview of this photo."}));
}

TEST(LoadTokens, ANewLoadMakesEveryEarlierTokenStaleForAnyCopy) {
    LoadTokens tokens;
    LoadToken first = tokens.next();
    LoadTokens copy = tokens;  // what a background job holds
    EXPECT_TRUE(copy.isCurrent(first));
    LoadToken second = tokens.next();
    EXPECT_FALSE(copy.isCurrent(first));
    EXPECT_TRUE(copy.isCurrent(second));
    EXPECT_NE(first, second);

    // A generation is a plain count that copies share: raising g makes the start value stale for
    // the copy too, and both then read start + 1.
    Generation g;
    auto start = g.current();
    Generation shared = g;
    g.raise();
    EXPECT_FALSE(shared.isCurrent(start));
    EXPECT_EQ(shared.current(), start + 1);
}

// The application's scheduler with a real event loop: a job runs on a worker thread and
// its result comes back on the main thread. The loop ends as soon as the result arrives.
TEST(ApplicationScheduler, WorkerResultsArriveOnTheMainThread) {
    // QCoreApplication keeps referring to argc and argv, so they are locals declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Scheduler& s = Scheduler::application();
    QThread* mainThread = QThread::currentThread();
    // Written on the worker and read here, hence atomic.
    std::atomic<bool> ranElsewhere{false};
    bool doneOnMain = false;
    QEventLoop loop;
    s.run<int>(TaskPriority::utility,
               [&] {
                   ranElsewhere = QThread::currentThread() != mainThread;
                   return 7;
               },
               [&](TaskResult<int> r) {
                   doneOnMain = QThread::currentThread() == mainThread && r.value == 7;
                   loop.quit();
               });
    // The guard quits the loop without setting doneOnMain, so a result that does not come shows as
    // a failed expectation.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(20000);  // only a stuck pool reaches this
    loop.exec();
    EXPECT_TRUE(ranElsewhere);
    EXPECT_TRUE(doneOnMain);

    bool delayed = false;
    s.delay(1ms, [&] {
        delayed = true;
        loop.quit();
    });
    // Starting a running timer again restarts it, which gives this second wait its own 20 seconds
    // instead of what the first left over.
    guard.start(20000);
    loop.exec();
    EXPECT_TRUE(delayed);
}

// Utility and background jobs run on lowered threads of their own that give way to the
// window's renders, yet still run while a render holds the cores; user-initiated jobs run at
// the window's priority and never wait for it. Each kind's threads carry a name of their own,
// so a per-thread trace tells them apart.
TEST(ApplicationScheduler, UtilityJobsYieldToRendersWithoutStarving) {
    Scheduler& s = Scheduler::application();
    const struct {
        TaskPriority priority;
        bool background;
        std::string name;
    } cases[] = {{TaskPriority::userInitiated, false, "k58-user"},
                 {TaskPriority::utility, true, "k58-utility"},
                 {TaskPriority::background, true, "k58-export"}};
    const InteractiveScope drawing;  // held throughout: a drag that does not end
    for (const auto& c : cases) {
        // The job shares ownership of the promise. If the wait below times out and the test
        // returns, a job that runs late still has a live promise to set.
        auto ran = std::make_shared<std::promise<std::pair<bool, std::string>>>();
        auto result = ran->get_future();
        s.detach(c.priority, [ran] {
            // Linux limits a thread's name to 15 characters and the closing zero, so 16 bytes hold
            // any of them.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            ran->set_value({onBackgroundThread(), name});
        });
        // Waiting with a limit comes before get(), which would block for good on a job that was
        // starved.
        ASSERT_EQ(result.wait_for(30s), std::future_status::ready) << "a job never ran";
        const auto got = result.get();
        EXPECT_EQ(got.first, c.background);
        EXPECT_EQ(got.second, c.name);
    }
}
