#pragma once
// Versions of the files of a shared folder, told apart without reading them.
#include <cstdint>
#include <filesystem>

struct stat;

namespace k58 {

// What is at a path, without following a link: enough to tell any new version of a file from
// the one read before (a replacement has another inode, a rewrite another size, times or
// change time, which no one can set back).
struct Stamp {
    bool exists = false, regular = false, folder = false, link = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    double modified() const { return double(modifiedNs) / 1e9; }
    bool sameVersion(const Stamp& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modifiedNs == o.modifiedNs && changedNs == o.changedNs;
    }
};

Stamp stampOf(const struct stat& st);
// The stamp of what is at the path itself (a link is not followed); `exists` false for nothing.
Stamp stampAt(const std::filesystem::path& path);

}  // namespace k58
