#pragma once
// Culling's face search: the vision layer's faces on a thumbnail, as culling measures them.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "library/culler.h"
#include "library/search_analysis.h"

namespace k58 {

// The faces of an upright thumbnail: boxes normalised with the origin at the lower left, the
// eye outlines normalised to the box in the face's own upright frame (a tilted head's eyes are
// measured level), the capture quality when the landmarks were found. None when the face
// models are missing.
std::vector<FoundFace> cullFaces(const QImage& thumbnail);
// The same faces as search keeps them: boxes, eyes and mouth, without the landmark model's
// outlines and quality (search reads neither).
std::vector<FoundFace> searchFaces(const QImage& thumbnail);

// The print search gives a face found in `picture` (`crop` its square cut): the face network's,
// read around the face with its eyes aligned, when that model is present; otherwise the
// classical pattern print of the crop.
std::optional<FacePrint> searchFacePrint(const QImage& picture, const FoundFace& face, const QRect& crop);
// The kind of print searchFacePrint makes in this build.
PrintKind searchFacePrintKind();
// The object detector's labels of a thumbnail (COCO names, confidences 0…1) for search; none
// when the detector model is missing.
std::vector<std::pair<std::string, float>> searchLabels(const QImage& thumbnail);

}  // namespace k58
