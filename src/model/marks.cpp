// Marking photos from the window: ratings, flags, colour labels, keywords, captions and
// collections, each one step of the library's undo history, with its toast.
#include "model/core_calls_toast.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_selection.h"
#include "model/core_calls_workspace.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/catalogue_model.h"
#include "model/library_model_calls.h"

#include "library/catalogue_store.h"
#include "library/library_marks.h"

namespace k58 {

namespace {

// The open photo stands for the marks while it is shown: in the photo view always, in the
// grid only while the search and filter let it through.
std::optional<QUrl> shownCurrent(const ModelState& m) {
    if (!core_calls::currentIndex(m)) return std::nullopt;
    if (library_model_calls::gridMode(m) && !core_calls::photosModel(m).indexShown(*core_calls::currentIndex(m))) return std::nullopt;
    return core_calls::currentURL(m);
}

std::vector<QUrl> shownSelection(const ModelState& m) {
    return core_calls::photosModel(m).shownOf(std::vector<QUrl>(core_calls::selection(m).begin(), core_calls::selection(m).end()));
}

}  // namespace

std::vector<QUrl> CatalogueModel::ratingTargets() const {
    // Only photos the grid and strip show as selected: one hidden by a search or a filter
    // never takes a mark the user cannot see.
    const std::vector<QUrl> selected = shownSelection(m_);
    // A photo selected alone (a mark chosen from its strip cell while another is open) is the
    // target itself: the open photo would take a mark meant for it.
    if (selected.size() == 1) return selected;
    return k58::ratingTargets(selected, shownCurrent(m_));
}

std::vector<QUrl> CatalogueModel::collectionTargets() const {
    return k58::collectionTargets(shownSelection(m_), shownCurrent(m_));
}

void CatalogueModel::afterMark(const std::optional<MarkOutcome>& outcome, bool advance) {
    core_calls::editModel(m_).refreshUndoFlags();
    if (!outcome) return;
    if (!outcome->message.empty()) core_calls::showToast(m_, outcome->message);
    // Moving on is for marking the open photo; a mark on another selected photo stays put.
    const auto targets = ratingTargets();
    const bool onOpen = targets.size() == 1 && targets.front() == core_calls::currentURL(m_);
    if (advance && core_calls::autoAdvance(m_) && outcome->singleTarget && onOpen) core_calls::photosModel(m_).stepPhoto(1);
}

namespace {
// A key pressed with nothing shown selected says so rather than nothing at all.
constexpr const char* nothingSelected = "No photo selected";
}  // namespace

void CatalogueModel::setRating(int stars) {
    const auto targets = ratingTargets();
    if (targets.empty()) return core_calls::showToast(m_, nothingSelected);
    afterMark(k58::setRating(*catalogue_, *libraryHistory_, targets, stars), true);
}

void CatalogueModel::setFlag(int flag) {
    const auto targets = ratingTargets();
    if (targets.empty()) return core_calls::showToast(m_, nothingSelected);
    afterMark(k58::setFlag(*catalogue_, *libraryHistory_, targets, flag), true);
}

void CatalogueModel::setLabel(ColourLabel label) {
    const auto targets = ratingTargets();
    if (targets.empty()) return core_calls::showToast(m_, nothingSelected);
    afterMark(k58::setLabel(*catalogue_, *libraryHistory_, targets, label), true);
}

bool CatalogueModel::addKeyword(const std::string& keyword) {
    auto outcome = k58::addKeyword(*catalogue_, *libraryHistory_, ratingTargets(), keyword);
    afterMark(outcome, false);
    return outcome.has_value();
}

void CatalogueModel::removeKeywords(const QUrl& photo) {
    k58::removeKeywords(*catalogue_, *libraryHistory_, photo);
    core_calls::editModel(m_).refreshUndoFlags();
}

void CatalogueModel::setCaption(const std::string& caption) {
    k58::setCaption(*catalogue_, *libraryHistory_, ratingTargets(), caption);
    core_calls::editModel(m_).refreshUndoFlags();
}

void CatalogueModel::newCollection(const std::string& name) {
    auto message = k58::newCollection(*catalogue_, *libraryHistory_, name, collectionTargets());
    core_calls::editModel(m_).refreshUndoFlags();
    if (message) core_calls::showToast(m_, *message);
}

void CatalogueModel::addToCollection(const std::string& name) {
    std::string message = k58::addToCollection(*catalogue_, *libraryHistory_, name, collectionTargets());
    core_calls::editModel(m_).refreshUndoFlags();
    core_calls::showToast(m_, message);
}

void CatalogueModel::deleteCollection(const std::string& name) {
    k58::deleteCollection(*catalogue_, *libraryHistory_, name);
    core_calls::editModel(m_).refreshUndoFlags();
    if (library_model_calls::openCollectionName(m_) == name) library_model_calls::setOpenCollectionName(m_, std::nullopt);
}

}  // namespace k58
