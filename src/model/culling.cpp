// Culling from the window: analysing the photos in view off the main thread, publishing the
// results once at the end, and turning them into picks and rejects.
#include "model/core_calls_toast.h"
#include "model/core_calls_photos.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/catalogue_model.h"
#include "model/search_model.h"
#include "model/library_model_calls.h"

#include "library/catalogue_store.h"
#include "library/cull_faces.h"
#include "library/library_filter.h"
#include "library/cull_actions.h"
#include "platform/video.h"

namespace k58 {

// Probes run on a worker over a copied list of photos, and every change to the model is posted
// back through the scheduler. The culling flag is raised here and lowered only in the last post,
// so it spans the whole run and turns away a second call.
void SearchModel::analyseForCulling() {
    if (library_model_calls::culling(m_)) return;
    std::vector<QUrl> urls;
    const auto& list = core_calls::photos(m_);
    for (int i : core_calls::photosModel(m_).visibleIndices()) {
        const QUrl& url = list[std::size_t(i)].url;
        if (!Video::isVideo(std::filesystem::path(url.toLocalFile().toStdString()))) urls.push_back(url);
    }
    // Leaves before the flag is raised, since with no photos no worker would run to lower it
    // again.
    if (urls.empty()) return;
    library_model_calls::setCulling(m_, true);
    library_model_calls::setCullProgress(m_, 0);
    Scheduler* scheduler = &core_calls::scheduler(m_);
    // The vision layer finds the faces unless a finder was set in its place.
    CullFaceFinder faces = faceFinder_ ? faceFinder_ : CullFaceFinder(cullFaces);
    ModelHandle self(m_);
    core_calls::scheduler(m_).detach(TaskPriority::userInitiated, [=] {
        std::vector<CullProbe> probes;
        probes.reserve(urls.size());
        for (std::size_t i = 0; i < urls.size(); ++i) {
            probes.push_back(Culler::probe(urls[i], faces));
            // Counts the photo just finished, so four photos post 0.25, 0.5, 0.75 and 1.
            const double progress = double(i + 1) / double(urls.size());
            scheduler->post([self, progress] {
                if (self && library_model_calls::culling(*self)) library_model_calls::setCullProgress(*self, progress);
            });
        }
        // The last post pairs result i with urls[i], so there must be one result for each probe,
        // in the same order.
        auto results = std::make_shared<std::vector<CullResult>>(Culler::organise(probes));
        std::vector<std::pair<QUrl, std::string>> damaged;
        for (std::size_t i = 0; i < urls.size(); ++i)
            if (probes[i].unreadable)
                if (auto why = PhotosModel::whyUnreadable(urls[i])) damaged.emplace_back(urls[i], *why);
        scheduler->post([self, urls, results, damaged = std::move(damaged)] {
            if (!self) return;
            for (const auto& [url, why] : damaged) core_calls::photosModel(*self).markUnreadable(url, why);
            library_model_calls::setCulling(*self, false);
            // Starts from the results already held, so photos outside this run keep theirs: with A
            // and B held and B and C analysed, A stays and B and C are written.
            CullMap merged = library_model_calls::cull(*self);
            for (std::size_t i = 0; i < urls.size(); ++i) merged[urls[i]] = (*results)[i];
            library_model_calls::setCull(*self, std::move(merged));
            core_calls::showToast(*self, cullSummary(*results));
        });
    });
}

// Does nothing during an analysis. Otherwise it turns off the two culling filters, leaves the
// filter's other fields as they are and drops all results.
void SearchModel::endCulling() {
    if (library_model_calls::culling(m_)) return;
    LibraryFilter f = library_model_calls::libraryFilter(m_);
    f.bestOnly = false;
    f.hideBlurry = false;
    if (!(f == library_model_calls::libraryFilter(m_))) library_model_calls::setLibraryFilter(m_, f);
    library_model_calls::setCull(m_, {});
}

void SearchModel::pickBestOfStacks(bool rejectRest) {
    // The k58:: prefix reaches the free function; the bare name would find this member instead.
    int picked = k58::pickBestOfStacks(*core_calls::catalogueModel(m_).catalogue_, *core_calls::catalogueModel(m_).libraryHistory_, library_model_calls::cull(m_), rejectRest);
    core_calls::editModel(m_).refreshUndoFlags();
    core_calls::showToast(m_, pickedMessage(picked, rejectRest));
}

}  // namespace k58
