#include "platform/vision.h"

namespace k58::vision {

std::optional<DepthMap> readDepth(const std::filesystem::path&) { return std::nullopt; }

std::optional<Image> depthMask(const std::filesystem::path&, Extent) { return std::nullopt; }

}  // namespace k58::vision
