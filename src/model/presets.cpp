// Applying, saving and deleting edit presets.
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/masks_calls.h"
#include "model/snapshots_calls.h"

#include "edit/edit_store.h"

namespace k58 {

void EditModel::applyPreset(const EditPreset& preset) {
    snapshots_calls::autoSnapshot(m_, preset.name);
    commit();
    m_.setSettings(merging(m_.settings(), preset.settings(), preset.groups, true));
    commit();
    m_.setAfterAutoAction(AutoAction{m_.settings(), preset.name});
    auto current = m_.currentURL();
    std::vector<QUrl> others;
    for (const auto& url : m_.selection())
        if (!current || url != *current) others.push_back(url);
    if (!others.empty()) {
        UrlSet edited = m_.editedURLs();
        for (const auto& url : others) {
            // Stacking gives the mask layers it adds ids of their own on every photo.
            EditStore::save(merging(PhotosModel::storedEdit(url), preset.settings(), preset.groups, true), url);
            edited.insert(url);
        }
        m_.setEditedURLs(std::move(edited));
        m_.photosModel().refreshStripThumbs(others);
    }
    masks_calls::ensureLayerMasks(m_);
    std::string toast = "\u201C" + preset.name + "\u201D";
    if (!others.empty()) toast += " on " + std::to_string(others.size() + 1) + " photos";
    m_.showToast(toast);
}

void EditModel::savePreset(const std::string& name, const GroupSet& groups) {
    // Nothing happens for a blank name or no groups: the commit comes only with a preset.
    if (!makeUserPreset(name, groups, m_.settings())) return;
    commit();
    auto preset = makeUserPreset(name, groups, m_.settings());
    auto list = m_.presets();
    list.push_back(*preset);
    m_.setPresets(list);
    PresetStore::save(list);
    m_.showToast("Saved preset \u201C" + preset->name + "\u201D");
}

void EditModel::deletePreset(const EditPreset& preset) {
    auto list = removingPreset(m_.presets(), preset.id);
    m_.setPresets(list);
    PresetStore::save(list);
}

}  // namespace k58
