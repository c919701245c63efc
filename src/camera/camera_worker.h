#pragma once
// The one line of work of one camera: jobs run one at a time, in the order given, so no two
// calls ever reach a camera's connection at once. On a thread of its own in the program; in
// tests on the scheduler's workers, which the hand-driven scheduler runs when told.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/tasks.h"

namespace k58 {

class CameraWorker {
public:
    enum class Runs { onItsOwnThread, onTheSchedulersWorkers };
    CameraWorker(Scheduler& scheduler, Runs runs);
    // Waits for the job that runs; drops the jobs still queued.
    ~CameraWorker();
    CameraWorker(const CameraWorker&) = delete;
    CameraWorker& operator=(const CameraWorker&) = delete;

    void post(std::function<void()> job);
    Scheduler& scheduler() const { return scheduler_; }

private:
    struct Line {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool running = false;  // a runner holds the line (scheduler mode)
        bool stopped = false;
    };
    static void runLine(const std::shared_ptr<Line>& line);

    Scheduler& scheduler_;
    Runs runs_;
    std::shared_ptr<Line> line_ = std::make_shared<Line>();
    std::thread thread_;
};

}  // namespace k58
