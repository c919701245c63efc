// Calibrating the open photo's camera from a photographed colour chart.
#include "edit/photo_url.h"
#include "model/model_handle.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_current_url.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/snapshots_calls.h"
#include "tools/chart_calibration.h"

#include <QPointer>
#include <cstdio>

namespace k58 {

void MatchModel::readChart(std::optional<std::vector<PointF>> corners,
                         std::function<void(std::optional<ColorChecker::Reading>)> done) {
    const auto url = core_calls::currentURL(m_);
    if (!url) {
        core_calls::scheduler(m_).post([done] { done(std::nullopt); });
        return;
    }
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<std::optional<ColorChecker::Reading>>(
        TaskPriority::userInitiated,
        [engine = core_calls::engine(m_), photo = *url, corners] { return ChartCalibration::readChart(photo, corners, *engine); },
        [self, photo = *url, done](TaskResult<std::optional<ColorChecker::Reading>> result) {
            // A reading of a photo that is no longer open belongs to no one.
            if (!self || core_calls::currentURL(*self) != photo) return done(std::nullopt);
            done(result.value ? std::move(*result.value) : std::nullopt);
        });
}

void MatchModel::saveChartCalibration(const ColorChecker::Calibration& calibration) {
    const auto url = core_calls::currentURL(m_);
    if (!url) return;
    const std::string name = cameraName(fileOnly(*url));
    const bool saved = CameraMatchStore::put(ChartCalibration::cameraMatchOf(calibration, name));
    snapshots_calls::setCameraMatchList(m_, CameraMatchStore::all());
    core_calls::setCubeKey(m_, std::nullopt);
    core_calls::editModel(m_).apply([&name](EditSettings& s) { s.cameraMatch = name; });
    if (!saved) {
        // The match works for this run, but would be gone at the next: say so rather than
        // report a calibration kept.
        core_calls::showToast(m_, "Couldn't save the calibration of " + name + "; it applies until K-58 quits");
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, " is calibrated to the chart (%.1f \u2192 %.1f)", calibration.before,
                  calibration.after);
    core_calls::showToast(m_, name + text);
}

}  // namespace k58
