// The subject and sky masks an edit needs, computed once per photo on demand, off the
// main thread, and published only while the photo they were made for is still open.
#include "model/model_state.h"
#include "model/render_model.h"
#include "model/masks_model.h"
#include "model/snapshots_model.h"

#include "model/engine_calls.h"

namespace k58 {

namespace {

struct SubjectResult {
    ImageRef mask;
    std::vector<ImageRef> instances;
};

}  // namespace

void MasksModel::ensureMask() {
    if (subjectMask() || maskLoading() || maskFailed() || !m_.proxy()) return;
    setMaskLoading(true);
    auto engine = m_.engine();
    ImageRef source = m_.proxy();
    LoadToken token = m_.loadToken();
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<SubjectResult>(
        TaskPriority::userInitiated,
        [engine, source] {
            SubjectResult result;
            // Beside the window's renders, at the background's priority: a look clicked while
            // the search runs keeps the cores.
            engine_calls::inBackground([&] {
                auto found = engine_calls::subjectMasks(*engine, *source);
                if (!found) return;
                for (auto& instance : found->second) result.instances.push_back(std::make_shared<const Image>(instance));
                result.mask = engine_calls::refinedMask(*engine, found->first, *source, 0.005);  // the instances go out either way
            });
            return result;
        },
        [self, token](TaskResult<SubjectResult> done) {
            if (!self || self->loadToken() != token) return;
            SubjectResult result = done.value.value_or(SubjectResult{});
            self->masksModel().setMaskLoading(false);
            self->masksModel().setSubjectMask(result.mask);
            self->masksModel().setSubjectInstances(result.instances);
            self->renderModel().dropDisplayBase();
            if (result.mask) {
                if (!self->snapshotsModel().snapshots().empty()) {
                    self->snapshotsModel().setSnapshotThumbs({});
                    self->snapshotsModel().refreshSnapshotThumbs();
                }
            } else {
                self->masksModel().setMaskFailed(true);
                self->showToast("Couldn't find a clear subject in this photo.");
            }
            // A render under way of an edit the subject does not change (a look without
            // protected halation, say) is let finish: stopped, its work was thrown away for the
            // same picture. The next render takes the new base.
            const EditSettings shown = self->renderModel().renderSettings();
            self->renderModel().requestRender(shown.needsMask() || shown.needsInstances());
            if (self->zoom() == ZoomMode::actual) self->renderModel().requestZoomRender();
        });
}

void MasksModel::ensureSky() {
    if (skyMask() || skyLoading() || skyFailed() || !m_.proxy()) return;
    setSkyLoading(true);
    auto engine = m_.engine();
    ImageRef source = m_.proxy();
    LoadToken token = m_.loadToken();
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<ImageRef>(
        TaskPriority::userInitiated,
        [engine, source]() -> ImageRef {
            auto found = engine_calls::skyMask(*engine, *source);
            if (!found) return nullptr;
            Image guide = engine_calls::scaled(*engine, *source, 1024);
            return engine_calls::refinedMask(*engine, *found, guide, 0.012);
        },
        [self, token](TaskResult<ImageRef> done) {
            if (!self || self->loadToken() != token) return;
            ImageRef mask = done.value.value_or(nullptr);
            self->masksModel().setSkyLoading(false);
            self->masksModel().setSkyMask(mask);
            self->renderModel().dropDisplayBase();
            if (!mask) {
                self->masksModel().setSkyFailed(true);
                self->showToast("Couldn't find any sky in this photo.");
            }
            self->renderModel().requestRender();
            if (self->zoom() == ZoomMode::actual) self->renderModel().requestZoomRender();
        });
}

}  // namespace k58
