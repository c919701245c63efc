// Choosing and editing proof sets, and saving, adding back, renaming and deleting the
// user's saved ingredients. Each change of a collection rewrites its store.
#include <algorithm>

#include "looks/look_builder.h"
#include "platform/defaults_store.h"

namespace k58 {

namespace {

const char* kindNote(LayerKind kind) {
    switch (kind) {
        case LayerKind::look: return "One of your looks or the built-in ones";
        case LayerKind::adjust:
            return "Exposure, contrast, highlights, shadows, whites and blacks; warmth, tint and saturation; a tone "
                   "curve, colour grading wheels and a colour mixer";
        case LayerKind::colour: return "A flat colour, for washes and tints with a blend mode (try Soft Light or Colour)";
        case LayerKind::gradient: return "Maps the tones to colours, from the shadows' colour to the highlights'";
        case LayerKind::snapshot: return "The look and shaping of a snapshot";
        case LayerKind::mix: return "Up to four looks or variants blended on a pad: drag between them";
        case LayerKind::shift: return "Turns one colour's hue, saturation and brightness: pick the colour on the photo";
        case LayerKind::curves:
            return "Curves by colour: hue against hue, saturation or brightness, and brightness against saturation";
        case LayerKind::mono: return "Black and white, with each colour's grey your choice, or a coloured filter's";
    }
    return "";
}

}  // namespace

void LookBuilder::saveProofSets() {
    LabStore::save(supportFolder_, proofSets_);
    notify(Change::stores);
}

void LookBuilder::saveIngredients() {
    LabStore::save(supportFolder_, myIngredients_);
    notify(Change::stores);
}

std::optional<ProofSet> LookBuilder::proofSet() const {
    if (!proofSetID_) return std::nullopt;
    for (const ProofSet& s : proofSets_)
        if (s.id == *proofSetID_) return s;
    return std::nullopt;
}

std::vector<std::string> LookBuilder::proofPhotoPaths() const {
    std::vector<std::string> paths;
    for (const ProofTile& t : proof_)
        if (t.id != "chart") paths.push_back(t.id);
    return paths;
}

void LookBuilder::chooseProofSet(const std::optional<Uuid>& id) {
    proofSetID_ = id;
    if (id) prefs_.set(LabStore::proofSetKey, id->text());
    else prefs_.remove(LabStore::proofSetKey);
    notify(Change::stores);
    loadBase(true);
}

void LookBuilder::saveProofSet(const std::string& name, const std::optional<std::vector<std::string>>& paths) {
    ProofSet set;
    set.name = name.empty() ? "Test photos" : name;
    set.paths = paths ? *paths : proofPhotoPaths();
    const auto chosen = proofSet();
    set.chart = chosen ? chosen->chart : true;
    proofSets_.push_back(set);
    saveProofSets();
    chooseProofSet(set.id);
}

void LookBuilder::addPhotosToProofSet() {
    if (!host_) return;
    const auto files = host_->choosePhotos(
        "Choose test photos for the proof board: skin, landscapes, night, whatever your looks have to work on", "Add");
    if (files.empty()) return;
    std::vector<std::string> paths;
    for (const auto& f : files) paths.push_back(f.string());
    addToProofSet(paths);
}

void LookBuilder::addToProofSet(const std::vector<std::string>& paths) {
    if (auto chosen = proofSet()) {
        const std::vector<std::string> had = chosen->paths;
        for (ProofSet& s : proofSets_)
            if (s.id == chosen->id) {
                for (const std::string& p : paths)
                    if (std::find(had.begin(), had.end(), p) == had.end()) s.paths.push_back(p);
                break;
            }
        saveProofSets();
        loadBase(true);
        return;
    }
    std::vector<std::string> all = proofPhotoPaths();
    const std::vector<std::string> board = all;
    for (const std::string& p : paths)
        if (std::find(board.begin(), board.end(), p) == board.end()) all.push_back(p);
    saveProofSet("Test photos " + std::to_string(proofSets_.size() + 1), all);
}

void LookBuilder::removeFromProofSet(const std::string& tileID) {
    const auto chosen = proofSet();
    if (!chosen) return;
    for (ProofSet& s : proofSets_)
        if (s.id == chosen->id) {
            if (tileID == "chart") s.chart = false;
            else std::erase(s.paths, tileID);
            break;
        }
    saveProofSets();
    loadBase(true);
}

void LookBuilder::setChartInProofSet(bool on) {
    const auto chosen = proofSet();
    if (!chosen) return;
    for (ProofSet& s : proofSets_)
        if (s.id == chosen->id) {
            s.chart = on;
            break;
        }
    saveProofSets();
    loadBase(true);
}

void LookBuilder::renameProofSet(const Uuid& id, const std::string& name) {
    if (name.empty()) return;
    for (ProofSet& s : proofSets_)
        if (s.id == id) {
            s.name = name;
            saveProofSets();
            return;
        }
}

void LookBuilder::deleteProofSet(const Uuid& id) {
    std::erase_if(proofSets_, [&](const ProofSet& s) { return s.id == id; });
    saveProofSets();
    if (proofSetID_ == id) chooseProofSet(std::nullopt);
}

void LookBuilder::saveIngredient(const Uuid& id) {
    SavedIngredient saved;
    auto group = std::find_if(stack_.groups.begin(), stack_.groups.end(), [&](const LayerGroup& g) { return g.id == id; });
    if (group != stack_.groups.end()) {
        saved.name = group->name;
        for (const LookLayer& l : stack_.layers)
            if (l.group == id) {
                LookLayer copy = l;
                copy.amount = stack_.amount(l);
                saved.note += (saved.layers.empty() ? "" : " + ") + l.name;
                saved.layers.push_back(std::move(copy));
            }
        saved.group = *group;
    } else {
        auto layer = std::find_if(stack_.layers.begin(), stack_.layers.end(), [&](const LookLayer& l) { return l.id == id; });
        if (layer == stack_.layers.end()) return;
        LookLayer copy = *layer;
        copy.amount = stack_.amount(*layer);
        copy.group.reset();
        saved.name = layer->name;
        saved.note = layer->note.empty() ? kindNote(layer->kind) : layer->note;
        saved.layers.push_back(std::move(copy));
    }
    for (LookLayer& l : saved.layers) l.enabled = true;
    myIngredients_.push_back(saved);
    saveIngredients();
    if (host_) host_->showToast("Saved \u201c" + saved.name + "\u201d to My Ingredients, on the left");
}

void LookBuilder::add(const SavedIngredient& ingredient) {
    std::vector<LookLayer> layers = ingredient.layers;
    for (LookLayer& l : layers) {
        l.id = Uuid::random();
        l.group.reset();
    }
    if (!ingredient.group) {
        if (!layers.empty()) add(layers.front());
        return;
    }
    LayerGroup g = *ingredient.group;
    g.id = Uuid::random();
    g.collapsed = false;
    for (LookLayer& l : layers) l.group = g.id;
    change("Add " + ingredient.name, [&](LookStack& next) {
        next.layers.insert(next.layers.end(), layers.begin(), layers.end());
        next.groups.push_back(g);
    });
    if (std::any_of(stack_.groups.begin(), stack_.groups.end(), [&](const LayerGroup& x) { return x.id == g.id; }))
        setSelection(g.id);
}

void LookBuilder::renameIngredient(const Uuid& id, const std::string& name) {
    if (name.empty()) return;
    for (SavedIngredient& s : myIngredients_)
        if (s.id == id) {
            s.name = name;
            saveIngredients();
            return;
        }
}

void LookBuilder::deleteIngredient(const Uuid& id) {
    std::erase_if(myIngredients_, [&](const SavedIngredient& s) { return s.id == id; });
    saveIngredients();
}

}  // namespace k58
