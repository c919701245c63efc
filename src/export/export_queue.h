#pragma once
// The export queue of one window (or one automation run): jobs of tasks in order, up to
// `width` tasks rendered at once on workers (one photo's decode beside another's encode
// keeps the cores busy), every change of a job made on the owner's thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <QUrl>

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/export_metadata.h"
#include "export/export_job.h"
#include "export/export_preset.h"
#include "platform/large_buffer_reuse.h"
#include "platform/tasks.h"
#include "platform/uuid.h"

namespace k58 {

// One queued render, fixed when it is queued.
struct ExportTask {
    Uuid job;
    QUrl source;                 // a virtual copy's URL carries its fragment
    std::filesystem::path dest;  // as queued: a candidate the queue makes unique, or the exact file
    bool exactDest = false;      // the user chose this very file (a save panel): written as it is
    EditSettings settings;
    std::optional<Look> look;
    ExportOutput output;
    std::optional<ExportMetadata> metadata;
};


// The first of candidate, "NAME 2.EXT", "NAME 3.EXT", ... that names no file and is not in
// `taken`.
std::filesystem::path uniqueDestination(const std::filesystem::path& candidate,
                                        const std::set<std::filesystem::path>& taken = {});

// What the end of a job says: "Exported TITLE" (with the first of its notes), or "TITLE: N
// failed" followed by the first failure's photo and reason (and how many more there were).
std::string exportEndMessage(const ExportJob& job);

class Engine;

class ExportQueue {
public:
    // Renders and writes one task: true when written, false when stopped (nothing written);
    // throws when the render or the write fails. Runs on a worker.
    using Render = std::function<bool(const ExportTask& task, std::stop_token stop)>;

    // A second and later task starts only while the memory budget holds its render beside
    // the ones running: `taskBytes` each, or with 0 the photo's own estimate
    // (BatchRunner::photoBytes; 1 GB when its size cannot be read).
    ExportQueue(Scheduler& scheduler, Render render, int width = 1, std::uint64_t taskBytes = 0);
    // The renderer over an engine: stills through Engine::exportPhoto with the output's options,
    // its watermark when enabled and the task's metadata; clips graded and exported in the
    // output's video codec at its long edge, what they lacked noted on the job.
    static Render engineRender(std::shared_ptr<const Engine> engine);
    // From inside a Render on its worker: a sentence about the output being written (frames
    // a clip could not give), kept on the job with the output.
    static void note(std::string text);
    // From inside a Render on its worker: the share of a clip written so far, 0…1, passed on
    // to onClipProgress on the owner's thread.
    static void progress(double fraction);
    // Stops the running tasks; what they were writing is not left behind.
    ~ExportQueue();
    ExportQueue(const ExportQueue&) = delete;
    ExportQueue& operator=(const ExportQueue&) = delete;

    // Called on the owner's thread after every change of a job, and once more when it ends.
    std::function<void(const ExportJob&)> onChanged;
    std::function<void(const ExportJob&)> onFinished;
    // On the owner's thread: a clip's share written (0 as it starts), then none once its task
    // has ended, written or not.
    std::function<void(std::optional<double>)> onClipProgress;

    // Queues a job of the tasks in order and starts the queue. Every destination that is
    // not exact gets its output's suffix after its name (unless the naming ends with it) and is
    // made unique against the files there and against every destination of a
    // task still queued or running, of this job or another, so two jobs into one folder
    // never pick one name. `ended`, when given, is called on the owner's thread once the job
    // ends (finished or cancelled), after onFinished. Returns the job's id (none for no tasks).
    std::optional<Uuid> enqueue(const std::string& title, std::vector<ExportTask> tasks,
                                std::function<void(const ExportJob&)> ended = {});
    // Drops the job's waiting tasks and stops its running ones (nothing partial is left);
    // the job ends as cancelled.
    void cancel(const Uuid& job);
    void clearFinished();

    const std::vector<ExportJob>& jobs() const { return jobs_; }
    const ExportJob* job(const Uuid& id) const;
    // Over the unfinished jobs: (sum of done, sum of total); none without such a job.
    std::optional<std::pair<int, int>> active() const;
    bool running() const { return !running_.empty(); }
    std::size_t pending() const { return pending_.size(); }
    // The destinations of the tasks still queued or running.
    const std::set<std::filesystem::path>& reserved() const { return reserved_; }

private:
    struct Running;
    void runNext();
    void start(std::uint64_t bytes);
    void finish(const std::shared_ptr<const ExportTask>& task, bool written, bool stopped, std::string reason,
                const std::vector<std::string>& notes);
    std::uint64_t bytesOf(const ExportTask& task) const;
    ExportJob* findJob(const Uuid& id);
    void changed(const ExportJob& job);
    void ended(const ExportJob& job);

    Scheduler& scheduler_;
    Render render_;
    std::vector<ExportJob> jobs_;
    std::vector<std::pair<Uuid, std::function<void(const ExportJob&)>>> whenEnded_;
    std::vector<std::shared_ptr<const ExportTask>> pending_;
    std::set<std::filesystem::path> reserved_;
    std::vector<std::shared_ptr<Running>> running_;
    int width_;
    std::uint64_t taskBytes_;
    // While tasks run, a finished render's full-size buffers go to the next of its size.
    std::optional<LargeBufferReuse> reuse_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace k58
