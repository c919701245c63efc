// Learning a match from one camera to another, and removing matches.
#include "edit/photo_url.h"
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/snapshots_model.h"
#include "tools/camera_match_learning.h"

#include <QPointer>
#include <cstdio>

namespace k58 {

void MatchModel::learnCameraMatch(const std::vector<QUrl>& toMatch, const std::vector<QUrl>& reference) {
    if (toMatch.empty() || toMatch.size() != reference.size() || m_.snapshotsModel().matchingCameras()) return;
    m_.snapshotsModel().setMatchingCameras(true);
    std::vector<CameraMatchLearning::PhotoPair> pairs;
    for (std::size_t i = 0; i < toMatch.size(); ++i) pairs.emplace_back(fileOnly(toMatch[i]), fileOnly(reference[i]));
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<CameraMatch>(
        TaskPriority::userInitiated,
        [engine = m_.engine(), pairs] {
            return CameraMatchLearning::learn(pairs, *engine, [](const QUrl& url) { return MatchModel::cameraName(url); });
        },
        [self](TaskResult<CameraMatch> done) {
            if (!self) return;
            self->snapshotsModel().setMatchingCameras(false);
            if (!done.value) {
                self->showToast(done.error);
                return;
            }
            const CameraMatch& m = *done.value;
            if (m.camera == m.reference) {
                self->showToast("Both photos are from " + m.camera + ". Pick a photo from your other camera.");
                return;
            }
            const bool saved = CameraMatchStore::put(m);
            self->snapshotsModel().setCameraMatchList(CameraMatchStore::all());
            self->snapshotsModel().setLastCameraMatch(m);
            if (const auto url = self->currentURL();
                url && cameraName(fileOnly(*url)) == m.camera && !self->settings().cameraMatch)
                self->editModel().apply([&m](EditSettings& s) { s.cameraMatch = m.camera; });
            if (!saved) {
                self->showToast("Couldn't save the match of " + m.camera + "; it applies until K-58 quits");
                return;
            }
            char text[64];
            std::snprintf(text, sizeof text, " (difference %.1f \u2192 %.1f)", m.errorBefore, m.errorAfter);
            self->showToast(m.camera + " now matches " + m.reference + text);
        },
        "Couldn't learn the camera match.");
}

void MatchModel::removeCameraMatch(const std::string& camera) {
    CameraMatchStore::remove(camera);
    m_.snapshotsModel().setCameraMatchList(CameraMatchStore::all());
    if (m_.settings().cameraMatch == camera) m_.editModel().apply([](EditSettings& s) { s.cameraMatch.reset(); });
    m_.setCubeKey(std::nullopt);
}

std::optional<CameraMatch> MatchModel::currentCameraMatch() const {
    const auto url = m_.currentURL();
    if (!url) return std::nullopt;
    const std::string name = cameraName(fileOnly(*url));
    for (const CameraMatch& m : CameraMatchStore::all())
        if (m.camera == name) return m;
    return std::nullopt;
}

}  // namespace k58
