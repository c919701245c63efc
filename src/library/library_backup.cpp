/*
 * Copies the library's files and folders into named folders under "Backups", lists and thins them
 * out, and puts one back on request. A backup is built in a ".partial-" work folder and renamed
 * into place once filled. Files unchanged since an earlier backup are hard-linked to it instead of
 * copied; size and modification time decide that, so each copy is given its source's time.
 * Restoring first backs up the present state through the same path. Counts and catalogue checks
 * are remembered per backup and redone when its time stamps change.
 */
#include "library/library_backup.h"

#include "library/calendar_index.h"
#include "platform/damage_notice.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/uuid.h"
#include "platform/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace k58 {
namespace {

struct FileTimes {
    std::int64_t size = 0;
    timespec modified{};
};

std::optional<FileTimes> timesOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileTimes{std::int64_t(st.st_size), st.st_mtim};
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Matching size and modification time: the file has not changed since it was copied.
bool same(const fs::path& a, const fs::path& b) {
    // A file missing on either side counts as changed, so it is copied rather than linked.
    auto ta = timesOf(a), tb = timesOf(b);
    return ta && tb && ta->size == tb->size && sameTime(ta->modified, tb->modified);
}

// Leaves the access time alone. Without the source's modification time on a copy, same() would
// fail at the next backup and the file would be copied again instead of linked.
void setModified(const fs::path& path, const timespec& when) {
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Every regular file under a folder (symbolic links are neither followed nor copied), with
// its path relative to the folder; edit history files are left out.
void eachFile(const fs::path& folder, const std::function<void(const fs::path& file, const fs::path& relative)>& fn) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // symlink_status() describes the link itself, where status() would describe its target and
        // let links to files through.
        if (!fs::is_regular_file(it->symlink_status(typeError)) || typeError) continue;
        const std::string name = it->path().filename().string();
        // The size test comes first because size() - 13 would wrap around for shorter names.
        if (name.size() >= 13 && name.compare(name.size() - 13, 13, ".history.json") == 0) continue;
        fn(it->path(), it->path().lexically_relative(folder));
    }
}

bool startsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Work folders that an interrupted run left behind a day ago or more.
void removeStaleWorkFolders(const fs::path& backups) {
    std::error_code ec;
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (fs::directory_iterator it(backups, ec), end; !ec && it != end; it.increment(ec)) {
        if (!startsWith(it->path().filename().string(), ".partial-")) continue;
        std::error_code e;
        // On failure last_write_time() returns the earliest possible time, which would pass as
        // stale; the `!e` after it keeps such a folder.
        if (it->is_directory(e) && fs::last_write_time(it->path(), e) < dayAgo && !e) fs::remove_all(it->path(), e);
    }
}

// The catalogue records of a backup that carry a mark: a rating above 0, a flag, keywords.
std::int64_t markedPhotos(const fs::path& catalogue) {
    auto bytes = readFile(catalogue, readLimit::catalogue);
    if (!bytes) return 0;
    const auto json = parseJsonTextOrDiscarded(*bytes);
    if (!json.is_object()) return 0;
    auto meta = json.find("meta");
    if (meta == json.end() || !meta->is_object()) return 0;
    // 3 and 3.0 count as whole, 2.5 does not. is_number() must come first, as get<double>() throws
    // on a text.
    auto whole = [](const nlohmann::json& v) { return v.is_number() && v.get<double>() == std::floor(v.get<double>()); };
    std::int64_t count = 0;
    for (const auto& [key, record] : meta->items()) {
        if (!record.is_object()) continue;
        auto rating = record.find("rating"), flag = record.find("flag"), keywords = record.find("keywords");
        // The conditions are joined by "or", so a photo with a rating, a flag and keywords still
        // counts once. A negative flag counts as well.
        if ((rating != record.end() && whole(*rating) && rating->get<double>() > 0) ||
            (flag != record.end() && whole(*flag) && flag->get<double>() != 0) ||
            (keywords != record.end() && keywords->is_array() && !keywords->empty()))
            ++count;
    }
    return count;
}

// Counts only names directly in the folder and passes over snapshots. A folder that is missing or
// can't be opened gives 0.
std::int64_t editFiles(const fs::path& edits) {
    std::int64_t count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(edits, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0 && name.find(".snapshots") == std::string::npos)
            ++count;
    }
    return count;
}

// What a backup's counts were read from: the times of its catalogue and its "Edits" folder.
using Stamp = std::array<std::optional<std::pair<std::int64_t, long>>, 2>;

// A missing part stays empty and so differs from any time. A folder's time changes when entries
// are added, removed or renamed, which is all that the number of edit files depends on.
Stamp stampOf(const fs::path& backup) {
    Stamp stamp;
    const fs::path parts[2] = {backup / "Library.json", backup / "Edits"};
    for (int i = 0; i < 2; ++i)
        if (auto t = timesOf(parts[i])) stamp[std::size_t(i)] = std::pair{std::int64_t(t->modified.tv_sec), t->modified.tv_nsec};
    return stamp;
}

