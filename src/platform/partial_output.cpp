/*
 * Ties an unfinished output to an flock on its own descriptor, which the kernel drops when the
 * process dies, so a lock that can be taken marks a leftover. The constructor creates, locks, then
 * checks that the name still leads to what it locked; the sweep locks and checks the same way
 * before it removes. Both ask for the lock without waiting, so neither blocks on the other.
 */
#include "platform/partial_output.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/uuid.h"

namespace fs = std::filesystem;

namespace k58 {

namespace {

int openToLock(const fs::path& path, LockedPartial::Kind kind) {
    // O_NONBLOCK keeps the open from waiting on a FIFO under that name, O_NOFOLLOW makes a link
    // fail, and O_CLOEXEC keeps a program started later from holding the lock on.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
                      (kind == LockedPartial::Kind::folder ? O_DIRECTORY : 0);
    return ::open(path.c_str(), flags);
}

// Whether `fd` is still what `path` names: a sweep may have taken it between the making and
// the lock.
bool stillThere(int fd, const fs::path& path) {
    // A descriptor outlives the removal of its name, so fstat alone would still succeed; device
    // and inode together show whether the name leads to the same object.
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

LockedPartial::LockedPartial(const fs::path& folder, Kind kind,
                             const std::function<std::string(std::string_view tag)>& nameFor) {
    for (int attempt = 0;; ++attempt) {
        const std::string tag = Uuid::random().text().substr(0, 8);
        const fs::path path = folder / nameFor(tag);
        int fd = -1;
        if (kind == Kind::file) {
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } else if (::mkdir(path.c_str(), 0777) == 0) {
            fd = openToLock(path, kind);
        }
        if (fd < 0) {
            // ENOENT can mean a new folder was swept before it was opened. A missing parent gives
            // it too, and throws after the eleventh try.
            if ((errno == EEXIST || errno == ENOENT) && attempt < 10) continue;
            throw std::system_error(errno, std::generic_category(), "making " + path.filename().string());
        }
        // The check must follow the lock: before it, a sweep could still remove the entry in
        // between.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillThere(fd, path)) {
            path_ = path;
            fd_ = fd;
            return;
        }
        ::close(fd);  // swept meanwhile, or held by a sweep that will remove it
        if (attempt == 10) throw std::system_error(EBUSY, std::generic_category(), "making " + path.filename().string());
    }
}

LockedPartial::~LockedPartial() {
    if (!released_) remove();
}

void LockedPartial::release() {
    released_ = true;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void LockedPartial::remove() {
    std::error_code ec;
    // Removed while the lock is still held, so a sweep passes it over until it is gone.
    if (!released_ && !path_.empty()) fs::remove_all(path_, ec);
    release();
}

void sweepStalePartials(const fs::path& folder, LockedPartial::Kind kind,
                        const std::function<bool(std::string_view name)>& ours) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!ours(it->path().filename().string())) continue;
        // Separate from ec, which ends the loop: trouble with one entry only skips that entry.
        std::error_code e;
        const fs::file_status status = it->symlink_status(e);
        if (e || (kind == LockedPartial::Kind::file ? !fs::is_regular_file(status) : !fs::is_directory(status))) continue;
        const int fd = openToLock(it->path(), kind);
        if (fd < 0) continue;
        // Held: another process is at work on it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillThere(fd, it->path())) fs::remove_all(it->path(), e);
        ::close(fd);
    }
}

}  // namespace k58
