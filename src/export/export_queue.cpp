#include "export/export_queue.h"

#include "engine/engine.h"
#include "export/batch_runner.h"
#include "export/name_template.h"
#include "platform/damage_reason.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/memory_budget.h"
#include "platform/video.h"
#include "video/video_export.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace k58 {

namespace fs = std::filesystem;

namespace {

// Where the render running on this worker thread tells what its output lacks.
thread_local std::vector<std::string>* taskNotes = nullptr;
thread_local const std::function<void(double)>* taskProgress = nullptr;

}  // namespace

void ExportQueue::note(std::string text) {
    if (taskNotes) taskNotes->push_back(std::move(text));
}

void ExportQueue::progress(double fraction) {
    if (taskProgress && std::isfinite(fraction)) (*taskProgress)(std::clamp(fraction, 0.0, 1.0));
}

struct ExportQueue::Running {
    std::shared_ptr<const ExportTask> task;
    std::stop_source stop;
    std::uint64_t bytes = 0;  // its estimated peak, claimed from the memory budget
};

fs::path uniqueDestination(const fs::path& candidate, const std::set<fs::path>& taken) {
    auto free = [&](const fs::path& p) {
        std::error_code ec;
        return !taken.contains(p) && !fs::exists(fs::symlink_status(p, ec));
    };
    if (free(candidate)) return candidate;
    const std::string stem = candidate.stem().string(), ext = candidate.extension().string();
    for (int n = 2;; ++n) {
        fs::path p = candidate.parent_path() / (stem + " " + std::to_string(n) + ext);
        if (free(p)) return p;
    }
}

std::string exportEndMessage(const ExportJob& job) {
    if (job.failed.empty()) return "Exported " + job.title + (job.notes.empty() ? "" : ". " + job.notes.front());
    std::string out = job.title + ": " + std::to_string(job.failed.size()) + " failed: " + job.failed.front();
    std::string why = job.reasons.empty() ? std::string() : job.reasons.front();
    while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
    if (!why.empty()) out += " (" + why + ")";
    if (job.failed.size() > 1) out += " and " + std::to_string(job.failed.size() - 1) + " more";
    return out;
}

ExportQueue::Render ExportQueue::engineRender(std::shared_ptr<const Engine> engine) {
    return [engine](const ExportTask& t, std::stop_token stop) {
        const fs::path source = pathOfUrl(t.source);
        if (Video::isVideo(source)) {
            VideoExportJob job;
            job.source = source;
            job.settings = t.settings;
            job.look = t.look;
            job.codec = t.output.options.videoCodec;
            job.longEdge = t.output.options.longEdge;
            job.to = t.dest;
            progress(0);
            const VideoExportReport report = VideoClip::exportClip(job, *engine, &ExportQueue::progress, stop);
            if (report.stopped) return false;
            // What the clip lacked is told beside the finished file.
            if (std::string said = report.note(source.filename().string()); !said.empty()) note(std::move(said));
            return true;
        }
        const Watermark* watermark = t.output.watermark.enabled ? &t.output.watermark : nullptr;
        try {
            return engine->exportPhoto(t.source, t.settings, t.look ? &*t.look : nullptr, t.output.options, t.dest,
                                       std::nullopt, 0, watermark, t.metadata ? &*t.metadata : nullptr, stop);
        } catch (const QuillfernError& e) {
            // A decoder that only names the file: say what is wrong with it.
            const std::string said = e.what();
            if (said.starts_with("K-58 can't open") && refusalGivesNoReason(said))
                throw QuillfernError(said + " " + unreadableReason(source));
            throw;
        }
    };
}

ExportQueue::ExportQueue(Scheduler& scheduler, Render render, int width, std::uint64_t taskBytes)
    : scheduler_(scheduler), render_(std::move(render)), width_(std::max(1, width)), taskBytes_(taskBytes) {}

ExportQueue::~ExportQueue() {
    *alive_ = false;
    for (const auto& r : running_) r->stop.request_stop();
}

std::optional<Uuid> ExportQueue::enqueue(const std::string& title, std::vector<ExportTask> tasks,
                                         std::function<void(const ExportJob&)> whenEnded) {
    if (tasks.empty()) return std::nullopt;
    ExportJob job;
    job.id = Uuid::random();
    if (whenEnded) whenEnded_.emplace_back(job.id, std::move(whenEnded));
    job.title = title;
    job.total = int(tasks.size());
    for (ExportTask& t : tasks) {
        t.job = job.id;
        if (!t.exactDest) {
            // The output's suffix follows the name its template made (the options' own
            // part of the file name), once.
            const std::string stem = stemWithSuffix(t.dest.stem().string(), t.output.naming, t.output.options.suffix);
            t.dest = uniqueDestination(t.dest.parent_path() / (stem + t.dest.extension().string()), reserved_);
        }
        reserved_.insert(t.dest);
        pending_.push_back(std::make_shared<const ExportTask>(std::move(t)));
    }
    jobs_.push_back(std::move(job));
    changed(jobs_.back());
    runNext();
    return jobs_.back().id;
}

void ExportQueue::cancel(const Uuid& id) {
    ExportJob* job = findJob(id);
    if (!job || job->finished) return;
    job->cancelled = true;
    std::erase_if(pending_, [&](const auto& t) {
        if (t->job != id) return false;
        reserved_.erase(t->dest);
        return true;
    });
    bool stopping = false;
    for (const auto& r : running_)
        if (r->task->job == id) {
            r->stop.request_stop();  // the last one's finish step ends the job
            stopping = true;
        }
    if (stopping) {
        changed(*job);
        return;
    }
    job->finished = true;
    changed(*job);
    ended(*job);
}