// Guards the map returned by counted(); hold it for every access.
std::mutex countedLock;
std::map<std::string, std::pair<Stamp, LibraryBackup::Entry>>& counted() {
    // Never deleted, so the map stays usable for calls made while the program is exiting.
    static auto* map = new std::map<std::string, std::pair<Stamp, LibraryBackup::Entry>>;
    return *map;
}

LibraryBackup::Entry entryOf(const fs::path& folder) {
    // Taken before counting: if the backup changes in between, the counts are stored under the old
    // stamp and the next call counts again.
    const Stamp stamp = stampOf(folder);
    {
        std::lock_guard guard(countedLock);
        auto it = counted().find(folder.string());
        if (it != counted().end() && it->second.first == stamp) return it->second.second;
    }
    // The lock is not held while the files are read. Two threads may then count the same backup,
    // and the later result replaces the other.
    LibraryBackup::Entry entry{folder, folder.filename().string(), markedPhotos(folder / "Library.json"),
                               editFiles(folder / "Edits")};
    std::lock_guard guard(countedLock);
    counted()[folder.string()] = {stamp, entry};
    return entry;
}

// Whether a ".json" store of the library reads whole: all of it JSON (a file cut short or
// overwritten is not), the catalogue one object. Members a newer version added are no
// damage. Other files (colour tables, pictures) are copied as they are.
bool readsWhole(const fs::path& file) {
    const std::string name = file.filename().string();
    const bool json = name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0;
    if (!json) return true;
    // A store that can't be read counts as damaged, so daily() leaves it out and names it in the
    // notice.
    auto bytes = readFile(file, readLimit::catalogue);
    if (!bytes) return false;
    if (name != "Library.json") return acceptJsonText(*bytes);
    const auto first = bytes->find_first_not_of(" \t\r\n");
    return first != std::string::npos && (*bytes)[first] == '{' && acceptJsonText(*bytes);
}

// Whether a backup's catalogue reads whole, kept per backup until its catalogue changes.
bool catalogueWhole(const fs::path& backup) {
    static std::mutex lock;
    static auto* known = new std::map<std::string, std::pair<FileStamp, bool>>;
    const fs::path file = backup / "Library.json";
    const FileStamp stamp = fileStamp(file);
    // A backup without a catalogue is never whole, and nothing is remembered for it.
    if (!stamp.exists) return false;
    {
        std::lock_guard guard(lock);
        if (auto it = known->find(file.string()); it != known->end() && it->second.first == stamp) return it->second.second;
    }
    const bool whole = readsWhole(file);
    std::lock_guard guard(lock);
    (*known)[file.string()] = {stamp, whole};
    return whole;
}

}  // namespace

fs::path LibraryBackup::directory() { return supportDirectory() / "Backups"; }

std::string LibraryBackup::dayName(Date date) { return CalendarIndex::dayKey(date); }

// The prefix is what prune() sorts its two groups by. The time of day, 140709 for 14:07:09, keeps
// restores on the same day apart.
std::string LibraryBackup::beforeRestoreName(Date date) {
    const std::tm t = date.local();
    char time[16];
    std::snprintf(time, sizeof time, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return "before-restore " + dayName(date) + " " + time;
}

// Gives none when the name is taken and `force` is off, when none of the library's main files
// exists, or when the finished folder can't be renamed into place. Damaged stores don't stop it:
// they are left out and reported.
std::optional<fs::path> LibraryBackup::daily(Date now, bool force, const std::optional<std::string>& name,
                                             std::vector<std::string>* leftOut) {
    const fs::path support = supportDirectory();
    const fs::path backups = support / "Backups";
    const fs::path target = backups / name.value_or(dayName(now));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec)) && !force) return std::nullopt;
    if (std::none_of(files.begin(), files.end(), [&](const char* f) { return fs::exists(support / f, ec); }))
        return std::nullopt;

    const std::vector<Entry> before = list();
    // Which backup serves here affects only how much is shared, since same() compares every file
    // before it is linked.
    const std::optional<fs::path> previous = before.empty() ? std::nullopt : std::optional(before.front().url);
    removeStaleWorkFolders(backups);
    // Placed in the backups folder itself so that the final rename stays within one folder. The
    // leading dot hides it from list().
    const fs::path work = backups / (".partial-" + Uuid::random().text().substr(0, 6));
    fs::create_directories(work, ec);

    std::vector<std::string> damaged;
    auto copy = [&](const fs::path& relative) {
        const fs::path source = support / relative, destination = work / relative;
        if (!readsWhole(source)) {
            damaged.push_back(relative.string());
            return;
        }
        std::error_code e;
        fs::create_directories(destination.parent_path(), e);
        // Both names then share one file on disk, so a file inside a backup must never be changed
        // in place: every backup linked to it would change too. Where linking fails, the file is
        // copied below.
        if (previous && same(source, *previous / relative) && ::link((*previous / relative).c_str(), destination.c_str()) == 0)
            return;
        if (fs::copy_file(source, destination, fs::copy_options::overwrite_existing, e))
            if (auto t = timesOf(source)) setModified(destination, t->modified);
    };
    for (const char* f : files)
        if (fs::is_regular_file(support / f, ec)) copy(f);
    for (const char* folder : folders)
        eachFile(support / folder, [&](const fs::path&, const fs::path& relative) { copy(fs::path(folder) / relative); });

    if (!damaged.empty()) {
        std::string names;
        for (const auto& n : damaged) names += (names.empty() ? "" : ", ") + n;
        logLine("left out of the backup, as they did not read whole: " + names);
        noticeDamage(leftOutNotice(damaged));
        if (leftOut) *leftOut = damaged;
    }
    // A forced backup replaces the old one only now that the new one is complete.
    if (fs::exists(fs::symlink_status(target, ec))) fs::remove_all(target, ec);
    // Until this rename the backup exists only under its ".partial-" name, so a run cut short
    // never shows up as a finished one. When a forced backup replaces the folder it linked from,
    // the linked files survive its removal, because their data lasts as long as one name remains.
    fs::rename(work, target, ec);
    if (ec) {
        std::error_code e;
        fs::remove_all(work, e);
        return std::nullopt;
    }
    prune();
    return target;
}

