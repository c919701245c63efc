/*
 * Renders both photos of a pair through the same default-edit pipeline, collects the image pairs
 * for the calibration and wraps the resulting cube as a CameraMatch. The renders must not differ
 * in settings, because the fit would take such a difference for one between the cameras.
 */
#include "tools/camera_match_learning.h"

#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/film_calibration.h"
#include "engine/source_info.h"
#include "platform/error.h"

namespace k58::CameraMatchLearning {

Image neutralRender(const QUrl& url, const Engine& engine) {
    const SourceInfo info = SourceInfo::read(url);
    const EditSettings edit;
    const DecodeKey key = edit.decodeKey(info.isRAW);
    Image decoded = Decoding::decode(url, 1600, key, 0);
    ProcessOptions options;
    // The decoded picture is moved into the engine and must not be used afterwards; the decode key
    // goes along for raw files only.
    auto out = engine.process(std::move(decoded), edit, engine.cubes(edit, nullptr, nullptr), info,
                              info.isRAW ? std::optional(key) : std::nullopt, options);
    if (!out) throw QuillfernError("K-58 can't open \u201C" + url.fileName().toStdString() + "\u201D.");
    return std::move(*out);
}

CameraMatch fromFit(const FilmCalibration::Result& fit, std::string camera, std::string reference,
                    std::int64_t pairs) {
    CameraMatch m;
    m.camera = std::move(camera);
    m.reference = std::move(reference);
    m.n = 33;
    m.cube = std::make_shared<const std::vector<float>>(fit.cube);
    m.errorBefore = fit.errorBefore;
    m.errorAfter = fit.errorAfter;
    m.pairs = pairs;
    m.created = std::chrono::system_clock::now();
    return m;
}

CameraMatch learn(const std::vector<PhotoPair>& pairs, const Engine& engine,
                  const std::function<std::string(const QUrl&)>& cameraName) {
    std::vector<std::pair<Image, Image>> images;
    // All renders stay in memory until the fit, two pictures of 1600 pixels per pair.
    for (const auto& [toMatch, reference] : pairs) {
        Image a = neutralRender(toMatch, engine);
        Image b = neutralRender(reference, engine);
        images.emplace_back(std::move(a), std::move(b));
    }
    const FilmCalibration::Result fit = FilmCalibration::calibrateCamera(images);
    // The names come from the first pair alone, so front() needs at least one pair; later pairs
    // add pixels and the count.
    return fromFit(fit, cameraName(pairs.front().first), cameraName(pairs.front().second),
                   std::int64_t(pairs.size()));
}

}  // namespace k58::CameraMatchLearning
