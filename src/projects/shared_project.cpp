#include "projects/shared_project.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include <QCryptographicHash>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "edit/edit_settings.h"
#include "library/offline_store.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/store_lock.h"
#include "projects/folder_stamp.h"

namespace fs = std::filesystem;

namespace k58 {

namespace {

struct Entry {
    std::string name;
    Stamp stamp;
};

// The visible entries of a real folder (not a link), in the file system's order.
std::vector<Entry> entriesOf(const fs::path& folder) {
    std::vector<Entry> out;
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return out;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return out;
    }
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;  // ".", "..", placeholders, temporaries
        struct stat st {};
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        Stamp stamp = stampOf(st);
        if (stamp.link) continue;
        out.push_back({e->d_name, stamp});
    }
    ::closedir(dir);
    return out;
}

bool realFolder(const fs::path& path) {
    auto s = stampAt(path);
    return s.exists && s.folder;
}

// Makes base/steps... as real folders; false when a step is a link or not a folder.
bool ensureRealFolders(const fs::path& base, std::initializer_list<std::string> steps, std::string* why = nullptr) {
    fs::path at = base;
    std::error_code ec;
    if (!realFolder(at)) {
        fs::create_directories(at, ec);
        if (ec) {
            if (why) *why = ec.message();
            return false;
        }
    }
    for (const auto& step : steps) {
        at /= step;
        auto s = stampAt(at);
        if (!s.exists) {
            if (::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) {
                if (why) *why = std::strerror(errno);
                return false;
            }
            s = stampAt(at);
        }
        if (!s.folder) {
            if (why) *why = at.filename().string() + (s.link ? " is a link" : " is not a folder");
            return false;
        }
    }
    return true;
}

std::optional<std::string> readRegular(const fs::path& path, std::uint64_t limit) {
    if (!stampAt(path).regular) return std::nullopt;
    auto bytes = readFile(path, limit);
    if (!bytes) return std::nullopt;
    return *bytes;
}

// A file of the shared folder replaced whole; a link at its place is replaced, not followed.
void writeInFolder(const fs::path& path, std::string_view bytes) {
    OutputFile out(path, false, LinkRule::replace);
    out.write(bytes);
    out.commit();
}

std::string quotedName(const fs::path& p) { return "\u201c" + p.filename().string() + "\u201d"; }

fs::path withoutTrailingSlash(fs::path folder) {
    auto text = folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text);
}

bool hasJsonExtension(const std::string& name) {
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0;
}

std::string hexOf(const QByteArray& digest, int bytes) { return digest.left(bytes).toHex().toStdString(); }

}  // namespace

struct SharedProject::Cache {
    struct EditEntry {
        Stamp stamp;
        std::optional<PublishedEdit> edit;
        bool visited = false;
    };
    struct NameEntry {
        Stamp stamp;
        std::optional<std::string> name;
    };
    struct CommentEntry {
        Stamp stamp;
        std::optional<std::vector<ProjectComment>> comments;
        bool visited = false;
    };
    struct Published {
        Stamp stamp;
        std::string bytes;
    };
    std::unordered_map<std::string, EditEntry> edits;       // by path
    std::unordered_map<std::string, CommentEntry> comments;  // by path
    std::unordered_map<std::string, Published> published;    // by photo id
    std::unordered_set<std::string> failedPublishing;        // photo ids whose last write failed
    std::unordered_map<std::string, std::size_t> photoIndex;  // first photo of each id
    std::unordered_map<std::string, NameEntry> names;          // by writer id

    void index(const ProjectFile& file) {
        photoIndex.clear();
        for (std::size_t i = 0; i < file.photos.size(); ++i) photoIndex.emplace(file.photos[i].id, i);
    }
};

SharedProject::SharedProject(fs::path folder, ProjectFile file, std::string me, std::string writer)
    : folder_(withoutTrailingSlash(std::move(folder))), file_(std::move(file)), me_(std::move(me)),
      writer_(isWriterId(writer) ? std::move(writer) : std::string()), cache_(std::make_unique<Cache>()) {
    cache_->index(file_);
}

