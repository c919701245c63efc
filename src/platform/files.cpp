/*
 * Reads whole files within a size limit, and writes files and folders so that the destination's
 * name goes from the old contents to the complete new ones. OutputFile and OutputFolder share one
 * course: the constructor checks the destination and makes a temporary in the same folder, the
 * caller fills it, and a commit syncs it and moves it to its final name. Destroying either without
 * a commit discards the temporary. What a killed process leaves is recognised by its name and
 * removed by a later write into that folder once it is a day old. The last functions choose the
 * support and configuration folders, which also decide how writeFileAtomically treats a symbolic
 * link.
 */
#include "platform/files.h"

#include "platform/error.h"
#include "platform/log.h"
#include "platform/uuid.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace k58 {

namespace {

std::string quoted(const fs::path& path) { return "\u201C" + path.filename().string() + "\u201D"; }

std::string sizeText(std::uint64_t bytes) { return std::to_string(bytes / readLimit::kMiB) + " MB"; }

// Why a file of this type is not read or written over; empty for a regular file.
std::string notRegular(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return "it is a folder";
    return "it is not a regular file";
}

// Appends to `out` until the end of the file or until it holds more than `limit` bytes. Both
// return true, so the caller must compare the size itself; the excess is at most one buffer. False
// means a failed read, with its cause still in errno.
bool readSome(int fd, std::string& out, std::uint64_t limit) {
    char buffer[1 << 16];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buffer, size_t(n));
        if (out.size() > limit) return true;
    }
}

}  // namespace

namespace {
FileStamp stampOf(const struct stat& st) {
    // The time is in nanoseconds in one number: 2 s and 5 ns become 2,000,000,005.
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
            std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, true};
}
}  // namespace

// Follows links, so the stamp is that of the file a link leads to. A path that can't be examined
// gives a default-made stamp, not an error.
FileStamp fileStamp(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return stampOf(st);
}

// There are three outcomes: the bytes with their stamp, a refusal with `reason` and `problem`
// filled in, or, for a missing file, a result with neither. A caller can thus tell a file that
// isn't there yet from one that couldn't be read.
FileRead readFile(const fs::path& path, std::uint64_t limit) {
    FileRead result;
    auto refuse = [&](const std::string& reason) {
        result.reason = reason;
        result.problem = "Couldn't read " + quoted(path) + ": " + reason + ".";
        return result;
    };
    // Checked before opening so that no device is opened at all, and again once open in
    // case the name changed in between; the open itself never waits on a FIFO.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return result;
        return refuse(std::strerror(errno));
    }
    if (auto why = notRegular(st.st_mode); !why.empty()) return refuse(why);
    result.regular = true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return result;
        return refuse(std::strerror(errno));
    }
    // Closes the descriptor on each return below. The refusals build their text from errno before
    // this destructor runs, so close() can't change the reason given.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0) return refuse(std::strerror(errno));
    if (auto why = notRegular(st.st_mode); !why.empty()) {
        result.regular = false;
        return refuse(why);
    }
    const std::string tooLarge = "it is larger than the " + sizeText(limit) + " such a file may have";
    if (std::uint64_t(st.st_size) > limit) return refuse(tooLarge);
    std::string bytes;
    // The size is only a hint for the allocation: the file may shrink or grow before it is read,
    // so the limit is tested again on the bytes that arrived.
    bytes.reserve(size_t(st.st_size));
    if (!readSome(fd, bytes, limit)) return refuse(std::strerror(errno));
    if (bytes.size() > limit) return refuse(tooLarge);  // it grew while being read
    // The stamp was taken before the first byte was read. If the file is rewritten during the
    // read, a later fileStamp differs from this one as soon as the size or time has changed, and
    // the contents are seen to be out of date.
    result.stamp = stampOf(st);
    result.emplace(std::move(bytes));
    return result;
}

namespace {

std::atomic<bool> namedTemporariesOnly{false};

// temporaryName writes this mark and tag, and isOurTemporaryName looks for them. Change them
// together, or leftovers are no longer recognised and stay on the disk.
constexpr std::string_view kTempMark = ".k58tmp-";
constexpr std::size_t kTempTag = 8;

bool isHex(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Temporaries older than a day of our own pattern in `folder`, once for each folder a
// process writes in: what a killed or failed earlier write left.
void removeStaleTemporaries(const fs::path& folder) {
    static std::mutex lock;
    static std::set<std::string> swept;
    {
        // The lock covers only the set, so a slow folder doesn't hold up writers in others. The
        // key is the path as spelled: "a" and "./a" are swept separately.
        std::lock_guard guard(lock);
        if (!swept.insert(folder.string()).second) return;
    }
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!detail::isOurTemporaryName(it->path().filename().string())) continue;
        std::error_code e;
        if (!it->is_regular_file(e) || e) continue;  // a link named like one is not ours
        if (auto t = fs::last_write_time(it->path(), e); !e && t < dayAgo) {
            fs::remove(it->path(), e);
        }
    }
}

