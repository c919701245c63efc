// The found masks of mask layers (people, depth, subject instances) and the faces of the
// portrait sliders: each computed at most once per opened photo, in the background, only when
// the edit needs it, and applied only while the photo it was made for is still open. Work
// whose photo was closed before it started is skipped, so quick switching does not pile up.
#include "model/model_state.h"
#include "model/render_model.h"
#include "model/masks_model.h"

#include "edit/photo_url.h"
#include "engine/engine.h"
#include "model/engine_calls.h"

namespace k58 {

AuxMasks MasksModel::auxMasks() const {
    AuxMasks aux;
    if (peopleMask()) aux.people = *peopleMask();
    for (const ImageRef& m : subjectInstances())
        if (m) aux.instances.push_back(*m);
    if (depthMask()) aux.depth = *depthMask();
    aux.faces = faceShapes().value_or(std::vector<FaceShape>{});
    return aux;
}

void MasksModel::ensureLayerMasks() {
    ++m_.requestLog().layerMasks;
    if (m_.info() && m_.info()->isVideo) return;
    if (!m_.proxy()) return;
    const EditSettings& s = m_.settings();
    if (s.needsInstances() && subjectInstances().empty() && !subjectMask()) ensureMask();
    if (s.needsPeople()) ensurePeople();
    if (s.needsDepth()) ensureDepth();
}

void MasksModel::ensurePeople() {
    if (peopleMask() || peopleLoading() || peopleFailed() || !m_.proxy()) return;
    setPeopleLoading(true);
    auto engine = m_.engine();
    ImageRef source = m_.proxy();
    const LoadToken token = m_.loadToken();
    const LoadTokens tokens = m_.loadTokens();
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<ImageRef>(
        TaskPriority::userInitiated,
        [engine, source, token, tokens]() -> ImageRef {
            if (!tokens.isCurrent(token)) return nullptr;
            auto found = engine_calls::peopleMask(*engine, *source);
            if (!found) return nullptr;
            return engine_calls::refinedMask(*engine, *found, *source, 0.003);
        },
        [self, token](TaskResult<ImageRef> done) {
            if (!self || self->loadToken() != token) return;
            ImageRef mask = done.value.value_or(nullptr);
            self->masksModel().setPeopleLoading(false);
            self->masksModel().setPeopleMask(mask);
            self->renderModel().dropDisplayBase();
            self->setBaseGeneration(self->baseGeneration() + 1);
            if (!mask) {
                self->masksModel().setPeopleFailed(true);
                self->showToast("Couldn't find anyone in this photo.");
            }
            self->renderModel().requestRender();
            if (self->zoom() == ZoomMode::actual) self->renderModel().requestZoomRender();
        });
}

void MasksModel::ensureDepth() {
    if (depthChecked()) return;
    auto url = m_.currentURL();
    if (!url || !m_.proxy()) return;
    setDepthChecked(true);
    auto engine = m_.engine();
    const QUrl file = fileOnly(*url);
    const Extent size = m_.proxy()->extent();
    const LoadToken token = m_.loadToken();
    const LoadTokens tokens = m_.loadTokens();
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<ImageRef>(
        TaskPriority::userInitiated,
        [file, size, token, tokens]() -> ImageRef {
            if (!tokens.isCurrent(token)) return nullptr;
            auto found = engine_calls::depthMask(file, size);
            return found ? std::make_shared<const Image>(std::move(*found)) : nullptr;
        },
        [self, token](TaskResult<ImageRef> done) {
            if (!self || self->loadToken() != token) return;
            ImageRef mask = done.value.value_or(nullptr);
            self->masksModel().setDepthMask(mask);
            self->renderModel().dropDisplayBase();
            self->setBaseGeneration(self->baseGeneration() + 1);
            if (!mask) self->showToast("This photo has no depth map (iPhone Portrait photos do).");
            self->renderModel().requestRender();
        });
}

void MasksModel::checkDepth() {
    if (depthChecked()) return;
    auto url = m_.currentURL();
    if (!url || (m_.info() && m_.info()->isVideo)) return;
    if (engine_calls::hasDepth(fileOnly(*url))) ensureDepth();
    else setDepthChecked(true);
}

void MasksModel::ensureFaces() {
    if (faceShapes() || findingFaces() || !m_.proxy() || (m_.info() && m_.info()->isVideo)) return;
    setFindingFaces(true);
    auto engine = m_.engine();
    ImageRef source = m_.proxy();
    const LoadToken token = m_.loadToken();
    const LoadTokens tokens = m_.loadTokens();
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<std::vector<FaceShape>>(
        TaskPriority::userInitiated,
        [engine, source, token, tokens]() -> std::vector<FaceShape> {
            if (!tokens.isCurrent(token)) return {};
            // A search that could not run (the face model missing, which the vision layer has
            // said once on standard error) shows as no faces, as the Portrait section words it.
            return engine_calls::findFaces(*engine, *source).value_or(std::vector<FaceShape>{});
        },
        [self, token](TaskResult<std::vector<FaceShape>> done) {
            if (!self || self->loadToken() != token) return;
            self->masksModel().setFindingFaces(false);
            self->masksModel().setFaceShapes(done.value.value_or(std::vector<FaceShape>{}));
            self->renderModel().requestRender();
        });
}

}  // namespace k58
