#include "engine/face_finder.h"

namespace k58 {

namespace {

// The vision layer's points run y down from the top; face shapes run y up from the bottom.
Point flipped(const vision::VisionPoint& p) { return {p.x, 1.0 - p.y}; }

std::vector<Point> flipped(const std::vector<vision::VisionPoint>& points) {
    std::vector<Point> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back(flipped(p));
    return out;
}

}  // namespace

FaceShape faceShape(const vision::Face& face) {
    FaceShape shape;
    shape.box = {{face.box.x, 1.0 - (face.box.y + face.box.height)}, {face.box.width, face.box.height}};
    shape.leftEye = flipped(face.leftEye);
    shape.rightEye = flipped(face.rightEye);
    shape.leftBrow = flipped(face.leftBrow);
    shape.rightBrow = flipped(face.rightBrow);
    shape.outerLips = flipped(face.outerLips);
    shape.innerLips = flipped(face.innerLips);
    shape.nose = flipped(face.nose);
    return shape;
}

std::vector<FaceShape> faceShapes(const std::vector<vision::Face>& faces) {
    std::vector<FaceShape> out;
    for (const auto& f : faces)
        if (f.box.width > 0.02) out.push_back(faceShape(f));
    return out;
}

std::optional<std::vector<FaceShape>> FaceFinder::find(const Image& image) {
    const auto faces = vision::findFaces(image);
    if (!faces) return std::nullopt;
    return faceShapes(*faces);
}

}  // namespace k58
