#include "platform/store_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace k58 {

std::filesystem::path StoreLock::lockFile(const std::filesystem::path& store) {
    std::filesystem::path path = store;
    if (path.filename().empty()) path = path.parent_path();  // a folder given as "Edits/"
    return path.parent_path() / (path.filename().string() + ".lock");
}

StoreLock::StoreLock(const std::filesystem::path& store) {
    const std::filesystem::path file = lockFile(store);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Never through a link: the lock file is ours alone.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

StoreLock::~StoreLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

}  // namespace k58
