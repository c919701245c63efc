// The window's side of the scripting commands.
#include "model/app_model.h"

#include "edit/edit_store.h"

#include <QDir>

#include <set>

namespace k58 {

namespace {
QString standardised(const QUrl& url) { return QDir::cleanPath(url.adjusted(QUrl::RemoveFragment).toLocalFile()); }
}  // namespace

void AppModel::reloadEdits(const std::vector<QUrl>& urls) {
    std::set<QString> changed;
    for (const QUrl& u : urls) changed.insert(standardised(u));
    std::vector<QUrl> strip;
    UrlSet edited = editedURLs();
    for (const PhotoItem& item : photos())
        if (item.url.fragment().isEmpty() && changed.contains(standardised(item.url))) {
            edited.insert(item.url);
            strip.push_back(item.url);
        }
    setEditedURLs(std::move(edited));
    if (const auto open = currentURL(); open && open->fragment().isEmpty() && changed.contains(standardised(*open))) {
        if (auto stored = EditStore::load(*open)) {
            commit();
            setSettings(*stored);
            commit();
        }
    }
    if (!strip.empty()) refreshStripThumbs(strip);
}

}  // namespace k58
