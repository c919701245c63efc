// The window's export queue: jobs of photos × outputs queued with their edits fixed, written
// one at a time by the engine, each change of a job published on the main thread.
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/catalogue_model.h"
#include "model/export_model.h"
#include "model/print_model.h"
#include "model/video_model.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "edit/prefs.h"
#include "engine/engine.h"
#include "export/batch_runner.h"
#include "export/export_queue.h"
#include "export/metadata_template.h"
#include "export/name_template.h"
#include "library/catalogue_store.h"
#include "library/offline_store.h"
#include "platform/defaults_store.h"
#include "platform/file_url.h"
#include "platform/video.h"
#include "platform/json_text.h"

#include <nlohmann/json.hpp>

#include <QFileInfo>

namespace k58 {

namespace fs = std::filesystem;

namespace {

fs::path localPath(const QUrl& url) { return pathOfUrl(url); }

// Offline means the original cannot be found but a copy is stored. With the error code, a drive
// that cannot be asked counts as a missing file instead of throwing. A missing file without a
// stored copy is not offline and goes on to the queue like the others.
bool isOffline(const QUrl& url) {
    std::error_code ec;
    return !fs::exists(localPath(url), ec) && OfflineStore::has(fileOnly(url));
}

std::string offlineToast(std::size_t n) {
    return std::to_string(n) + " photo" + (n == 1 ? " is an offline copy" : "s are offline copies") +
           ": connect the drive to export " + (n == 1 ? "it" : "them");
}

// The first test asks the file system, so two spellings or links of one existing file match. It
// cannot match a file that is yet to be written; the second compares cleaned-up paths for that
// case, so /p/a/../b.jpg equals /p/b.jpg even when neither exists.
bool samePath(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return fs::weakly_canonical(a, ec).lexically_normal() == fs::weakly_canonical(b, ec).lexically_normal();
}

}  // namespace

// Looks in three places: the photos being exported, the photos listed now, then the catalogue by
// key. The last finds photos outside the present list, including ones whose file is away.
bool ModelState::isLibraryPhoto(const fs::path& file, const std::vector<QUrl>& sources) const {
    for (const QUrl& u : sources)
        if (samePath(localPath(u), file)) return true;
    for (const PhotoItem& p : photos())
        if (samePath(localPath(p.url), file)) return true;
    const QUrl url = urlOfPath(file);
    const std::string key = LibraryStore::key(url);
    return catalogueModel().catalogue().read([&](const LibraryData& d) { return d.known.contains(key) || d.meta.contains(key); });
}

// Made at first use, so a null exportQueue_ means nothing has been queued yet. Members that only
// look or clean up test the pointer instead of calling this, which would create the queue. The
// callbacks hold this, so the queue must not outlive the model.
ExportQueue& ExportModel::exportQueue() {
    if (!exportQueue_) {
        exportQueue_ = std::make_unique<ExportQueue>(m_.scheduler(), ExportQueue::engineRender(m_.engine()), BatchRunner::defaultWidth());
        exportQueue_->onChanged = [this](const ExportJob&) { publishExports(); };
        exportQueue_->onFinished = [this](const ExportJob& job) { exportJobFinished(job); };
        exportQueue_->onClipProgress = [this](std::optional<double> f) { m_.videoModel().setVideoExportFraction(f); };
    }
    return *exportQueue_;
}

// publishExports reads the queue without testing it, so before there is one the proofs alone make
// up the list.
void ExportModel::republishJobs() {
    if (exportQueue_) publishExports();
    else m_.exportModel().setExportJobs(m_.printModel().proofJobs());
}

// The published list is the queue's jobs followed by the print proofs. The running flag and the
// progress come from the queue alone, so a proof does not affect them.
void ExportModel::publishExports() {
    std::vector<ExportJob> jobs = exportQueue_->jobs();
    const auto& proofs = m_.printModel().proofJobs();
    jobs.insert(jobs.end(), proofs.begin(), proofs.end());
    m_.exportModel().setExportJobs(std::move(jobs));
    m_.exportModel().setExportRunning(exportQueue_->running());
    if (const auto a = exportQueue_->active()) m_.exportModel().setExportProgress(Progress{a->first, a->second});
    else if (m_.exportModel().exportProgress()) m_.exportModel().setExportProgress(std::nullopt);
}

// The order matters: a cancelled job must leave before finishDelivery sees it, and a job that
// finishDelivery takes on gets no ordinary end message.
void ExportModel::exportJobFinished(const ExportJob& job) {
    if (job.cancelled) {
        pendingDeliveries_.erase(job.id);  // a stopped delivery gets no note, zip or report
        m_.showToast("Stopped exporting " + job.title);
        return;
    }
    if (finishDelivery(job)) return;
    m_.showToast(exportEndMessage(job));
    // A single file is not shown, nor is anything when the window has set no function. At most 50
    // paths are handed over: a job of 200 files shows its first 50, a job of 3 all three.
    if (job.outputs.size() >= 2 && revealFiles) {
        std::vector<fs::path> first(job.outputs.begin(), job.outputs.begin() + std::min<std::size_t>(50, job.outputs.size()));
        revealFiles(first);
    }
}

fs::path ExportModel::uniqueURL(const fs::path& file) { return uniqueDestination(file); }

// Missing or unreadable stored options give the defaults, so a damaged entry does not stop an
// export.
ExportOptions ExportModel::loadDefaultExportOptions(const DefaultsStore& defaults) {
    const auto data = defaults.data("exportOptions");
    if (!data) return {};
    try {
        return exportOptionsFromJson(parseJsonText(*data));
    } catch (const std::exception&) {
        return {};
    }
}

void ExportModel::saveDefaultExportOptions(DefaultsStore& defaults, const ExportOptions& options) {
    const std::string text = toJson(options).dump();
    defaults.set("exportOptions", DefaultsData(text.begin(), text.end()));
}

// The open photo's edit is taken from the model, which is ahead of the store while changes are
// unsaved. Other photos are read from the store, and one without a stored edit is exported with
// default settings.
EditSettings ExportModel::editForExport(const QUrl& url) const {
    if (m_.currentURL() == url) return m_.settings();
    return EditStore::load(url).value_or(EditSettings());
}

std::string ExportModel::exportName(const QUrl& url, const ExportOutput& output, int index) const {
    const EditSettings edit = editForExport(url);
    std::optional<std::string> lookName;
    if (const auto l = m_.look(edit.lookID)) lookName = l->name;
    const std::string key = LibraryStore::key(url);
    const std::optional<Date> taken = m_.catalogueModel().catalogue().read([&](const LibraryData& d) -> std::optional<Date> {
        const auto it = d.known.find(key);
        return it == d.known.end() ? std::nullopt : it->second.taken;
    });
    return NameTemplate::make(output.naming, url, index, lookName, m_.catalogueModel().meta(url).rating, taken);
}

// Queues one task per photo and output, and returns the job's id. Returns none when nothing is
// left to export, when no destination can be asked for or the question is dismissed, or when the
// chosen file is a library photo. A given folder skips the question and its checks.
std::optional<Uuid> ExportModel::enqueueExport(const std::vector<QUrl>& urls, const std::vector<ExportOutput>& outputs,
                                            const std::string& title, const std::optional<fs::path>& folder) {
    std::vector<QUrl> photos;
    std::size_t offline = 0;
    for (const QUrl& u : urls) {
        if (isOffline(u)) ++offline;
        else photos.push_back(u);
    }
    // Told before the early return, so a selection made up only of offline photos still gets an
    // explanation.
    if (offline > 0) m_.showToast(offlineToast(offline));
    if (photos.empty() || outputs.empty()) return std::nullopt;
    // Closes the open photo's pending change before its settings are read for the names and the
    // tasks below.
    m_.editModel().commit();

    std::optional<fs::path> chosen = folder;
    std::optional<fs::path> exactFile;
    const std::optional<std::string> lastFolder = m_.defaults().text("export.folder");
    if (!chosen) {
        if (!chooseExportDestination) return std::nullopt;
        ExportDestinationRequest request;
        request.photos = int(photos.size());
        request.startFolder = lastFolder ? pathOfStoredText(*lastFolder) : localPath(photos[0]).parent_path();
        // Only one photo with one output can be asked for as a file. A subfolder rules it out,
        // because the chosen path is used as it stands and the subfolder would be lost.
        if (photos.size() == 1 && outputs.size() == 1 && outputs[0].subfolder.empty()) {
            request.singleFile = true;
            const bool video = Video::isVideo(localPath(photos[0]));
            const char* extension = video ? (outputs[0].options.videoCodec == VideoCodec::h264 ? "mp4" : "mov")
                                          : ext(outputs[0].options.format);
            // Never the name of a file that is there already (the camera's own JPEG beside a raw).
            const fs::path proposed = request.startFolder /
                (exportBaseName(exportName(photos[0], outputs[0], 0), photos[0]) + "." + extension);
            fs::path free = uniqueDestination(proposed);
            // A free name can still belong to a library photo whose file is away. Each try starts
            // again from the proposed name, so beach.jpg leads to "beach 2.jpg", then "beach
            // 3.jpg", not "beach 2 3.jpg".
            for (int n = 2; m_.isLibraryPhoto(free, photos); ++n)
                free = uniqueDestination(proposed.parent_path() /
                                         (proposed.stem().string() + " " + std::to_string(n) + proposed.extension().string()));
            request.proposedName = free.filename().string();
        }
        const auto answer = chooseExportDestination(request);
        if (!answer) return std::nullopt;
        // Checked again on the answer, since the user may have typed or picked another name than
        // the proposed one.
        if (request.singleFile && m_.isLibraryPhoto(*answer, photos)) {
            // Replacing an original would lose the photo itself; only a new file will do.
            m_.showToast(answer->filename().string() + " is a photo in your library: export under another name");
            return std::nullopt;
        }
        if (request.singleFile) {
            exactFile = *answer;
            chosen = answer->parent_path();
        } else {
            chosen = *answer;
        }
    }
    // Stored only after every refusal above, so a dismissed question leaves the last folder as it
    // was. A folder passed in by the caller is remembered too.
    m_.defaults().set("export.folder", storedPathText(*chosen));

    std::vector<ExportTask> tasks;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const QUrl& url = photos[i];
        // Edit and look are read once per photo and copied into each of its tasks. Three photos
        // with two outputs make six tasks, photo by photo.
        const EditSettings edit = editForExport(url);
        const std::optional<Look> lookOfEdit = m_.look(edit.lookID);
        const bool video = Video::isVideo(localPath(url));
        for (const ExportOutput& output : outputs) {
            ExportTask t;
            t.source = url;
            t.settings = edit;
            t.look = lookOfEdit;
            t.output = output;
            t.metadata = exportMetadata(url);
            // An exact file is set only for one photo with one output, so two tasks cannot share
            // this path.
            if (exactFile) {
                t.dest = *exactFile;
                t.exactDest = true;
            } else {
                const char* extension = video ? (output.options.videoCodec == VideoCodec::h264 ? "mp4" : "mov")
                                              : ext(output.options.format);
                // The index counts the photos left after the offline ones were set aside, so
                // numbers in the names have no gaps for them.
                t.dest = outputFolder(*chosen, output.subfolder) /
                         (exportBaseName(exportName(url, output, int(i)), url) + "." + extension);
            }
            tasks.push_back(std::move(t));
        }
    }
    return exportQueue().enqueue(title, std::move(tasks));
}

