// Marking photos from the window: ratings, flags, colour labels, keywords, captions and
// collections, each one step of the library's undo history, with its toast.
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/catalogue_model.h"

#include "library/catalogue_store.h"
#include "library/library_marks.h"

namespace k58 {

std::vector<QUrl> CatalogueModel::ratingTargets() const {
    // A photo selected alone (a mark chosen from its strip cell while another is open) is the
    // target itself: the open photo would take a mark meant for it.
    if (m_.selection().size() == 1) return {*m_.selection().begin()};
    return k58::ratingTargets(std::vector<QUrl>(m_.selection().begin(), m_.selection().end()), m_.currentURL());
}

std::vector<QUrl> CatalogueModel::collectionTargets() const {
    return k58::collectionTargets(std::vector<QUrl>(m_.selection().begin(), m_.selection().end()), m_.currentURL());
}

void CatalogueModel::afterMark(const std::optional<MarkOutcome>& outcome, bool advance) {
    m_.editModel().refreshUndoFlags();
    if (!outcome) return;
    if (!outcome->message.empty()) m_.showToast(outcome->message);
    // Moving on is for marking the open photo; a mark on another selected photo stays put.
    const auto targets = ratingTargets();
    const bool onOpen = targets.size() == 1 && targets.front() == m_.currentURL();
    if (advance && m_.autoAdvance() && outcome->singleTarget && onOpen) m_.photosModel().stepPhoto(1);
}

void CatalogueModel::setRating(int stars) {
    afterMark(k58::setRating(*catalogue_, *libraryHistory_, ratingTargets(), stars), true);
}

void CatalogueModel::setFlag(int flag) { afterMark(k58::setFlag(*catalogue_, *libraryHistory_, ratingTargets(), flag), true); }

void CatalogueModel::setLabel(ColourLabel label) {
    afterMark(k58::setLabel(*catalogue_, *libraryHistory_, ratingTargets(), label), true);
}

bool CatalogueModel::addKeyword(const std::string& keyword) {
    auto outcome = k58::addKeyword(*catalogue_, *libraryHistory_, ratingTargets(), keyword);
    afterMark(outcome, false);
    return outcome.has_value();
}

void CatalogueModel::removeKeywords(const QUrl& photo) {
    k58::removeKeywords(*catalogue_, *libraryHistory_, photo);
    m_.editModel().refreshUndoFlags();
}

void CatalogueModel::setCaption(const std::string& caption) {
    k58::setCaption(*catalogue_, *libraryHistory_, ratingTargets(), caption);
    m_.editModel().refreshUndoFlags();
}

void CatalogueModel::newCollection(const std::string& name) {
    auto message = k58::newCollection(*catalogue_, *libraryHistory_, name, collectionTargets());
    m_.editModel().refreshUndoFlags();
    if (message) m_.showToast(*message);
}

void CatalogueModel::addToCollection(const std::string& name) {
    std::string message = k58::addToCollection(*catalogue_, *libraryHistory_, name, collectionTargets());
    m_.editModel().refreshUndoFlags();
    m_.showToast(message);
}

void CatalogueModel::deleteCollection(const std::string& name) {
    k58::deleteCollection(*catalogue_, *libraryHistory_, name);
    m_.editModel().refreshUndoFlags();
    if (m_.openCollectionName() == name) m_.setOpenCollectionName(std::nullopt);
}

}  // namespace k58
