#pragma once
// The local brush: its strokes drawn into a feathered grey mask of the photo (white inside),
// the engine's one remembered mask, and the brush's adjustment blended in through it.
#include <mutex>
#include <optional>

#include "edit/sub_records.h"
#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct StageContext;

// The last brush mask an engine drew, so that re-rendering with the same strokes, feather
// and size draws nothing. The lock is held only to compare and to store, never while a
// mask is drawn: two renders may draw the same brush at once, and the later store wins.
class BrushCache {
public:
    // The stored mask when it was drawn for the same strokes (points, radius and erase),
    // feather and size; the layer's exposure, saturation and warmth take no part.
    std::optional<Image> find(const BrushLayer& layer, Extent size) const;
    // Replaces the stored entry.
    void store(const BrushLayer& layer, Extent size, const Image& mask);

private:
    mutable std::mutex lock_;
    std::optional<BrushLayer> layer_;
    Extent size_;
    std::optional<Image> mask_;
};

// The brush's strokes as a grey mask of `size` (points in fractions of the photo, y from the
// top; radii in fractions of its long side): drawn with round caps and joins on a canvas of
// at most 1024 pixels on its long side, white paint and black erasing in stroke order,
// feathered by the largest radius × feather, then scaled to `size`. Taken from and stored
// in `cache` when one is given. A canvas that cannot be made gives a black mask, not stored.
Image brushMask(const BrushLayer& layer, Extent size, BrushCache* cache);

// Whether the edit's brush changes the picture: it has strokes and an exposure, saturation
// or warmth that is not 0.
bool brushActive(const EditSettings& settings);

// Whether the render draws the brush mask: the brush has strokes and either adjusts the
// picture or is shown (`overlay`).
bool brushMaskNeeded(const EditSettings& settings, bool overlay);

// The brush in the render: its mask drawn at the source's size (through the context's
// cache), fitted to the working frame and, when brushActive, the adjustment blended in
// through it. `shown`, when given, receives the fitted mask for the overlay.
Image brushStage(const Image& image, const EditSettings& settings, const StageContext& context,
                 std::optional<Image>* shown);

// The brush's adjustment (exposure, warmth as a white-balance shift, saturation) blended
// into the picture through `mask`, which lies in the picture's frame.
Image brushLight(const Image& image, const BrushLayer& layer, const Image& mask);

// The brush mask shown in red over the picture (38 % at full mask).
Image brushOverlaid(const Image& image, const Image& mask);

}  // namespace k58
