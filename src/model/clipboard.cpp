// Copy, paste and sync of edits, group by group. The open photo changes through `settings`
// as one undo step; every other photo's stored edit is loaded, merged and saved again.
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
#include "model/render_model.h"
#include "model/snapshots_calls.h"

#include "edit/edit_store.h"

namespace k58 {

namespace {

// Merges the chosen groups of `source` into each photo's stored edit (the defaults when it
// has none) and marks it edited.
void mergeInto(const std::vector<QUrl>& photos, const EditSettings& source, const GroupSet& groups,
               UrlSet& edited) {
    // The open photo must not be among these: its edit lives in the model's settings, not only in
    // the store. The caller passes its own copy of the edited set and publishes it once after the
    // loop.
    for (const auto& url : photos) {
        EditStore::save(merging(PhotosModel::storedEdit(url), source, groups, false), url);
        edited.insert(url);
    }
}

}  // namespace

// The clipboard takes the whole settings along with the chosen groups; the groups narrow the edit
// only when it is pasted.
void EditModel::copyEdit(const GroupSet& groups) {
    commit();
    core_calls::setClipboard(m_, core_calls::settings(m_));
    core_calls::setClipboardGroups(m_, groups);
    std::size_t n = groups.size();
    if (n == allCases<EditGroup>().size()) core_calls::showToast(m_, "Copied the whole edit");
    else core_calls::showToast(m_, "Copied " + std::to_string(n) + " part" + (n == 1 ? "" : "s") + " of the edit");
}

// The open photo takes the paste through its settings, while the other targets are rewritten in
// the store. Without a given list, a selection counts from two photos up; with fewer, the list
// stays empty and only the open photo changes.
void EditModel::pasteEdit(const std::optional<std::vector<QUrl>>& given) {
    if (!core_calls::clipboard(m_)) return;
    const EditSettings copied = *core_calls::clipboard(m_);
    const GroupSet groups = core_calls::clipboardGroups(m_);
    std::vector<QUrl> targets;
    if (given) targets = *given;
    else if (core_calls::selection(m_).size() >= 2) targets.assign(core_calls::selection(m_).begin(), core_calls::selection(m_).end());
    // Kept to tell afterwards whether the paste changed anything.
    EditSettings before = core_calls::settings(m_);
    snapshots_calls::autoSnapshot(m_, "pasting");
    // Closes any change still pending, so that the commit after the merge holds the paste alone.
    commit();
    core_calls::setSettings(m_, merging(core_calls::settings(m_), copied, groups, false));
    commit();
    // Taken after the merge, so it holds the pasted result, under the same name as the snapshot
    // made before it.
    core_calls::setAfterAutoAction(m_, AutoAction{core_calls::settings(m_), "pasting"});
    auto current = core_calls::currentURL(m_);
    std::vector<QUrl> others;
    for (const auto& url : targets)
        if (!current || url != *current) others.push_back(url);
    if (!others.empty()) {
        UrlSet edited = core_calls::editedURLs(m_);
        mergeInto(others, copied, groups, edited);
        core_calls::setEditedURLs(m_, std::move(edited));
    }
    // The count includes the open photo when it is a target: five selected photos report 5, though
    // only four were rewritten in the store.
    if (targets.size() > 1) {
        core_calls::photosModel(m_).refreshStripThumbs(targets);
        core_calls::showToast(m_, "Pasted onto " + std::to_string(targets.size()) + " photos");
    } else if (core_calls::settings(m_) == before) {
        core_calls::renderModel(m_).refreshDisplay();
        core_calls::showToast(m_, "This photo already has that edit");
    } else {
        core_calls::showToast(m_, "Edit pasted");
    }
}

// The source is the open photo's current edit, not the clipboard, and that photo itself stays as
// it is.
void EditModel::sync(const GroupSet& groups) {
    auto current = core_calls::currentURL(m_);
    if (!current) return;
    commit();
    std::vector<QUrl> others;
    for (const auto& url : core_calls::selection(m_))
        if (url != *current) others.push_back(url);
    // Nothing has been saved yet, so the hint is all that happens.
    if (others.empty()) {
        core_calls::showToast(m_, "Ctrl-click other photos in the strip to choose where to sync.");
        return;
    }
    UrlSet edited = core_calls::editedURLs(m_);
    mergeInto(others, core_calls::settings(m_), groups, edited);
    core_calls::setEditedURLs(m_, std::move(edited));
    // Comes after the saves, since the thumbnails are to show the stored edits just written.
    core_calls::photosModel(m_).refreshStripThumbs(others);
    std::size_t n = others.size();
    core_calls::showToast(m_, "Synced to " + std::to_string(n) + " photo" + (n == 1 ? "" : "s"));
}

// Carries a change of the open photo to the rest of the selection, without a toast. The groups
// come from comparing the settings with `previous`, so that must be the edit as it was before the
// change.
void EditModel::autoSyncChange(const EditSettings& previous) {
    if (!core_calls::autoSync(m_)) return;
    auto current = core_calls::currentURL(m_);
    if (!current || core_calls::selection(m_).size() < 2) return;
    GroupSet groups = changedGroups(previous, core_calls::settings(m_));
    // Each photo keeps its own crop. A change of the crop alone leaves the set empty, and no
    // stored edit is touched.
    groups.erase(EditGroup::crop);
    if (groups.empty()) return;
    std::vector<QUrl> others;
    for (const auto& url : core_calls::selection(m_))
        if (url != *current) others.push_back(url);
    UrlSet edited = core_calls::editedURLs(m_);
    // Only the groups that changed are merged, so the other photos keep their own values in the
    // rest.
    mergeInto(others, core_calls::settings(m_), groups, edited);
    core_calls::setEditedURLs(m_, std::move(edited));
    core_calls::photosModel(m_).refreshStripThumbs(others);
}

}  // namespace k58