void ExportQueue::clearFinished() {
    std::erase_if(jobs_, [](const ExportJob& j) { return j.finished; });
}

const ExportJob* ExportQueue::job(const Uuid& id) const {
    for (const auto& j : jobs_)
        if (j.id == id) return &j;
    return nullptr;
}

ExportJob* ExportQueue::findJob(const Uuid& id) { return const_cast<ExportJob*>(std::as_const(*this).job(id)); }

std::optional<std::pair<int, int>> ExportQueue::active() const {
    std::optional<std::pair<int, int>> sum;
    for (const auto& j : jobs_) {
        if (j.finished) continue;
        if (!sum) sum.emplace(0, 0);
        sum->first += j.done;
        sum->second += j.total;
    }
    return sum;
}

void ExportQueue::changed(const ExportJob& job) {
    if (onChanged) onChanged(job);
}

void ExportQueue::ended(const ExportJob& job) {
    const auto it = std::find_if(whenEnded_.begin(), whenEnded_.end(), [&](const auto& e) { return e.first == job.id; });
    std::function<void(const ExportJob&)> call;
    if (it != whenEnded_.end()) {
        call = std::move(it->second);
        whenEnded_.erase(it);
    }
    // The owner's callback may clear finished jobs: the caller's is given a copy.
    const ExportJob copy = job;
    if (onFinished) onFinished(copy);
    if (call) call(copy);
}

std::uint64_t ExportQueue::bytesOf(const ExportTask& task) const {
    if (taskBytes_) return taskBytes_;
    const std::uint64_t bytes = BatchRunner::photoBytes(pathOfUrl(task.source));
    return bytes ? bytes : std::uint64_t(1) << 30;
}

void ExportQueue::runNext() {
    // The first task always runs; more beside it while cores and memory allow.
    while (!pending_.empty()) {
        if (!running_.empty() && int(running_.size()) >= width_) return;
        const std::uint64_t need = bytesOf(*pending_.front());
        if (!running_.empty()) {
            std::uint64_t claimed = need;
            for (const auto& r : running_) claimed += r->bytes;
            if (!fitsMemoryBudget(claimed)) return;
        }
        start(need);
    }
}

void ExportQueue::start(std::uint64_t bytes) {
    if (!reuse_) reuse_.emplace(memoryBudget() / 16);
    auto running = std::make_shared<Running>();
    running->bytes = bytes;
    running->task = pending_.front();
    pending_.erase(pending_.begin());
    running_.push_back(running);
    scheduler_.detach(TaskPriority::background,
                      [this, sched = &scheduler_, alive = alive_, render = render_, task = running->task, stop = running->stop.get_token()] {
                          bool written = false;
                          std::string reason;
                          std::vector<std::string> notes;
                          taskNotes = &notes;
                          // A clip's progress goes to the owner a half per cent at a time.
                          int reported = -1;
                          const std::function<void(double)> report = [this, sched, alive, &reported](double f) {
                              const int step = int(f * 200);
                              if (step == reported) return;
                              reported = step;
                              sched->post([this, alive, f] {
                                  if (*alive && onClipProgress) onClipProgress(f);
                              });
                          };
                          taskProgress = &report;
                          try {
                              std::error_code ec;
                              fs::create_directories(task->dest.parent_path(), ec);
                              if (ec) throw QuillfernError("Can't make the folder " + task->dest.parent_path().string() + ": " + ec.message() + ".");
                              written = render(*task, stop);
                              if (!written) reason = "It could not be written.";
                          } catch (const std::exception& e) {
                              written = false;
                              reason = e.what();
                          } catch (...) {
                              written = false;
                              reason = "It could not be written.";
                          }
                          taskNotes = nullptr;
                          taskProgress = nullptr;
                          const bool stopped = stop.stop_requested();
                          sched->post([this, alive, task, written, stopped, reason = std::move(reason),
                                       notes = std::move(notes)] {
                              if (*alive) finish(task, written, stopped, reason, notes);
                          });
                      });
}

void ExportQueue::finish(const std::shared_ptr<const ExportTask>& task, bool written, bool stopped, std::string reason,
                         const std::vector<std::string>& notes) {
    std::erase_if(running_, [&](const auto& r) { return r->task == task; });
    reserved_.erase(task->dest);
    if (onClipProgress && Video::isVideo(pathOfUrl(task->source))) onClipProgress(std::nullopt);
    if (ExportJob* job = findJob(task->job)) {
        if (stopped && job->cancelled) {
            // A stopped render wrote nothing; it counts neither as done nor as failed. The
            // job ends with the last of its tasks that were running.
            if (written) job->outputs.push_back(task->dest);
            const bool more = std::any_of(running_.begin(), running_.end(), [&](const auto& r) { return r->task->job == job->id; });
            if (!more && !job->finished) {
                job->finished = true;
                changed(*job);
                ended(*job);
            }
        } else {
            ++job->done;
            if (written) {
                job->outputs.push_back(task->dest);
                job->notes.insert(job->notes.end(), notes.begin(), notes.end());
            }
            else {
                const fs::path source = pathOfUrl(task->source);
                job->failed.push_back(source.filename().string());
                job->reasons.push_back(std::move(reason));
                job->failedSources.push_back(source);
            }
            if (job->done >= job->total) job->finished = true;
            changed(*job);
            if (job->finished) ended(*job);
        }
    }
    runNext();
    if (running_.empty()) reuse_.reset();
}

}  // namespace k58
