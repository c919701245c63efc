// Photos and folders that moved outside the program, reconnected from the window's side:
// one library step each, the edited marks and thumbnails brought up to date, the open photo
// given its moved edit.
#include "model/model_state.h"
#include "model/model_state.h"
#include "model/app_model_state.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/catalogue_model.h"
#include "model/model_parts.h"
#include "model/library_model_calls.h"

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_source.h"
#include "library/library_undo.h"
#include "library/relink.h"

#include <QDir>

namespace k58 {

void CatalogueModel::afterPhotosMoved() { afterPhotosMoved({}); }

// Rebuilds the edited marks from the edit files on disk for every photo in the window, then
// refreshes the thumbnails and the open photo for the new keys. With no pairs only the marks are
// rebuilt.
void CatalogueModel::afterPhotosMoved(const std::vector<KeyMove>& pairs) {
    UrlSet edited;
    for (const auto& p : m_.photos()) {
        std::error_code ec;
        // With the error code a path that can't be checked counts as unedited instead of throwing.
        if (std::filesystem::exists(EditStore::file(p.url), ec)) edited.insert(p.url);
    }
    m_.setEditedURLs(std::move(edited));
    if (pairs.empty()) return;
    std::vector<QUrl> urls;
    for (const auto& p : pairs) urls.push_back(LibraryStore::url(p.newKey));
    m_.photosModel().refreshStripThumbs(urls);
    for (const QUrl& u : urls) {
        if (m_.stripThumbs().count(u)) {
            auto thumbs = m_.take(&PhotosState::stripThumbs);
            thumbs.erase(u);
            m_.setStripThumbs(std::move(thumbs));
            Q_EMIT m_.thumbnailChanged(u);
        }
        m_.parts().thumbs.unwant(u);
        m_.photosModel().wantThumb(u);
    }
    auto open = m_.currentURL();
    if (!open) return;
    for (const QUrl& u : urls)
        if (u == *open) {
            // The commits on both sides keep the moved edit apart from changes made before and
            // after it. Without a stored edit the current settings stay.
            if (auto edit = EditStore::load(u)) {
                m_.editModel().commit();
                m_.setSettings(*edit);
                m_.editModel().commit();
            }
            break;
        }
}

void CatalogueModel::relinkMoved(const std::vector<KeyMove>& pairs) {
    if (pairs.empty()) return;
    // The pairs were found off this thread; keep those whose old record is still there.
    std::vector<KeyMove> moved;
    // Checked again inside the commit, as the catalogue may have changed since the search. Of
    // three pairs, one whose old record is gone and one whose new key is already known are
    // skipped, so one moves and the message counts 1.
    catalogue_->commit([&](CatalogueEdit& e) {
        for (const auto& p : pairs)
            if (e.data().known.count(p.oldKey) && !e.data().known.count(p.newKey)) {
                Relink::move(e, p.oldKey, p.newKey);
                moved.push_back(p);
            }
    });
    if (moved.empty()) return;
    // Holds the pairs really moved, not those asked for, so the history step matches what the
    // commit did.
    libraryHistory_->push({"Reconnecting moved photos", {}, {}, moved, m_.wallClock() ? m_.wallClock()() : WallTime::clock::now(), {}});
    m_.editModel().refreshUndoFlags();
    afterPhotosMoved(moved);
    m_.showToast(Relink::foundMessage(moved.size()));
}

void CatalogueModel::locateMissingFolder(const std::string& missing, const std::string& chosenPath) {
    // Cleaning drops a trailing slash, which would leave the file name in the message empty:
    // "/Photos/2021/" becomes "/Photos/2021" and gives "2021".
    const std::string chosen = QDir::cleanPath(QString::fromStdString(chosenPath)).toStdString();
    std::vector<KeyMove> pairs;
    catalogue_->commit([&](CatalogueEdit& e) { pairs = Relink::locatePairs(e, missing, chosen); });
    if (!pairs.empty()) {
        libraryHistory_->push({"Locating a folder", {}, {}, pairs, m_.wallClock() ? m_.wallClock()() : WallTime::clock::now(), {}});
        m_.editModel().refreshUndoFlags();
        afterPhotosMoved(pairs);
    }
    // Reopened at the chosen place even when no pair was found, since the window still shows the
    // missing folder; the message below also comes either way.
    if (library_model_calls::librarySource(m_) && library_model_calls::librarySource(m_)->kind == LibrarySource::Kind::folder && library_model_calls::librarySource(m_)->text == missing)
        openSource(LibrarySource::folder(chosen));
    m_.showToast(Relink::locatedMessage(pairs.size(), std::filesystem::path(chosen).filename().string()));
}

}  // namespace k58
