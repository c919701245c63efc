// The found masks of mask layers (people, depth, subject instances) and the faces of the
// portrait sliders: each computed at most once per opened photo, in the background, only when
// the edit needs it, and applied only while the photo it was made for is still open. Work
// whose photo was closed before it started is skipped, so quick switching does not pile up.
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_requests.h"
#include "model/core_calls_rendering.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/render_model.h"
#include "model/masks_model.h"

#include "edit/photo_url.h"
#include "engine/engine.h"
#include "model/engine_calls.h"
#include "model/model_requests.h"

namespace k58 {

AuxMasks MasksModel::auxMasks() const {
    AuxMasks aux;
    if (peopleMask()) aux.people = *peopleMask();
    // Null entries are dropped, so later ones move down: of three entries with the second null,
    // the third is handed over at index 1.
    for (const ImageRef& m : subjectInstances())
        if (m) aux.instances.push_back(*m);
    if (depthMask()) aux.depth = *depthMask();
    // Faces not searched yet and a search that found none both become an empty list here;
    // ensureFaces keeps the two apart.
    aux.faces = faceShapes().value_or(std::vector<FaceShape>{});
    return aux;
}

void MasksModel::ensureLayerMasks() {
    // Counts each call, including those that return below without starting any work.
    ++core_calls::requestLog(m_).layerMasks;
    if (core_calls::info(m_) && core_calls::info(m_)->isVideo) return;
    if (!core_calls::proxy(m_)) return;
    const EditSettings& s = core_calls::settings(m_);
    // The instances come out of the subject search as a by-product, so ensureMask serves both.
    // With either result already present there is nothing to gain from another run.
    if (s.needsInstances() && subjectInstances().empty() && !subjectMask()) ensureMask();
    if (s.needsPeople()) ensurePeople();
    if (s.needsDepth()) ensureDepth();
}

void MasksModel::ensurePeople() {
    // Finished, running, failed or nothing to search: each ends the call. The failed flag keeps a
    // photo without people from being searched, and the message shown, again at each
    // ensureLayerMasks.
    if (peopleMask() || peopleLoading() || peopleFailed() || !core_calls::proxy(m_)) return;
    // Set before the task is queued, so a second call made meanwhile stops at the check above.
    setPeopleLoading(true);
    auto engine = core_calls::engine(m_);
    // The shared reference keeps these pixels alive for the worker even if the model moves on to
    // another photo.
    ImageRef source = core_calls::proxy(m_);
    const LoadToken token = core_calls::loadToken(m_);
    const LoadTokens tokens = core_calls::loadTokens(m_);
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<ImageRef>(
        TaskPriority::userInitiated,
        [engine, source, token, tokens]() -> ImageRef {
            // Checked once, before the costly search. A photo closed later than this still has its
            // search finished, and the result is dropped in the completion below.
            if (!tokens.isCurrent(token)) return nullptr;
            auto found = engine_calls::peopleMask(*engine, *source);
            if (!found) return nullptr;
            return engine_calls::refinedMask(*engine, *found, *source, 0.003);
        },
        [self, token](TaskResult<ImageRef> done) {
            // Must come before any setter: a late result would otherwise put the old photo's mask
            // on the new one, or clear the loading flag of the new photo's own search.
            if (!self || core_calls::loadToken(*self) != token) return;
            ImageRef mask = done.value.value_or(nullptr);
            core_calls::masksModel(*self).setPeopleLoading(false);
            core_calls::masksModel(*self).setPeopleMask(mask);
            // The mask is stored first, then the base is dropped and its generation raised, and
            // only then is a render requested, so that render starts from the new mask.
            core_calls::renderModel(*self).dropDisplayBase();
            core_calls::setBaseGeneration(*self, core_calls::baseGeneration(*self) + 1);
            if (!mask) {
                core_calls::masksModel(*self).setPeopleFailed(true);
                core_calls::showToast(*self, "Couldn't find anyone in this photo.");
            }
            core_calls::renderModel(*self).requestRender();
            // The view at actual size has a render of its own, which requestRender does not stand
            // in for here.
            if (core_calls::zoom(*self) == ZoomMode::actual) core_calls::renderModel(*self).requestZoomRender();
        });
}

void MasksModel::ensureDepth() {
    // This one flag does the work of the loading and failed flags of ensurePeople: it is set
    // before the task starts and stays set whatever the task finds.
    if (depthChecked()) return;
    auto url = core_calls::currentURL(m_);
    // Tested before the flag is set, so a call that comes before the proxy exists does not use up
    // the photo's one attempt.
    if (!url || !core_calls::proxy(m_)) return;
    setDepthChecked(true);
    auto engine = core_calls::engine(m_);
    const QUrl file = fileOnly(*url);
    // Depth is read from the file, not from the proxy's pixels; the worker gets only the proxy's
    // size.
    const Extent size = core_calls::proxy(m_)->extent();
    const LoadToken token = core_calls::loadToken(m_);
    const LoadTokens tokens = core_calls::loadTokens(m_);
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<ImageRef>(
        TaskPriority::userInitiated,
        [file, size, token, tokens]() -> ImageRef {
            if (!tokens.isCurrent(token)) return nullptr;
            auto found = engine_calls::depthMask(file, size);
            return found ? std::make_shared<const Image>(std::move(*found)) : nullptr;
        },
        [self, token](TaskResult<ImageRef> done) {
            if (!self || core_calls::loadToken(*self) != token) return;
            ImageRef mask = done.value.value_or(nullptr);
            core_calls::masksModel(*self).setDepthMask(mask);
            core_calls::renderModel(*self).dropDisplayBase();
            core_calls::setBaseGeneration(*self, core_calls::baseGeneration(*self) + 1);
            if (!mask) core_calls::showToast(*self, "This photo has no depth map (iPhone Portrait photos do).");
            core_calls::renderModel(*self).requestRender();
        });
}

void MasksModel::checkDepth() {
    if (depthChecked()) return;
    auto url = core_calls::currentURL(m_);
    if (!url || (core_calls::info(m_) && core_calls::info(m_)->isVideo)) return;
    // The file is asked on the calling thread. Without depth the photo is marked checked, so a
    // later ensureDepth returns without a message; with depth but no proxy yet, ensureDepth leaves
    // the flag unset and can be called again.
    if (engine_calls::hasDepth(fileOnly(*url))) ensureDepth();
    else setDepthChecked(true);
}

void MasksModel::ensureFaces() {
    // An empty list counts as an answer here: only a missing value means that no search has
    // finished, so no failed flag is needed.
    if (faceShapes() || findingFaces() || !core_calls::proxy(m_) || (core_calls::info(m_) && core_calls::info(m_)->isVideo)) return;
    setFindingFaces(true);
    auto engine = core_calls::engine(m_);
    ImageRef source = core_calls::proxy(m_);
    const LoadToken token = core_calls::loadToken(m_);
    const LoadTokens tokens = core_calls::loadTokens(m_);
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<std::vector<FaceShape>>(
        TaskPriority::userInitiated,
        [engine, source, token, tokens]() -> std::vector<FaceShape> {
            if (!tokens.isCurrent(token)) return {};
            // A search that could not run (the face model missing, which the vision layer has
            // said once on standard error) shows as no faces, as the Portrait section words it.
            return engine_calls::findFaces(*engine, *source).value_or(std::vector<FaceShape>{});
        },
        [self, token](TaskResult<std::vector<FaceShape>> done) {
            if (!self || core_calls::loadToken(*self) != token) return;
            core_calls::masksModel(*self).setFindingFaces(false);
            // A value is stored even when the task gave none; left unset, the next ensureFaces
            // would search again.
            core_calls::masksModel(*self).setFaceShapes(done.value.value_or(std::vector<FaceShape>{}));
            core_calls::renderModel(*self).requestRender();
        });
}

}  // namespace k58
