/*
 * Applies looks to photos and exports them without a window. Edits are read from and saved to
 * EditStore; planExports settles every output's name in order, and exportPhotos then renders the
 * photos side by side while reporting the written files in their original order. runBatch drives
 * the command-line form, saving edits on one thread while the exports run from copies held in
 * memory. A photo that fails is recorded with its reason and the rest go on.
 */
#include "automation/automation.h"

#include "colour/colour_sources.h"
#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "engine/engine.h"
#include "edit/prefs.h"
#include "export/batch_runner.h"
#include "export/export_queue.h"
#include "export/metadata_template.h"
#include "library/catalogue_store.h"
#include "export/name_template.h"
#include "library/photo_library.h"
#include "looks/look_library.h"
#include "platform/error.h"
#include "platform/c_numbers.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/video.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace k58::Automation {

namespace fs = std::filesystem;

namespace {

// batchOperands uses this list to step over values. A new flag that takes a value has to be added
// here, or its value would be read as a photo path.
const char* const valueFlags[] = {"--apply-look", "--strength", "--export", "--out"};

bool isValueFlag(const std::string& arg) {
    return std::find(std::begin(valueFlags), std::end(valueFlags), arg) != std::end(valueFlags);
}

// The first occurrence of the flag decides: if it is the last argument the result is empty, even
// when the program's other arguments follow the usual form. The value is returned as typed,
// whatever it looks like.
std::optional<std::string> valueOf(const std::vector<std::string>& args, std::string_view flag) {
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == flag) return i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
    return std::nullopt;
}