// The first eight characters of a UUID's text come before its first hyphen, so they are all
// hexadecimal digits, as isHex demands when the name is recognised later.
std::string randomTag() { return Uuid::random().text().substr(0, kTempTag); }

// The temporary is a sibling of the destination because a rename or hard link can't cross file
// systems. The longest name is 1 + 200 + 8 + 8 = 217 bytes.
fs::path temporaryName(const fs::path& destination) {
    // Room for the mark within the 255 bytes a name may have.
    std::string name = destination.filename().string().substr(0, 200);
    return destination.parent_path() / ("." + name + std::string(kTempMark) + randomTag());
}

fs::path procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

// Makes a new or changed name in the folder last through a power cut; syncing a file covers its
// contents, not its directory entry. This is best effort: failures are not reported, as the write
// itself has already succeeded.
void syncFolder(const fs::path& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

// Decides what the sweeps may delete, so it must stay strict. The shortest match has 18 bytes,
// such as ".a.k58tmp-0123abcd": a dot, one byte of name, the mark of 8 and the tag of 8.
bool detail::isOurTemporaryName(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') return false;
    // ".NAME.k58tmp-XXXXXXXX"
    if (name.size() > 1 + kTempMark.size() + kTempTag) {
        std::string_view tail = name.substr(name.size() - kTempMark.size() - kTempTag);
        if (tail.substr(0, kTempMark.size()) == kTempMark && isHex(tail.substr(kTempMark.size()))) return true;
    }
    // Exports of earlier versions: ".UUID.EXT", EXT one of the image formats'.
    name.remove_prefix(1);
    if (name.size() < 36 || !Uuid::parse(name.substr(0, 36))) return false;
    std::string_view ext = name.substr(36);
    for (std::string_view known : {".jpg", ".jpeg", ".png", ".tif", ".tiff", ".heic", ".probe"})
        if (ext == known) return true;
    return false;
}

// Read when an OutputFile is constructed; one that already exists keeps the kind of temporary it
// has.
void detail::useNamedTemporaries(bool on) { namedTemporariesOnly = on; }

// Settles what will be replaced, then opens the temporary, preferably one without a name. A
// failure throws while no descriptor is open and no named temporary exists, which matters because
// the destructor doesn't run for an object whose constructor threw.
OutputFile::OutputFile(const fs::path& destination, bool makeFolders, LinkRule links)
    : destination_(destination), replaceLink_(links == LinkRule::replace) {
    struct stat st {};
    if (::lstat(destination.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode) && replaceLink_) {
            logLine(destination.string() + " was a symbolic link; it is replaced by a file of its own");
        } else if (S_ISLNK(st.st_mode)) {
            // A link to a regular file stays a link: its target is replaced.
            struct stat target {};
            if (::stat(destination.c_str(), &target) != 0) fail("the link leads to no file");
            if (auto why = notRegular(target.st_mode); !why.empty()) fail(why);
            std::error_code ec;
            destination_ = fs::canonical(destination, ec);
            if (ec) fail(ec.message());
            // From here on `st` describes the link's target, so the block below checks that file
            // and keeps its permissions.
            st = target;
        }
        if (!S_ISLNK(st.st_mode)) {
            if (auto why = notRegular(st.st_mode); !why.empty()) fail(why);
            // Stays unset for a new file and for a link about to be replaced; those get 0666 less
            // the umask. An existing 0600 file stays 0600 after the replacement.
            keepMode_ = unsigned(st.st_mode & 07777);
        }
    } else if (errno != ENOENT && errno != ENOTDIR) {
        fail(std::strerror(errno));
    }
    folder_ = destination_.has_parent_path() ? destination_.parent_path() : fs::path(".");
    // An error here is dropped on purpose: if the folder is still missing, opening the temporary
    // below fails and reports it.
    if (makeFolders) {
        std::error_code ec;
        fs::create_directories(folder_, ec);
    }
    removeStaleTemporaries(folder_);

    if (!namedTemporariesOnly) {
        // A file opened with O_TMPFILE has no name, so the kernel frees it when the process dies
        // and nothing is left to sweep. The accepted errors below are those of a kernel or file
        // system without this flag; they lead to the named temporary.
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            writing_ = procPath(fd_);
            struct stat proc {};
            if (::stat(writing_.c_str(), &proc) == 0) return;
            // Without /proc the file could be neither named nor reopened by path.
            ::close(fd_);
            fd_ = -1;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            fail(std::strerror(errno));
        }
    }
    // O_EXCL makes a taken name an error instead of opening somebody else's file. Only that error
    // is worth another random tag, for eleven tries at most.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        named_ = temporaryName(destination_);
        fd_ = ::open(named_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt == 10)) {
            named_.clear();
            fail(std::strerror(errno));
        }
    }
    writing_ = named_;
}

