/*
 * Reads and saves JSON stores so that damage is reported and, for lists, several processes' edits
 * are combined. Reading a list remembers its raw JSON under the file's path; saving compares the
 * file with that base, merges when they differ, and remembers what it wrote. That table is shared
 * by the whole process and guarded by a mutex, while a StoreLock covers the file during a list
 * save. The whole-file functions stand apart: they decode or encode the text in one go, with no
 * base and no merge.
 */
#include "platform/list_store.h"

#include "platform/damage_notice.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/store_lock.h"
#include "platform/json_text.h"

#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace k58 {

namespace {

// Each list store as this process last read or wrote it: the base its changes are told by.
struct SeenLists {
    std::mutex lock;
    std::map<std::string, nlohmann::json> lists;
};
SeenLists& seenLists() {
    static SeenLists seen;
    return seen;
}

void remember(const std::filesystem::path& file, const nlohmann::json& list) {
    auto& seen = seenLists();
    std::lock_guard guard(seen.lock);
    // The normalised path is the key, so "a/./b.json" and "a/b.json" share one entry. This works
    // on the text alone: links and relative paths are not resolved.
    seen.lists.insert_or_assign(file.lexically_normal().string(), list);
}

std::optional<nlohmann::json> seenList(const std::filesystem::path& file) {
    auto& seen = seenLists();
    std::lock_guard guard(seen.lock);
    auto it = seen.lists.find(file.lexically_normal().string());
    if (it == seen.lists.end()) return std::nullopt;
    // A copy, so the caller can use it after the mutex is released. No value means this process
    // has neither read nor written the list.
    return it->second;
}

// The entries of a list by their "id"; none when any entry has no text id.
std::optional<std::map<std::string, const nlohmann::json*>> byID(const nlohmann::json& list) {
    // The pointers lead into the list passed in, which must outlive the map and stay unchanged.
    std::map<std::string, const nlohmann::json*> out;
    for (const auto& entry : list) {
        auto it = entry.is_object() ? entry.find("id") : entry.end();
        if (!entry.is_object() || it == entry.end() || !it->is_string()) return std::nullopt;
        // When an id occurs twice, emplace keeps the first entry.
        out.emplace(it->get<std::string>(), &entry);
    }
    return out;
}

}  // namespace

// With base [A, B], ours [A changed, C] and theirs [B, A, D], the result is [A changed, D, C]: B
// was removed here, D was added there, and C was added here.
nlohmann::json mergeStoreLists(const nlohmann::json& theirs, const nlohmann::json& ours, const nlohmann::json& base) {
    const auto t = byID(theirs), o = byID(ours), b = byID(base);
    if (!t || !o || !b) return ours;
    auto find = [](const std::map<std::string, const nlohmann::json*>& m, const std::string& id) -> const nlohmann::json* {
        auto it = m.find(id);
        return it == m.end() ? nullptr : it->second;
    };
    auto changedByUs = [&](const std::string& id) {
        const nlohmann::json* mine = find(*o, id);
        const nlohmann::json* before = find(*b, id);
        // Present on one side only means added or removed; present on both, the contents decide.
        // An id missing from both counts as unchanged, which is how entries new in theirs survive.
        return (mine == nullptr) != (before == nullptr) || (mine && *mine != *before);
    };
    nlohmann::json out = nlohmann::json::array();
    // Their order, with what this process changed or removed taken from it.
    for (const auto& entry : theirs) {
        const std::string id = entry["id"].get<std::string>();
        // An entry untouched here keeps the other process's version, edits included. If both
        // changed it, ours wins as a whole; fields are not mixed.
        if (!changedByUs(id)) out.push_back(entry);
        else if (const nlohmann::json* mine = find(*o, id)) out.push_back(*mine);
    }
    // Then what this process added, or changed after the other removed it.
    for (const auto& entry : ours) {
        const std::string id = entry["id"].get<std::string>();
        // An entry missing from theirs but unchanged here was removed by the other process, so it
        // is not brought back.
        if (!find(*t, id) && changedByUs(id)) out.push_back(entry);
    }
    return out;
}

