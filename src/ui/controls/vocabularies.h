#pragma once
// Small vocabularies of the photo views and panels: the titles of the surround and the mat,
// the brush-size scale and the camera label of the file details line.
#include <string>
#include <string_view>

#include "model/model_types.h"

namespace k58 {

std::string_view surroundTitle(Surround surround);
std::string_view matTitle(PhotoMat mat);

// The exponential scale between a brush slider's position (0…100) and a brush size in
// percent of the photo's long edge (0.1…30).
struct BrushScale {
    static constexpr double lo = 0.1;
    static constexpr double hi = 30;
    static double size(double position);
    static std::string label(double position);
    // The slider position that shows a size (the inverse of size()).
    static double position(double size);
};

// "Film scan · " in front of a camera line that names a film scanner or scanning program.
std::string cameraLabel(const std::string& camera);

}  // namespace k58
