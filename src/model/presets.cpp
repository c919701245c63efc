// Applying, saving and deleting edit presets.
#include "model/app_model.h"

#include "edit/edit_store.h"

namespace k58 {

void AppModel::applyPreset(const EditPreset& preset) {
    autoSnapshot(preset.name);
    commit();
    setSettings(merging(settings(), preset.settings(), preset.groups, true));
    commit();
    setAfterAutoAction(AutoAction{settings(), preset.name});
    auto current = currentURL();
    std::vector<QUrl> others;
    for (const auto& url : selection())
        if (!current || url != *current) others.push_back(url);
    if (!others.empty()) {
        UrlSet edited = editedURLs();
        for (const auto& url : others) {
            // Stacking gives the mask layers it adds ids of their own on every photo.
            EditStore::save(merging(storedEdit(url), preset.settings(), preset.groups, true), url);
            edited.insert(url);
        }
        setEditedURLs(std::move(edited));
        refreshStripThumbs(others);
    }
    ensureLayerMasks();
    std::string toast = "\u201C" + preset.name + "\u201D";
    if (!others.empty()) toast += " on " + std::to_string(others.size() + 1) + " photos";
    showToast(toast);
}

void AppModel::savePreset(const std::string& name, const GroupSet& groups) {
    // Nothing happens for a blank name or no groups: the commit comes only with a preset.
    if (!makeUserPreset(name, groups, settings())) return;
    commit();
    auto preset = makeUserPreset(name, groups, settings());
    auto list = presets();
    list.push_back(*preset);
    setPresets(list);
    PresetStore::save(list);
    showToast("Saved preset \u201C" + preset->name + "\u201D");
}

void AppModel::deletePreset(const EditPreset& preset) {
    auto list = removingPreset(presets(), preset.id);
    setPresets(list);
    PresetStore::save(list);
}

}  // namespace k58