void SharedProject::setFormerNames(const std::vector<std::string>& folderNames) { former_ = folderNames; }

bool SharedProject::isMine(const std::string& key) const {
    if (key.empty()) return false;
    if (key == myKey() || key == personFolderName(me_)) return true;
    return std::find(former_.begin(), former_.end(), key) != former_.end();
}

bool SharedProject::isMine(const ProjectComment& comment) const {
    if (comment.writer.empty()) return comment.author == me_;
    return isMine(comment.writer);
}

SharedProject::~SharedProject() = default;

void SharedProject::setFile(ProjectFile file) {
    file_ = std::move(file);
    cache_->index(file_);
}

std::optional<fs::path> SharedProject::defaultLocation() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::nullopt;
    for (const char* name : {"Nextcloud", "Dropbox", "Sync"}) {
        fs::path folder = fs::path(home) / name;
        std::error_code ec;
        if (fs::is_directory(folder, ec)) return folder / "K-58 Projects";
    }
    return std::nullopt;
}

ProjectFile SharedProject::load(const fs::path& folderIn, std::vector<std::string>* notices) {
    const fs::path folder = withoutTrailingSlash(folderIn);
    auto bytes = readRegular(folder / "project.json", readLimit::store);
    std::optional<ProjectFile> file = bytes ? decodeProjectFile(*bytes) : std::nullopt;
    if (!file)
        throw QuillfernError("\u201c" + folder.filename().string() +
                             "\u201d isn't a K-58 project (or it hasn't finished syncing).");
    std::vector<ProjectPhoto> kept;
    kept.reserve(file->photos.size());
    for (auto& photo : file->photos) {
        if (auto problem = photoRecordProblem(photo)) {
            std::string sentence = "A photo of the project \u201c" + file->name + "\u201d is left out: " + *problem + ".";
            logLine(sentence);
            if (notices) notices->push_back(sentence);
            continue;
        }
        kept.push_back(std::move(photo));
    }
    file->photos = std::move(kept);
    return *file;
}

std::string SharedProject::photoID(const fs::path& photo) {
    std::error_code ec;
    auto size = fs::file_size(photo, ec);
    if (ec) size = 0;
    std::string text = photo.filename().string() + "|" + std::to_string(size);
    return hexOf(QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())), QCryptographicHash::Sha256), 10);
}

std::vector<fs::path> SharedProject::listing(const fs::path& folder) {
    std::vector<fs::path> out;
    for (auto& e : entriesOf(folder)) out.push_back(folder / e.name);
    return out;
}

void SharedProject::saveFile() const {
    std::string why;
    if (!ensureRealFolders(folder_, {}, &why)) throw QuillfernError("Couldn't write \u201cproject.json\u201d: " + why + ".");
    const fs::path path = folder_ / "project.json";
    // One that is there and does not read is kept aside, not replaced.
    if (auto s = stampAt(path); s.regular) {
        auto old = readFile(path, readLimit::store);
        if (!old || !decodeProjectFile(*old)) setAsideDamaged(path);
    }
    writeInFolder(path, encodeProjectFile(file_));
}

std::vector<std::string> SharedProject::people() const {
    std::vector<std::string> out;
    for (auto& e : entriesOf(folder_ / "edits"))
        if (e.stamp.folder && !isMine(e.name)) out.push_back(e.name);
    return out;
}

