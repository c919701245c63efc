// Learning a match from one camera to another, and removing matches.
#include "edit/photo_url.h"
#include "model/model_handle.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_current_url.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/snapshots_model.h"
#include "tools/camera_match_learning.h"

#include <QPointer>
#include <cstdio>

namespace k58 {

void MatchModel::learnCameraMatch(const std::vector<QUrl>& toMatch, const std::vector<QUrl>& reference) {
    // The lists are paired index by index, so they must be equally long. The flag set next turns
    // away a second run while one is in progress.
    if (toMatch.empty() || toMatch.size() != reference.size() || core_calls::snapshotsModel(m_).matchingCameras()) return;
    core_calls::snapshotsModel(m_).setMatchingCameras(true);
    std::vector<CameraMatchLearning::PhotoPair> pairs;
    for (std::size_t i = 0; i < toMatch.size(); ++i) pairs.emplace_back(fileOnly(toMatch[i]), fileOnly(reference[i]));
    // The result can arrive after the model has gone, so the completion goes through this handle
    // and tests it first.
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<CameraMatch>(
        TaskPriority::userInitiated,
        [engine = core_calls::engine(m_), pairs] {
            return CameraMatchLearning::learn(pairs, *engine, [](const QUrl& url) { return MatchModel::cameraName(url); });
        },
        [self](TaskResult<CameraMatch> done) {
            if (!self) return;
            // Cleared before any of the early returns below; otherwise a failed run would block
            // learning from then on.
            core_calls::snapshotsModel(*self).setMatchingCameras(false);
            if (!done.value) {
                core_calls::showToast(*self, done.error);
                return;
            }
            const CameraMatch& m = *done.value;
            // Two photos from one camera give nothing to match, so nothing is stored.
            if (m.camera == m.reference) {
                core_calls::showToast(*self, "Both photos are from " + m.camera + ". Pick a photo from your other camera.");
                return;
            }
            // The list and the last match are updated even when saving failed; only the closing
            // message differs.
            const bool saved = CameraMatchStore::put(m);
            core_calls::snapshotsModel(*self).setCameraMatchList(CameraMatchStore::all());
            core_calls::snapshotsModel(*self).setLastCameraMatch(m);
            // The match is applied only if the open photo comes from this camera and its edit
            // names no match yet, so an earlier choice is not replaced.
            if (const auto url = core_calls::currentURL(*self);
                url && cameraName(fileOnly(*url)) == m.camera && !core_calls::settings(*self).cameraMatch)
                core_calls::editModel(*self).apply([&m](EditSettings& s) { s.cameraMatch = m.camera; });
            if (!saved) {
                core_calls::showToast(*self, "Couldn't save the match of " + m.camera + "; it applies until K-58 quits");
                return;
            }
            char text[64];
            // One decimal each: errors of 6.24 and 1.88 read "6.2 → 1.9". The size argument keeps
            // longer text within the buffer.
            std::snprintf(text, sizeof text, " (difference %.1f \u2192 %.1f)", m.errorBefore, m.errorAfter);
            core_calls::showToast(*self, m.camera + " now matches " + m.reference + text);
        },
        "Couldn't learn the camera match.");
}

void MatchModel::removeCameraMatch(const std::string& camera) {
    CameraMatchStore::remove(camera);
    core_calls::snapshotsModel(m_).setCameraMatchList(CameraMatchStore::all());
    // Only the open photo's edit is cleared of the name; other stored edits are not touched here.
    if (core_calls::settings(m_).cameraMatch == camera) core_calls::editModel(m_).apply([](EditSettings& s) { s.cameraMatch.reset(); });
    // Reset whether or not the open edit used this match.
    core_calls::setCubeKey(m_, std::nullopt);
}

// Looks up by the camera of the open photo, not by the edit's cameraMatch field, so a match is
// returned even when the edit does not apply it.
std::optional<CameraMatch> MatchModel::currentCameraMatch() const {
    const auto url = core_calls::currentURL(m_);
    if (!url) return std::nullopt;
    const std::string name = cameraName(fileOnly(*url));
    for (const CameraMatch& m : CameraMatchStore::all())
        if (m.camera == name) return m;
    return std::nullopt;
}

}  // namespace k58
