// Calibrating the open photo's camera from a photographed colour chart.
#include "edit/photo_url.h"
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/snapshots_model.h"
#include "tools/chart_calibration.h"

#include <QPointer>
#include <cstdio>

namespace k58 {

void MatchModel::readChart(std::optional<std::vector<PointF>> corners,
                         std::function<void(std::optional<ColorChecker::Reading>)> done) {
    const auto url = m_.currentURL();
    if (!url) {
        m_.scheduler().post([done] { done(std::nullopt); });
        return;
    }
    QPointer<ModelState> self(&m_);
    m_.scheduler().run<std::optional<ColorChecker::Reading>>(
        TaskPriority::userInitiated,
        [engine = m_.engine(), photo = *url, corners] { return ChartCalibration::readChart(photo, corners, *engine); },
        [self, photo = *url, done](TaskResult<std::optional<ColorChecker::Reading>> result) {
            // A reading of a photo that is no longer open belongs to no one.
            if (!self || self->currentURL() != photo) return done(std::nullopt);
            done(result.value ? std::move(*result.value) : std::nullopt);
        });
}

void MatchModel::saveChartCalibration(const ColorChecker::Calibration& calibration) {
    const auto url = m_.currentURL();
    if (!url) return;
    const std::string name = cameraName(fileOnly(*url));
    const bool saved = CameraMatchStore::put(ChartCalibration::cameraMatchOf(calibration, name));
    m_.snapshotsModel().setCameraMatchList(CameraMatchStore::all());
    m_.setCubeKey(std::nullopt);
    m_.editModel().apply([&name](EditSettings& s) { s.cameraMatch = name; });
    if (!saved) {
        // The match works for this run, but would be gone at the next: say so rather than
        // report a calibration kept.
        m_.showToast("Couldn't save the calibration of " + name + "; it applies until K-58 quits");
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, " is calibrated to the chart (%.1f \u2192 %.1f)", calibration.before,
                  calibration.after);
    m_.showToast(name + text);
}

}  // namespace k58
