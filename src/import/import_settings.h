#pragma once
// The user's import choices, shared by the import sheet, the import run and camera imports.
#include <array>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/uuid.h"

namespace k58 {

class DefaultsStore;

enum class ImportFolders { byDate, byYearAndDate, none };
enum class ImportNaming { keep, dateSequence, dateName };

inline constexpr std::array<const char*, 3> importFoldersNames{"byDate", "byYearAndDate", "none"};
inline constexpr std::array<const char*, 3> importNamingNames{"keep", "dateSequence", "dateName"};
// Fixed texts with one sample date.
inline constexpr std::array<const char*, 3> importFoldersTitles{"2026-11-30", "2026 / 2026-11-30", "All in one folder"};
inline constexpr std::array<const char*, 3> importNamingTitles{"Keep the camera's names", "2026-11-30_0001",
                                                               "2026-11-30_DSC01234"};
inline const char* title(ImportFolders f) { return importFoldersTitles[std::size_t(f)]; }
inline const char* title(ImportNaming n) { return importNamingTitles[std::size_t(n)]; }

struct ImportSettings {
    // The Pictures folder and "K-58" ("Pictures/K-58" in the support folder of a private run);
    // empty when the system names no Pictures folder.
    std::string destination = defaultDestination();
    ImportFolders folders = ImportFolders::byDate;
    ImportNaming naming = ImportNaming::keep;
    std::optional<std::string> backup;
    bool skipDuplicates = true;
    std::optional<std::string> lookID;
    std::optional<Uuid> presetID;

    static std::string defaultDestination();
    // The settings stored under "importSettings", or the defaults when nothing usable is
    // stored (a missing required key or an unknown value discards the whole record).
    static ImportSettings load(const DefaultsStore& defaults);
    void save(DefaultsStore& defaults) const;

    bool operator==(const ImportSettings&) const = default;
};

nlohmann::json toJson(const ImportSettings& settings);
// Strict (throws jsonread::JsonDecodeError).
ImportSettings importSettingsFromJson(const nlohmann::json& value);

}  // namespace k58