namespace {

constexpr const char* kSomeone = "Someone";

std::string nameFileBytes(const std::string& name) {
    return nlohmann::json{{"name", name}}.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<std::string> decodeNameFile(std::string_view bytes) {
    auto tree = parseJsonTextOrDiscarded(bytes);
    if (!tree.is_object()) return std::nullopt;
    auto at = tree.find("name");
    if (at == tree.end() || !at->is_string()) return std::nullopt;
    std::string name = at->get<std::string>();
    // Shown as one line of plain text.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    if (name.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    return name;
}

}  // namespace

std::string SharedProject::personName(const std::string& key) {
    if (!isWriterId(key)) return key;
    if (key == writer_) return me_;
    const fs::path path = folder_ / "people" / (key + ".json");
    auto& entry = cache_->names[key];
    const Stamp now = stampAt(path);
    if (!entry.stamp.sameVersion(now) || !now.exists) {
        entry.stamp = now;
        auto bytes = readRegular(path, readLimit::recipe);
        entry.name = bytes ? decodeNameFile(*bytes) : std::nullopt;
    }
    return entry.name.value_or(kSomeone);
}

void SharedProject::announce() {
    if (writer_.empty()) return;
    std::string why;
    if (!ensureRealFolders(folder_, {"people"}, &why)) throw QuillfernError("Couldn't write your name into the project: " + why + ".");
    const fs::path path = folder_ / "people" / (writer_ + ".json");
    const std::string bytes = nameFileBytes(me_);
    if (auto there = readRegular(path, readLimit::recipe); there && *there == bytes) return;
    writeInFolder(path, bytes);
}

namespace {

// What a file of "comments" or of a person's edits is: the writer's own file, or a sync
// service's copy of it, by the name of the file it stands beside.
struct Named {
    std::string base;  // "KEY.json"
    bool copy = false;
};

std::optional<Named> namedFile(const std::string& name) {
    if (auto base = conflictCopyOf(name); base && hasJsonExtension(*base)) return Named{*base, true};
    if (hasJsonExtension(name)) return Named{name, false};
    return std::nullopt;
}

std::string stemOf(const std::string& jsonName) { return jsonName.substr(0, jsonName.size() - 5); }

}  // namespace

std::vector<ProjectComment> SharedProject::comments() {
    const fs::path folder = folder_ / "comments";
    // Writers' own files first, then older versions' files, then copies: a comment in two
    // files counts as the first has it (a resolved mark of mine lives in my own file).
    std::vector<std::pair<std::string, std::string>> files[3];  // name, writer key
    for (auto& e : entriesOf(folder)) {
        if (!e.stamp.regular) continue;
        auto named = namedFile(e.name);
        if (!named) continue;
        const std::string key = stemOf(named->base);
        files[named->copy ? 2 : isWriterId(key) ? 0 : 1].emplace_back(e.name, key);
    }
    for (auto& [path, entry] : cache_->comments) entry.visited = false;
    std::vector<ProjectComment> all;
    std::set<Uuid> ids;
    auto take = [&](const std::string& name, const std::string& key) {
        const fs::path path = folder / name;
        auto& entry = cache_->comments[path.string()];
        entry.visited = true;
        const Stamp now = stampAt(path);
        if (!entry.stamp.sameVersion(now) || !entry.stamp.exists) {
            entry.stamp = now;
            auto bytes = readRegular(path, readLimit::store);
            entry.comments = bytes ? decodeComments(*bytes) : std::nullopt;
            if (!entry.comments)
                logLine("the comments file " + quotedName(path) + " of the project \u201c" + file_.name +
                        "\u201d doesn't read; it is skipped until it does");
        }
        if (!entry.comments) return;
        for (const auto& c : *entry.comments)
            if (ids.insert(c.id).second) {
                all.push_back(c);
                all.back().writer = key;
            }
    };
    for (const auto& group : files)
        for (const auto& [name, key] : group) take(name, key);
    std::erase_if(cache_->comments, [](const auto& kv) { return !kv.second.visited; });
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    return all;
}

void SharedProject::addComment(const ProjectComment& comment, const fs::path& lock) {
    std::optional<StoreLock> held;
    if (!lock.empty()) held.emplace(lock);
    std::string why;
    if (!ensureRealFolders(folder_, {"comments"}, &why))
        throw QuillfernError("Couldn't save the comment: " + why + ".");
    const fs::path folder = folder_ / "comments";
    const std::string mineName = myKey() + ".json";
    const fs::path path = folder / mineName;

    std::vector<ProjectComment> list;
    if (auto s = stampAt(path); s.exists) {
        auto bytes = s.regular ? readRegular(path, readLimit::store) : std::nullopt;
        auto read = bytes ? decodeComments(*bytes) : std::nullopt;
        if (read) {
            list = std::move(*read);
        } else if (s.regular && !setAsideDamaged(path)) {
            throw QuillfernError("Couldn't save the comment: your comments file doesn't read and couldn't be set aside.");
        }
    }
    // Conflict copies of my file hold comments of mine from another machine.
    std::set<Uuid> ids;
    for (const auto& c : list) ids.insert(c.id);
    for (auto& e : entriesOf(folder)) {
        if (!e.stamp.regular) continue;
        auto named = namedFile(e.name);
        if (!named || !named->copy || named->base != mineName) continue;
        auto bytes = readRegular(folder / e.name, readLimit::store);
        auto read = bytes ? decodeComments(*bytes) : std::nullopt;
        if (!read) continue;
        for (auto& c : *read)
            if (ids.insert(c.id).second) list.push_back(std::move(c));
    }
    ProjectComment stored = comment;
    stored.writer.clear();
    auto same = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.id == stored.id; });
    if (same != list.end())
        *same = stored;
    else
        list.push_back(stored);
    writeInFolder(path, encodeComments(list));
}