// Not forced, so a further launch under the same day's name makes no backup and logs nothing.
std::optional<fs::path> LibraryBackup::launchBackup(Date now) {
    auto made = daily(now);
    if (made) logLine("backed up the library to " + made->string());
    return made;
}

std::string LibraryBackup::leftOutNotice(const std::vector<std::string>& leftOut) {
    const bool catalogue = std::find(leftOut.begin(), leftOut.end(), "Library.json") != leftOut.end();
    // The catalogue outranks the rest: if it is damaged along with two edits, only the catalogue
    // is mentioned. Two damaged edits alone give "2 library files are damaged".
    if (catalogue) return "The library catalogue is damaged, so today's backup doesn't include it.";
    if (leftOut.size() == 1) return "\u201C" + leftOut.front() + "\u201D is damaged, so today's backup doesn't include it.";
    return std::to_string(leftOut.size()) + " library files are damaged, so today's backup doesn't include them.";
}

std::vector<LibraryBackup::Entry> LibraryBackup::list() {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(directory(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        // Names with a leading dot are work folders still being filled or left behind by a broken
        // run.
        if (it->path().filename().string().starts_with('.') || !it->is_directory(e)) continue;
        folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() > b.filename().string(); });
    std::vector<Entry> out;
    out.reserve(folders.size());
    for (const auto& f : folders) out.push_back(entryOf(f));
    return out;
}

void LibraryBackup::prune() {
    const std::vector<Entry> all = list();
    // Newest first: the first whole catalogue is the last good one.
    std::optional<fs::path> lastGood;
    // Stops at the first whole catalogue, so older ones are not read.
    for (const Entry& e : all)
        if (catalogueWhole(e.url)) {
            lastGood = e.url;
            break;
        }
    // Daily and before-restore backups are counted apart, so many restores can't push out the
    // daily ones.
    for (bool restores : {false, true}) {
        std::size_t kept = 0;
        for (const Entry& e : all) {
            if (startsWith(e.name, "before-restore") != restores) continue;
            // The count goes up for every entry of the group, including the last good one. With a
            // limit of 3, the first three stay and the fourth onwards go, except the last good
            // one, wherever it stands.
            if (++kept <= (restores ? keptBeforeRestore : keptDaily) || e.url == lastGood) continue;
            std::error_code ec;
            fs::remove_all(e.url, ec);
        }
    }
}

void LibraryBackup::restore(const fs::path& backup) {
    const Date now = Date::now();
    // Runs before anything is written, so it copies the state that the restore replaces.
    daily(now, true, beforeRestoreName(now));
    const fs::path support = supportDirectory();
    auto put = [](const fs::path& from, const fs::path& to, const std::string& shown) {
        auto bytes = readFile(from, readLimit::catalogue);
        // The exception ends the restore at this file; those already put back stay as restored.
        if (!bytes) throw QuillfernError("Couldn't read \u201C" + shown + "\u201D from the backup.");
        writeFileAtomically(to, *bytes);
        // Writing gives the file the present time. With the copy's time back, a later restore
        // doesn't take it for an edit made since, and the next backup can link it.
        if (auto t = timesOf(from)) setModified(to, t->modified);
    };
    std::error_code ec;
    for (const char* f : files)
        if (fs::exists(backup / f, ec)) put(backup / f, support / f, f);
    for (const char* folder : folders) {
        const bool edits = std::string_view(folder) == "Edits";
        // Goes through the backup's files only, so files the library gained since then are left in
        // place.
        eachFile(backup / folder, [&](const fs::path& file, const fs::path& relative) {
            const fs::path destination = support / folder / relative;
            if (edits) {
                // Copies carry their source's time, so a later time here means the edit was
                // changed after the backup and it is kept. An edit with an equal or earlier time,
                // or one that is gone, is put back; other folders are overwritten whatever their
                // times.
                auto present = timesOf(destination), copy = timesOf(file);
                if (present && copy && later(present->modified, copy->modified)) return;  // edited since
            }
            put(file, destination, (fs::path(folder) / relative).string());
        });
    }
}

}  // namespace k58
