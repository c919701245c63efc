#pragma once
// Stores that several processes write (two windows, a window and a command-line run): each
// read-modify-write of one holds an advisory lock, flock on "NAME.lock" beside the store,
// so one process's write never lands between another's read and write.
#include <filesystem>

namespace k58 {

class StoreLock {
public:
    // Waits until the lock of `store` (a file or folder) is held. Where no lock file can be
    // made (a read-only folder) the work goes on without it, as nothing can be written there.
    explicit StoreLock(const std::filesystem::path& store);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // "NAME.lock" beside the store.
    static std::filesystem::path lockFile(const std::filesystem::path& store);

private:
    int fd_ = -1;
};

}  // namespace k58
