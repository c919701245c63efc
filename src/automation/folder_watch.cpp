/*
 * Gathers the photos that arrive in a folder into groups, runs a batch program on each group and
 * writes the desktop entry that starts the watching at login. watchFolder drives a FolderWatch in
 * a loop: inotify events fill its lists of arrived and gone photos, and the gone ones are handed
 * over before a settled group. FolderDeliveries starts the batch through runProgram and remembers
 * each photo's stamp and export paths, which decide whether a later delivery is skipped, tried
 * again or put over the earlier exports. Neither class takes a lock, so an object belongs to one
 * thread at a time.
 */
#include "automation/folder_watch.h"

#include "export/export_queue.h"
#include "library/photo_library.h"
#include "platform/video.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/name_text.h"

#include <QCryptographicHash>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <system_error>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace k58::Automation {

namespace fs = std::filesystem;

// The files come last and keep their order, which runBatch relies on to match exports to photos.
// With no files the result is the options alone, as autostartEntry uses it. An `out` without a
// preset is dropped.
std::vector<std::string> FolderAction::batchArguments(const std::vector<fs::path>& files) const {
    std::vector<std::string> args{"--apply-look", look};
    if (preset) {
        args.insert(args.end(), {"--export", *preset});
        if (out) args.insert(args.end(), {"--out", out->string()});
    }
    for (const auto& f : files) args.push_back(f.string());
    return args;
}

bool isInside(const fs::path& inner, const fs::path& outer) {
    // weakly_canonical resolves links in the part of the path that exists and keeps the rest, so
    // an export folder still to be made can be compared, and a link into the watched folder is
    // seen as inside it.
    const fs::path a = fs::weakly_canonical(inner).lexically_normal(), b = fs::weakly_canonical(outer).lexically_normal();
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty()) continue;  // a trailing separator
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

std::string FolderAction::problem() const {
    if (preset && out && isInside(*out, folder)) return "Exports can't go inside the watched folder (they'd be picked up again).";
    return {};
}

// The descriptor is non-blocking so readEvents can read until nothing is left, and close-on-exec
// so the batches started later don't inherit it. The clock is held by reference and must outlive
// the watch.
FolderWatch::FolderWatch(const fs::path& folder, const Scheduler& clock, std::chrono::milliseconds settle)
    : folder_(folder), clock_(clock), settle_(settle), fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0) throw QuillfernError("Can't watch that folder.");
    // IN_ONLYDIR makes the call fail for a path that is not a folder. The descriptor is closed by
    // hand on failure, since the destructor doesn't run for an object whose constructor throws.
    if (::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR) < 0) {
        ::close(fd_);
        throw QuillfernError("Can't watch that folder.");
    }
}

FolderWatch::~FolderWatch() { ::close(fd_); }

void FolderWatch::readEvents() {
    // Room for one event with the longest name a folder entry can have; with less, read could
    // refuse the event. The alignment lets the bytes be read as inotify_event.
    alignas(inotify_event) char buffer[sizeof(inotify_event) + NAME_MAX + 1];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // An empty queue ends the loop here, as read then fails with EAGAIN.
        if (n <= 0) break;
        for (char* at = buffer; at < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            // The name's length varies and includes its padding, so the step to the next event is
            // taken from `len`.
            at += sizeof(inotify_event) + e->len;
            // An event without a name concerns the watched folder itself. Subfolders are passed
            // over too, among them the "Exports" folder that runBatch makes by default.
            if (e->len == 0 || (e->mask & IN_ISDIR)) continue;
            const std::string name = e->name;
            if (name.rfind('.', 0) == 0) continue;  // hidden, or a writer's temporary
            const fs::path file = folder_ / name;
            if (!PhotoLibrary::isPhoto(file)) continue;
            // A photo removed while its group is pending stays in arrived_;
            // FolderDeliveries::deliver drops it when its stamp says it no longer exists.
            if (e->mask & (IN_DELETE | IN_MOVED_FROM)) {
                gone_.push_back(file);
                continue;
            }
            if (std::find(arrived_.begin(), arrived_.end(), file) == arrived_.end()) arrived_.push_back(file);
            // Set for a repeated report too, so a photo still being rewritten holds the whole
            // group back for another `settle`.
            last_ = clock_.now();
        }
    }
}

std::optional<std::chrono::milliseconds> FolderWatch::untilSettled() const {
    if (arrived_.empty()) return std::nullopt;
    // Rounded up, so that zero means the time has really passed: with 0.4 ms left this gives 1 ms,
    // where cutting off would give 0 and let takeSettled release the group early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(last_ + settle_ - clock_.now());
    return std::max(left, std::chrono::milliseconds(0));
}