// An unnamed temporary vanishes with its descriptor. A named one must be unlinked, unless a commit
// has already moved it or removed that name.
OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !named_.empty()) ::unlink(named_.c_str());
}

void OutputFile::fail(const std::string& reason) const {
    throw QuillfernError("Couldn't write " + destination_.filename().string() + ": " + reason + ".");
}

// The kernel may take fewer bytes than offered: if it takes 4 of 10, the next round offers the
// remaining 6 from where it stopped.
void OutputFile::write(std::string_view bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(std::strerror(errno));
        }
        data += n;
        left -= size_t(n);
    }
}

// Gives the unnamed temporary its final name. AT_SYMLINK_FOLLOW is needed because the entry under
// /proc is itself a link, and the file behind it is what must be linked.
void OutputFile::linkInPlace(bool replacing) {
    const fs::path source = procPath(fd_);
    // Nothing there yet: the complete file gets its final name at once.
    if (!replacing && ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, destination_.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return;
    // EEXIST means that a file appeared after commit() looked; it is then replaced like one that
    // was there before.
    if (!replacing && errno != EEXIST) fail(std::strerror(errno));
    // A file there is replaced by a rename, which needs a name to move from.
    for (int attempt = 0;; ++attempt) {
        // Kept in the member, not in a local, so that the destructor removes this name if the
        // rename below fails.
        named_ = temporaryName(destination_);
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, named_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        const int err = errno;
        named_.clear();
        if (err != EEXIST || attempt == 10) fail(std::strerror(err));
    }
    if (::rename(named_.c_str(), destination_.c_str()) != 0) fail(std::strerror(errno));
}

// Must run before the file gets its final name; otherwise a crash could leave that name on a file
// whose data never reached the disk. The mode is set first so that the same sync covers it.
void OutputFile::flushToDisk() {
    if (keepMode_ && ::fchmod(fd_, *keepMode_) != 0) fail(std::strerror(errno));
    if (::fsync(fd_) != 0) fail(std::strerror(errno));
}

// Like commit(), but refuses to replace anything, even a file that appeared after the
// constructor's check. A second call after success does nothing.
void OutputFile::commitNew() {
    if (committed_) return;
    flushToDisk();
    // A hard link fails when the name is taken, so naming and the check are one step.
    const fs::path source = named_.empty() ? procPath(fd_) : named_;
    const int flags = named_.empty() ? AT_SYMLINK_FOLLOW : 0;
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, destination_.c_str(), flags) != 0)
        fail(errno == EEXIST ? "a file of that name is already there" : std::strerror(errno));
    // The hard link left the file with two names; this drops the temporary one.
    if (!named_.empty()) ::unlink(named_.c_str());
    committed_ = true;
    ::close(fd_);
    fd_ = -1;
    syncFolder(folder_);
}

void OutputFile::commit() {
    if (committed_) return;
    flushToDisk();
    // Looked at again: what is there now must still be ours to replace.
    struct stat st {};
    const bool replacing = ::lstat(destination_.c_str(), &st) == 0;
    // A link is accepted under the replace rule because rename() puts the new file in place of the
    // link itself and leaves its target alone.
    if (replacing && !(replaceLink_ && S_ISLNK(st.st_mode)))
        if (auto why = notRegular(st.st_mode); !why.empty()) fail(why);
    if (named_.empty()) {
        linkInPlace(replacing);
    } else if (::rename(named_.c_str(), destination_.c_str()) != 0) {
        fail(std::strerror(errno));
    }
    committed_ = true;
    ::close(fd_);
    fd_ = -1;
    syncFolder(folder_);
}