// The whole text a decimal floating-point number ("80", "62.5", "1e2").
std::optional<double> parseStrength(const std::string& text) {
    double v = 0;
    // from_chars ignores the locale, so "62.5" reads the same where the decimal mark is a comma.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must use up the whole text: "80%" stops at the percent sign and is refused.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

QUrl fileURL(const fs::path& p) { return urlOfPath(p); }

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Three passes from strict to loose: exact id, whole name without regard to case, then part of a
// name. With "Warm Fade" listed before "Warm", typing "warm" still picks "Warm", because whole
// names are tried before parts. Within a pass the first look in the list wins.
std::optional<Look> findLook(const std::string& text, const std::vector<Look>& looks) {
    for (const Look& l : looks)
        if (l.id == text) return l;
    const QString wanted = q(text);
    for (const Look& l : looks)
        if (q(l.name).compare(wanted, Qt::CaseInsensitive) == 0) return l;
    for (const Look& l : looks)
        if (q(l.name).contains(wanted, Qt::CaseInsensitive)) return l;
    return std::nullopt;
}

namespace {

// Why a file of a batch is no photo to work on; empty when it is one.
std::string notAPhoto(const fs::path& file) {
    std::error_code ec;
    // The link itself is examined here, so a link whose target is gone passes this test and is
    // reported by the next one, which follows links, as not being a file.
    if (!fs::exists(fs::symlink_status(file, ec))) return "there is no such file";
    if (!fs::is_regular_file(file, ec)) return "it is not a file";
    if (!PhotoLibrary::isPhoto(file)) return "it is not a photo K-58 opens";
    return {};
}

}  // namespace

// Changes only the look, and the strength when one is given, held to 0 to 150; everything else in
// a photo's edit is kept. Returns how many edits were saved. Failures are listed only when the
// caller passes a list.
int applyLook(const Look& look, const std::vector<fs::path>& files, std::optional<double> strength,
              std::vector<PhotoFailure>* failed) {
    if (strength) strength = std::clamp(*strength, 0.0, 150.0);
    int taken = 0;
    for (const fs::path& file : files) {
        if (std::string why = notAPhoto(file); !why.empty()) {
            if (failed) failed->push_back({file, why});
            continue;
        }
        const QUrl url = fileURL(file);
        // A photo without a stored edit starts from the default settings.
        EditSettings edit = EditStore::load(url).value_or(EditSettings());
        edit.lookID = look.id;
        if (strength) edit.strength = *strength;
        if (!EditStore::save(edit, url)) {
            if (failed) failed->push_back({file, "its edit couldn't be saved"});
            continue;
        }
        ++taken;
    }
    return taken;
}

// Passes one empty edit per file, which makes planExports load each photo's settings from the
// store.
ExportOutcome exportPhotos(const std::vector<fs::path>& files, const ExportPreset& preset,
                           const std::optional<fs::path>& folder, const LookById& looks, const Engine& engine,
                           const ExportProgress& progress, const ExportWritten& written) {
    return exportPhotos(files, preset, folder, looks, engine, progress, written,
                        std::vector<std::optional<EditSettings>>(files.size()));
}

// Returns the reason a folder may not receive exports, or an empty string when it may. The checks
// run from the application's own folders through the home's hidden ones and the desktop's to the
// system's, and the first match gives the reason.
std::string forbiddenExportFolder(const fs::path& folder) {
    std::error_code ec;
    // Where the folder really is: a link is followed, and ".." parts are gone.
    const fs::path real = fs::weakly_canonical(fs::absolute(folder, ec), ec).lexically_normal();
    // Compares whole path components, so "/usr2" does not count as inside "/usr". A folder is
    // within itself. The root is resolved in the same way as the folder, so a link such as /bin
    // leading to /usr/bin compares correctly.
    auto within = [&real](const fs::path& root) {
        std::error_code e;
        const fs::path r = fs::weakly_canonical(root, e).lexically_normal();
        auto a = r.begin(), b = real.begin();
        // A path ending in a slash has an empty last component, and the comparison stops there
        // instead of demanding a match for it.
        for (; a != r.end() && !a->empty(); ++a, ++b)
            if (b == real.end() || *a != *b) return false;
        return true;
    };
    if (within(supportDirectory()) || within(defaultSupportDirectory()) || within(configHome()))
        return "it is a folder K-58 keeps its own files in";
    // The home's hidden folders hold keys, settings and programs' own files (~/.ssh, ~/.config,
    // ~/.local), whatever support folder this instance uses.
    const auto env = [](const char* name) -> std::string {
        // An unset, empty or relative value counts as no home folder.
        const char* v = std::getenv(name);
        return v && *v && fs::path(v).is_absolute() ? std::string(v) : std::string();
    };
    if (const std::string home = env("HOME"); !home.empty()) {
        std::error_code e;
        const fs::path h = fs::weakly_canonical(home, e).lexically_normal();
        // A home folder of "/" is left out, since every path would lie within it.
        if (h != h.root_path() && within(h)) {
            // Only the first component below the home is looked at: ".ssh/keys" is refused here,
            // while "Pictures/.out" passes this check.
            const fs::path inside = real.lexically_relative(h);
            if (!inside.empty() && inside != "." && inside.begin()->string().starts_with("."))
                return "it is a hidden folder of the home folder";
        }
    }
    // What the desktop starts at login or lists as programs.
    const auto listed = [](const char* name, const std::string& fallback) {
        std::vector<fs::path> out;
        const char* set = std::getenv(name);
        // An empty variable counts as unset and gives way to the fallback.
        const std::string list = set && *set ? std::string(set) : fallback;
        for (std::size_t start = 0; start <= list.size();) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            // Only absolute entries are kept, so an empty piece, as in "/a::/b", falls away and
            // leaves /a and /b.
            if (const fs::path p = list.substr(start, end - start); p.is_absolute()) out.push_back(p);
            start = end + 1;
        }
        return out;
    };
    const std::string home = env("HOME");
    std::vector<fs::path> desktop;
    for (const fs::path& c : listed("XDG_CONFIG_HOME", home.empty() ? "" : home + "/.config")) desktop.push_back(c / "autostart");
    for (const fs::path& c : listed("XDG_CONFIG_DIRS", "/etc/xdg")) desktop.push_back(c / "autostart");
    for (const fs::path& d : listed("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share"))
        desktop.push_back(d / "applications");
    for (const fs::path& d : listed("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) desktop.push_back(d / "applications");
    for (const fs::path& d : desktop)
        if (within(d)) return "it is a folder the desktop starts or lists programs from";
    // The system's temporary folders themselves, where every user can see what lands; a
    // folder of one's own inside them is fine.
    for (const char* temporary : {"/tmp", "/var/tmp"}) {
        std::error_code e;
        // Tests for equality and not for being inside, so /tmp is refused and /tmp/work is not.
        if (real == fs::weakly_canonical(temporary, e).lexically_normal()) return "it is the system's temporary folder";
    }
    // Only the root itself is refused here; testing with within would refuse every folder.
    if (real == real.root_path()) return "it is a folder of the system";
    // Mounted media under /run/media and folders below /var/tmp are let through although they lie
    // in /run and /var. So /run/media/card/out passes, while /run/user is refused.
    for (const char* system : {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/proc",
                               "/root", "/run", "/sbin", "/snap", "/srv", "/sys", "/usr", "/var"})
        if (within(system) && !within("/run/media") && !within("/var/tmp")) return "it is a folder of the system";
    return {};
}

// Decides every output's source, settings and destination without rendering. photoOf and failedOf
// run parallel to tasks and failed and hold the index of the photo in files, so each push to one
// list needs its partner. A photo with three outputs gives up to three tasks with the same index.
ExportPlan planExports(const std::vector<fs::path>& files, const ExportPreset& preset,
                       const std::optional<fs::path>& folder, const LookById& looks,
                       const std::vector<std::optional<EditSettings>>& edits, const std::set<fs::path>& reserved,
                       const FolderRefusal& refusal) {
    // Each photo's edit, look and files are settled in order, so the names are the ones a
    // photo-by-photo run picks.
    ExportPlan plan;
    const CatalogueStore catalogue;
    // Starts with the names the caller has already reserved and grows with each task, since
    // planned files are not on the disk yet.
    std::set<fs::path> taken = reserved;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path& file = files[i];
        if (std::string why = notAPhoto(file); !why.empty()) {
            plan.failed.push_back({file, why});
            plan.failedOf.push_back(i);
            continue;
        }
        // A video is passed over with neither a task nor a failure.
        if (Video::isVideo(file)) continue;
        ExportTask task;
        task.source = fileURL(file);
        // The list of edits may be shorter than the files or hold gaps; those photos fall back to
        // the stored edit, and then to the defaults.
        task.settings = i < edits.size() && edits[i] ? *edits[i] : EditStore::load(task.source).value_or(EditSettings());
        if (task.settings.lookID && looks) task.look = looks(*task.settings.lookID);
        // What the window's exports carry: the catalogue's keywords, caption and marks, the details.
        task.metadata = exportMetadataFor(Prefs::shared(), catalogue, task.source);
        task.exactDest = true;  // made unique here, against the queue's own too
        for (const ExportOutput& output : preset.outputs) {
            // Without a chosen folder the exports go to "Exports" beside each photo, with the
            // output's subfolder applied to that.
            const fs::path into = outputFolder(folder.value_or(file.parent_path() / "Exports"), output.subfolder);
            // The refusal is asked for each output's own folder, so one refused output does not
            // hold back the photo's others. An empty refusal function lets every folder through.
            if (std::string why = refusal ? refusal(into) : std::string(); !why.empty()) {
                plan.failed.push_back({file, "its export can't go into " + into.string() + ": " + why});
                plan.failedOf.push_back(i);
                continue;
            }
            // The index handed to the name template is the photo's place in files, with skipped
            // files counted.
            const std::string name = exportBaseName(
                NameTemplate::make(outputNaming(output.naming, output.options.suffix), task.source, int(i),
                                   task.look ? std::optional(task.look->name) : std::nullopt, 0, std::nullopt),
                task.source);
            task.dest = uniqueDestination(into / (name + "." + ext(output.options.format)), taken);
            task.output = output;
            // Reserves the name at once. Two photos in different folders that both export as
            // "a.jpg" into one folder would otherwise be given the same destination.
            taken.insert(task.dest);
            plan.tasks.push_back(task);
            plan.photoOf.push_back(i);
        }
    }
    return plan;
}

// Plans first, then renders through BatchRunner. Each photo's outputs are made one after another
// by a single call of exportOne, while different photos may run at the same time.
ExportOutcome exportPhotos(const std::vector<fs::path>& files, const ExportPreset& preset,
                           const std::optional<fs::path>& folder, const LookById& looks, const Engine& engine,
                           const ExportProgress& progress, const ExportWritten& written,
                           const std::vector<std::optional<EditSettings>>& edits) {
    // The names are settled first; then the photos render several at once.
    struct Photo {
        std::vector<const ExportTask*> outputs;
        std::vector<fs::path> written;
        std::vector<PhotoFailure> failed;
        bool finished = false;
    };
    std::vector<Photo> photos(files.size());
    const ExportPlan plan = planExports(files, preset, folder, looks, edits);
    // The photos hold pointers into plan.tasks, which works because the plan is constant and
    // outlives the rendering.
    for (std::size_t t = 0; t < plan.tasks.size(); ++t) photos[plan.photoOf[t]].outputs.push_back(&plan.tasks[t]);
    for (std::size_t f = 0; f < plan.failed.size(); ++f) photos[plan.failedOf[f]].failed.push_back(plan.failed[f]);

    std::mutex lock;  // guards the photos' results and the callbacks
    std::size_t finished = 0, reported = 0;
    auto exportOne = [&](std::size_t i) {
        Photo& photo = photos[i];
        // Results gather in local lists, so the lock is needed only for the short handover at the
        // end and not while rendering.
        std::vector<fs::path> made;
        std::vector<PhotoFailure> failed;
        for (const ExportTask* task : photo.outputs) {
            const fs::path& dest = task->dest;
            try {
                std::error_code ec;
                fs::create_directories(dest.parent_path(), ec);  // a failure fails the export below
                const Watermark* watermark = task->output.watermark.enabled ? &task->output.watermark : nullptr;
                if (engine.exportPhoto(task->source, task->settings, task->look ? &*task->look : nullptr,
                                       task->output.options, dest, std::nullopt, 0, watermark,
                                       task->metadata ? &*task->metadata : nullptr))
                    made.push_back(dest);
                else
                    failed.push_back({files[i], "its export was stopped"});
            } catch (const std::exception& e) {
                // Caught for each output, so a failure leaves the photo's other outputs to go on
                // and no exception leaves the worker.
                failed.push_back({files[i], e.what()});
            }
        }
        std::lock_guard guard(lock);
        photo.written = std::move(made);
        // Appends, because the list may already hold the failures from planning.
        photo.failed.insert(photo.failed.end(), failed.begin(), failed.end());
        photo.finished = true;
        ++finished;
        // Both callbacks run with the lock held, so their calls never overlap; a slow callback
        // holds up the other photos' handover.
        if (progress) progress(finished, files.size(), files[i]);
        // Files are told in the photos' order: each photo's once all before it are done.
        for (; reported < photos.size() && photos[reported].finished; ++reported)
            if (written)
                for (const fs::path& f : photos[reported].written) written(f);
    };
    // A photo without outputs is given a size of 0 instead of being measured. exportOne still has
    // to run for it, because its finished flag is what lets the photos after it be reported.
    BatchRunner::run(
        files.size(), [&](std::size_t i) { return photos[i].outputs.empty() ? 0 : BatchRunner::photoBytes(files[i]); },
        exportOne);

    ExportOutcome outcome;
    // Collected in the order of files, whichever photo finished first; a photo's planning failures
    // come before its rendering failures.
    for (Photo& p : photos) {
        outcome.written.insert(outcome.written.end(), p.written.begin(), p.written.end());
        outcome.failed.insert(outcome.failed.end(), p.failed.begin(), p.failed.end());
    }
    return outcome;
}

// What remains after the program's name, the value flags with their values, and anything else that
// starts with two dashes. "--strength 80 a.jpg --quiet b.jpg" gives a.jpg and b.jpg.
std::vector<std::string> batchOperands(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (isValueFlag(args[i])) {
            ++i;
            continue;
        }
        if (args[i].rfind("--", 0) != 0) out.push_back(args[i]);
    }
    return out;
}

