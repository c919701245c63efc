// Virtual copies of the open photo: made with its edit and opened, or removed with their
// edit file. Neither is an undo step.
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_current_index.h"
#include "model/photos_model.h"
#include "model/catalogue_model.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "library/virtual_copies.h"

namespace k58 {

void CatalogueModel::makeVirtualCopy() {
    auto open = core_calls::currentURL(m_);
    if (!open || !core_calls::currentIndex(m_)) return;
    core_calls::photosModel(m_).saveCurrent();
    NewCopy copy = k58::makeVirtualCopy(*catalogue_, *open, core_calls::settings(m_));
    if (!(core_calls::settings(m_) == EditSettings::defaults())) {
        UrlSet edited = core_calls::editedURLs(m_);
        edited.insert(copy.url);
        core_calls::setEditedURLs(m_, std::move(edited));
    }
    std::vector<PhotoItem> list = core_calls::photos(m_);
    std::size_t at = copyInsertionIndex(list, std::size_t(*core_calls::currentIndex(m_)));
    list.insert(list.begin() + std::ptrdiff_t(at), PhotoItem{copy.url});
    // The copy borrows its photo's strip picture until it has its own.
    if (auto thumb = core_calls::stripThumbs(m_).find(*open); thumb != core_calls::stripThumbs(m_).end()) {
        UrlImageMap thumbs = core_calls::stripThumbs(m_);
        thumbs[copy.url] = thumb->second;
        core_calls::setStripThumbs(m_, std::move(thumbs));
    }
    // The open photo keeps its place in the longer list, so select() sees a new index.
    core_calls::setPhotos(m_, std::move(list));
    core_calls::photosModel(m_).select(int(at));
    core_calls::showToast(m_, copy.message);
}

void CatalogueModel::removeVirtualCopy() {
    auto open = core_calls::currentURL(m_);
    if (!open || !core_calls::currentIndex(m_) || copyNumber(*open) < 1) return;
    int index = *core_calls::currentIndex(m_);
    if (!k58::removeVirtualCopy(*catalogue_, *open)) return;
    std::vector<PhotoItem> list = core_calls::photos(m_);
    list.erase(list.begin() + index);
    // No current photo first, so leaving it does not store the removed copy's edit again.
    core_calls::setCurrentIndex(m_, std::nullopt);
    core_calls::setPhotos(m_, std::move(list));
    core_calls::photosModel(m_).select(std::max(index - 1, 0));
}

}  // namespace k58
