#pragma once
// The Lab's two stores of the user's own that belong to no look: saved ingredients (a layer,
// or a group with its layers) and proof sets (named lists of test photos for the proof board).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "looks/look_stack.h"
#include "platform/uuid.h"

namespace k58 {

struct SavedIngredient {
    Uuid id = Uuid::random();
    std::string name;
    std::string note;
    std::vector<LookLayer> layers;  // stack order
    std::optional<LayerGroup> group;  // present when a whole group was saved

    // The icon shown beside it.
    std::string symbol() const;
    friend bool operator==(const SavedIngredient&, const SavedIngredient&) = default;
};

struct ProofSet {
    Uuid id = Uuid::random();
    std::string name;
    std::vector<std::string> paths;  // absolute paths, board order
    bool chart = true;               // the test chart follows the photos
    friend bool operator==(const ProofSet&, const ProofSet&) = default;
};

// Strict: every key but "group" required.
nlohmann::json toJson(const SavedIngredient&);
SavedIngredient fromJson(const nlohmann::json&, SavedIngredient*);
nlohmann::json toJson(const ProofSet&);
ProofSet fromJson(const nlohmann::json&, ProofSet*);

namespace LabStore {

inline constexpr const char* ingredientsFile = "Lab ingredients.json";
inline constexpr const char* proofSetsFile = "Lab proof sets.json";
inline constexpr const char* proofSetKey = "labProofSet";

// The records of one store; a record that does not decode is left out (and logged), a
// missing file gives none.
std::vector<SavedIngredient> loadIngredients(const std::filesystem::path& folder);
std::vector<ProofSet> loadProofSets(const std::filesystem::path& folder);
// Writes the whole collection atomically. A file that did not read whole is set aside as
// "NAME (damaged)" first, so what this run could not read is never replaced by less.
void save(const std::filesystem::path& folder, const std::vector<SavedIngredient>& ingredients);
void save(const std::filesystem::path& folder, const std::vector<ProofSet>& sets);

}  // namespace LabStore
}  // namespace k58
