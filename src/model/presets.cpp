// Applying, saving and deleting edit presets.
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_selection.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/masks_calls.h"
#include "model/snapshots_calls.h"

#include "edit/edit_store.h"

namespace k58 {

// The open photo changes through the model, between two commits; the other selected photos have
// their stored edits merged and saved directly. The preset's groups go into each photo's own edit,
// so the photos need not end up alike.
void EditModel::applyPreset(const EditPreset& preset) {
    snapshots_calls::autoSnapshot(m_, preset.name);
    commit();
    core_calls::setSettings(m_, merging(core_calls::settings(m_), preset.settings(), preset.groups, true));
    commit();
    // Reads the settings back after the merge and commit, so the action holds the edit with the
    // preset in it.
    core_calls::setAfterAutoAction(m_, AutoAction{core_calls::settings(m_), preset.name});
    auto current = core_calls::currentURL(m_);
    std::vector<QUrl> others;
    // The open photo is left out because its merge is already done above; a second one would stack
    // the preset's mask layers twice.
    for (const auto& url : core_calls::selection(m_))
        if (!current || url != *current) others.push_back(url);
    if (!others.empty()) {
        UrlSet edited = core_calls::editedURLs(m_);
        for (const auto& url : others) {
            // Stacking gives the mask layers it adds ids of their own on every photo.
            EditStore::save(merging(PhotosModel::storedEdit(url), preset.settings(), preset.groups, true), url);
            edited.insert(url);
        }
        core_calls::setEditedURLs(m_, std::move(edited));
        core_calls::photosModel(m_).refreshStripThumbs(others);
    }
    masks_calls::ensureLayerMasks(m_);
    std::string toast = "\u201C" + preset.name + "\u201D";
    // The one added is the open photo: three selected with it among them leave two others, and the
    // toast says 3.
    if (!others.empty()) toast += " on " + std::to_string(others.size() + 1) + " photos";
    core_calls::showToast(m_, toast);
}

void EditModel::savePreset(const std::string& name, const GroupSet& groups) {
    // Nothing happens for a blank name or no groups: the commit comes only with a preset.
    if (!makeUserPreset(name, groups, core_calls::settings(m_))) return;
    commit();
    // Built again because the commit comes between; the first result served only as the check.
    auto preset = makeUserPreset(name, groups, core_calls::settings(m_));
    auto list = core_calls::presets(m_);
    list.push_back(*preset);
    core_calls::setPresets(m_, list);
    PresetStore::save(list);
    core_calls::showToast(m_, "Saved preset \u201C" + preset->name + "\u201D");
}

// Matches by id, not name, and gives the model and the store the same shortened list.
void EditModel::deletePreset(const EditPreset& preset) {
    auto list = removingPreset(core_calls::presets(m_), preset.id);
    core_calls::setPresets(m_, list);
    PresetStore::save(list);
}

}  // namespace k58
