#pragma once
// Culling's face search: the vision layer's faces on a thumbnail, as culling measures them.
#include <vector>

#include <QImage>

#include "library/culler.h"

namespace k58 {

// The faces of an upright thumbnail: boxes normalised with the origin at the lower left, the
// eye outlines normalised to the box in the face's own upright frame (a tilted head's eyes are
// measured level), the capture quality when the landmarks were found. None when the face
// models are missing.
std::vector<FoundFace> cullFaces(const QImage& thumbnail);

}  // namespace k58
