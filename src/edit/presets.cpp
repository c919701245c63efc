#include "edit/presets.h"

#include "edit/base64.h"
#include "edit/edit_settings.h"
#include "platform/files.h"
#include "platform/json_read.h"
#include "platform/list_store.h"
#include "platform/log.h"

#include <cinttypes>
#include <cstdio>

#include <nlohmann/json.hpp>

using nlohmann::json;
namespace fs = std::filesystem;

namespace k58 {
namespace {

MaskLayer presetLayer(const char* name, MaskPart::Kind kind) {
    MaskLayer layer;
    layer.name = name;
    layer.parts = {MaskPart(kind)};
    return layer;
}

EditPreset makeBuiltIn(const char* name, std::set<EditGroup> groups, const EditSettings& recipe) {
    EditPreset p;
    p.id = EditPreset::builtInID(name);
    p.name = name;
    p.groups = std::move(groups);
    p.settingsJSON = recipe.json(true);
    p.builtIn = true;
    return p;
}


}  // namespace

EditSettings EditPreset::settings() const {
    if (auto s = EditSettings::decode(settingsJSON)) return *s;
    return EditSettings();
}

Uuid EditPreset::builtInID(std::string_view name) {
    // FNV-1a's prime with an offset of our own; the ids are stored by import settings and
    // rules, so this must never change.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char b : name) h = (h ^ b) * 1099511628211ull;
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012" PRIx64, std::uint64_t(h & 0xFFFFFFFFFFFFull));
    return *Uuid::parse(text);
}

std::vector<EditPreset> EditPreset::builtIns() {
    using Kind = MaskPart::Kind;
    using G = EditGroup;
    std::vector<EditPreset> out;

    EditSettings subject;
    subject.masks = {presetLayer("Subject", Kind::subject)};
    subject.masks[0].adjust.exposure = 0.35;
    subject.masks[0].adjust.shadows = 15;
    out.push_back(makeBuiltIn("Brighten the subject", {G::masks}, subject));

    EditSettings sky;
    sky.masks = {presetLayer("Sky", Kind::sky)};
    sky.masks[0].adjust.exposure = -0.6;
    sky.masks[0].adjust.saturation = 15;
    out.push_back(makeBuiltIn("Darken the sky", {G::masks}, sky));

    EditSettings background;
    background.masks = {presetLayer("Background", Kind::background)};
    background.masks[0].adjust.exposure = -0.4;
    background.masks[0].adjust.saturation = -25;
    background.masks[0].adjust.clarity = -20;
    out.push_back(makeBuiltIn("Quiet background", {G::masks}, background));

    EditSettings skin;
    skin.masks = {presetLayer("People, softened", Kind::people)};
    skin.masks[0].adjust.clarity = -25;
    skin.masks[0].adjust.sharpness = -30;
    skin.colour.skinEven = 45;
    out.push_back(makeBuiltIn("Soft skin", {G::masks, G::colourTab}, skin));

    EditSettings spot;
    spot.masks = {presetLayer("Spotlight", Kind::radial)};
    spot.masks[0].invert = true;
    spot.masks[0].parts[0].rx = 0.32;
    spot.masks[0].parts[0].ry = 0.42;
    spot.masks[0].parts[0].feather = 80;
    spot.masks[0].adjust.exposure = -0.5;
    out.push_back(makeBuiltIn("Spotlight", {G::masks}, spot));

    EditSettings warm;
    warm.temp = 18;
    warm.tint = 3;
    out.push_back(makeBuiltIn("Warm light", {G::whiteBalance}, warm));

    EditSettings matte;
    matte.curve.master = {{0, 0.08}, {0.25, 0.24}, {1, 1}};
    out.push_back(makeBuiltIn("Matte shadows", {G::toneColour}, matte));

    EditSettings clean;
    clean.grain = 0;
    clean.halation = 0;
    clean.bloom = 0;
    clean.vignette = 0;
    clean.dissolve = 0;
    out.push_back(makeBuiltIn("Clean, no film", {G::texture, G::filmColour}, clean));
    return out;
}

json toJson(const EditPreset& p) {
    return {{"id", p.id.text()},
            {"name", p.name},
            {"groups", toJson(p.groups)},
            {"settingsJSON", base64Encode(p.settingsJSON)},
            {"builtIn", p.builtIn}};
}

EditPreset fromJson(const json& j, EditPreset*) {
    EditPreset p;
    p.id = jsonread::uuid(jsonread::member(j, "id"));
    p.name = jsonread::text(j, "name");
    p.groups = editGroupsFromJson(jsonread::member(j, "groups"));
    auto bytes = base64Decode(jsonread::text(j, "settingsJSON"));
    if (!bytes) throw jsonread::JsonDecodeError("\"settingsJSON\" is not Base64");
    p.settingsJSON = std::move(*bytes);
    p.builtIn = jsonread::boolean(j, "builtIn");
    return p;
}

fs::path PresetStore::file() { return supportDirectory() / "Presets.json"; }

bool PresetStore::save(const std::vector<EditPreset>& presets) {
    json out = json::array();
    for (const auto& p : presets)
        if (!p.builtIn) out.push_back(toJson(p));
    // A file whose presets did not all read at start still holds the user's: it is set
    // aside before the presets in memory replace it.
    return saveStoreList(file(), out, [](const json& e) { decodeJson<EditPreset>(e); }, "presets");
}

std::vector<EditPreset> PresetStore::load() {
    std::vector<EditPreset> out;
    const StoreListRead read =
        readStoreList(file(), [&out](const json& e) { out.push_back(decodeJson<EditPreset>(e)); }, "presets");
    noticeDamagedList(read, "presets", "only the built-in ones are offered");
    return out;
}

std::vector<EditPreset> PresetStore::all() {
    auto out = EditPreset::builtIns();
    auto mine = load();
    out.insert(out.end(), mine.begin(), mine.end());
    return out;
}

std::optional<EditPreset> makeUserPreset(std::string_view name, const std::set<EditGroup>& groups,
                                         const EditSettings& current) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!name.empty() && blank(name.front())) name.remove_prefix(1);
    while (!name.empty() && blank(name.back())) name.remove_suffix(1);
    if (name.empty() || groups.empty()) return std::nullopt;
    EditPreset p;
    p.name = std::string(name);
    p.groups = groups;
    p.settingsJSON = current.json(true);
    return p;
}

std::vector<EditPreset> removingPreset(const std::vector<EditPreset>& presets, const Uuid& id) {
    std::vector<EditPreset> out;
    for (const auto& p : presets)
        if (p.id != id) out.push_back(p);
    return out;
}

}  // namespace k58
