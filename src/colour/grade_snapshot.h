#pragma once
// Grade snapshots: named, dated copies of a photo's whole recipe, kept for the photo in one
// file beside its edit file in the "Edits" folder.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "edit/enums.h"
#include "platform/uuid.h"

class QUrl;

namespace k58 {

struct EditSettings;

// What made a snapshot. Stored as "manual", "auto" and "history"; `automatic` stands for
// "auto", which is a keyword here.
enum class SnapshotKind : std::uint8_t { manual, automatic, history };

template <> struct EnumNames<SnapshotKind> {
    static constexpr std::array<const char*, 3> raw{"manual", "auto", "history"};
    static constexpr std::array<const char*, 3> label{"manual", "auto", "history"};
};

struct GradeSnapshot {
    Uuid id = Uuid::random();
    std::string name;
    std::chrono::system_clock::time_point date = std::chrono::system_clock::now();
    std::string settingsJSON;  // the recipe's JSON bytes
    std::optional<SnapshotKind> kind;  // none for a snapshot taken by hand

    // The recipe, read tolerantly; the default recipe when that gives nothing.
    EditSettings settings() const;

    friend bool operator==(const GradeSnapshot&, const GradeSnapshot&) = default;
};

// "id" (upper-case UUID text), "name", "date" (ISO 8601 UTC, whole seconds, "…T…Z"),
// "settingsJSON" (Base64), "kind" (left out when none; null reads as none).
nlohmann::json toJson(const GradeSnapshot&);
GradeSnapshot fromJson(const nlohmann::json&, GradeSnapshot*);  // throws jsonread::JsonDecodeError

struct SnapshotStore {
    // The photo's edit file with the extension "snapshots.json" in place of "json".
    static std::filesystem::path file(const QUrl& photo);
    // Writes the whole list atomically; an empty list removes the file. False when it could
    // not: a failed write leaves the old file. A file there that does not read is set aside
    // first, and when even that fails nothing is written over it.
    static bool save(const std::vector<GradeSnapshot>& snapshots, const QUrl& photo);
    // The photo's snapshots in stored order; empty when the file is missing, unreadable or
    // does not decode as a whole.
    static std::vector<GradeSnapshot> load(const QUrl& photo);
};

}  // namespace k58
