#pragma once
// Giving photos a look and exporting them without a window: the batch of "--apply-look",
// the watched-folder runner and the scripting commands on the session bus share these.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "colour/look.h"
#include "export/export_preset.h"
#include "export/export_queue.h"

class QUrl;

namespace k58 {

class Engine;
struct EditSettings;

namespace Automation {

// A look with its cube, by id; none when there is none (or its cube cannot be read).
using LookById = std::function<std::optional<Look>(const std::string& id)>;

// The look a name or id picks, in three passes over the list in its order: the id exactly,
// else the name ignoring case, else a name containing the text ignoring case.
std::optional<Look> findLook(const std::string& text, const std::vector<Look>& looks);

// A photo of a batch that could not be read or written, and why (one sentence).
struct PhotoFailure {
    std::filesystem::path file;
    std::string reason;
    friend bool operator==(const PhotoFailure&, const PhotoFailure&) = default;
};

// Sets the look (and, when given, the strength clamped to 0…150) on the stored edit of every
// file that exists and is a photo, raw file or clip; nothing else of the edit changes.
// Returns the files taken (a file named twice counts twice); each file not taken, or whose
// edit could not be saved, goes to `failed` with the reason.
int applyLook(const Look& look, const std::vector<std::filesystem::path>& files, std::optional<double> strength,
              std::vector<PhotoFailure>* failed = nullptr);

struct ExportOutcome {
    std::vector<std::filesystem::path> written;  // in the order of the photos and outputs
    std::vector<PhotoFailure> failed;            // one per output that failed, in that order
};
// After each photo: how many are done of how many, and the photo. From the batch's
// threads, one call at a time.
using ExportProgress = std::function<void(std::size_t done, std::size_t total, const std::filesystem::path& photo)>;
// Each file written, in the order of the photos: a photo's files as soon as every photo
// before it is done.
using ExportWritten = std::function<void(const std::filesystem::path& file)>;

// Why a folder may not take exports asked for by a script: the support folder, the
// configuration folder, the home's hidden folders (~/.ssh, ~/.config, ~/.local and all in
// them), the desktop's autostart and application folders (of XDG_CONFIG_HOME and
// XDG_CONFIG_DIRS, XDG_DATA_HOME and XDG_DATA_DIRS), /tmp and /var/tmp themselves (a folder
// inside them is fine) and the system's own folders (/etc, /usr, /var and their kin; drives
// under /run/media and /var/tmp's folders excepted) are refused, wherever a link to them
// leads. Empty when it may.
std::string forbiddenExportFolder(const std::filesystem::path& folder);

// The exports of files with a preset, settled before anything renders: one task per photo and
// output, in that order, each with its edit (the stored one unless `edits` gives it), look,
// metadata and a destination that names no file and none of `reserved` (exact, so a queue
// keeps it). Files that are no photos fail with why, and so do outputs whose folder
// `refusal` (when given) finds a reason to refuse.
using FolderRefusal = std::function<std::string(const std::filesystem::path& folder)>;
struct ExportPlan {
    std::vector<ExportTask> tasks;
    std::vector<std::size_t> photoOf;  // the index in `files` of each task's photo
    std::vector<PhotoFailure> failed;
    std::vector<std::size_t> failedOf;  // the index in `files` of each failure's file
};
ExportPlan planExports(const std::vector<std::filesystem::path>& files, const ExportPreset& preset,
                       const std::optional<std::filesystem::path>& folder, const LookById& looks,
                       const std::vector<std::optional<EditSettings>>& edits = {},
                       const std::set<std::filesystem::path>& reserved = {}, const FolderRefusal& refusal = {});

// Exports every existing photo or raw file (clips are not exported here) once per output of
// the preset: into `folder`, or "Exports" beside the photo, in the output's subfolder (kept
// inside), named by the output's template and never over an existing file. Several photos
// are rendered at once (BatchRunner) so the cores stay busy across photos. An output that
// fails is left out and named in the outcome; the others go on.
ExportOutcome exportPhotos(const std::vector<std::filesystem::path>& files, const ExportPreset& preset,
                           const std::optional<std::filesystem::path>& folder, const LookById& looks,
                           const Engine& engine, const ExportProgress& progress = {},
                           const ExportWritten& written = {});
// The same with each file's edit as the caller has it (`edits` one per file, none for the
// stored one), for a batch whose edits are still being saved while the exports start.
ExportOutcome exportPhotos(const std::vector<std::filesystem::path>& files, const ExportPreset& preset,
                           const std::optional<std::filesystem::path>& folder, const LookById& looks,
                           const Engine& engine, const ExportProgress& progress, const ExportWritten& written,
                           const std::vector<std::optional<EditSettings>>& edits);

// The batch's operands (the program path first): every argument that is not an option or
// an option's value, as given.
std::vector<std::string> batchOperands(const std::vector<std::string>& args);
// Its photos: each operand made absolute; a folder stands for the photos directly in it, in
// the library's order.
std::vector<std::filesystem::path> batchPaths(const std::vector<std::string>& args);

// Whether the arguments ask for the batch: "--apply-look" with an argument after it.
bool batchAsked(const std::vector<std::string>& args);

// The batch: checks the look and the export preset before anything is written, applies the
// look, prints "Applied “NAME” to N photos", exports with "--export" into "--out" and prints
// each file written. Errors go to `err` as "K-58: …" lines, one per photo that could not be
// read or written, with the reason; with `progress`, "[12/50] IMG_0012.CR3" goes there after
// each photo. Returns the exit status: 1 when anything failed (after the rest is done).
int runBatch(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool progress = false);

// The looks the batch and the scripting commands read from disk: the built-in looks then the
// user's, without their cubes; empty when the built-in looks cannot be read.
std::vector<Look> libraryLooks();
// A look with its cube read from the library, by id.
LookById libraryLookById();

}  // namespace Automation
}  // namespace k58
