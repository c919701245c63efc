// The window's side of the scripting commands.
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/catalogue_model.h"

#include "edit/edit_store.h"
#include "platform/file_url.h"

#include <set>

namespace k58 {

namespace {
std::string standardised(const QUrl& url) { return cleanPathBytes(pathOfUrl(url.adjusted(QUrl::RemoveFragment)).native()); }
}  // namespace

void CatalogueModel::reloadEdits(const std::vector<QUrl>& urls) {
    std::set<std::string> changed;
    for (const QUrl& u : urls) changed.insert(standardised(u));
    std::vector<QUrl> strip;
    UrlSet edited = m_.editedURLs();
    for (const PhotoItem& item : m_.photos())
        if (item.url.fragment().isEmpty() && changed.contains(standardised(item.url))) {
            edited.insert(item.url);
            strip.push_back(item.url);
        }
    m_.setEditedURLs(std::move(edited));
    if (const auto open = m_.currentURL(); open && open->fragment().isEmpty() && changed.contains(standardised(*open))) {
        if (auto stored = EditStore::load(*open)) {
            m_.editModel().commit();
            m_.setSettings(*stored);
            m_.editModel().commit();
        }
    }
    if (!strip.empty()) m_.photosModel().refreshStripThumbs(strip);
}

}  // namespace k58