// A folder is replaced by its photos at its place in the list. A path that does not exist is kept,
// so that it is reported later as a failed photo instead of vanishing.
std::vector<fs::path> batchPaths(const std::vector<std::string>& args) {
    std::vector<fs::path> paths;
    for (const std::string& operand : batchOperands(args)) {
        std::error_code ec;
        fs::path p = fs::absolute(operand, ec);
        // If no absolute path can be made, the operand is used as it was typed.
        if (ec) p = operand;
        if (fs::is_directory(p, ec)) {
            for (const PhotoItem& item : PhotoLibrary::photos(p)) paths.push_back(pathOfUrl(item.url));
        } else {
            paths.push_back(p);
        }
    }
    return paths;
}

// True only when something follows the flag; runBatch looks up that value as the look's name.
bool batchAsked(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == "--apply-look") return i + 1 < args.size();
    return false;
}

std::vector<Look> libraryLooks() {
    std::vector<Look> looks;
    try {
        for (auto& entry : LookLibrary::catalogue()) looks.push_back(std::move(entry.look));
    } catch (const QuillfernError&) {
        // Drops anything gathered before the error, so the caller sees either the whole library or
        // an empty list.
        looks.clear();
    }
    return looks;
}

// Gives a lookup that reads each look with its cube once and then answers from memory. A look that
// was not found or could not be read is remembered too, so it stays missing for the life of the
// lookup. If the catalogue itself fails to load, it is tried again for the next new id.
LookById libraryLookById() {
    struct Cache {
        std::mutex lock;
        std::optional<std::vector<LookLibrary::LookEntry>> entries;
        std::map<std::string, std::optional<Look>> read;
    };
    // Shared ownership lets every copy of the returned function use the same cache, and keeps it
    // alive as long as one copy exists.
    auto cache = std::make_shared<Cache>();
    return [cache](const std::string& id) -> std::optional<Look> {
        // Held through the read as well, so threads that ask for the same look at once wait for a
        // single read instead of each starting one.
        std::lock_guard guard(cache->lock);
        if (auto it = cache->read.find(id); it != cache->read.end()) return it->second;
        std::optional<Look> found;
        try {
            if (!cache->entries) cache->entries = LookLibrary::catalogue();
            for (const auto& entry : *cache->entries)
                if (entry.look.id == id) {
                    found = LookLibrary::withCube(entry);
                    break;
                }
        } catch (const QuillfernError&) {
            found.reset();
        }
        return cache->read.emplace(id, found).first->second;
    };
}

