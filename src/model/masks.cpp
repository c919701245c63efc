// The subject and sky masks an edit needs, computed once per photo on demand, off the
// main thread, and published only while the photo they were made for is still open.
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_zoom.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/render_model.h"
#include "model/masks_model.h"
#include "model/snapshots_calls.h"

#include "model/engine_calls.h"

namespace k58 {

namespace {

struct SubjectResult {
    ImageRef mask;
    std::vector<ImageRef> instances;
};

}  // namespace

void MasksModel::ensureMask() {
    if (subjectMask() || maskLoading() || maskFailed() || !core_calls::proxy(m_)) return;
    setMaskLoading(true);
    auto engine = core_calls::engine(m_);
    ImageRef source = core_calls::proxy(m_);
    LoadToken token = core_calls::loadToken(m_);
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<SubjectResult>(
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
            if (!self || core_calls::loadToken(*self) != token) return;
            SubjectResult result = done.value.value_or(SubjectResult{});
            core_calls::masksModel(*self).setMaskLoading(false);
            core_calls::masksModel(*self).setSubjectMask(result.mask);
            core_calls::masksModel(*self).setSubjectInstances(result.instances);
            core_calls::renderModel(*self).dropDisplayBase();
            if (result.mask) {
                snapshots_calls::redrawSnapshotThumbs(*self);
            } else {
                core_calls::masksModel(*self).setMaskFailed(true);
                core_calls::showToast(*self, "Couldn't find a clear subject in this photo.");
            }
            // A render under way of an edit the subject does not change (a look without
            // protected halation, say) is let finish: stopped, its work was thrown away for the
            // same picture. The next render takes the new base.
            const EditSettings shown = core_calls::renderModel(*self).renderSettings();
            core_calls::renderModel(*self).requestRender(shown.needsMask() || shown.needsInstances());
            if (core_calls::zoom(*self) == ZoomMode::actual) core_calls::renderModel(*self).requestZoomRender();
        });
}

void MasksModel::ensureSky() {
    if (skyMask() || skyLoading() || skyFailed() || !core_calls::proxy(m_)) return;
    setSkyLoading(true);
    auto engine = core_calls::engine(m_);
    ImageRef source = core_calls::proxy(m_);
    LoadToken token = core_calls::loadToken(m_);
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<ImageRef>(
        TaskPriority::userInitiated,
        [engine, source]() -> ImageRef {
            auto found = engine_calls::skyMask(*engine, *source);
            if (!found) return nullptr;
            Image guide = engine_calls::scaled(*engine, *source, 1024);
            return engine_calls::refinedMask(*engine, *found, guide, 0.012);
        },
        [self, token](TaskResult<ImageRef> done) {
            if (!self || core_calls::loadToken(*self) != token) return;
            ImageRef mask = done.value.value_or(nullptr);
            core_calls::masksModel(*self).setSkyLoading(false);
            core_calls::masksModel(*self).setSkyMask(mask);
            core_calls::renderModel(*self).dropDisplayBase();
            if (!mask) {
                core_calls::masksModel(*self).setSkyFailed(true);
                core_calls::showToast(*self, "Couldn't find any sky in this photo.");
            }
            core_calls::renderModel(*self).requestRender();
            if (core_calls::zoom(*self) == ZoomMode::actual) core_calls::renderModel(*self).requestZoomRender();
        });
}

}  // namespace k58
