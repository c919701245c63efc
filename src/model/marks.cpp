// Marking photos from the window: ratings, flags, colour labels, keywords, captions and
// collections, each one step of the library's undo history, with its toast.
#include "model/app_model.h"

#include "library/catalogue_store.h"
#include "library/library_marks.h"

namespace k58 {

std::vector<QUrl> AppModel::ratingTargets() const {
    // A photo selected alone (a mark chosen from its strip cell while another is open) is the
    // target itself: the open photo would take a mark meant for it.
    if (selection().size() == 1) return {*selection().begin()};
    return k58::ratingTargets(std::vector<QUrl>(selection().begin(), selection().end()), currentURL());
}

std::vector<QUrl> AppModel::collectionTargets() const {
    return k58::collectionTargets(std::vector<QUrl>(selection().begin(), selection().end()), currentURL());
}

void AppModel::afterMark(const std::optional<MarkOutcome>& outcome, bool advance) {
    refreshUndoFlags();
    if (!outcome) return;
    if (!outcome->message.empty()) showToast(outcome->message);
    // Moving on is for marking the open photo; a mark on another selected photo stays put.
    const auto targets = ratingTargets();
    const bool onOpen = targets.size() == 1 && targets.front() == currentURL();
    if (advance && autoAdvance() && outcome->singleTarget && onOpen) stepPhoto(1);
}

void AppModel::setRating(int stars) {
    afterMark(k58::setRating(*catalogue_, *libraryHistory_, ratingTargets(), stars), true);
}

void AppModel::setFlag(int flag) { afterMark(k58::setFlag(*catalogue_, *libraryHistory_, ratingTargets(), flag), true); }

void AppModel::setLabel(ColourLabel label) {
    afterMark(k58::setLabel(*catalogue_, *libraryHistory_, ratingTargets(), label), true);
}

bool AppModel::addKeyword(const std::string& keyword) {
    auto outcome = k58::addKeyword(*catalogue_, *libraryHistory_, ratingTargets(), keyword);
    afterMark(outcome, false);
    return outcome.has_value();
}

void AppModel::removeKeywords(const QUrl& photo) {
    k58::removeKeywords(*catalogue_, *libraryHistory_, photo);
    refreshUndoFlags();
}

void AppModel::setCaption(const std::string& caption) {
    k58::setCaption(*catalogue_, *libraryHistory_, ratingTargets(), caption);
    refreshUndoFlags();
}

void AppModel::newCollection(const std::string& name) {
    auto message = k58::newCollection(*catalogue_, *libraryHistory_, name, collectionTargets());
    refreshUndoFlags();
    if (message) showToast(*message);
}

void AppModel::addToCollection(const std::string& name) {
    std::string message = k58::addToCollection(*catalogue_, *libraryHistory_, name, collectionTargets());
    refreshUndoFlags();
    showToast(message);
}

void AppModel::deleteCollection(const std::string& name) {
    k58::deleteCollection(*catalogue_, *libraryHistory_, name);
    refreshUndoFlags();
    if (openCollectionName() == name) setOpenCollectionName(std::nullopt);
}

}  // namespace k58