std::vector<fs::path> FolderWatch::takeSettled() {
    // With nothing pending untilSettled is empty, which also compares unequal to zero.
    if (untilSettled() != std::chrono::milliseconds(0)) return {};
    std::vector<fs::path> group;
    group.swap(arrived_);
    return group;
}

std::vector<fs::path> FolderWatch::takeGone() {
    std::vector<fs::path> gone;
    gone.swap(gone_);
    return gone;
}

void watchFolder(const fs::path& folder, const std::function<void(std::vector<fs::path>)>& run, std::stop_token stop,
                 std::chrono::milliseconds settle, const std::function<void()>& ready,
                 const std::function<void(const std::vector<fs::path>&)>& gone) {
    FolderWatch watch(folder, Scheduler::application(), settle);
    if (ready) ready();
    while (!stop.stop_requested()) {
        pollfd p{watch.descriptor(), POLLIN, 0};
        // Wait long while nothing is pending, until the group settles once one has begun.
        const auto wait = watch.untilSettled();
        // The 200 ms limit is there for the stop token, which can't wake poll: with no file
        // pending, a stop is noticed within about that time.
        const int polled = ::poll(&p, 1, wait ? int(wait->count()) : 200);
        // A signal only cuts the wait short; the steps below then find nothing new or do their
        // usual work.
        if (polled < 0 && errno != EINTR) break;
        watch.readEvents();
        // Told before the group runs, so a photo that was replaced under the same name is
        // forgotten before the new one is delivered.
        if (std::vector<fs::path> away = watch.takeGone(); gone && !away.empty()) gone(away);
        if (std::vector<fs::path> group = watch.takeSettled(); !group.empty()) run(std::move(group));
    }
}

FolderDeliveries::FolderDeliveries(FolderAction action, fs::path binary)
    : action_(std::move(action)), binary_(std::move(binary)) {}

void FolderDeliveries::deliver(const std::vector<fs::path>& files) {
    std::vector<fs::path> pending;
    std::vector<FileStamp> stamps;
    for (const fs::path& file : files) {
        // The stamp is taken before the batch reads the photo and compared again afterwards in
        // runBatch, which shows a change made in between.
        const FileStamp stamp = fileStamp(file);
        if (!stamp.exists) continue;  // gone again before its turn
        auto known = delivered_.find(file);
        if (known != delivered_.end() && known->second.stamp == stamp) continue;  // closed again, unchanged
        pending.push_back(file);
        stamps.push_back(stamp);
    }
    if (pending.empty()) return;
    // One batch for the group while it finishes every photo; otherwise each photo by itself,
    // so one that can't be finished yet (a file cut short) holds back no other.
    if (pending.size() == 1 || !runBatch(pending, stamps, false))
        for (std::size_t i = 0; i < pending.size(); ++i) runBatch({pending[i]}, {stamps[i]}, true);
    // Output to a pipe or file is buffered in blocks, so without this the lines could stay unseen
    // until much later.
    std::fflush(stdout);
}

void FolderDeliveries::forget(const std::vector<fs::path>& files) {
    // Dropping the entry drops its export paths as well, so the next photo of that name can't
    // overwrite the exports of this one.
    for (const fs::path& file : files) delivered_.erase(file);
}