namespace {

// Whether every entry of the file reads; a missing file counts as reading.
// `list` gets the file's list when it reads whole.
bool readsWhole(const std::filesystem::path& file, const StoreEntryReader& readOne, std::optional<nlohmann::json>* list) {
    auto bytes = readFile(file, readLimit::store);
    // With a missing file the list stays unset, so the save has nothing to merge with.
    if (!bytes) return !bytes.unreadableFile();
    try {
        auto read = parseJsonText(*bytes);
        if (!read.is_array()) return false;
        // Called to see whether it throws, so whatever else the reader does with an entry happens
        // on a save too.
        for (const auto& entry : read) readOne(entry);
        *list = std::move(read);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

StoreListRead readStoreList(const std::filesystem::path& file, const StoreEntryReader& readOne, std::string_view what) {
    StoreListRead result;
    auto bytes = readFile(file, readLimit::store);
    if (!bytes) {
        // A missing file is not refused and returns as an undamaged, empty result.
        if (bytes.refused()) {
            result.damaged = true;
            logLine(bytes.problem + " No " + std::string(what) + " of yours are shown; the file is kept.");
        }
        return result;
    }
    nlohmann::json list;
    try {
        list = parseJsonText(*bytes);
    } catch (...) {
        // Null is no array, so text that does not parse and JSON of another kind share the branch
        // below.
        list = nullptr;
    }
    if (!list.is_array()) {
        result.damaged = true;
        logLine("couldn't read " + file.string() + "; it is kept, and no " + std::string(what) + " of yours are shown");
        return result;
    }
    // Remembered before decoding and with entries that may fail below, because the base has to
    // equal what the file held.
    remember(file, list);
    for (const auto& entry : list) {
        // The try is inside the loop so one bad entry does not stop the rest: of ten with two bad,
        // read is 8 and skipped is 2.
        try {
            readOne(entry);
            ++result.read;
        } catch (...) {
            ++result.skipped;
        }
    }
    if (result.skipped > 0) {
        result.damaged = true;
        logLine(std::to_string(result.skipped) + " of the " + std::string(what) + " in " + file.string() +
                " couldn't be read; the file is kept as it is");
    }
    return result;
}

bool readWholeStore(const std::filesystem::path& file, const std::function<void(const std::string& text)>& decode,
                    std::string_view plural, std::string_view fallback) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return true;
    try {
        auto text = readFile(file, readLimit::record);
        // Thrown so that a failed read takes the same path as a failed decode: logged, set aside
        // and told to the window.
        if (!text) throw std::runtime_error(text.problem.empty() ? "unreadable" : text.problem);
        decode(*text);
        return true;
    } catch (const std::exception& e) {
        logLine(file.filename().string() + " could not be read (" + e.what() + ")");
        const auto aside = setAsideDamaged(file);
        noticeDamage("Your " + std::string(plural) + " couldn't be read, so " + std::string(fallback) +
                     "; the file is kept as " + (aside ? "\u201c" + aside->filename().string() + "\u201d." : "it was."));
        return false;
    }
}

bool writeWholeStore(const std::filesystem::path& file, const std::function<std::string()>& encode) {
    try {
        // The text is encoded before the write is called, so an encoder that throws leaves the old
        // file untouched.
        writeFileAtomically(file, encode());
        return true;
    } catch (const std::exception& e) {
        logLine(file.filename().string() + " could not be written (" + e.what() + ")");
        return false;
    }
}

void noticeDamagedList(const StoreListRead& read, std::string_view plural, std::string_view fallback) {
    if (!read.damaged) return;
    const std::string what(plural);
    if (read.read > 0)
        noticeDamage("Some of your " + what + " couldn't be read, so only the others are offered; the file is kept as it was.");
    else
        noticeDamage("Your " + what + " couldn't be read, so " + std::string(fallback) + "; the file is kept as it was.");
}

bool saveStoreList(const std::filesystem::path& file, const nlohmann::json& list, const StoreEntryReader& readOne,
                   std::string_view what) {
    // Taken before the file is read and held until return, so no other holder of the lock can
    // write between the comparison and the replacement.
    StoreLock lock(file);
    std::optional<nlohmann::json> onDisk;
    // The file is set aside only when it does not read whole. After that nothing on disk is left
    // to merge, and the list is written as given.
    if (!readsWhole(file, readOne, &onDisk) && !setAsideDamaged(file)) {
        logLine("couldn't save the " + std::string(what) + ": " + file.string() + " could not be set aside");
        return false;
    }
    // Another process's changes since this one read the list stay; this one's go on top.
    nlohmann::json merged = list;
    if (onDisk) {
        const std::optional<nlohmann::json> base = seenList(file);
        // A file equal to the base has no foreign changes, so the list replaces it directly.
        // Without a base an empty list stands in: whatever is on disk then counts as theirs, and
        // all of ours as added.
        if (*onDisk != base.value_or(nlohmann::json::array()))
            merged = mergeStoreLists(*onDisk, list, base.value_or(nlohmann::json::array()));
    }
    try {
        writeJsonAtomically(file, merged);
        // Only after the write succeeded: if it throws, the old base stays and the next save still
        // sees these changes as this process's own.
        remember(file, merged);
        return true;
    } catch (const std::exception& e) {
        logLine("couldn't save the " + std::string(what) + ": " + e.what());
        return false;
    }
}

}  // namespace k58
