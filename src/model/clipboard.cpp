// Copy, paste and sync of edits, group by group. The open photo changes through `settings`
// as one undo step; every other photo's stored edit is loaded, merged and saved again.
#include "model/app_model.h"

#include "edit/edit_store.h"

namespace k58 {

namespace {

// Merges the chosen groups of `source` into each photo's stored edit (the defaults when it
// has none) and marks it edited.
void mergeInto(const std::vector<QUrl>& photos, const EditSettings& source, const GroupSet& groups,
               UrlSet& edited) {
    for (const auto& url : photos) {
        EditStore::save(merging(AppModel::storedEdit(url), source, groups, false), url);
        edited.insert(url);
    }
}

}  // namespace

void AppModel::copyEdit(const GroupSet& groups) {
    commit();
    setClipboard(settings());
    setClipboardGroups(groups);
    std::size_t n = groups.size();
    if (n == allCases<EditGroup>().size()) showToast("Copied the whole edit");
    else showToast("Copied " + std::to_string(n) + " part" + (n == 1 ? "" : "s") + " of the edit");
}

void AppModel::pasteEdit(const std::optional<std::vector<QUrl>>& given) {
    if (!clipboard()) return;
    const EditSettings copied = *clipboard();
    const GroupSet groups = clipboardGroups();
    std::vector<QUrl> targets;
    if (given) targets = *given;
    else if (selection().size() >= 2) targets.assign(selection().begin(), selection().end());
    EditSettings before = settings();
    autoSnapshot("pasting");
    commit();
    setSettings(merging(settings(), copied, groups, false));
    commit();
    setAfterAutoAction(AutoAction{settings(), "pasting"});
    auto current = currentURL();
    std::vector<QUrl> others;
    for (const auto& url : targets)
        if (!current || url != *current) others.push_back(url);
    if (!others.empty()) {
        UrlSet edited = editedURLs();
        mergeInto(others, copied, groups, edited);
        setEditedURLs(std::move(edited));
    }
    if (targets.size() > 1) {
        refreshStripThumbs(targets);
        showToast("Pasted onto " + std::to_string(targets.size()) + " photos");
    } else if (settings() == before) {
        refreshDisplay();
        showToast("This photo already has that edit");
    } else {
        showToast("Edit pasted");
    }
}

void AppModel::sync(const GroupSet& groups) {
    auto current = currentURL();
    if (!current) return;
    commit();
    std::vector<QUrl> others;
    for (const auto& url : selection())
        if (url != *current) others.push_back(url);
    if (others.empty()) {
        showToast("Ctrl-click other photos in the strip to choose where to sync.");
        return;
    }
    UrlSet edited = editedURLs();
    mergeInto(others, settings(), groups, edited);
    setEditedURLs(std::move(edited));
    refreshStripThumbs(others);
    std::size_t n = others.size();
    showToast("Synced to " + std::to_string(n) + " photo" + (n == 1 ? "" : "s"));
}

void AppModel::autoSyncChange(const EditSettings& previous) {
    if (!autoSync()) return;
    auto current = currentURL();
    if (!current || selection().size() < 2) return;
    GroupSet groups = changedGroups(previous, settings());
    groups.erase(EditGroup::crop);
    if (groups.empty()) return;
    std::vector<QUrl> others;
    for (const auto& url : selection())
        if (url != *current) others.push_back(url);
    UrlSet edited = editedURLs();
    mergeInto(others, settings(), groups, edited);
    setEditedURLs(std::move(edited));
    refreshStripThumbs(others);
}

}  // namespace k58
