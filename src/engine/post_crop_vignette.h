#pragma once
// The post-crop vignette: darkening or lightening towards the edges of the framed
// picture, shaped by midpoint, roundness and feather.
#include "edit/sub_records.h"
#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct StageContext;

// The vignette of the edit's post-crop settings over `frame` (pixels, origin top left):
// amount −100 darkens the far corners by three stops, 100 blends them 80 % towards white.
// The input itself when the amount is 0 or the frame is a pixel or less wide or high.
Image postVignette(const Image& image, const EditSettings& settings, const Rect& frame);

// The frame the vignette is shaped to: the picture itself once the crop has been applied,
// otherwise (the crop tool open) the crop rectangle inside the uncropped frame.
Rect postVignetteFrame(const EditSettings& settings, const StageContext& context, Extent current);

// The render stage (which runs only with the crop or the film effects of a render).
bool postCropVignetteActive(const EditSettings& settings);
Image postCropVignetteStage(const Image& image, const EditSettings& settings, const StageContext& context);

}  // namespace k58
