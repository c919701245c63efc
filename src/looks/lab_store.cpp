#include "looks/lab_store.h"

#include <nlohmann/json.hpp>

#include "edit/enums.h"
#include "platform/json_read.h"
#include "platform/list_store.h"

namespace k58 {

namespace jr = jsonread;
using nlohmann::json;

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

json toJson(const SavedIngredient& s) {
    json j{{"id", s.id.text()}, {"name", s.name}, {"note", s.note}, {"layers", json::array()}};
    for (const LookLayer& l : s.layers) j["layers"].push_back(toJson(l));
    if (s.group) j["group"] = toJson(*s.group);
    return j;
}

SavedIngredient fromJson(const json& j, SavedIngredient*) {
    SavedIngredient s;
    s.id = jr::uuid(jr::member(j, "id"));
    s.name = jr::text(jr::member(j, "name"));
    s.note = jr::text(jr::member(j, "note"));
    s.layers = jr::list(jr::member(j, "layers"), [](const json& e) { return decodeJson<LookLayer>(e); });
    if (const json* g = jr::optionalMember(j, "group")) s.group = decodeJson<LayerGroup>(*g);
    return s;
}

json toJson(const ProofSet& p) {
    return json{{"id", p.id.text()}, {"name", p.name}, {"paths", p.paths}, {"chart", p.chart}};
}

ProofSet fromJson(const json& j, ProofSet*) {
    ProofSet p;
    p.id = jr::uuid(jr::member(j, "id"));
    p.name = jr::text(jr::member(j, "name"));
    p.paths = jr::list(jr::member(j, "paths"), [](const json& e) { return jr::text(e); });
    p.chart = jr::boolean(jr::member(j, "chart"));
    return p;
}

namespace LabStore {
namespace {

template <class T>
std::vector<T> load(const std::filesystem::path& file, std::string_view what) {
    std::vector<T> out;
    const StoreListRead read = readStoreList(file, [&out](const json& e) { out.push_back(decodeJson<T>(e)); }, what);
    noticeDamagedList(read, what, "none are shown");
    return out;
}

template <class T>
void saveList(const std::filesystem::path& file, const std::vector<T>& records, std::string_view what) {
    json list = json::array();
    for (const T& r : records) list.push_back(toJson(r));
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
