#pragma once
// Calibrating a camera from a photo of the colour chart: the photo as the default edit
// renders it, the chart read from it, and the camera match the calibration becomes.
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "colour/camera_match.h"
#include "tools/color_checker.h"

namespace k58 {

class Engine;

namespace ChartCalibration {

// The photo decoded at 1600 pixels and rendered with the default edit; none when it cannot
// be decoded.
std::optional<Image> defaultRender(const QUrl& photo, const Engine& engine);
// The chart of the photo: found without help, or read from four clicked corner patches
// (normalised, y up). None when the photo cannot be read or no chart is read.
std::optional<ColorChecker::Reading> readChart(const QUrl& photo, const std::optional<std::vector<PointF>>& corners,
                                               const Engine& engine);
// The camera match a calibration makes for the named camera, against "ColorChecker".
CameraMatch cameraMatchOf(const ColorChecker::Calibration& calibration, const std::string& camera);

}  // namespace ChartCalibration
}  // namespace k58
