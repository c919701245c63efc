#pragma once
// The undo history of a photo's edit, kept beside its edit file so it outlives switching
// photos and quitting: "Edits/<name>.history.json", a JSON array of the newest recipes,
// oldest first.
#include <filesystem>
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

}  // namespace k58