void ExportModel::exportPhotos(const std::vector<QUrl>& urls, const ExportOptions& options,
                            const std::optional<fs::path>& folder) {
    // Options become the new defaults only when the user is to be asked for the destination, and
    // they are kept even if that question is then dismissed.
    if (!folder) saveDefaultExportOptions(m_.defaults(), options);
    ExportOutput output;
    output.options = options;
    output.naming = "{name}" + options.suffix;
    const std::string title = urls.size() == 1 ? fileOnly(urls[0]).fileName().toStdString()
                                               : std::to_string(urls.size()) + " photos";
    enqueueExport(urls, {output}, title, folder);
}

// A name of blanks alone is ignored, and others are trimmed: two spaces, "Web" and a newline give
// first 2 and last 4, so 4 - 2 + 1 = 3 characters are kept. A name already in use is not replaced;
// the preset is added beside it.
void ExportModel::saveExportPreset(const std::string& name, const std::vector<ExportOutput>& outputs) {
    const auto first = name.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return;
    ExportPreset preset;
    preset.name = name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
    preset.outputs = outputs;
    std::vector<ExportPreset> all = m_.exportModel().exportPresets();
    all.push_back(std::move(preset));
    // Saved before the move on the next line, which leaves the list without its contents.
    ExportPresetStore::save(all);
    m_.exportModel().setExportPresets(std::move(all));
}

// The published list mixes proofs with export jobs, so the id is offered to the proofs first.
// Without a queue there is nothing else to stop.
void ExportModel::cancelExport(const Uuid& job) {
    if (m_.printModel().cancelProof(job)) return;
    if (exportQueue_) exportQueue_->cancel(job);
}

// Proofs are cleared first because both ways of publishing read them again.
void ExportModel::clearFinishedExports() {
    m_.printModel().clearFinishedProofs();
    if (!exportQueue_) return republishJobs();
    exportQueue_->clearFinished();
    publishExports();
}

std::optional<ExportMetadata> ExportModel::exportMetadata(const QUrl& url) const {
    return exportMetadataFor(m_.defaults(), m_.catalogueModel().catalogue(), url);
}

}  // namespace k58
