#pragma once
// The watched-folder runner: a drop box whose new photos are given a look and, optionally,
// exported, each by a run of the batch started with an argument list (never a shell line).
// A file is taken only once it has been closed after writing or moved in whole.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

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
    // How long until the pending group settles; none when no file is pending.
    std::optional<std::chrono::milliseconds> untilSettled() const;
    // The descriptor that becomes readable when the folder reports something.
    int descriptor() const { return fd_; }

private:
    std::filesystem::path folder_;
    const Scheduler& clock_;
    std::chrono::milliseconds settle_;
    int fd_ = -1;
    std::vector<std::filesystem::path> arrived_;
    MonotonicClock::time_point last_{};
};

// Watches the folder until stopped, handing each settled group to `run`; `ready` is called
// once the watch is in place. Throws as FolderWatch does.
void watchFolder(const std::filesystem::path& folder, const std::function<void(std::vector<std::filesystem::path>)>& run,
                 std::stop_token stop, std::chrono::milliseconds settle = std::chrono::milliseconds(500),
                 const std::function<void()>& ready = {});

// Runs a program with arguments (no shell), waits for it, and returns its exit status
// (-1 when it could not be started).
int runProgram(const std::filesystem::path& program, const std::vector<std::string>& args);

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
