#pragma once
// Portrait retouching: soft masks drawn from the faces' outlines (face oval, features to keep,
// eyes, under eyes, teeth), and one per-pixel retouch of skin, eyes, under-eyes and teeth
// through them.
#include <mutex>
#include <optional>
#include <vector>

#include "edit/portrait_settings.h"
#include "platform/image.h"

namespace k58 {

struct EditSettings;

// Two images of three grey masks each: `a` = (face oval, features, 0), `b` = (under eyes,
// teeth, eyes).
struct PortraitMasks {
    Image a;
    Image b;
};

namespace Portrait {

// Masks for the faces at `size`, drawn on a canvas of at most 1200 px; none without faces or
// when the canvas is under 9 px on a side.
std::optional<PortraitMasks> masks(const std::vector<FaceShape>& faces, Extent size);
// The last masks drawn, for the whole program: one entry, by faces and size exactly. The lock
// is held only to look up and to store.
std::optional<PortraitMasks> cachedMasks(const std::vector<FaceShape>& faces, Extent size);
// The widest face's width in pixels of an image `width` wide.
double faceWidth(const std::vector<FaceShape>& faces, double width);
// The image retouched through masks in its own geometry; `faceWidth` sets the blur radii.
// Only where the masks are not zero is the retouch worked out (and its blurs too, grown by
// what they read, when they are exact kernels); elsewhere the colour is kept. A picture handed
// over whose buffer nothing else shares is retouched in that buffer.
Image retouched(Image image, const PortraitSettings& settings, const PortraitMasks& masks, double faceWidth);
// The same worked over every pixel: what retouched is held to.
Image retouchedWholeFrame(const Image& image, const PortraitSettings& settings, const PortraitMasks& masks,
                          double faceWidth);
// Whether any slider but texture is above 0.
bool active(const PortraitSettings& settings);

}  // namespace Portrait

}  // namespace k58
