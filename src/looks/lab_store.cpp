/*
 * Turns saved ingredients and proof sets into JSON records and back, and keeps each kind as one
 * list in its own file under a folder the caller names. A single member table per type drives both
 * writing and reading, so the two directions share their keys. The load and save templates are
 * common to both kinds and differ only in record type, file name and the wording used in messages.
 * Nothing is held in memory between calls.
 */
#include "looks/lab_store.h"

#include <nlohmann/json.hpp>

#include "edit/enums.h"
#include "edit/record_json.h"
#include "platform/json_read.h"
#include "platform/list_store.h"

namespace k58 {

using nlohmann::json;

// A group decides the icon even when it has layers. Otherwise only the first layer counts: curves
// followed by mono shows the curves icon.
std::string SavedIngredient::symbol() const {
    if (group) return "folder";
    if (layers.empty()) return "square.stack";
    switch (layers.front().kind) {
        case LayerKind::look: return "camera.filters";
        case LayerKind::adjust: return "slider.horizontal.3";
        case LayerKind::colour: return "paintbrush.pointed";
        case LayerKind::gradient: return "circle.lefthalf.filled";
        case LayerKind::snapshot: return "camera.viewfinder";
        case LayerKind::mix: return "square.grid.2x2";
        case LayerKind::shift: return "eyedropper";
        case LayerKind::curves: return "point.3.connected.trianglepath.dotted";
        case LayerKind::mono: return "circle.lefthalf.filled.inverse";
    }
    return "square.stack";
}

namespace {

using jsonrecord::field;
using jsonrecord::ListOf;

// The strings are the keys in the stored file. Renaming one stops existing records from decoding,
// as every key but "group" is required.
constexpr auto kIngredientMembers = jsonrecord::members(
    field("id", &SavedIngredient::id), field("name", &SavedIngredient::name), field("note", &SavedIngredient::note),
    field("layers", &SavedIngredient::layers, ListOf<LookLayer>{}),
    jsonrecord::optionalField("group", &SavedIngredient::group));

constexpr auto kProofSetMembers =
    jsonrecord::members(field("id", &ProofSet::id), field("name", &ProofSet::name),
                        field("paths", &ProofSet::paths, ListOf<std::string>{}), field("chart", &ProofSet::chart));

}  // namespace

json toJson(const SavedIngredient& s) { return jsonrecord::writeRecord(s, kIngredientMembers); }

// The unnamed pointer only selects the overload by record type and is not read.
SavedIngredient fromJson(const json& j, SavedIngredient*) {
    return jsonrecord::readRecord<SavedIngredient>(j, kIngredientMembers);
}

json toJson(const ProofSet& p) { return jsonrecord::writeRecord(p, kProofSetMembers); }

ProofSet fromJson(const json& j, ProofSet*) { return jsonrecord::readRecord<ProofSet>(j, kProofSetMembers); }

namespace LabStore {
namespace {

template <class T>
std::vector<T> load(const std::filesystem::path& file, std::string_view what) {
    std::vector<T> out;
    // A record is appended only once decodeJson has returned, so a decode that throws adds nothing
    // to the list.
    const StoreListRead read = readStoreList(file, [&out](const json& e) { out.push_back(decodeJson<T>(e)); }, what);
    noticeDamagedList(read, what, "none are shown");
    return out;
}

template <class T>
void saveList(const std::filesystem::path& file, const std::vector<T>& records, std::string_view what) {
    json list = json::array();
    for (const T& r : records) list.push_back(toJson(r));
    // The lambda hands the store the same decoding test that load uses. Its result is thrown away;
    // only whether it throws can matter.
    saveStoreList(file, list, [](const json& e) { decodeJson<T>(e); }, what);
}

}  // namespace

std::vector<SavedIngredient> loadIngredients(const std::filesystem::path& folder) {
    return load<SavedIngredient>(folder / ingredientsFile, "Lab ingredients");
}
std::vector<ProofSet> loadProofSets(const std::filesystem::path& folder) {
    return load<ProofSet>(folder / proofSetsFile, "Lab proof sets");
}
void save(const std::filesystem::path& folder, const std::vector<SavedIngredient>& ingredients) {
    saveList(folder / ingredientsFile, ingredients, "Lab ingredients");
}
void save(const std::filesystem::path& folder, const std::vector<ProofSet>& sets) {
    saveList(folder / proofSetsFile, sets, "Lab proof sets");
}

}  // namespace LabStore
}  // namespace k58
