#include "automation/folder_watch.h"

#include "export/export_queue.h"
#include "library/photo_library.h"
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

FolderWatch::FolderWatch(const fs::path& folder, const Scheduler& clock, std::chrono::milliseconds settle)
    : folder_(folder), clock_(clock), settle_(settle), fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ < 0) throw QuillfernError("Can't watch that folder.");
    if (::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR) < 0) {
        ::close(fd_);
        throw QuillfernError("Can't watch that folder.");
    }
}

FolderWatch::~FolderWatch() { ::close(fd_); }

void FolderWatch::readEvents() {
    alignas(inotify_event) char buffer[sizeof(inotify_event) + NAME_MAX + 1];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (char* at = buffer; at < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + e->len;
            if (e->len == 0 || (e->mask & IN_ISDIR)) continue;
            const std::string name = e->name;
            if (name.rfind('.', 0) == 0) continue;  // hidden, or a writer's temporary
            const fs::path file = folder_ / name;
            if (!PhotoLibrary::isPhoto(file)) continue;
            if (e->mask & (IN_DELETE | IN_MOVED_FROM)) {
                gone_.push_back(file);
                continue;
            }
            if (std::find(arrived_.begin(), arrived_.end(), file) == arrived_.end()) arrived_.push_back(file);
            last_ = clock_.now();
        }
    }
}

std::optional<std::chrono::milliseconds> FolderWatch::untilSettled() const {
    if (arrived_.empty()) return std::nullopt;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(last_ + settle_ - clock_.now());
    return std::max(left, std::chrono::milliseconds(0));
}

std::vector<fs::path> FolderWatch::takeSettled() {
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
        const int polled = ::poll(&p, 1, wait ? int(wait->count()) : 200);
        if (polled < 0 && errno != EINTR) break;
        watch.readEvents();
        if (std::vector<fs::path> away = watch.takeGone(); gone && !away.empty()) gone(away);
        if (std::vector<fs::path> group = watch.takeSettled(); !group.empty()) run(std::move(group));
    }
}

FolderDeliveries::FolderDeliveries(FolderAction action, fs::path binary)
    : action_(std::move(action)), binary_(std::move(binary)) {}

void FolderDeliveries::deliver(const std::vector<fs::path>& files) {
    for (const fs::path& file : files) {
        const FileStamp stamp = fileStamp(file);
        if (!stamp.exists) continue;  // gone again before its turn
        auto known = delivered_.find(file);
        if (known != delivered_.end() && known->second.stamp == stamp) continue;  // closed again, unchanged
        Delivered& delivered = delivered_[file];
        const bool done = action_.preset ? exportOne(file, delivered) : runProgram(binary_, action_.batchArguments({file})) == 0;
        std::fflush(stdout);
        // Not finished (a file cut short fails to decode): its next close brings it back.
        if (done) delivered.stamp = stamp;
    }
}

void FolderDeliveries::forget(const std::vector<fs::path>& files) {
    for (const fs::path& file : files) delivered_.erase(file);
}

namespace {

// Moves `from` to `to` without replacing anything there; false when `to` is taken.
bool moveNew(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) throw std::system_error(errno, std::generic_category());
    // A file system without the no-replace move: looked at first, then moved.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return false;
    fs::rename(from, to);
    return true;
}

}  // namespace

bool FolderDeliveries::exportOne(const fs::path& file, Delivered& delivered) {
    const fs::path into = action_.out.value_or(file.parent_path() / "Exports");
    std::error_code ec;
    fs::create_directories(into, ec);
    // Made on the exports' own file system, so each is moved in whole.
    std::string pattern = (into / ".k58-exporting-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "K-58: couldn't export %s: no folder for its exports in %s\n", file.string().c_str(),
                     into.string().c_str());
        return false;
    }
    const fs::path making = pattern;
    FolderAction here = action_;
    here.out = making;
    std::string said;
    bool done = runProgram(binary_, here.batchArguments({file}), &said) == 0;
    std::map<fs::path, fs::path> placed;
    try {
        std::vector<fs::path> outputs;
        if (done)
            for (const auto& e : fs::recursive_directory_iterator(making))
                if (e.is_regular_file()) outputs.push_back(e.path().lexically_relative(making));
        for (const fs::path& made : outputs) {
            const auto earlier = delivered.exports.find(made);
            fs::create_directories((into / made).parent_path());
            if (earlier != delivered.exports.end()) {
                fs::rename(making / made, earlier->second);  // over the photo's earlier export, in one step
                placed[made] = earlier->second;
                continue;
            }
            std::set<fs::path> taken;
            for (fs::path to = into / made;; to = uniqueDestination(into / made, taken)) {
                if (moveNew(making / made, to)) {
                    placed[made] = to;
                    break;
                }
                taken.insert(to);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "K-58: couldn't export %s: %s\n", file.string().c_str(), e.what());
        done = false;
    }
    fs::remove_all(making, ec);
    for (const auto& [made, to] : placed) delivered.exports[made] = to;
    // The batch's lines, naming each export where it now is.
    const std::string prefix = making.string() + "/";
    std::size_t at = 0;
    while (at < said.size()) {
        std::size_t end = said.find('\n', at);
        if (end == std::string::npos) end = said.size();
        std::string line = said.substr(at, end - at);
        at = end + 1;
        if (line.rfind(prefix, 0) == 0) {
            const auto to = placed.find(fs::path(line.substr(prefix.size())));
            if (to == placed.end()) continue;  // not moved in
            line = to->second.string();
        }
        std::printf("%s\n", line.c_str());
    }
    return done;
}

int runProgram(const fs::path& program, const std::vector<std::string>& args, std::string* out) {
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child starts with no signal blocked, whatever this thread blocks.
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    int pipe[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (out) {
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            ::posix_spawn_file_actions_destroy(&actions);
            ::posix_spawnattr_destroy(&attr);
            return -1;
        }
        ::posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    }
    pid_t pid = 0;
    const int started = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (out) {
        ::close(pipe[1]);
        // Read to its end before the wait, so a child with much to say never blocks on a full pipe.
        char chunk[4096];
        for (ssize_t n; started == 0 && ((n = ::read(pipe[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR));)
            if (n > 0) out->append(chunk, std::size_t(n));
        ::close(pipe[0]);
    }
    if (started != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path appBinary() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path("/usr/bin/k58") : self;
}

namespace {

// One argument of an Exec line: quoted, with the characters the format reserves inside
// quotes escaped, then the backslashes doubled for the value as a whole and "%" written
// as "%%".
std::string execArgument(const std::string& arg) {
    for (unsigned char c : arg)
        if (c < 0x20 || c == 0x7f) throw QuillfernError("A name or folder for a folder action can't hold a line break.");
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
    if (const std::string why = action.problem(); !why.empty()) throw QuillfernError(why);
    const fs::path folder = autostartFolder.value_or(configHome() / "autostart");
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(fs::weakly_canonical(action.folder).string()),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(12);
    const fs::path file = folder / ("k58-folder-action-" + hash.toStdString() + ".desktop");
    writeFileAtomically(file, autostartEntry(action, binary));
    return file;
}

}  // namespace k58::Automation