// Returns 0 only when every photo took the look, every edit was saved and every export succeeded.
// An unknown look or preset returns 1 before any edit is touched. File names and the count go to
// out; progress and errors go to err.
int runBatch(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool progress) {
    const std::vector<fs::path> paths = batchPaths(args);
    const std::string name = valueOf(args, "--apply-look").value_or("");
    const std::optional<Look> look = findLook(name, libraryLooks());
    if (!look) {
        std::fprintf(err, "K-58: no look called \u201c%s\u201d\n", name.c_str());
        return 1;
    }
    // The preset is checked before the first photo, so a mistyped one changes no edit.
    std::vector<ExportPreset> presets;
    // Points into presets, so that list must stay alive and unchanged for the rest of the run.
    const ExportPreset* preset = nullptr;
    const std::optional<std::string> presetName = valueOf(args, "--export");
    if (presetName) {
        presets = ExportPresetStore::all();
        preset = findPreset(presets, *presetName, true);
        if (!preset) {
            std::fprintf(err, "K-58: no export preset called \u201c%s\u201d (the presets are %s)\n", presetName->c_str(),
                         presetNames(presets).c_str());
            return 1;
        }
    }
    auto tell = [err](const char* what, const PhotoFailure& f) {
        std::fprintf(err, "K-58: couldn't %s %s: %s\n", what, f.file.string().c_str(), f.reason.c_str());
        std::fflush(err);
    };
    // Stays empty when the flag is missing or its value is not a number; each photo then keeps the
    // strength its edit already has.
    std::optional<double> strength;
    if (auto text = valueOf(args, "--strength")) strength = parseStrength(*text);
    // The look's cube is read and parsed while the edits are saved, which mostly waits on
    // the disk: the exports would read it first, on one core, before any photo starts.
    const LookById looks = libraryLookById();
    // Declared after looks, which it refers to, so on any way out the thread is joined before
    // looks is destroyed.
    std::optional<std::jthread> lookRead;
    if (preset)
        lookRead.emplace([&looks, id = look->id] {
            try {
                looks(id);
            } catch (...) {  // the exports meet the same failure and tell it
            }
        });
    std::vector<PhotoFailure> failed;
    // Without a preset there is nothing to overlap with, so the edits are simply saved in turn and
    // the run ends here.
    if (!preset) {
        const int count = applyLook(*look, paths, strength, &failed);
        for (const auto& f : failed) tell("give the look to", f);
        std::fprintf(out, "Applied \u201c%s\u201d to %d photo%s\n", look->name.c_str(), count, count == 1 ? "" : "s");
        std::fflush(out);
        return failed.empty() ? 0 : 1;
    }
    // Each photo's new edit is settled first (as its store would give it back); the saves,
    // four waits on the disk each, go on while the photos export. The count of photos and
    // any failed save are told once they are all done, before any exported file's name.
    std::vector<fs::path> exported;
    std::vector<EditSettings> toSave;                 // as a photo-by-photo run saves them
    std::vector<std::optional<EditSettings>> edits;  // as the store will give them back
    // exported, edits and toSave are filled together and share their indices, so a photo that is
    // left out must be left out of all three.
    for (const fs::path& file : paths) {
        if (std::string why = notAPhoto(file); !why.empty()) {
            failed.push_back({file, why});
            continue;
        }
        // All edits are read before the saving thread starts, so no read here can meet a file it
        // is writing.
        EditSettings edit = EditStore::load(fileURL(file)).value_or(EditSettings());
        edit.lookID = look->id;
        if (strength) edit.strength = std::clamp(*strength, 0.0, 150.0);
        exported.push_back(file);
        // Sends the edit through its stored form and back, so the export uses the values a later
        // load would give. If it cannot be decoded, the edit is used as it is.
        edits.push_back(EditSettings::decode(edit.json(true)).value_or(edit));
        toSave.push_back(std::move(edit));
    }
    for (const auto& f : failed) tell("give the look to", f);
    std::mutex told;  // the batch's stdout: the count first, then the files in order
    // Guarded by told, like waiting. It tells the export callback whether the count line is out
    // yet.
    bool saved = false;
    std::vector<fs::path> waiting;
    std::vector<PhotoFailure> unsaved;
    // Works on references to the locals above, and is declared after them so that an early exit
    // joins it before they are destroyed. unsaved is filled without the lock, so the main thread
    // reads it only after the join.
    std::jthread saving([&] {
        int count = 0;
        for (std::size_t i = 0; i < exported.size(); ++i) {
            if (EditStore::save(toSave[i], fileURL(exported[i])))
                ++count;
            else
                unsaved.push_back({exported[i], "its edit couldn't be saved"});
        }
        // Taken only once all the saves are done, so export reports are not held up by the disk.
        std::lock_guard guard(told);
        for (const auto& f : unsaved) tell("give the look to", f);
        std::fprintf(out, "Applied \u201c%s\u201d to %d photo%s\n", look->name.c_str(), count, count == 1 ? "" : "s");
        // Prints the files that were finished before the count could be told, in the order they
        // were reported.
        for (const fs::path& file : waiting) std::fprintf(out, "%s\n", file.string().c_str());
        std::fflush(out);
        saved = true;
    });

    // Watermark text is drawn with Qt's fonts, which need a GUI application; without a
    // screen it runs on the offscreen platform.
    std::unique_ptr<QGuiApplication> textDrawing;
    const bool watermarked = std::any_of(preset->outputs.begin(), preset->outputs.end(),
                                         [](const ExportOutput& o) { return o.watermark.enabled; });
    // An application object that already exists is used as it is, since Qt allows only one.
    if (watermarked && !QCoreApplication::instance()) {
        // Qt keeps references to argc and argv for as long as the application lives, so they are
        // static.
        static int argc = 1;
        static char name[] = "k58";
        static char* argv[] = {name, nullptr};
        // A platform chosen in the environment is left alone.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        textDrawing = std::make_unique<QGuiApplication>(argc, argv);
        // Creating the Qt application takes up the user's locale on Unix, which can change the
        // decimal mark for C functions, so this call has to come after it.
        keepNumbersInC();
    }
    std::optional<fs::path> folder;
    if (auto o = valueOf(args, "--out")) {
        std::error_code ec;
        folder = fs::absolute(*o, ec);
    }
    ColourSources sources;
    // The same cached lookup the early reading thread uses, so the cube is read once for both.
    sources.look = looks;
    Engine engine(std::move(sources));
    // Left empty when no progress is wanted; exportPhotos tests it before each call.
    ExportProgress shown;
    if (progress)
        shown = [err](std::size_t done, std::size_t total, const fs::path& photo) {
            std::fprintf(err, "[%zu/%zu] %s\n", done, total, photo.filename().string().c_str());
            std::fflush(err);
        };
    const ExportOutcome outcome = exportPhotos(
        exported, *preset, folder, looks, engine, shown,
        [&](const fs::path& file) {
            std::lock_guard guard(told);
            // Until the count line is out, finished files are only queued. If two photos finish
            // during the saving, their names follow the count, and a third finished afterwards is
            // printed directly.
            if (!saved) return waiting.push_back(file);
            std::fprintf(out, "%s\n", file.string().c_str());
            std::fflush(out);
        },
        edits);
    // Every save is done and durable before the batch says how it went.
    saving.join();
    for (const auto& f : outcome.failed) tell("export", f);
    // Takes in all three kinds of failure: photos refused at the start, edits not saved and
    // exports not made.
    return failed.empty() && unsaved.empty() && outcome.failed.empty() ? 0 : 1;
}

}  // namespace k58::Automation