void writeFileAtomically(const fs::path& path, std::string_view bytes) {
    OutputFile file(path, true, insideSupportDirectory(path) ? LinkRule::replace : LinkRule::follow);
    file.write(bytes);
    file.commit();
}

// The text is complete before any file is opened, so a value that can't be serialised, such as a
// string that isn't UTF-8, throws with the old file untouched.
void writeJsonAtomically(const fs::path& path, const nlohmann::json& value) {
    writeFileAtomically(path, value.dump(2) + "\n");
}

namespace {

// Work folders of ours beside `target` older than a day: what a killed copy left. A younger
// one may be another process's copy still at work.
void removeStaleWorkFolders(const fs::path& parent) {
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        if (!detail::isOurTemporaryName(it->path().filename().string())) continue;
        std::error_code e;
        // is_directory() follows links, so a link is ruled out first: only a real folder is
        // removed with its contents.
        if (it->is_symlink(e) || !it->is_directory(e) || e) continue;
        if (auto t = fs::last_write_time(it->path(), e); !e && t < dayAgo) fs::remove_all(it->path(), e);
    }
}

// Opens the finished copy again because fs::copy_file gives back no descriptor to sync.
bool syncFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

// All or nothing for the files it copies: they gather in a work folder that is renamed to `target`
// at the end, and a failure removes it. Names in `from` that are missing or not regular files are
// skipped, so true doesn't promise that every name was copied.
bool copyIntoNewFolder(const fs::path& from, const std::vector<std::string>& names, const fs::path& target) {
    struct stat st {};
    // lstat also sees a dangling link, so any entry of that name counts as taken. An error other
    // than "not there" is refused too.
    if (::lstat(target.c_str(), &st) == 0 || errno != ENOENT) return false;
    std::error_code ec;
    const fs::path parent = target.parent_path();
    fs::create_directories(parent, ec);
    if (ec) return false;
    removeStaleWorkFolders(parent);

    fs::path work;
    for (int attempt = 0; work.empty(); ++attempt) {
        work = temporaryName(target);
        if (::mkdir(work.c_str(), 0777) == 0) break;
        if (errno != EEXIST || attempt == 10) return false;
        work.clear();
    }
    bool copied = true;
    for (const std::string& name : names) {
        const fs::path source = from / name;
        std::error_code e;
        if (!fs::is_regular_file(source, e)) continue;  // a link to a file is copied as the file
        // copy_file refuses an existing destination, so a name listed twice fails the whole copy.
        if (!fs::copy_file(source, work / name, e) || e || !syncFile(work / name)) {
            copied = false;
            break;
        }
    }
    if (copied) {
        syncFolder(work);
        // Never over a folder that appeared meanwhile.
        copied = ::renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
        // Without the flag the check and the rename are two steps. errno must be ENOENT, so a
        // failed look isn't taken for a free name.
        if (!copied && (errno == EINVAL || errno == ENOSYS))  // a file system without the flag
            copied = ::lstat(target.c_str(), &st) != 0 && errno == ENOENT && ::rename(work.c_str(), target.c_str()) == 0;
    }
    if (!copied) {
        fs::remove_all(work, ec);
        return false;
    }
    syncFolder(parent);
    return true;
}

OutputFolder::OutputFolder(const fs::path& destination) : destination_(destination) {
    std::error_code ec;
    const fs::path parent = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    fs::create_directories(parent, ec);
    if (ec) fail(ec.message());
    removeStaleWorkFolders(parent);
    for (int attempt = 0; work_.empty(); ++attempt) {
        work_ = temporaryName(destination);
        if (::mkdir(work_.c_str(), 0777) == 0) break;
        // Saved before clear() and the text building, which may change errno. The empty path tells
        // the loop to go on and the destructor that there is nothing to remove.
        const int why = errno;
        work_.clear();
        if (why != EEXIST || attempt == 10) fail(std::strerror(why));
    }
}

OutputFolder::~OutputFolder() {
    if (committed_ || work_.empty()) return;
    std::error_code ec;
    fs::remove_all(work_, ec);
}

void OutputFolder::fail(const std::string& reason) const {
    throw QuillfernError("Couldn't make the folder " + quoted(destination_) + ": " + reason + ".");
}