int SharedProject::installProxies(const fs::path& offlineCopies) const {
    int installed = 0;
    for (const auto& photo : file_.photos) {
        std::error_code ec;
        if (fs::exists(photo.original, ec)) continue;
        fs::create_directories(offlineCopies, ec);
        const std::string offlineId = OfflineStore::id(urlOfPath(photo.original));
        if (fs::exists(offlineCopies / (offlineId + ".heic"), ec)) continue;
        bool any = false;
        for (const char* ext : {"heic", "jpg", "json"}) {
            auto bytes = readRegular(folder_ / "proxies" / (photo.id + "." + ext), readLimit::catalogue);
            if (!bytes) continue;
            try {
                OutputFile out(offlineCopies / (offlineId + "." + ext));
                out.write(*bytes);
                out.commitNew();
                any = true;
            } catch (const std::exception&) {
                // Already there, or the folder takes no files: skipped, tried at the next opening.
            }
        }
        if (any) ++installed;
    }
    return installed;
}

bool SharedProject::publish(const PublishedEdit& edit, const ProjectPhoto& photo) {
    if (!isPhotoId(photo.id)) return false;
    const std::string folderName = myKey();
    std::string why;
    if (!ensureRealFolders(folder_, {"edits", folderName}, &why)) {
        if (cache_->failedPublishing.insert(photo.id).second)
            logLine("my edits can't be published into the project \u201c" + file_.name + "\u201d: " + why);
        return false;
    }
    const fs::path path = folder_ / "edits" / folderName / (photo.id + ".json");
    std::string bytes = encodePublishedEdit(edit);
    const Stamp now = stampAt(path);
    auto known = cache_->published.find(photo.id);
    if (known != cache_->published.end() && known->second.stamp.sameVersion(now) && known->second.bytes == bytes)
        return false;
    if (now.regular) {
        if (auto there = readRegular(path, readLimit::recipe); there && *there == bytes) {
            cache_->published[photo.id] = {now, std::move(bytes)};
            return false;
        }
    }
    try {
        writeInFolder(path, bytes);
    } catch (const std::exception& e) {
        if (cache_->failedPublishing.insert(photo.id).second)
            logLine("my edit of " + photo.name + " can't be published: " + e.what());
        return false;
    }
    cache_->failedPublishing.erase(photo.id);
    cache_->published[photo.id] = {stampAt(path), std::move(bytes)};
    return true;
}

namespace {

bool seenAs(const std::string& id, double date, const PublishedEdit& edit, const SharedProject::SeenDates& seen,
            const SharedProject::SeenEdits* seenEdits) {
    auto at = seen.find(id);
    if (at == seen.end() || date - 0.5 > at->second) return false;
    if (seenEdits) {
        auto e = seenEdits->find(id);
        if (e != seenEdits->end() && !(e->second == edit)) return false;
    }
    return true;
}

}  // namespace

