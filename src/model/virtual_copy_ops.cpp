// Virtual copies of the open photo: made with its edit and opened, or removed with their
// edit file. Neither is an undo step.
#include "model/app_model.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "library/virtual_copies.h"

namespace k58 {

void AppModel::makeVirtualCopy() {
    auto open = currentURL();
    if (!open || !currentIndex()) return;
    saveCurrent();
    NewCopy copy = k58::makeVirtualCopy(*catalogue_, *open, settings());
    if (!(settings() == EditSettings::defaults())) {
        UrlSet edited = editedURLs();
        edited.insert(copy.url);
        setEditedURLs(std::move(edited));
    }
    std::vector<PhotoItem> list = photos();
    std::size_t at = copyInsertionIndex(list, std::size_t(*currentIndex()));
    list.insert(list.begin() + std::ptrdiff_t(at), PhotoItem{copy.url});
    // The copy borrows its photo's strip picture until it has its own.
    if (auto thumb = stripThumbs().find(*open); thumb != stripThumbs().end()) {
        UrlImageMap thumbs = stripThumbs();
        thumbs[copy.url] = thumb->second;
        setStripThumbs(std::move(thumbs));
    }
    // The open photo keeps its place in the longer list, so select() sees a new index.
    setPhotos(std::move(list));
    select(int(at));
    showToast(copy.message);
}

void AppModel::removeVirtualCopy() {
    auto open = currentURL();
    if (!open || !currentIndex() || copyNumber(*open) < 1) return;
    int index = *currentIndex();
    if (!k58::removeVirtualCopy(*catalogue_, *open)) return;
    std::vector<PhotoItem> list = photos();
    list.erase(list.begin() + index);
    // No current photo first, so leaving it does not store the removed copy's edit again.
    setCurrentIndex(std::nullopt);
    setPhotos(std::move(list));
    select(std::max(index - 1, 0));
}

}  // namespace k58
