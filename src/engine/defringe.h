#pragma once
// Defringe: purple and green fringes along high-contrast edges pulled to grey.
#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct StageContext;

// Purple (magenta and violet) and green pixels within a few pixels of an edge of more
// than one stop of contrast desaturated to their own luma; strengths 0…1 (more counts as
// 1). The input itself when neither is above 0.
Image defringe(const Image& image, double purple, double green);

// The render stage: on when either strength is above 0; never for video frames.
bool defringeActive(const EditSettings& settings);
Image defringeStage(const Image& image, const EditSettings& settings, const StageContext& context);

}  // namespace k58
