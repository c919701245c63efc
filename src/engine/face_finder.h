#pragma once
// Finding the faces of a photo for portrait retouching: the vision layer's faces as face
// shapes, normalised to the image with the origin at the bottom left and y upwards.
#include <vector>

#include "edit/portrait_settings.h"
#include "platform/image.h"
#include "platform/vision.h"

namespace k58 {

struct FaceFinder {
    // The faces of the image, searched at most 1600 px long; none when there are none or
    // the face models are missing. Faces 2 % of the width or narrower are left out. Slow: for
    // a worker.
    static std::vector<FaceShape> find(const Image& image);
};

// A face of the vision layer (origin at the top left, y down) as a face shape.
FaceShape faceShape(const vision::Face& face);
// The vision layer's faces wider than 2 % of the image as face shapes, in order.
std::vector<FaceShape> faceShapes(const std::vector<vision::Face>& faces);

}  // namespace k58