namespace {

// Moves `from` to `to` without replacing anything there; false when `to` is taken.
bool moveNew(const fs::path& from, const fs::path& to) {
    // The kernel checks and moves in one step, so a file that appears at `to` in the meantime is
    // not replaced.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) throw std::system_error(errno, std::generic_category());
    // A file system without the no-replace move: looked at first, then moved.
    std::error_code ec;
    // symlink_status doesn't follow links, so a dangling link counts as taken too.
    if (fs::exists(fs::symlink_status(to, ec))) return false;
    fs::rename(from, to);
    return true;
}

// Empty lines are kept, and a last line without a newline counts; "a\n\nb" gives "a", "" and "b",
// while "a\n" gives just "a".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace

bool FolderDeliveries::runBatch(const std::vector<fs::path>& files, const std::vector<FileStamp>& stamps, bool tell) {
    if (!action_.preset) {
        const bool done = runProgram(binary_, action_.batchArguments(files)) == 0;
        // Stamps are kept only after exit status 0, so photos of a failed run are not passed over
        // at the next delivery.
        if (done)
            for (std::size_t i = 0; i < files.size(); ++i) delivered_[files[i]].stamp = stamps[i];
        return done || tell;
    }
    const fs::path into = action_.out.value_or(action_.folder / "Exports");
    std::error_code ec;
    fs::create_directories(into, ec);
    // Made on the exports' own file system, so each is moved in whole.
    std::string pattern = (into / ".k58-exporting-XXXXXX").string();
    // mkdtemp replaces the X's in `pattern` itself, which then holds the new folder's path.
    if (!::mkdtemp(pattern.data())) {
        if (tell) std::fprintf(stderr, "K-58: no folder for exports can be made in %s\n", into.string().c_str());
        return false;
    }
    const fs::path making = pattern;
    FolderAction here = action_;
    // Only the copy points at the temporary folder; action_ keeps the real destination for the
    // next run.
    here.out = making;
    std::string said, complained;
    const bool finished = runProgram(binary_, here.batchArguments(files), &said, &complained) == 0;
    const std::string prefix = making.string() + "/";
    std::vector<std::string> lines = linesOf(said);
    std::vector<fs::path> made;
    // Paths are kept relative to the temporary folder, so the same tail, subfolders included, can
    // be joined to `into`.
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) made.push_back(line.substr(prefix.size()));
    // The batch tells the exports in the photos' order, each photo's in the preset's order;
    // clips it gives the look alone.
    std::vector<std::size_t> photos;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!Video::isVideo(files[i])) photos.push_back(i);
    // Three photos and six exports give two each. With five exports the division gives 1, and 1 *
    // 3 is not 5, so the run counts as unfinished and nothing is moved. With clips alone, no
    // export may have been told.
    const std::size_t each = photos.empty() ? 0 : made.size() / photos.size();
    bool done = finished && made.size() == each * photos.size();
    for (std::size_t i = 0; done && i < files.size(); ++i) done = fileStamp(files[i]) == stamps[i];  // read as it is now
    // From each export's relative path to where it ended up; the lines printed at the end are
    // looked up here.
    std::map<fs::path, fs::path> placed;
    try {
        for (std::size_t p = 0; done && p < photos.size(); ++p) {
            // Creates the entry for a new photo. Each path is added as soon as its export is
            // moved, so if a later move fails, the next run replaces those already placed instead
            // of adding copies.
            std::vector<fs::path>& exports = delivered_[files[photos[p]]].exports;
            for (std::size_t j = 0; j < each; ++j) {
                // With two exports each, the second photo (p = 1) owns made[2] and made[3].
                const fs::path& output = made[p * each + j];
                fs::create_directories((into / output).parent_path());
                fs::path to;
                if (j < exports.size()) {
                    to = exports[j];
                    fs::rename(making / output, to);  // over the photo's earlier export, in one step
                } else {
                    std::set<fs::path> taken;
                    // Tries the plain name first. Each refused name joins `taken` before another
                    // is asked for, and the loop ends when a move succeeds.
                    for (to = into / output; !moveNew(making / output, to); to = uniqueDestination(into / output, taken))
                        taken.insert(to);
                    exports.push_back(to);
                }
                placed[output] = to;
            }
        }
    } catch (const std::exception& e) {
        complained += "K-58: couldn't move an export into " + into.string() + ": " + e.what() + "\n";
        done = false;
    }
    // Clears whatever was not moved, such as the exports of a run that failed.
    fs::remove_all(making, ec);
    if (done)
        for (std::size_t i = 0; i < files.size(); ++i) delivered_[files[i]].stamp = stamps[i];
    // Once an export has been placed the run is no longer silent, and its lines are printed even
    // though it returns false.
    if (!done && !tell && placed.empty()) return false;  // tried again photo by photo, which tells
    std::fputs(complained.c_str(), stderr);
    // The batch's lines, naming each export where it now is.
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) != 0) {
            std::printf("%s\n", line.c_str());
        } else if (const auto to = placed.find(fs::path(line.substr(prefix.size()))); to != placed.end()) {
            std::printf("%s\n", to->second.string().c_str());
        }
    }
    return done;
}

