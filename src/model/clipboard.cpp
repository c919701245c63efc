// Copy, paste and sync of edits, group by group. The open photo changes through `settings`
// as one undo step; every other photo's stored edit is loaded, merged and saved again.
#include "model/model_state.h"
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
    for (const auto& url : photos) {
        EditStore::save(merging(PhotosModel::storedEdit(url), source, groups, false), url);
        edited.insert(url);
    }
}

}  // namespace

void EditModel::copyEdit(const GroupSet& groups) {
    commit();
    m_.setClipboard(m_.settings());
    m_.setClipboardGroups(groups);
    std::size_t n = groups.size();
    if (n == allCases<EditGroup>().size()) m_.showToast("Copied the whole edit");
    else m_.showToast("Copied " + std::to_string(n) + " part" + (n == 1 ? "" : "s") + " of the edit");
}

void EditModel::pasteEdit(const std::optional<std::vector<QUrl>>& given) {
    if (!m_.clipboard()) return;
    const EditSettings copied = *m_.clipboard();
    const GroupSet groups = m_.clipboardGroups();
    std::vector<QUrl> targets;
    if (given) targets = *given;
    else if (m_.selection().size() >= 2) targets.assign(m_.selection().begin(), m_.selection().end());
    EditSettings before = m_.settings();
    snapshots_calls::autoSnapshot(m_, "pasting");
    commit();
    m_.setSettings(merging(m_.settings(), copied, groups, false));
    commit();
    m_.setAfterAutoAction(AutoAction{m_.settings(), "pasting"});
    auto current = m_.currentURL();
    std::vector<QUrl> others;
    for (const auto& url : targets)
        if (!current || url != *current) others.push_back(url);
    if (!others.empty()) {
        UrlSet edited = m_.editedURLs();
        mergeInto(others, copied, groups, edited);
        m_.setEditedURLs(std::move(edited));
    }
    if (targets.size() > 1) {
        m_.photosModel().refreshStripThumbs(targets);
        m_.showToast("Pasted onto " + std::to_string(targets.size()) + " photos");
    } else if (m_.settings() == before) {
        m_.renderModel().refreshDisplay();
        m_.showToast("This photo already has that edit");
    } else {
        m_.showToast("Edit pasted");
    }
}

void EditModel::sync(const GroupSet& groups) {
    auto current = m_.currentURL();
    if (!current) return;
    commit();
    std::vector<QUrl> others;
    for (const auto& url : m_.selection())
        if (url != *current) others.push_back(url);
    if (others.empty()) {
        m_.showToast("Ctrl-click other photos in the strip to choose where to sync.");
        return;
    }
    UrlSet edited = m_.editedURLs();
    mergeInto(others, m_.settings(), groups, edited);
    m_.setEditedURLs(std::move(edited));
    m_.photosModel().refreshStripThumbs(others);
    std::size_t n = others.size();
    m_.showToast("Synced to " + std::to_string(n) + " photo" + (n == 1 ? "" : "s"));
}

void EditModel::autoSyncChange(const EditSettings& previous) {
    if (!m_.autoSync()) return;
    auto current = m_.currentURL();
    if (!current || m_.selection().size() < 2) return;
    GroupSet groups = changedGroups(previous, m_.settings());
    groups.erase(EditGroup::crop);
    if (groups.empty()) return;
    std::vector<QUrl> others;
    for (const auto& url : m_.selection())
        if (url != *current) others.push_back(url);
    UrlSet edited = m_.editedURLs();
    mergeInto(others, m_.settings(), groups, edited);
    m_.setEditedURLs(std::move(edited));
    m_.photosModel().refreshStripThumbs(others);
}

}  // namespace k58
