// Virtual copies of the open photo: made with its edit and opened, or removed with their
// edit file. Neither is an undo step.
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/catalogue_model.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "library/virtual_copies.h"

namespace k58 {

void CatalogueModel::makeVirtualCopy() {
    auto open = m_.currentURL();
    if (!open || !m_.currentIndex()) return;
    m_.photosModel().saveCurrent();
    NewCopy copy = k58::makeVirtualCopy(*catalogue_, *open, m_.settings());
    if (!(m_.settings() == EditSettings::defaults())) {
        UrlSet edited = m_.editedURLs();
        edited.insert(copy.url);
        m_.setEditedURLs(std::move(edited));
    }
    std::vector<PhotoItem> list = m_.photos();
    std::size_t at = copyInsertionIndex(list, std::size_t(*m_.currentIndex()));
    list.insert(list.begin() + std::ptrdiff_t(at), PhotoItem{copy.url});
    // The copy borrows its photo's strip picture until it has its own.
    if (auto thumb = m_.stripThumbs().find(*open); thumb != m_.stripThumbs().end()) {
        UrlImageMap thumbs = m_.stripThumbs();
        thumbs[copy.url] = thumb->second;
        m_.setStripThumbs(std::move(thumbs));
    }
    // The open photo keeps its place in the longer list, so select() sees a new index.
    m_.setPhotos(std::move(list));
    m_.photosModel().select(int(at));
    m_.showToast(copy.message);
}

void CatalogueModel::removeVirtualCopy() {
    auto open = m_.currentURL();
    if (!open || !m_.currentIndex() || copyNumber(*open) < 1) return;
    int index = *m_.currentIndex();
    if (!k58::removeVirtualCopy(*catalogue_, *open)) return;
    std::vector<PhotoItem> list = m_.photos();
    list.erase(list.begin() + index);
    // No current photo first, so leaving it does not store the removed copy's edit again.
    m_.setCurrentIndex(std::nullopt);
    m_.setPhotos(std::move(list));
    m_.photosModel().select(std::max(index - 1, 0));
}

}  // namespace k58
