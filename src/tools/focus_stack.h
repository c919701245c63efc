#pragma once
// Focus stacking: a focus bracket (one scene focused at different distances) aligned to its
// middle frame by a projective map and blended by local sharpness, so the result is sharp
// throughout. Synchronous; runs on the merge's worker.
#include <filesystem>
#include <optional>
#include <vector>

#include <QUrl>

#include "platform/filters.h"
#include "platform/registration.h"
#include "tools/merge.h"

namespace k58::FocusStack {

// A picture's local sharpness: the Gaussian-smoothed magnitude of the four-neighbour
// Laplacian of ln(luminance + 0.01). Held on a grid `step` pixels apart (a smoothing of many
// pixels leaves nothing finer to keep), read back at any point.
struct SharpnessMap {
    int width = 0;   // cells
    int height = 0;  // cells
    int step = 1;    // pixels a cell
    std::vector<float> cells;
    // The sharpness at picture point (x, y), pixel centres at halves.
    float at(double x, double y) const;
};
// `smooth` is the Gaussian's sigma in pixels.
SharpnessMap sharpness(const Image& image, double smooth);

// The projective map that takes the moving grey picture's pixel coordinates onto the
// reference's; none when registration finds none.
std::optional<Homography> homography(const GreyPicture& moving, const GreyPicture& onto);

// A frame's weight at a pixel: (sharpness + 0.0005)^power where the frame covers it fully
// (alpha 0.999 or more), else 0.
float weight(float sharp, float alpha, float power);

// Stacks decoded frames (at least two). The result keeps the reference frame's size, or
// the area every aligned frame covers less 2 pixels when that is more than half of it each
// way. Reports 0.1 + 0.4 (i + 1) / n as each frame is aligned, and 0.7. Throws "Choose two
// or more photos of the focus bracket." and "Couldn't read the photos.".
MergedPicture stack(std::vector<Image> frames, float power, const MergeRun& run);

// Decodes, stacks (power 4) and writes; returns `to`. Reports 0.1 after decoding and 1 at
// the end.
std::filesystem::path merge(const std::vector<QUrl>& urls, const std::filesystem::path& to, const MergeRun& run,
                            bool replace = true);

}  // namespace k58::FocusStack
