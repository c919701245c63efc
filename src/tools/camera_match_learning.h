#pragma once
// Learning a camera match from pairs of photos of the same scenes: the photos of the camera
// to match and of the main camera rendered alike, lined up, and a colour cube fitted from
// one to the other.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QUrl>

#include "colour/camera_match.h"

namespace k58 {

class Engine;
class Image;
namespace FilmCalibration {
struct Result;
}

namespace CameraMatchLearning {

// A photo as matches are learnt from it: the default edit's render at 1600 pixels. Throws
// QuillfernError (or the decoder's error) when it cannot be decoded.
Image neutralRender(const QUrl& url, const Engine& engine);

// The match a fit makes, created now.
CameraMatch fromFit(const FilmCalibration::Result& fit, std::string camera, std::string reference,
                    std::int64_t pairs);

// (photo of the camera to match, photo of the main camera)
using PhotoPair = std::pair<QUrl, QUrl>;

// The match of the first pair's camera to the first pair's reference camera, named by
// `cameraName`. Throws QuillfernError with the engine's sentence when a photo cannot be
// decoded, or the calibration's when the pairs give too few colours; stores nothing.
CameraMatch learn(const std::vector<PhotoPair>& pairs, const Engine& engine,
                  const std::function<std::string(const QUrl&)>& cameraName);

}  // namespace CameraMatchLearning
}  // namespace k58
