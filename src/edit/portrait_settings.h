#pragma once
// Portrait retouching amounts of an edit, and the outline of one detected face.
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "edit/sub_records.h"

namespace k58 {

// All amounts 0...100. Retouching is active when smoothing, eyes, underEyes or teeth is above
// 0; texture alone changes nothing.
struct PortraitSettings {
    double smoothing = 0;
    double texture = 70;  // share of fine skin texture put back on smoothed skin
    double eyes = 0;
    double underEyes = 0;
    double teeth = 0;

    friend bool operator==(const PortraitSettings&, const PortraitSettings&) = default;
};

// Reading is tolerant per key: a missing, null or non-number value takes that field's default.
// Only a value that is not an object fails.
nlohmann::json toJson(const PortraitSettings&);
PortraitSettings fromJson(const nlohmann::json&, PortraitSettings*);

// One face as the detector reports it: coordinates normalised to the image, origin at the
// bottom left, y upwards. An outline is empty when the detector gave none.
struct FaceShape {
    Rect box;
    std::vector<Point> leftEye;
    std::vector<Point> rightEye;
    std::vector<Point> leftBrow;
    std::vector<Point> rightBrow;
    std::vector<Point> outerLips;
    std::vector<Point> innerLips;
    std::vector<Point> nose;

    friend bool operator==(const FaceShape&, const FaceShape&) = default;
};

}  // namespace k58