int runProgram(const fs::path& program, const std::vector<std::string>& args, std::string* out, std::string* err) {
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, which must not change or go away before the
    // spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child starts with no signal blocked, whatever this thread blocks.
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    // Each stream kept is read from a pipe of its own.
    std::string* kept[2] = {out, err};
    int pipes[2][2] = {{-1, -1}, {-1, -1}};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    bool piped = true;
    for (int k = 0; k < 2; ++k) {
        if (!kept[k]) continue;
        // Close-on-exec keeps both pipe ends out of the child, except for the copy that dup2 makes
        // on its standard stream, which doesn't carry the flag.
        if (::pipe2(pipes[k], O_CLOEXEC) != 0) {
            piped = false;
            break;
        }
        ::posix_spawn_file_actions_adddup2(&actions, pipes[k][1], k == 0 ? STDOUT_FILENO : STDERR_FILENO);
    }
    pid_t pid = 0;
    const int started = piped ? ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ) : -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    // The parent's write ends must go before reading starts; while one is open, its pipe never
    // reports its end and the loop below would not finish.
    for (auto& p : pipes)
        if (p[1] >= 0) ::close(p[1]);
    // Both read to their ends before the wait, so a child with much to say never blocks on a full pipe.
    for (bool open = started == 0;open;) {
        pollfd fds[2];
        nfds_t n = 0;
        int which[2];
        for (int k = 0; k < 2; ++k)
            if (pipes[k][0] >= 0) {
                fds[n] = {pipes[k][0], POLLIN, 0};
                // Maps the poll slot back to the stream: with just `err` kept, slot 0 stands for
                // stream 1.
                which[n++] = k;
            }
        if (n == 0 || (::poll(fds, n, -1) < 0 && errno != EINTR)) break;
        for (nfds_t i = 0; i < n; ++i) {
            // A hang-up is read like data, because output may remain in the pipe; the stream is
            // closed when read returns 0. After an interrupted poll, revents is still 0 and
            // nothing is read.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) kept[which[i]]->append(chunk, std::size_t(got));
            else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                pipes[which[i]][0] = -1;
            }
        }
        open = pipes[0][0] >= 0 || pipes[1][0] >= 0;
    }
    // Closes read ends left open when a pipe or the spawn failed, or when poll gave up.
    for (auto& p : pipes)
        if (p[0] >= 0) ::close(p[0]);
    if (started != 0) return -1;
    int status = 0;
    // The wait also reaps the child, so it doesn't stay behind as a zombie. A signal arriving here
    // just starts the wait again.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child ended by a signal has no exit status and gives -1, the same as one that never
    // started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path appBinary() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // The installed path stands in when /proc can't be read.
    return ec ? fs::path("/usr/bin/k58") : self;
}

namespace {

// One argument of an Exec line: quoted, with the characters the format reserves inside
// quotes escaped, then the backslashes doubled for the value as a whole and "%" written
// as "%%".
std::string execArgument(const std::string& arg) {
    // Read as unsigned so that the bytes of UTF-8 letters, 0x80 and up, pass; as signed characters
    // they would be negative and be refused.
    for (unsigned char c : arg)
        if (c < 0x20 || c == 0x7f) throw QuillfernError("A name or folder for a folder action can't hold a line break.");
    // The order matters, as the second pass must double the backslashes the first one added. A $
    // becomes \$ and then \\$, a single backslash ends as four, and 50% becomes "50%%".
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += "\\\\";
        else if (c == '%') value += "%%";
        else value += c;
    }
    return value;
}

// For values other than Exec: no quotes, and "%" stays as it is, since it has a special meaning
// only in a command line.
std::string plainValue(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) throw QuillfernError("A name or folder for a folder action can't hold a line break.");
        if (c == '\\') out += "\\\\";
        else out += char(c);
    }
    return out;
}

}  // namespace

std::string autostartEntry(const FolderAction& action, const fs::path& binary) {
    // The entry is UTF-8 text: a folder whose name is not is written as its file URL, which
    // --watch-folder and --out read back to its bytes.
    FolderAction written = action;
    if (written.out) written.out = storedPathText(*written.out);
    std::vector<std::string> args{"--watch-folder", storedPathText(action.folder)};
    // Called without files, as the runner finds its photos itself; what comes back is the look,
    // and the preset and export folder if set.
    const auto rest = written.batchArguments({});
    args.insert(args.end(), rest.begin(), rest.end());
    std::string exec = execArgument(binary.string());
    for (const auto& a : args) exec += " " + execArgument(a);
    std::string name = "K-58 folder action: " + utf8Text(action.folder.filename().native());
    return "[Desktop Entry]\nType=Application\nName=" + plainValue(name) + "\nComment=" +
           plainValue("Photos added to " + utf8Text(action.folder.native()) + " get the look " + action.look +
                      (action.preset ? " and are exported with " + *action.preset : std::string())) +
           "\nExec=" + exec + "\nTerminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
}

fs::path installFolderAction(const FolderAction& action, const fs::path& binary,
                             const std::optional<fs::path>& autostartFolder) {
    // Refused before anything is written, so no entry is left that would start an action that
    // can't run.
    if (const std::string why = action.problem(); !why.empty()) throw QuillfernError(why);
    const fs::path folder = autostartFolder.value_or(configHome() / "autostart");
    // Hashing the resolved path gives the same entry name when the folder is reached through a
    // link, so setting it up again replaces the entry. The first 12 hex digits, 48 bits, keep the
    // name short.
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(fs::weakly_canonical(action.folder).string()),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(12);
    const fs::path file = folder / ("k58-folder-action-" + hash.toStdString() + ".desktop");
    writeFileAtomically(file, autostartEntry(action, binary));
    return file;
}

}  // namespace k58::Automation
