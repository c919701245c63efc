// The window's side of the scripting commands.
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_current_url.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/catalogue_model.h"

#include "edit/edit_store.h"
#include "platform/file_url.h"

#include <set>

namespace k58 {

namespace {
// Drops the fragment and cleans the path, so different spellings of one file's path compare as
// equal strings.
std::string standardised(const QUrl& url) { return cleanPathBytes(pathOfUrl(url.adjusted(QUrl::RemoveFragment)).native()); }
}  // namespace

// Photos are only added to the edited set, never taken out. Items whose URL has a fragment are
// skipped, since they share the file's path but are not the file's own entry.
void CatalogueModel::reloadEdits(const std::vector<QUrl>& urls) {
    std::set<std::string> changed;
    for (const QUrl& u : urls) changed.insert(standardised(u));
    std::vector<QUrl> strip;
    UrlSet edited = core_calls::editedURLs(m_);
    for (const PhotoItem& item : core_calls::photos(m_))
        if (item.url.fragment().isEmpty() && changed.contains(standardised(item.url))) {
            edited.insert(item.url);
            strip.push_back(item.url);
        }
    core_calls::setEditedURLs(m_, std::move(edited));
    // The open photo passes the same two tests. If the store has no edit for it, the settings on
    // screen stay as they are.
    if (const auto open = core_calls::currentURL(m_); open && open->fragment().isEmpty() && changed.contains(standardised(*open))) {
        if (auto stored = EditStore::load(*open)) {
            // Committing before and after the write keeps the loaded edit apart from changes made
            // on either side of it.
            core_calls::editModel(m_).commit();
            core_calls::setSettings(m_, *stored);
            core_calls::editModel(m_).commit();
        }
    }
    if (!strip.empty()) core_calls::photosModel(m_).refreshStripThumbs(strip);
}

}  // namespace k58
