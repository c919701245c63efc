#pragma once
// Output that is made under a hidden name beside where it goes and put in place only when
// whole (a movie, a pack's folder). The process making it holds a lock on it for as long as
// it works, so that what a killed process left behind (held by nobody) can be told from
// another process's work still going on, and swept away by the next one.
#include <filesystem>
#include <functional>
#include <string_view>

namespace k58 {

class LockedPartial {
public:
    enum class Kind { file, folder };

    // Makes a new, empty file or folder named `nameFor(tag)` in `folder` (a tag of eight
    // random hexadecimal digits, tried again when the name is taken) and locks it. Throws
    // std::system_error when none can be made.
    LockedPartial(const std::filesystem::path& folder, Kind kind,
                  const std::function<std::string(std::string_view tag)>& nameFor);
    // Removes the partial unless it was released.
    ~LockedPartial();
    LockedPartial(const LockedPartial&) = delete;
    LockedPartial& operator=(const LockedPartial&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The partial was put in place (or is the caller's to remove): it is no longer removed,
    // and the lock goes.
    void release();
    // Removes it now (the lock goes too).
    void remove();

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool released_ = false;
};

// Removes the entries of `folder` that `ours` accepts by name, that are of `kind` (never a
// link) and that no process holds: what killed runs left. Errors are ignored.
void sweepStalePartials(const std::filesystem::path& folder, LockedPartial::Kind kind,
                        const std::function<bool(std::string_view name)>& ours);

}  // namespace k58
