#include "platform/vision.h"

#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/log.h"

namespace k58::vision {

namespace {

// One line per missing model and process: a finder runs for every photo.
void reportMissing(Model model) {
    static std::mutex lock;
    static std::set<Model> told;
    std::lock_guard guard(lock);
    if (told.insert(model).second)
        logLine("model " + modelFileName(model) + " is missing from " + modelFolder().string() +
                "; run scripts/setup-deps and build again");
}

}  // namespace

std::string modelFileName(Model model) {
    switch (model) {
    case Model::faceDetector: return "face_detection_front_128.onnx";
    case Model::faceMesh: return "facemesh.onnx";
    case Model::selfie: return "selfie_segmentation.onnx";
    }
    return {};
}

std::filesystem::path modelFolder() {
    if (const char* env = std::getenv("K58_MODELS"); env && *env) return env;
    return {};
}

bool modelAvailable(Model model) {
    const auto path = modelFolder() / modelFileName(model);
    std::error_code ec;
    return !modelFolder().empty() && std::filesystem::is_regular_file(path, ec);
}

std::optional<std::vector<Face>> findFaces(const Image& image) {
    if (image.empty()) return std::nullopt;
    reportMissing(Model::faceDetector);
    return std::nullopt;
}

std::optional<Image> peopleMask(const Image& image, const std::vector<Face>* faces) {
    if (image.empty() || (faces && faces->empty())) return std::nullopt;
    reportMissing(Model::selfie);
    return std::nullopt;
}

std::optional<SubjectInstances> subjectInstances(const Image&) { return std::nullopt; }

std::optional<DepthMap> readDepth(const std::filesystem::path&) { return std::nullopt; }

std::optional<Image> depthMask(const std::filesystem::path&, Extent) { return std::nullopt; }

}  // namespace k58::vision
