#pragma once
// Import rules: starting edits and catalogue marks chosen by a photo's camera, lens, ISO and
// kind, applied to imported photos, watched-folder arrivals and chosen photos.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "edit/photo_meta.h"
#include "edit/presets.h"
#include "library/known_photo.h"
#include "platform/uuid.h"

namespace k58 {

struct ImportRule {
    Uuid id = Uuid::random();
    bool enabled = true;
    std::string camera;          // contained in the camera name, ignoring case; empty: any
    std::string lens;            // likewise for the lens
    std::int64_t isoMin = 0;     // under 1: no lower bound
    std::int64_t isoMax = 0;     // under 1: no upper bound (an unknown ISO fails a bound)
    std::string kind = "all";    // "all", "raw", "photos", "videos"
    std::optional<double> noiseReduction;
    std::optional<std::string> lookID;
    std::optional<Uuid> presetID;
    bool cameraMatch = false;
    std::vector<std::string> keywords;
    std::int64_t rating = 0;     // stars for a photo that has none

    bool matches(const KnownPhoto& facts) const;
    // "Canon, ISO 400 and up → noise reduction 40, keywords studio, test, ★★".
    std::string summary(const std::vector<Look>& looks, const std::vector<EditPreset>& presets) const;
    // Whether a clip could match: its kind is "all" or "videos" (or no kind it knows).
    bool couldMatchVideo() const;

    bool operator==(const ImportRule&) const = default;
};

nlohmann::json toJson(const ImportRule& rule);
// Tolerant key by key: a missing or wrong value takes its default (a bad "id" a new UUID).
// Throws jsonread::JsonDecodeError only when the value is not an object.
ImportRule importRuleFromJson(const nlohmann::json& value);

// "Import rules.json" in the support folder.
struct ImportRuleStore {
    static std::filesystem::path file();
    // The rules in file order; an entry that is not an object loses only itself, and a file
    // that does not read is kept for the next save to set aside.
    static std::vector<ImportRule> load(const std::filesystem::path& file = ImportRuleStore::file());
    static void save(const std::vector<ImportRule>& rules, const std::filesystem::path& file = ImportRuleStore::file());
};

// What applying rules reads besides the photo.
struct RuleSources {
    std::function<std::optional<Look>(const std::string& id)> look;
    std::vector<EditPreset> presets;
    std::vector<std::string> cameraMatches;  // the cameras with a learnt match
};

// Applies one matching rule to a photo's edit and marks, in the rule's order of steps:
// noise reduction, look (with its film settings and film on), preset (merged, stacking),
// camera match, keywords not yet there, stars when it has none.
void applyRule(const ImportRule& rule, const KnownPhoto& facts, EditSettings& edit, PhotoMeta& meta,
               const RuleSources& sources);

struct ImportSettings;

// The import settings' look (with its film settings) and then their preset (merged,
// stacking) given to an imported photo's stored edit, or the default edit; none when
// neither the look nor the preset exists, so nothing is written.
std::optional<EditSettings> startingEdit(const std::optional<EditSettings>& stored, const ImportSettings& settings,
                                         const RuleSources& sources);

}  // namespace k58
