#pragma once
// The watched-folder runner: a drop box whose new photos are given a look and, optionally,
// exported, each by a run of the batch started with an argument list (never a shell line).
// A file is taken only once it has been closed after writing or moved in whole.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/tasks.h"

namespace k58::Automation {

struct FolderAction {
    std::filesystem::path folder;
    std::string look;
    std::optional<std::string> preset;
    std::optional<std::filesystem::path> out;  // used only with a preset

    // The batch's arguments for these files (after the program path).
    std::vector<std::string> batchArguments(const std::vector<std::filesystem::path>& files) const;
    // Why the action cannot run, or empty: an export folder at or inside the watched folder
    // would see its own exports arrive.
    std::string problem() const;
};

// Whether `inner` is `outer` or lies inside it, folder by folder ("/a/bc" is not in "/a/b").
bool isInside(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The photos arriving in a folder (inotify), in groups: the files finished within `settle`
// of each other, on the scheduler's clock, go together. Hidden files (a writer's
// temporaries) and files that are not photos are passed over; a file reported twice before
// its group goes counts once.
class FolderWatch {
public:
    // Watches from now on. Throws QuillfernError("Can't watch that folder.") when the folder
    // cannot be watched.
    FolderWatch(const std::filesystem::path& folder, const Scheduler& clock,
                std::chrono::milliseconds settle = std::chrono::milliseconds(500));
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Reads what the folder reported since the last call, without waiting.
    void readEvents();
    // The group whose last file arrived `settle` ago or more, taken; empty otherwise.
    std::vector<std::filesystem::path> takeSettled();
    // The photos removed or moved away since the last call, taken.
    std::vector<std::filesystem::path> takeGone();
    // How long until the pending group settles; none when no file is pending.
    std::optional<std::chrono::milliseconds> untilSettled() const;
    // The descriptor that becomes readable when the folder reports something.
    int descriptor() const { return fd_; }

private:
    std::filesystem::path folder_;
    const Scheduler& clock_;
    std::chrono::milliseconds settle_;
    int fd_ = -1;
    std::vector<std::filesystem::path> arrived_, gone_;
    MonotonicClock::time_point last_{};
};

// Watches the folder until stopped, handing each settled group to `run` and, before it, the
// photos removed or moved away to `gone`; `ready` is called once the watch is in place.
// Throws as FolderWatch does.
void watchFolder(const std::filesystem::path& folder, const std::function<void(std::vector<std::filesystem::path>)>& run,
                 std::stop_token stop, std::chrono::milliseconds settle = std::chrono::milliseconds(500),
                 const std::function<void()>& ready = {},
                 const std::function<void(const std::vector<std::filesystem::path>&)>& gone = {});

// Hands the photos of settled groups to the batch and keeps what came of each: a finished and
// an unfinished file look alike to the watch, so a photo closed again unchanged is passed
// over, one the batch could not finish (a file cut short) is tried again at its next close,
// and one written again after its export replaces that export in place. Exports are made in a
// hidden folder in their own folder and moved in whole, over the photo's earlier ones, or
// beside other files under a free name.
class FolderDeliveries {
public:
    FolderDeliveries(FolderAction action, std::filesystem::path binary);
    // Runs the batch for the photos not yet handled as they are now; its lines are printed
    // with the exports' own paths.
    void deliver(const std::vector<std::filesystem::path>& files);
    // Photos removed or moved away: one arriving later under the same name is another photo,
    // whose exports go beside theirs.
    void forget(const std::vector<std::filesystem::path>& files);

private:
    struct Delivered {
        FileStamp stamp;                            // the photo as it was when the batch read it
        std::vector<std::filesystem::path> exports;  // where each of the preset's outputs went
    };
    // One run of the batch; true when it finished every photo. A run that does not and is not
    // to `tell` leaves no trace: no export, no line.
    bool runBatch(const std::vector<std::filesystem::path>& files, const std::vector<FileStamp>& stamps, bool tell);
    FolderAction action_;
    std::filesystem::path binary_;
    std::map<std::filesystem::path, Delivered> delivered_;
};

// Runs a program with arguments (no shell), waits for it, and returns its exit status
// (-1 when it could not be started). With `out` or `err`, what it writes to its standard
// output or error is kept there instead of shown.
int runProgram(const std::filesystem::path& program, const std::vector<std::string>& args, std::string* out = nullptr,
               std::string* err = nullptr);

// The path of the running executable.
std::filesystem::path appBinary();

// The freedesktop autostart entry that starts the runner at login: "[Desktop Entry]" with
// an Exec line whose every argument is quoted as the entry's format requires. Throws
// QuillfernError for a name or path holding a line break or another control character.
std::string autostartEntry(const FolderAction& action, const std::filesystem::path& binary);
// Writes the entry to "autostart/k58-folder-action-….desktop" in configHome() (one file
// per watched folder, replaced when set up again) and returns its path.
std::filesystem::path installFolderAction(const FolderAction& action, const std::filesystem::path& binary = appBinary(),
                                          const std::optional<std::filesystem::path>& autostartFolder = std::nullopt);

}  // namespace k58::Automation