bool SharedProject::isSeen(const ProjectChange& change, const SeenDates& seen, const SeenEdits* seenEdits) {
    return seenAs(change.id(), change.date, change.published(), seen, seenEdits);
}

std::vector<ProjectChange> SharedProject::changes(const MyEdit& mine, const SeenDates& seen, const SeenEdits* seenEdits) {
    std::vector<ProjectChange> out;
    const std::string myName = myKey();
    std::vector<std::string> persons = people();
    persons.push_back(myName);  // only its conflict copies count
    for (auto& [path, entry] : cache_->edits) entry.visited = false;
    const EditSettings none;

    for (const auto& person : persons) {
        const bool myOwn = person == myName;
        const fs::path folder = folder_ / "edits" / person;
        // Their main files first, so a conflict copy equal to its file is left out.
        struct Found {
            std::string name;
            const ProjectPhoto* photo;
            bool copy;
            Stamp stamp;
        };
        std::vector<Found> found;
        for (auto& e : entriesOf(folder)) {
            if (!e.stamp.regular) continue;
            auto named = namedFile(e.name);
            if (!named || (myOwn && !named->copy)) continue;
            std::string id = stemOf(named->base);
            if (!isPhotoId(id)) continue;
            auto at = cache_->photoIndex.find(id);
            if (at == cache_->photoIndex.end()) continue;
            found.push_back({e.name, &file_.photos[at->second], named->copy, e.stamp});
        }
        std::stable_partition(found.begin(), found.end(), [](const Found& f) { return !f.copy; });
        std::unordered_map<std::string, const PublishedEdit*> mainEdit;
        std::optional<std::string> shown;
        for (const auto& f : found) {
            const fs::path path = folder / f.name;
            auto& entry = cache_->edits[path.string()];
            entry.visited = true;
            if (!entry.stamp.sameVersion(f.stamp) || !entry.stamp.exists) {
                entry.stamp = f.stamp;
                auto bytes = readRegular(path, readLimit::recipe);
                entry.edit = bytes ? decodePublishedEdit(*bytes) : std::nullopt;
                if (!entry.edit)
                    logLine("the edit of " + f.photo->name + " by " + person + " in the project \u201c" + file_.name +
                            "\u201d doesn't read; it is skipped until it does");
            }
            if (!entry.edit) continue;
            const PublishedEdit& theirs = *entry.edit;
            if (!f.copy) {
                mainEdit[f.photo->id] = &theirs;
            } else if (auto m = mainEdit.find(f.photo->id); m != mainEdit.end() && *m->second == theirs) {
                continue;
            }
            const double date = f.stamp.modifiedNs ? f.stamp.modified() : double(projectNow());
            if (seenAs(person + "/" + f.photo->id, date, theirs, seen, seenEdits)) continue;
            const PublishedEdit my = mine(*f.photo);
            // What they left as it was never replaces what I made.
            const bool takesEdit =
                !(theirs.settings == my.settings) && !(theirs.settings == none && !(my.settings == none));
            const bool takesMarks = theirs.marks && my.marks && !(*theirs.marks == *my.marks) &&
                                    !(theirs.marks->isDefault() && !my.marks->isDefault());
            if (!takesEdit && !takesMarks) continue;
            if (!shown) shown = personName(person);
            out.push_back(ProjectChange{person, *f.photo, theirs.settings, date, *shown, theirs.marks, takesEdit, takesMarks});
        }
    }
    std::erase_if(cache_->edits, [](const auto& kv) { return !kv.second.visited; });
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.date > b.date; });
    return out;
}

std::optional<ProjectPhoto> SharedProject::photoFor(const fs::path& file) const {
    const std::string path = file.string();
    for (const auto& photo : file_.photos)
        if (sameFile(photo.original, path)) return photo;
    return std::nullopt;
}

}  // namespace k58
