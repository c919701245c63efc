#pragma once
// The undo history of a photo's edit, kept beside its edit file so it outlives switching
// photos and quitting: "Edits/<name>.history.json", a JSON array of the newest recipes,
// oldest first.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QUrl;

namespace k58 {

struct EditSettings;

struct HistoryStore {
    // At most this many steps are kept in the file.
    static constexpr std::size_t limit = 60;

    // The photo's history file: its edit file's name with ".json" replaced by ".history.json".
    static std::filesystem::path file(const QUrl& photo);
    // Stores the newest `limit` steps, or removes the file for an empty history. A file there
    // that is not a history (damaged, or another version's) is set aside first. Never
    // throws; a failed write is logged and the earlier file stays.
    static void save(const std::vector<EditSettings>& steps, const QUrl& photo);
    // The stored steps, oldest first; empty when there is no file or it is not a JSON array.
    // A step that does not read as an edit is left out, the others kept in order.
    static std::vector<EditSettings> load(const QUrl& photo);
};

// Names a tool gave to steps of a photo's History ("Match to “blue.jpg”"), kept beside its
// history file ("Edits/<name>.steps.json", a JSON array of {"from", "to", "name"}, newest
// last). A name belongs to the change from one edit to another, found by both edits' keys, so
// it survives undo, redo and the history's trimming; a step nobody named is described by
// what changed.
struct HistoryNames {
    static constexpr std::size_t limit = 60;
    using Table = std::map<std::pair<std::string, std::string>, std::string>;

    static std::filesystem::path file(const QUrl& photo);
    // A short key of an edit's stored form: equal edits have equal keys.
    static std::string key(const EditSettings& edit);
    // Names the step from `from` to `to` (the newest `limit` names are kept). Never throws;
    // a damaged file is set aside first and a failed write is logged.
    static void add(const QUrl& photo, const EditSettings& from, const EditSettings& to, const std::string& name);
    // The names by (from key, to key); empty without a file or for a damaged one.
    static Table load(const QUrl& photo);
};

}  // namespace k58
