#include "looks/look_library.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <nlohmann/json.hpp>

#include "colour/lut_builder.h"
#include "edit/record_json.h"
#include "looks/look_versions.h"
#include "platform/colour_cube.h"
#include "platform/error.h"
#include "platform/damage_notice.h"
#include "platform/files.h"
#include "platform/json_read.h"
#include "platform/log.h"
#include "platform/name_text.h"
#include "platform/store_lock.h"
#include "platform/trash.h"
#include "platform/uuid.h"
#include "platform/json_text.h"

namespace fs = std::filesystem;

namespace k58::LookLibrary {

using nlohmann::json;
namespace jr = jsonread;

namespace {

template <class T>
T decode(const json& j) {
    return fromJson(j, static_cast<T*>(nullptr));
}

// A present, non-null member read with `read`; none when absent or null.
template <class F>
auto optionalKey(const json& object, const char* key, F&& read) -> std::optional<decltype(read(object))> {
    const json* value = jr::optionalMember(object, key);
    if (!value) return std::nullopt;
    return read(*value);
}

std::optional<json> readJsonFile(const fs::path& file) {
    auto bytes = readFile(file, readLimit::record);
    if (!bytes) return std::nullopt;
    json j = parseJsonTextOrDiscarded(*bytes);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<SavedEntry> readEntry(const fs::path& folder) {
    auto j = readJsonFile(folder / "look.json");
    if (!j) return std::nullopt;
    try {
        return decode<SavedEntry>(*j);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Look userLook(const SavedEntry& e, const fs::path& folder) {
    Look look;
    look.id = e.id;
    look.name = e.name;
    look.group = myLooksGroup;
    look.lightroomGroup = myLooksLightroomGroup;
    look.note = e.note;
    look.isMine = true;
    look.folder = folder;
    look.film = e.film;
    look.version = e.version.value_or("1.0");
    look.shelf = e.shelf.value_or("");
    look.favourite = e.favourite.value_or(false);
    look.order = e.order.value_or(0);
    return look;
}

void setCube(Look& look, CubeData cube) {
    look.isMono = isMono(cube.values);
    look.cube = ColourCube(cube.size, std::move(cube.values));
}

Look userLook(const SavedEntry& e, CubeData cube, const fs::path& folder) {
    Look look = userLook(e, folder);
    setCube(look, std::move(cube));
    return look;
}

// A text fit to be one folder name inside another: no separators, not "." or "..".
bool isPlainName(const std::string& s) {
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos && s.find('\0') == std::string::npos;
}

std::string freshID() {
    std::string text = Uuid::random().text().substr(0, 8);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return "my-" + text;
}

// A new id whose folder is not taken yet.
std::string unusedID() {
    for (;;) {
        std::string id = freshID();
        std::error_code ec;
        if (!fs::exists(myLooksDirectory() / id, ec)) return id;
    }
}

}  // namespace

namespace {

using jsonrecord::field;
using jsonrecord::optionalField;

constexpr auto kEntryMembers = jsonrecord::members(
    field("id", &SavedEntry::id), field("name", &SavedEntry::name), field("note", &SavedEntry::note),
    field("created", &SavedEntry::created, IsoDateCodec{}), optionalField("film", &SavedEntry::film),
    optionalField("source", &SavedEntry::source), optionalField("recipe", &SavedEntry::recipe),
    optionalField("version", &SavedEntry::version),
    optionalField("changelog", &SavedEntry::changelog, jsonrecord::ListOf<LookChange>{}), optionalField("shelf", &SavedEntry::shelf),
    optionalField("favourite", &SavedEntry::favourite), optionalField("order", &SavedEntry::order),
    optionalField("stack", &SavedEntry::stack));

}  // namespace

json toJson(const SavedEntry& e) { return jsonrecord::writeRecord(e, kEntryMembers); }

SavedEntry fromJson(const json& j, SavedEntry*) { return jsonrecord::readRecord<SavedEntry>(j, kEntryMembers); }

fs::path supportDirectory() { return k58::supportDirectory(); }

fs::path myLooksDirectory() {
    fs::path dir = supportDirectory() / "My Looks";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

std::vector<fs::path> dataFolders() {
    std::vector<fs::path> data;
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home) data.emplace_back(home);
    else if (const char* h = std::getenv("HOME"); h && *h) data.push_back(fs::path(h) / ".local" / "share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t colon = std::min(list.find(':', start), list.size());
        if (colon > start) data.emplace_back(list.substr(start, colon - start));
        start = colon + 1;
    }
    return data;
}

std::optional<fs::path> directory() {
    if (const char* env = std::getenv("QUILLFERN_LOOKS"); env && *env) return fs::path(env);
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    fs::path folder = exe.parent_path();
    // Installed: <prefix>/bin/k58 with the looks in <prefix>/share/k58/Looks.
    if (fs::path installed = folder.parent_path() / "share" / "k58" / "Looks"; fs::exists(installed / "looks.json", ec))
        return installed;
    for (int i = 0; i < 6 && !folder.empty(); ++i) {
        for (const char* sub : {"Resources/Looks", "resources/Looks"}) {
            fs::path candidate = folder / sub;
            if (fs::exists(candidate / "looks.json", ec)) return candidate;
        }
        if (folder == folder.parent_path()) break;
        folder = folder.parent_path();
    }
    // Installed elsewhere: "k58/Looks" in the XDG data folders.
    for (const fs::path& root : dataFolders())
        if (root.is_absolute() && fs::exists(root / "k58" / "Looks" / "looks.json", ec)) return root / "k58" / "Looks";
    return std::nullopt;
}

namespace {

std::vector<LookEntry> builtInEntries() {
    auto dir = directory();
    if (!dir) throw QuillfernError("Couldn't find the Looks folder.");
    auto j = readJsonFile(*dir / "looks.json");
    if (!j) throw QuillfernError("Couldn't read looks.json.");
    struct Entry {
        std::string id, name, group, lightroomGroup, note, cube, profile;
        std::optional<FilmPreset> film;
    };
    std::vector<Entry> entries;
    try {
        entries = jr::list(*j, [](const json& e) {
            return Entry{jr::text(e, "id"),   jr::text(e, "name"), jr::text(e, "group"),   jr::text(e, "lightroomGroup"),
                         jr::text(e, "note"), jr::text(e, "cube"), jr::text(e, "profile"), optionalKey(e, "film", decode<FilmPreset>)};
        });
    } catch (const jr::JsonDecodeError&) {
        throw QuillfernError("Couldn't read looks.json.");
    }
    std::vector<LookEntry> looks;
    looks.reserve(entries.size());
    for (auto& e : entries) {
        Look look;
        look.id = e.id;
        look.name = e.name;
        look.group = e.group;
        look.lightroomGroup = e.lightroomGroup;
        look.note = e.note;
        look.profileURL = *dir / e.profile;
        look.film = e.film;
        looks.push_back({std::move(look), *dir / e.cube});
    }
    return looks;
}

std::vector<LookEntry> mineEntries() {
    struct Found {
        LookEntry entry;
        LookDate created;
    };
    std::vector<Found> found;
    std::error_code ec;
    fs::directory_iterator it(myLooksDirectory(), ec);
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path folder = it->path();
        if (!it->is_directory(ec)) continue;
        auto entry = readEntry(folder);
        if (!entry) {
            // A folder being made has no look.json yet; one whose look.json does not read is
            // the user's look all the same, so the window says why it is missing.
            if (fs::is_regular_file(folder / "look.json", ec))
                noticeDamage("Your look in the folder \u201c" + folder.filename().string() +
                             "\u201d couldn't be read, so it isn't listed; the folder is kept as it was.");
            continue;
        }
        found.push_back({{userLook(*entry, folder), folder / "look.cube"}, entry->created});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.entry.look.order != b.entry.look.order) return a.entry.look.order < b.entry.look.order;
        return a.created < b.created;
    });
    std::vector<LookEntry> entries;
    entries.reserve(found.size());
    for (auto& f : found) entries.push_back(std::move(f.entry));
    return entries;
}

}  // namespace

std::vector<LookEntry> catalogue() {
    std::vector<LookEntry> entries = builtInEntries();
    std::vector<LookEntry> own = mineEntries();
    entries.insert(entries.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    return entries;
}

Look withCube(const LookEntry& entry) {
    Look look = entry.look;
    setCube(look, parseCube(entry.cubeFile));
    return look;
}

std::vector<Look> builtIn() {
    std::vector<Look> looks;
    for (const LookEntry& e : builtInEntries()) looks.push_back(withCube(e));
    return looks;
}

std::vector<Look> mine() {
    std::vector<Look> looks;
    for (const LookEntry& e : mineEntries()) {
        try {
            looks.push_back(withCube(e));
        } catch (const QuillfernError&) {
            // A folder whose cube cannot be read is left out untouched.
        }
    }
    return looks;
}

std::vector<Look> load() {
    std::vector<Look> looks = builtIn();
    std::vector<Look> own = mine();
    looks.insert(looks.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    return looks;
}

std::optional<SavedEntry> entry(const Look& look) {
    if (!look.folder) return std::nullopt;
    return readEntry(*look.folder);
}

bool update(const Look& look, const std::function<void(SavedEntry&)>& change) {
    if (!look.folder) return true;
    StoreLock lock(myLooksDirectory());  // another process's change to the record stays
    auto e = readEntry(*look.folder);
    if (!e) return false;
    change(*e);
    try {
        writeJsonAtomically(*look.folder / "look.json", toJson(*e));
    } catch (const QuillfernError& err) {
        logLine("could not write " + (*look.folder / "look.json").string() + ": " + err.message());
        return false;
    }
    return true;
}

void archive(const fs::path& folder, const std::string& version) {
    // The version comes from a file: only a version number becomes a folder name inside
    // "versions". Any other text keeps the state under "unnumbered" (numbered when taken),
    // so nothing leaves the look's folder and nothing is lost.
    std::error_code ec;
    fs::path target = folder / "versions" / version;
    if (!isVersionText(version)) {
        target = folder / "versions" / "unnumbered";
        for (int i = 2; fs::exists(target, ec) || fs::is_symlink(target, ec); ++i)
            target = folder / "versions" / ("unnumbered " + std::to_string(i));
        logLine("the version \u201c" + version + "\u201d of " + folder.string() +
                " is no version number; its files are kept in " + target.string());
    } else if (fs::exists(target, ec) || fs::is_symlink(target, ec)) {
        logLine("version " + version + " of " + folder.string() + " is kept already; the state replaced now is not");
        return;
    }
    // Made whole or not at all: a half-filled version folder would never be copied again.
    copyIntoNewFolder(folder, {"look.cube", "base.cube", "look.json"}, target);
}

Look save(const std::string& name, const std::string& note, const std::vector<float>& cube, int n,
          const std::optional<FilmPreset>& film, const std::optional<std::string>& source,
          const std::optional<ColourCube>& base, const std::optional<LookRecipe>& recipe,
          const std::optional<Look>& replacing, const std::string& change, const std::optional<LookStack>& stack) {
    StoreLock lock(myLooksDirectory());  // one process at a time reads, versions and writes a look
    const std::string id = replacing ? replacing->id : unusedID();
    fs::path folder;
    if (replacing && replacing->folder) {
        folder = *replacing->folder;
    } else {
        // The folder name plays no part in reading; an id that is no plain name (a look
        // from elsewhere) must not lead outside My Looks, so it gets a folder of its own.
        folder = myLooksDirectory() / (isPlainName(id) ? id : unusedID());
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw QuillfernError("Couldn't make the folder for " + name + ": " + ec.message() + ".");

    const LookDate now = lookDateNow();
    std::string version = "1.0";
    std::vector<LookChange> changelog{{"1.0", now, "First version"}};
    std::optional<SavedEntry> previous;
    if (replacing && replacing->folder) {
        previous = readEntry(folder);
        // A record that is there but unreadable is the user's history: keep it aside
        // rather than write over it.
        if (!previous && fs::exists(folder / "look.json", ec) && !setAsideDamaged(folder / "look.json"))
            throw QuillfernError("Couldn't keep the unreadable record of " + name + " aside, so nothing was saved.");
    }
    if (previous) {
        const std::string old = previous->version.value_or("1.0");
        archive(folder, old);
        version = LookChange::next(old);
        changelog = previous->changelog.value_or(std::vector<LookChange>{{old, previous->created, "First version"}});
        changelog.push_back({version, now, change});
    }

    writeCube(cube, n, name, folder / "look.cube");
    if (base && base->values) writeCube(*base->values, base->n, name + " (base)", folder / "base.cube");

    SavedEntry e;
    e.id = id;
    e.name = name;
    e.note = note;
    e.created = previous ? previous->created : now;
    e.film = film;
    e.source = source;
    e.recipe = recipe;
    e.version = version;
    e.changelog = changelog;
    if (previous) {
        e.shelf = previous->shelf;
        e.favourite = previous->favourite;
        e.order = previous->order;
    }
    e.stack = stack;
    writeJsonAtomically(folder / "look.json", toJson(e));

    CubeData data{n, cube};
    return userLook(e, std::move(data), folder);
}

Look importCube(const fs::path& file) {
    CubeData cube = parseCube(file);
    if (cube.size >= 66) {
        const int n = cube.size;
        const std::vector<float>& source = cube.values;
        cube.values = LUTBuilder::bake(33, [&](const Vec3& c) { return sampleCube(source.data(), n, c); });
        cube.size = 33;
    }
    // A Latin-1 file name or title: the look's record holds text.
    const std::string fileName = utf8Text(file.filename().string());
    const std::string name = utf8Text(cubeTitle(file).value_or(file.stem().string()));
    return save(name, "Imported from " + fileName, cube.values, cube.size, std::nullopt, fileName,
                ColourCube(cube.size, cube.values), LookRecipe(), std::nullopt, "Updated", std::nullopt);
}

std::optional<std::pair<Look, LookRecipe>> editable(const Look& look) {
    if (!look.folder) return std::nullopt;
    CubeData cube;
    try {
        cube = parseCube(*look.folder / "base.cube");
    } catch (const QuillfernError&) {
        return std::nullopt;
    }
    auto saved = readEntry(*look.folder);
    LookRecipe recipe = saved && saved->recipe ? *saved->recipe : LookRecipe();
    Look base;
    base.id = "edit-base:" + look.id;
    base.name = look.name;
    base.group = look.group;
    base.lightroomGroup = look.lightroomGroup;
    base.note = look.note;
    base.isMono = isMono(cube.values);
    base.cube = ColourCube(cube.size, std::move(cube.values));
    base.isMine = true;
    return std::make_pair(std::move(base), std::move(recipe));
}

void remove(const Look& look) {
    if (!look.folder) return;
    // The one Trash of the program: a support run keeps its own, so a test or the self-test
    // never fills the user's.
    try {
        moveToTrash(*look.folder);
    } catch (const QuillfernError&) {
        throw QuillfernError("Couldn't move " + look.name + " to the Trash.");
    }
}

}  // namespace k58::LookLibrary
