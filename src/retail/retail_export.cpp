#include "retail/retail_export.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/large_buffer_reuse.h"
#include "platform/memory_budget.h"
#include "retail/retail_render.h"

namespace k58 {

namespace fs = std::filesystem;

int retailWorkingEdge(const std::vector<RetailerSpec>& specs) {
    int largest = 0;
    for (const auto& s : specs) largest = std::max({largest, s.width, s.height});
    return int(1.4 * largest);
}

std::string retailStartMessage(int photos, int specs) {
    return "Making " + std::to_string(photos * specs) + " retailer images\u2026";
}

std::string retailEndMessage(const RetailExportOutcome& o) {
    if (o.failed.empty()) return "Made " + std::to_string(o.made) + " retailer images";
    std::string names;
    for (const auto& f : o.failed) names += (names.empty() ? "" : ", ") + f;
    return "Made " + std::to_string(o.made) + "; couldn't do " + names;
}

bool sameFrame(const fs::path& a, const fs::path& b) {
    fs::path x = a, y = b;
    return x.replace_extension() == y.replace_extension();
}

namespace {

// One photo on its way through the export.
struct Work {
    std::size_t index = 0;
    std::optional<Retail::Prepared> prepared;
    bool failed = false;
    std::vector<fs::path> folders;   // per preset
    std::vector<std::string> stems;  // per preset
    std::vector<fs::path> targets;   // per preset: the names kept for it
    std::vector<fs::path> written;
};

std::string fileNameOf(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment).fileName().toStdString(); }

fs::path pathOf(const QUrl& url) { return pathOfUrl(url); }

// What memory holds for one photo in the works: a developed photo, its mask, the background
// presets share and one preset's render and file beside it.
std::uint64_t bytesPerPhoto(const RetailExportJob& job) {
    const double edge = retailWorkingEdge(job.specs);
    std::uint64_t frame = 0;
    for (const auto& s : job.specs) frame = std::max<std::uint64_t>(frame, std::uint64_t(s.width) * std::uint64_t(s.height));
    return std::uint64_t(edge * edge * 16 * 3) + frame * 16 * 3;
}

// How many photos may be in the works at once: the cores, and what memory holds of them.
int photosAtOnce(const RetailExportJob& job, int width) {
    if (width > 0) return width;
    const int cores = std::max(1, tbb::this_task_arena::max_concurrency());
    const std::uint64_t perPhoto = bytesPerPhoto(job);
    const std::uint64_t budget = memoryBudget();
    const int fits = perPhoto > 0 ? int(std::min<std::uint64_t>(budget / perPhoto, 64)) : cores;
    return std::clamp(std::min(cores, fits), 1, 64);
}

}  // namespace