// A new destination gets a rename that refuses to overwrite; an existing folder is exchanged with
// the work folder as a whole, not merged, so files only in the old one are gone afterwards.
void OutputFolder::commit() {
    if (committed_) return;
    syncFolder(work_);
    const fs::path parent = work_.parent_path();
    struct stat st {};
    if (::lstat(destination_.c_str(), &st) != 0) {
        if (errno != ENOENT) fail(std::strerror(errno));
        bool moved = ::renameat2(AT_FDCWD, work_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_NOREPLACE) == 0;
        if (!moved && (errno == EINVAL || errno == ENOSYS))  // a file system without the flag
            moved = ::lstat(destination_.c_str(), &st) != 0 && errno == ENOENT &&
                    ::rename(work_.c_str(), destination_.c_str()) == 0;
        if (!moved) fail(std::strerror(errno));
    } else {
        if (!S_ISDIR(st.st_mode)) fail("something that is not a folder is there");
        // The two folders trade places at once; the old one then goes from the work folder's name.
        if (::renameat2(AT_FDCWD, work_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_EXCHANGE) != 0) {
            if (errno != EINVAL && errno != ENOSYS) fail(std::strerror(errno));
            const fs::path aside = temporaryName(destination_);
            if (::rename(destination_.c_str(), aside.c_str()) != 0) fail(std::strerror(errno));
            if (::rename(work_.c_str(), destination_.c_str()) != 0) {
                // The rename back, which restores the old folder, may overwrite errno; the caller
                // should hear why the first one failed.
                const int why = errno;
                ::rename(aside.c_str(), destination_.c_str());
                fail(std::strerror(why));
            }
            // After an exchange `work_` already names the old folder. Here it is pointed at the
            // one moved aside, so the removal below serves both ways.
            work_ = aside;
        }
        std::error_code ec;
        // A failure to delete the old folder is ignored: the new one is in place, so the commit
        // has succeeded.
        fs::remove_all(work_, ec);
    }
    committed_ = true;
    syncFolder(parent);
}

// Tries it for real: the constructor makes a temporary beside the destination and the destructor
// discards it. The destination itself isn't opened, so a read-only file in a writable folder
// counts as writable.
bool canWriteAt(const fs::path& destination) {
    try {
        OutputFile probe(destination);
        return true;
    } catch (const QuillfernError&) {
        return false;
    }
}

// Renames "x.json" to "x.json (damaged)", or to "x.json (damaged 2)" when that is taken, so
// earlier damaged copies are kept. An empty result means either that there was no file or that the
// rename failed; only the latter is logged.
std::optional<fs::path> setAsideDamaged(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    fs::path target;
    for (int i = 1; i < 1000; ++i) {
        std::string name = path.filename().string() + (i == 1 ? " (damaged)" : " (damaged " + std::to_string(i) + ")");
        target = path.parent_path() / name;
        if (!fs::exists(target, ec)) break;
    }
    fs::rename(path, target, ec);
    if (ec) {
        logLine("couldn't set aside damaged " + path.string() + ": " + ec.message());
        return std::nullopt;
    }
    logLine("set aside damaged " + path.string() + " as " + target.filename().string());
    return target;
}

fs::path defaultSupportDirectory() {
    // A relative value is ignored, as the XDG base directory specification requires; it would
    // depend on the folder the program was started from.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "K-58 Vela";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/tmp") / ".local/share/K-58 Vela";
}

fs::path supportDirectory() {
    fs::path dir;
    if (const char* env = std::getenv("QUILLFERN_SUPPORT"); env && *env) dir = env;
    else dir = defaultSupportDirectory();
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

// Compares whole path components, so "/data/app2/x" isn't inside "/data/app", though the text
// begins alike. The folder itself isn't inside itself. Links aren't resolved: only the spelling
// counts.
bool insideSupportDirectory(const fs::path& path) {
    std::error_code ec;
    const fs::path support = fs::absolute(supportDirectory(), ec).lexically_normal();
    const fs::path target = fs::absolute(path, ec).lexically_normal();
    if (ec) return false;
    auto s = support.begin(), t = target.begin();
    // A path ending in "/" has an empty last component; stopping there lets "/data/app/" match
    // like "/data/app".
    for (; s != support.end() && !s->empty(); ++s, ++t)
        if (t == target.end() || *s != *t) return false;
    return t != target.end();
}

bool isSupportRun() {
    const char* env = std::getenv("QUILLFERN_SUPPORT");
    return env && *env;
}

// An absolute XDG_CONFIG_HOME wins even in a support run; without one, such a run keeps its
// configuration in its own support folder, away from the user's.
fs::path configHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) return xdg;
    if (isSupportRun()) return supportDirectory() / "config";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/tmp") / ".config";
}

}  // namespace k58
