/*
 * Reads and edits the version history in a look's record, and turns an archived version into a new
 * save. Reading goes through entry(), and entriesOf() supplies a changelog even when the record
 * stores none, so listing and note editing see the same rows. setNote() patches the record's JSON
 * in place under the store lock, while restore() gathers the archived tables and record and hands
 * them to save().
 */
#include "looks/look_versions.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "looks/look_library.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/store_lock.h"
#include "platform/json_text.h"

namespace fs = std::filesystem;

namespace k58::LookLibrary {

using nlohmann::json;

namespace {

std::vector<LookChange> entriesOf(const SavedEntry& e) {
    if (e.changelog) return *e.changelog;
    // The "1.0" fallback matches the one in versions(), so a record with neither version nor
    // changelog gives a single row that is marked current.
    return {{e.version.value_or("1.0"), e.created, "First version"}};
}

}  // namespace

bool isVersionText(std::string_view v) {
    if (v.empty() || v.size() > 32 || v.front() == '.' || v.back() == '.') return false;
    // Starting as if after a dot makes one test cover empty parts: "1.10" passes, "1..2" fails at
    // its second dot. Signs, letters and slashes fail the digit test.
    char last = '.';
    for (char c : v) {
        if (c == '.' && last == '.') return false;
        if (c != '.' && (c < '0' || c > '9')) return false;
        last = c;
    }
    return true;
}

std::vector<LookChange> changelog(const Look& look) {
    auto e = entry(look);
    if (!e) return {};
    return entriesOf(*e);
}

std::vector<VersionInfo> versions(const Look& look) {
    auto e = entry(look);
    if (!e) return {};
    const std::string current = e->version.value_or("1.0");
    std::vector<LookChange> entries = entriesOf(*e);
    std::vector<VersionInfo> rows;
    rows.reserve(entries.size());
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        rows.push_back({it->version, it->date, it->note, it->version == current});
    return rows;
}

void setNote(const Look& look, const std::string& version, const std::string& note) {
    if (!look.folder) return;
    const fs::path file = *look.folder / "look.json";
    // Taken before the read, so that reading, changing and writing the record form one step for
    // other holders of this lock.
    StoreLock lock(myLooksDirectory());
    auto bytes = readFile(file, readLimit::record);
    if (!bytes) return;
    json j = parseJsonTextOrDiscarded(*bytes);
    if (j.is_discarded()) return;
    SavedEntry e;
    try {
        e = fromJson(j, static_cast<SavedEntry*>(nullptr));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return;
    }
    std::vector<LookChange> entries = entriesOf(e);
    auto it = std::find_if(entries.begin(), entries.end(), [&](const LookChange& c) { return c.version == version; });
    // With no matching version the notes stay as they are, but the record is still written, with
    // an implicit entry made explicit.
    if (it != entries.end()) it->note = note;
    // Only the changelog is rewritten: keys another version of the program wrote stay.
    json list = json::array();
    for (const auto& c : entries) list.push_back(toJson(c));
    j["changelog"] = std::move(list);
    writeJsonAtomically(file, j);
}

Look restore(const Look& look, const std::string& version) {
    if (!look.folder) throw QuillfernError("Only your own looks have versions.");
    // The version comes from the look's record: only a version number names a folder.
    if (!isVersionText(version)) throw QuillfernError("There's no version " + version + " of " + look.name + ".");
    const fs::path source = *look.folder / "versions" / version;
    // This table is required: an error here leaves restore() before anything is saved.
    CubeData cube = parseCube(source / "look.cube");
    std::optional<ColourCube> base;
    try {
        CubeData b = parseCube(source / "base.cube");
        base = ColourCube(b.size, std::move(b.values));
    } catch (const QuillfernError&) {
        // Archived without a base table: restored without one.
    }
    std::optional<SavedEntry> archived;
    if (auto bytes = readFile(source / "look.json", readLimit::record)) {
        json j = parseJsonTextOrDiscarded(*bytes);
        if (!j.is_discarded()) {
            try {
                archived = fromJson(j, static_cast<SavedEntry*>(nullptr));
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception&) {
                // No usable record: the look's own film settings, no recipe.
            }
        }
    }
    const std::optional<FilmPreset> film = archived && archived->film ? archived->film : look.film;
    // Unlike the film settings, the recipe has no fallback to the current look: without a readable
    // archived record the new version is saved with none.
    const std::optional<LookRecipe> recipe = archived ? archived->recipe : std::nullopt;
    return save(look.name, look.note, cube.values, cube.size, film, std::nullopt, base, recipe, look,
                "Back to version " + version, std::nullopt);
}

std::string restoredMessage(const std::string& name, const std::string& version, const std::string& savedAs) {
    return "\u201c" + name + "\u201d is back to version " + version + " (saved as v" + savedAs + ")";
}

}  // namespace k58::LookLibrary