RetailExportOutcome runRetailExport(const RetailExportJob& job, const PhotoRender& develop,
                                    const std::function<void(int, int)>& progress, std::stop_token stop, int width) {
    RetailExportOutcome outcome;
    const std::size_t total = job.photos.size();
    if (total == 0 || job.specs.empty()) return outcome;
    const double edge = retailWorkingEdge(job.specs);
    std::map<std::string, int> counts;  // the {n} counter: per SKU, or per name without a shot
    std::set<fs::path> kept;            // names given to files still being written
    std::mutex keptLock;
    std::atomic<bool> stopped{false};
    std::size_t next = 0;
    const int atOnce = photosAtOnce(job, width);
    // Photos of one size come one after another: what one frees the next takes again, rather
    // than fresh pages the system must clear. The oldest kept go first when the room is full:
    // with less room than the photos in the works hold, a photo's earliest buffers would go
    // just before the next photo asks for them again (a 24-MP photo's 134 MB resample, each time).
    const LargeBufferReuse reuse(
        std::max<std::uint64_t>(memoryBudget() / 16, std::min<std::uint64_t>(memoryBudget() / 8, bytesPerPhoto(job) * atOnce)));

    tbb::parallel_pipeline(
        std::size_t(atOnce),
        tbb::make_filter<void, std::shared_ptr<Work>>(tbb::filter_mode::serial_in_order,
                                                      [&](tbb::flow_control& fc) -> std::shared_ptr<Work> {
                                                          if (next >= total || stop.stop_requested()) {
                                                              if (next < total) stopped = true;
                                                              fc.stop();
                                                              return nullptr;
                                                          }
                                                          auto w = std::make_shared<Work>();
                                                          w->index = next++;
                                                          return w;
                                                      }) &
            // Developed and measured once, for every preset.
            tbb::make_filter<std::shared_ptr<Work>, std::shared_ptr<Work>>(
                tbb::filter_mode::parallel,
                [&](std::shared_ptr<Work> w) {
                    if (stop.stop_requested()) return w;
                    try {
                        const RetailPhotoJob& photo = job.photos[w->index];
                        auto developed = develop(photo.photo, photo.settings, photo.look ? &*photo.look : nullptr, edge, stop);
                        if (!developed || developed->empty()) {
                            if (!stop.stop_requested()) w->failed = true;
                            return w;
                        }
                        w->prepared = Retail::prepare(*developed);
                    } catch (const std::exception&) {
                        w->failed = true;
                    }
                    return w;
                }) &
            // Numbered and named in the order given.
            tbb::make_filter<std::shared_ptr<Work>, std::shared_ptr<Work>>(
                tbb::filter_mode::serial_in_order,
                [&](std::shared_ptr<Work> w) {
                    if (!w->prepared) return w;
                    const RetailPhotoJob& photo = job.photos[w->index];
                    const fs::path path = pathOf(photo.photo);
                    const std::string key = photo.shot ? photo.shot->sku : path.stem().string();
                    const int n = ++counts[key];
                    const std::string fallback = Retail::safeComponent(path.stem().string(), "Photo");
                    std::lock_guard guard(keptLock);
                    for (const auto& spec : job.specs) {
                        const fs::path folder = job.folder / Retail::specFolderName(spec);
                        const std::string stem = Retail::safeComponent(Retail::fileName(spec, path, photo.shot, n), fallback);
                        const fs::path target = Retail::freeName(folder, stem, Retail::fileExtension(spec), &kept);
                        kept.insert(target);
                        w->folders.push_back(folder);
                        w->stems.push_back(stem);
                        w->targets.push_back(target);
                    }
                    return w;
                }) &
            tbb::make_filter<std::shared_ptr<Work>, std::shared_ptr<Work>>(
                tbb::filter_mode::parallel,
                [&](std::shared_ptr<Work> w) {
                    if (!w->prepared) return w;
                    try {
                        Retail::renderEach(*w->prepared, job.specs, [&](std::size_t s, Image picture) {
                            if (stop.stop_requested()) return false;
                            try {
                                std::error_code ec;
                                fs::create_directories(w->folders[s], ec);
                                if (!fs::is_directory(w->folders[s]))
                                    throw QuillfernError("Can't make the folder " + w->folders[s].filename().string() + ".");
                                w->written.push_back(
                                    Retail::writeNew(picture, job.specs[s], w->folders[s], w->stems[s], w->targets[s]));
                            } catch (const std::exception&) {
                                w->failed = true;
                                return false;
                            }
                            return true;
                        });
                    } catch (const std::exception&) {
                        w->failed = true;
                    }
                    w->prepared.reset();  // its memory goes before the next photo's
                    std::lock_guard guard(keptLock);
                    for (const auto& t : w->targets) kept.erase(t);
                    return w;
                }) &
            tbb::make_filter<std::shared_ptr<Work>, void>(tbb::filter_mode::serial_in_order, [&](std::shared_ptr<Work> w) {
                if (!w) return;
                if (w->failed) outcome.failed.push_back(fileNameOf(job.photos[w->index].photo));
                outcome.made += int(w->written.size());
                for (auto& p : w->written) outcome.written.push_back(std::move(p));
                if (progress) progress(int(w->index + 1), int(total));
            }));
    outcome.stopped = stopped || stop.stop_requested();
    return outcome;
}

}  // namespace k58
