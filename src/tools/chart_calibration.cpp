/*
 * Takes a chart photo through the default render to a reading of its patches, and packs a finished
 * calibration as a CameraMatch. Failures along the way to a reading come back as an empty
 * optional.
 */
#include "tools/chart_calibration.h"

#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/source_info.h"
#include "platform/filters.h"

#include <algorithm>

namespace k58::ChartCalibration {

std::optional<Image> defaultRender(const QUrl& photo, const Engine& engine) {
    try {
        const SourceInfo info = SourceInfo::read(photo);
        const EditSettings edit;
        const DecodeKey key = edit.decodeKey(info.isRAW);
        Image decoded = Decoding::decode(photo, 1600, key, 0);
        ProcessOptions options;
        return engine.process(std::move(decoded), edit, engine.cubes(edit, nullptr, nullptr), info,
                              info.isRAW ? std::optional(key) : std::nullopt, options);
    } catch (const std::exception&) {
        // Anything thrown as a std::exception while reading, decoding or rendering ends here, so
        // readChart has a single test for an unusable photo.
        return std::nullopt;
    }
}

std::optional<ColorChecker::Reading> readChart(const QUrl& photo, const std::optional<std::vector<PointF>>& corners,
                                               const Engine& engine) {
    const auto rendered = defaultRender(photo, engine);
    if (!rendered || rendered->empty()) return std::nullopt;
    if (!corners) return ColorChecker::find(*rendered);
    if (corners->size() != 4) return std::nullopt;
    // The corners are normalised, so they still fit after the resize; the sampling radius follows
    // the scaled width.
    const Image scaled = resampleLanczos(*rendered, fitLongEdge(rendered->extent(), 1400));
    return ColorChecker::fromCorners(*corners, ColorChecker::pixels(scaled));
}

CameraMatch cameraMatchOf(const ColorChecker::Calibration& calibration, const std::string& camera) {
    CameraMatch m;
    m.camera = camera;
    m.reference = "ColorChecker";
    // Must equal the side of the cube that ColorChecker::calibrate builds: 33 · 33 · 33 · 4 =
    // 143748 floats.
    m.n = 33;
    m.cube = std::make_shared<const std::vector<float>>(calibration.cube);
    m.errorBefore = calibration.before;
    m.errorAfter = calibration.after;
    m.pairs = 1;
    m.created = std::chrono::system_clock::now();
    return m;
}

}  // namespace k58::ChartCalibration
