#include "platform/vision.h"

namespace k58::vision {

std::optional<SubjectInstances> subjectInstances(const Image&) { return std::nullopt; }

}  // namespace k58::vision
