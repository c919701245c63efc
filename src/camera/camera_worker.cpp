/*
 * Runs posted jobs one after another, either on a dedicated thread or in a detached scheduler task
 * that drains the queue. Both runners share ownership of the queue and release its lock while a
 * job runs, so a job may itself post another.
 */
#include "camera/camera_worker.h"

namespace k58 {

CameraWorker::CameraWorker(Scheduler& scheduler, Runs runs) : scheduler_(scheduler), runs_(runs) {
    if (runs_ != Runs::onItsOwnThread) return;
    thread_ = std::thread([line = line_] {
        std::unique_lock guard(line->lock);
        for (;;) {
            line->wake.wait(guard, [&] { return line->stopped || !line->jobs.empty(); });
            if (line->stopped) return;
            auto job = std::move(line->jobs.front());
            line->jobs.pop_front();
            guard.unlock();
            job();
            guard.lock();
        }
    });
}

CameraWorker::~CameraWorker() {
    {
        std::lock_guard guard(line_->lock);
        line_->stopped = true;
        line_->jobs.clear();
    }
    line_->wake.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CameraWorker::runLine(const std::shared_ptr<Line>& line) {
    std::unique_lock guard(line->lock);
    while (!line->stopped && !line->jobs.empty()) {
        auto job = std::move(line->jobs.front());
        line->jobs.pop_front();
        guard.unlock();
        job();
        guard.lock();
    }
    // Cleared under the same lock that found the queue empty, so a concurrent post() is either
    // drained by this loop or sees false and starts a new runner.
    line->running = false;
}

void CameraWorker::post(std::function<void()> job) {
    std::lock_guard guard(line_->lock);
    if (line_->stopped) return;
    line_->jobs.push_back(std::move(job));
    if (runs_ == Runs::onItsOwnThread) {
        line_->wake.notify_one();
        return;
    }
    if (line_->running) return;
    line_->running = true;
    scheduler_.detach(TaskPriority::userInitiated, [line = line_] { runLine(line); });
}

}  // namespace k58
