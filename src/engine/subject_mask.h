#pragma once
// The subject of a photo found by its pixels. There is no segmentation network here: the
// subject is what stands out in colour from the photo's borders, weighted towards the middle
// of the frame, so it finds an object on a plain or quiet background and nothing in an even
// texture.
#include <optional>
#include <vector>

#include "platform/image.h"

namespace k58 {

struct SubjectMasks {
    Image all;                   // every subject together, grey (white = subject)
    std::vector<Image> instances;  // one per separate subject, largest first
};

// The subjects of the photo, worked out on a small copy and returned at the photo's size;
// none when nothing stands out clearly.
std::optional<SubjectMasks> subjectMasks(const Image& image);

}  // namespace k58
